# Start-up, VaroApp, VaroGlobals, preferences file, VaroFormat, FileTypes.
target_sources(varolune_core PRIVATE
  varoglobals.h varoglobals.cpp
  prefstable.h prefstable.cpp
  xmlfile.h xmlfile.cpp
  xmlreader.h xmlreader.cpp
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
# The XML files are parsed by expat (its entity guard), linked wherever the
# core is, the fuzz targets included.
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET GLOBAL expat)
target_link_libraries(varolune_core PUBLIC PkgConfig::EXPAT)
