# Tests: search
varo_add_test(test_namesearch SOURCES test_namesearch.cpp searchfixture.h)
