# Start-up, VaroApp, VaroGlobals, preferences file, VaroFormat, FileTypes.
target_sources(varolune_core PRIVATE
  varoglobals.h varoglobals.cpp
  prefstable.h prefstable.cpp
  xmlfile.h xmlfile.cpp
  favesfilesaver.h favesfilesaver.cpp
  singleinstance.h singleinstance.cpp
  varoformat.h varoformat.cpp
  filetypes.h filetypes.cpp
)
target_sources(varolune_ui PRIVATE
  varoapp.h varoapp.cpp
  varoalerts.h varoalerts.cpp
  varoformatui.h varoformatui.cpp
)
