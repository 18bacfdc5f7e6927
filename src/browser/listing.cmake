# The main window's folder listing: LoadThumbnails, LoadFolder, back button.
target_sources(varolune_ui PRIVATE
  varolune_browse.cpp
)
