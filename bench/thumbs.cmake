# Thumbnail benchmark.
