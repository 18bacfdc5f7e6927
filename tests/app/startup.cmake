# Tests of start-up, preferences, detection.
