# Reveal in the file manager, CD test, opening with an application, help
# folder, media components, web pages.
target_sources(varolune_core PRIVATE
  weblinks.h weblinks.cpp
  mediacomponents.h mediacomponents.cpp
  cdvolume.h cdvolume.cpp
  textencoding.h textencoding.cpp
  helpfolder.h helpfolder.cpp
)
target_sources(varolune_ui PRIVATE
  openwithapp.h openwithapp.cpp
  revealfile.h revealfile.cpp
)
# GStreamer's plug-in scanner, started through a guard that ends it with
# the program; it sits beside the program (and is found in the build tree by
# tests and benchmarks).
add_executable(varolune-plugin-scanner pluginscannerguard.cpp)
set_target_properties(varolune-plugin-scanner PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
pkg_get_variable(GST_SCANNER_DIR gstreamer-1.0 pluginscannerdir)
# Only the file that needs them sees the paths: a definition on the whole
# library would differ between checkouts and defeat the shared compiler cache.
set_source_files_properties(mediacomponents.cpp TARGET_DIRECTORY varolune_core PROPERTIES COMPILE_DEFINITIONS
  "VARO_SCANNER_GUARD_BUILT=\"${CMAKE_BINARY_DIR}/varolune-plugin-scanner\";VARO_GST_SCANNER=\"${GST_SCANNER_DIR}/gst-plugin-scanner\"")
add_dependencies(varolune_core varolune-plugin-scanner)
