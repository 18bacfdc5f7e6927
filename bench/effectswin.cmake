# Effects window benchmark: the GUI thread while a step is tuned on a large photo.
add_executable(effects_editor effects_editor.cpp)
target_link_libraries(effects_editor PRIVATE varolune_ui PkgConfig::XCB)
