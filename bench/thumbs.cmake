# Thumbnail benchmark.
add_executable(thumbs thumbs.cpp thumbs.h thumbs_kinds.cpp thumbs_media.cpp)
# The test share stands in for a share that stopped answering.
target_link_libraries(thumbs PRIVATE varolune_ui varolune_testutils)
