# Player benchmark.
add_executable(player player.cpp)
target_link_libraries(player PRIVATE varolune_core)
