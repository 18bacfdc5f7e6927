# Start-up, VaroApp, VaroGlobals, preferences file, VaroFormat, FileTypes.
