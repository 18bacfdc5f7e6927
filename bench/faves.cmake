# Favourites benchmark: faves N.
add_executable(faves faves.cpp)
target_link_libraries(faves PRIVATE varolune_ui)
