#!/usr/bin/env bash
# Fails when a source of a foundation folder (src/foundation/<folder>/)
# includes a header of a folder that does not stand below it in the order
# kept here, or when a folder is missing from the order: the folders then
# build on each other one way, with no circle between two of them.
# The order, from the bottom up (docs/libraries.md describes it):
order=(text threads containers dates files platform ini log xml process settings)
# Usage: check-foundation-order.sh [source-root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
[[ -d src/foundation ]] || { echo "no src/foundation under $root" >&2; exit 2; }

declare -A rank
for i in "${!order[@]}"; do
    rank[${order[$i]}]=$i
done

status=0
for dir in src/foundation/*/; do
    folder=$(basename "$dir")
    if [[ -z ${rank[$folder]+set} ]]; then
        echo "src/foundation/$folder/ has no place in the order of tools/check-foundation-order.sh" >&2
        status=1
    fi
done

# Every include of a foundation header from inside another foundation folder,
# judged in one pass.
grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]foundation/[^/]+/' src/foundation |
    awk -v order="${order[*]}" '
        BEGIN { n = split(order, names, " "); for (i = 1; i <= n; i++) rank[names[i]] = i; bad = 0 }
        {
            split($0, path, "/"); from = path[3]
            to = $0; sub(/^[^:]*:[0-9]+:/, "", to); text = to
            sub(/^.*foundation\//, "", to); sub(/\/.*$/, "", to)
            if (from == to || !(from in rank)) next
            split($0, where, ":")
            if (!(to in rank)) {
                print where[1] ":" where[2] ": includes foundation/" to "/, a folder with no place in the order" > "/dev/stderr"; bad = 1
            } else if (rank[to] > rank[from]) {
                print where[1] ":" where[2] ": " from " includes " to ", which stands above it: " text > "/dev/stderr"; bad = 1
            }
        }
        END { exit bad }' || status=1

if ((status == 0)); then
    echo "every foundation folder includes only the folders below it"
fi
exit $status
