# Image-effect benchmark: effects [FILE] (makes a 15-megapixel photo without one).
add_executable(effects effects.cpp)
target_link_libraries(effects PRIVATE varolune_core)
