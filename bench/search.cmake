# Search benchmark.
