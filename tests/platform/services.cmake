# Tests of the platform services.
varo_add_test(test_services SOURCES test_services.cpp)
