# Browse list events and file commands.
target_sources(varolune_core PRIVATE
  filecommands.h filecommands.cpp filecommandtexts.cpp
  treecopy.h treecopy.cpp
  selectionrules.h selectionrules.cpp
)
target_sources(varolune_ui PRIVATE
  browselistwatch.h browselistwatch.cpp
  celleditor.h celleditor.cpp
  choosefolder.h choosefolder.cpp
  filedrag.h filedrag.cpp
  listrows.h listrows.cpp
  newfolderdialog.h newfolderdialog.cpp
)
# The main window's methods of the Browse list and the file commands.
target_sources(varolune_ui PRIVATE
  browsecontrols.h browsecontrols.cpp
  varolune_browse_events.cpp
  varolune_browse_commands.cpp
)
