# Tests: thumbs
varo_add_test(test_thumbcache SOURCES test_thumbcache.cpp thumbfixtures.h thumbfixtures.cpp)
