# Tests of start-up, preferences, detection.
varo_add_test(test_prefs SOURCES test_prefs.cpp)
varo_add_test(test_varoformat SOURCES test_varoformat.cpp)
varo_add_test(test_varoalerts SOURCES test_varoalerts.cpp)
varo_add_test(test_startup SOURCES test_startup.cpp)
