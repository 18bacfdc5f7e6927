# Tests of the platform services.
