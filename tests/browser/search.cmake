# Tests: search
