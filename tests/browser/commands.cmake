# Tests: commands
