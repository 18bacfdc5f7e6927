# Video thumbnail memory: videothumbs [--4k N] [--8k N].
add_executable(videothumbs videothumbs.cpp)
target_link_libraries(videothumbs PRIVATE varolune_ui varolune_testutils)
