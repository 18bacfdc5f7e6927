# Tests of the menu bars and small windows.
