#!/usr/bin/env bash
# Replays a fuzz target built with clang's source-based coverage, then
# checks what its inputs reached: every function its reach file lists
# (one a line, as qualified as it needs; "#" starts a comment) must have been
# entered. Prints, and keeps beside the target as NAME.reached, a summary:
# the inputs fed, each listed function's entries, and the lines of the
# program's own sources that ran.
#
#   reach.sh LLVM-PROFDATA LLVM-COV REACH-FILE TARGET INPUTS...
set -euo pipefail
profdata=$1 cov=$2 reach=$3 target=$4
shift 4
name=$(basename "$target" _fuzz)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rm -f "$target.reached"
if ! LLVM_PROFILE_FILE="$work/%p.profraw" "$target" "$@" >"$work/fed"; then
  echo "$name: failed on $(tail -n 1 "$work/fed")" >&2
  exit 1
fi
fed=$(tail -n 1 "$work/fed")
"$profdata" merge -sparse "$work"/*.profraw -o "$work/all.profdata"
"$cov" export -format=lcov -instr-profile="$work/all.profdata" "$target" >"$work/lcov"

# "entries name", demangled, without the file a local function's name
# carries or the anonymous namespaces.
grep '^FNDA:' "$work/lcov" | sed -e 's/^FNDA:\([0-9]*\),\([^:]*:\)\{0,1\}/\1 /' | c++filt \
  | sed -e 's/(anonymous namespace):://g' >"$work/functions"
# Lines of src/ that ran, of those in the functions linked.
lines=$(awk -F'[:,]' '/^SF:/ { own = ($2 ~ /\/src\//) } own && /^LH:/ { hit += $2 } own && /^LF:/ { all += $2 }
  END { printf "%d of %d lines of src/ ran", hit, all }' "$work/lcov")

trim() { sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' <<<"$1"; }

summary="$work/summary"
echo "$name (AddressSanitizer, UndefinedBehaviorSanitizer): $fed; $lines" >"$summary"
missed=0
while IFS= read -r line; do
  fn=$(trim "${line%%#*}")
  [ -z "$fn" ] && continue
  entries=$(awk -v fn="$fn" '{
      n = $1; $1 = ""; sub(/^ /, "")
      i = index($0, fn "(")
      if (i > 0 && (i == 1 || substr($0, i - 2, 2) == "::" || substr($0, i - 1, 1) == " ")) sum += n
    } END { print sum + 0 }' "$work/functions")
  if [ "$entries" -gt 0 ]; then
    echo "  reached $fn: $entries" >>"$summary"
  else
    what=""
    [[ $line == *"#"* ]] && what=" ($(trim "${line#*#}"))"
    echo "  NOT REACHED $fn$what" >>"$summary"
    missed=1
  fi
done <"$reach"
cat "$summary"
cp "$summary" "$target.reached"
if [ "$missed" -ne 0 ]; then
  echo "$name: its seeds no longer reach every check $reach lists" >&2
  exit 1
fi
