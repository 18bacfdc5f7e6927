# Tests of the platform services.
varo_add_test(test_services SOURCES test_services.cpp)
add_dependencies(test_services varolune-plugin-scanner)
target_compile_definitions(test_services PRIVATE SCANNER_GUARD="$<TARGET_FILE:varolune-plugin-scanner>")
