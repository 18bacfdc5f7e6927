#!/usr/bin/env bash
# Makes the search benchmark's tree: 200,000 empty files in 20,000 folders
# (20 x 20 x 50 nested folders, 10 files in each innermost one), about one
# name in fifteen holding "beach". Usage: make-tree.sh [DIR] (default
# /tmp/varolune-search-tree); prints the folder.
set -euo pipefail
dir=${1:-/tmp/varolune-search-tree}
rm -rf "$dir"
python3 - "$dir" <<'PY'
import os, sys
root = sys.argv[1]
exts = ["jpg", "png", "mp3", "mp4", "txt", "pdf", "mov", "wav"]
n = 0
for a in range(20):
    for b in range(20):
        for c in range(50):
            d = os.path.join(root, f"Album {a:02d}", f"Roll {b:02d}", f"day{c:02d}")
            os.makedirs(d)
            for i in range(10):
                stem = f"holiday Beach {n}" if n % 15 == 0 else f"img_{n:06d}"
                open(os.path.join(d, f"{stem}.{exts[n % len(exts)]}"), "w").close()
                n += 1
PY
echo "$dir"
