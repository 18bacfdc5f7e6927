# Effects window benchmark: the GUI thread while a step is tuned on a large photo.
add_executable(effects_editor effects_editor.cpp effects_editor.h effects_editor_kit.cpp effects_editor_large.cpp
  effects_editor_huge.cpp effects_editor_walk.cpp)
target_link_libraries(effects_editor PRIVATE varolune_ui PkgConfig::XCB)
