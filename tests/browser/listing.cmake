# Tests: the main window's folder listing.
varo_add_test(test_browsefolders SOURCES test_browsefolders.cpp thumbfixtures.h thumbfixtures.cpp)
