# Browse list events and file commands.
target_sources(varolune_core PRIVATE
  filecommands.h filecommands.cpp filecommandtexts.cpp
  treecopy.h treecopy.cpp
  selectionrules.h selectionrules.cpp
)
target_sources(varolune_ui PRIVATE
  choosefolder.h choosefolder.cpp
  filedrag.h filedrag.cpp
  newfolderdialog.h newfolderdialog.cpp
)
