# Picture view benchmark.
add_executable(view view.cpp)
target_link_libraries(view PRIVATE varolune_ui)
