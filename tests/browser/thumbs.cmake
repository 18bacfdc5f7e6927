# Tests: thumbs
varo_add_test(test_thumbcache SOURCES test_thumbcache.cpp thumbfixtures.h thumbfixtures.cpp)
varo_add_test(test_thumbbrowser SOURCES test_thumbbrowser.cpp thumbfixtures.h thumbfixtures.cpp)
varo_add_test(test_browselisting SOURCES test_browselisting.cpp thumbfixtures.h thumbfixtures.cpp)
