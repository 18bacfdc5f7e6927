# Search by name.
