# Search benchmark: search DIR TEXT (make a tree with bench/make-tree.sh),
# or search --window [N] for the Search page with N cached finds.
add_executable(search search.cpp)
target_link_libraries(search PRIVATE varolune_ui)
