# Folders, file references, alerts, quit request.
target_sources(varolune_core PRIVATE
  filerefs.h filerefs.cpp
  quit.h quit.cpp
)
target_sources(varolune_ui PRIVATE
  alerts.h alerts.cpp
)
