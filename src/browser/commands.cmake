# Browse list events and file commands.
