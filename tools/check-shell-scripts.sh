#!/usr/bin/env bash
# Every shell script of ours (tools, tests, cmake) parses as shell, and every
# one that starts with "#!" (run by name, not sourced) is executable: a
# script that a C or C++ formatter rewrote, or that lost its execute bit,
# fails here instead of at the next make.
# Usage: check-shell-scripts.sh [source-root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
status=0
while IFS= read -r -d '' script; do
  if ! out=$(bash -n "$script" 2>&1); then
    echo "check-shell-scripts: $script does not parse: $out"
    status=1
  fi
  if [[ $(head -c 2 "$script") == '#!' && ! -x $script ]]; then
    echo "check-shell-scripts: $script starts with #! but is not executable"
    status=1
  fi
done < <(find tools tests cmake -path tests/fuzz/corpus -prune -o -type f -name '*.sh' -print0 | sort -z)
exit $status
