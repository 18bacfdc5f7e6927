# Folders, file references, atomic writes, application names, alerts, quit request.
target_sources(varolune_core PRIVATE
  filerefs.h filerefs.cpp
  folders.h folders.cpp
  savefile.h savefile.cpp
  userfile.h userfile.cpp
  largeblocks.h largeblocks.cpp
  appnames.h appnames.cpp
  quit.h quit.cpp
  filesizesignal.h filesizesignal.cpp
)
target_sources(varolune_ui PRIVATE
  alerts.h alerts.cpp
)
