varo_add_test(test_filerefs SOURCES test_filerefs.cpp)
varo_add_test(test_folders SOURCES test_folders.cpp)
varo_add_test(test_userfile SOURCES test_userfile.cpp)
varo_add_test(test_pictureclipboard SOURCES test_pictureclipboard.cpp)
