# Tests of start-up, preferences, detection.
varo_add_test(test_prefs SOURCES test_prefs.cpp)
varo_add_test(test_xmlbounds SOURCES test_xmlbounds.cpp)
varo_add_test(test_varoformat SOURCES test_varoformat.cpp)
varo_add_test(test_varoalerts SOURCES test_varoalerts.cpp)
varo_add_test(test_startup SOURCES test_startup.cpp)
varo_add_test(test_startupfiles SOURCES test_startupfiles.cpp)
varo_add_test(test_quit SOURCES test_quit.cpp)
# Starts the real program beside the test.
varo_add_test(test_singleinstance SOURCES test_singleinstance.cpp)
add_dependencies(test_singleinstance varolune)
target_compile_definitions(test_singleinstance PRIVATE VAROLUNE_PROGRAM="$<TARGET_FILE:varolune>")
# The lock file at the ends of a run, and the claim that follows the folder.
varo_add_test(test_configfolder SOURCES test_configfolder.cpp)
add_dependencies(test_configfolder varolune)
target_compile_definitions(test_configfolder PRIVATE VAROLUNE_PROGRAM="$<TARGET_FILE:varolune>")
