# Search benchmark: search DIR TEXT (make a tree with bench/make-tree.sh).
add_executable(search search.cpp)
target_link_libraries(search PRIVATE varolune_core)
