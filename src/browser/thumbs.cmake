# Thumbnail cache, folder listing, thumbnail list, tinted list.
target_sources(varolune_core PRIVATE
  thumbcache.h thumbcache.cpp
  thumbcacheowner.h thumbcacheowner.cpp
  videoframe.h videoframe.cpp
)
