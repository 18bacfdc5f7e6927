# Search by name.
target_sources(varolune_core PRIVATE
  namematcher.h namematcher.cpp
  namesearch.h namesearch.cpp
  searchthread.h searchthread.cpp
  searchscopes.h searchscopes.cpp
)
target_sources(varolune_ui PRIVATE
  searchfilter.h searchfilter.cpp
  varolune_search.cpp
)
