# Tests: the main window's folder listing.
