# Thumbnail benchmark.
add_executable(thumbs thumbs.cpp)
target_link_libraries(thumbs PRIVATE varolune_ui)
