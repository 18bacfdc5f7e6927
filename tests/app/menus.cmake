# Tests of the menu bars and small windows.
varo_add_test(test_menubars SOURCES test_menubars.cpp)
varo_add_test(test_openin SOURCES test_openin.cpp)
varo_add_test(test_windowmenus SOURCES test_windowmenus.cpp)
varo_add_test(test_smallwindows SOURCES test_smallwindows.cpp)
varo_add_test(test_startupnotice SOURCES test_startupnotice.cpp)
