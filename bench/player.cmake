# Player benchmark: player FILE..., or player --window FILE... in the main window.
add_executable(player player.cpp)
target_link_libraries(player PRIVATE varolune_ui)
