# Tests: commands
varo_add_test(test_filecommands SOURCES test_filecommands.cpp)
varo_add_test(test_selectionrules SOURCES test_selectionrules.cpp)
varo_add_test(test_newfolderdialog SOURCES test_newfolderdialog.cpp)
varo_add_test(test_celleditor SOURCES test_celleditor.cpp)
varo_add_test(test_browselist SOURCES test_browselist.cpp)
varo_add_test(test_browsecommands SOURCES test_browsecommands.cpp)
