varo_add_test(test_filerefs SOURCES test_filerefs.cpp)
