# Menu bars, Open in, Window menus, openers, About, notice, help book.
target_sources(varolune_ui PRIVATE
  menubuilder.h menubuilder.cpp
  menuvaro.h menuvaro.cpp
  menubasic.h menubasic.cpp
  menuimgeff.h menuimgeff.cpp
  extappmenuitem.h extappmenuitem.cpp
  windowmenuitem.h windowmenuitem.cpp
  quitcommand.h quitcommand.cpp
  closeowner.h closeowner.cpp
  windowopeners.h windowopeners.cpp pagesetup.cpp
  weblabel.h weblabel.cpp
  aboutwin.h aboutwin.cpp
  qtcheck.h qtcheck.cpp
  helprunner.h helprunner.cpp
  varoservices.h varoservices.cpp
)
# The bundled help pages, under ":/help".
qt_add_resources(varolune_ui "help" PREFIX "/help"
  BASE ${PROJECT_SOURCE_DIR}/resources/help
  FILES
    ${PROJECT_SOURCE_DIR}/resources/help/index.html
    ${PROJECT_SOURCE_DIR}/resources/help/help.css
)
