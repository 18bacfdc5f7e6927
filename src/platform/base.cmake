# Folders, file references, atomic writes, application names, alerts, quit
# request, copied pictures on the clipboard, the release thread. What
# decoding needs of them stands apart, for the decoder process.
target_sources(varolune_platform_base PRIVATE
  folders.h folders.cpp
  mounts.h mounts.cpp
  mediumqueue.h mediumqueue.cpp mediumof.cpp
  mediumsilence.h mediumsilence.cpp
  userfile.h userfile.cpp
  quit.h quit.cpp
  releasethread.h releasethread.cpp
)
target_sources(varolune_core PRIVATE
  filerefs.h filerefs.cpp
  savefile.h savefile.cpp
  largeblocks.h largeblocks.cpp
  appnames.h appnames.cpp
  filesizesignal.h filesizesignal.cpp
  picturemimedata.h picturemimedata.cpp
  pictureclipboard.h pictureclipboard.cpp
  clipboardfetch.h clipboardfetch.cpp
  clipboardserve.h clipboardserve.cpp
)
# The clipboard reader and the PNG server talk to the X server themselves.
# Xlib gives the name of the display Qt opened.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET GLOBAL xcb)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET GLOBAL x11)
target_link_libraries(varolune_core PUBLIC PkgConfig::XCB PkgConfig::X11)
# The link to the session manager that the toolkit opens (sessionlink).
pkg_check_modules(XSM REQUIRED IMPORTED_TARGET GLOBAL sm ice)
target_link_libraries(varolune_core PUBLIC PkgConfig::XSM)
target_sources(varolune_core PRIVATE sessionlink.h sessionlink.cpp)
target_sources(varolune_ui PRIVATE
  alerts.h alerts.cpp
  dialogowner.h dialogowner.cpp
  filemodelrelease.h filemodelrelease.cpp
)
