# Favourites benchmark: faves N.
add_executable(faves faves.cpp faves.h faves_kit.cpp faves_shots.cpp faves_stall.cpp faves_startup.cpp)
target_link_libraries(faves PRIVATE varolune_ui)
