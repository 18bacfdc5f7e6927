# Tests: thumbs
