# Thumbnail cache, folder listing, thumbnail list, tinted list.
target_sources(varolune_core PRIVATE
  thumbcache.h thumbcache.cpp
  thumbcacheowner.h thumbcacheowner.cpp
  videoframe.h videoframe.cpp
  thumbmaker.h thumbmaker.cpp
  thumbmodel.h thumbmodel.cpp
  thumbpictures.h thumbpictures.cpp
  ../platform/fileicons.h ../platform/fileicons.cpp
  thumbslister.h thumbslister.cpp
)
target_sources(varolune_ui PRIVATE
  thumbbrowser.h thumbbrowser.cpp
  thumbdelegate.h thumbdelegate.cpp
  thumbcachealerts.h thumbcachealerts.cpp
  rowcolorlist.h rowcolorlist.cpp
  browselisting.h browselisting.cpp
)
