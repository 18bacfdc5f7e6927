# Tests: search
varo_add_test(test_namesearch SOURCES test_namesearch.cpp searchfixture.h)
varo_add_test(test_searchthread SOURCES test_searchthread.cpp searchfixture.h)
varo_add_test(test_searchfilter SOURCES test_searchfilter.cpp)
varo_add_test(test_searchpage SOURCES test_searchpage.cpp)
