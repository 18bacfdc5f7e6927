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
