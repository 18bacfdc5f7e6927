# The main window's folder listing: LoadThumbnails, LoadFolder, back button.
