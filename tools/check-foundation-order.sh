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

# Every include of a foundation header from inside another foundation folder.
while IFS=: read -r file line text; do
    from=${file#src/foundation/}
    from=${from%%/*}
    to=$(sed -E 's|.*#[[:space:]]*include[[:space:]]*[<"]foundation/([^/]+)/.*|\1|' <<<"$text")
    [[ $from == "$to" ]] && continue
    [[ -n ${rank[$from]+set} ]] || continue # told above
    if [[ -z ${rank[$to]+set} ]]; then
        echo "$file:$line: includes foundation/$to/, a folder with no place in the order" >&2
        status=1
    elif ((rank[$to] > rank[$from])); then
        echo "$file:$line: $from includes $to, which stands above it: $text" >&2
        status=1
    fi
done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' \
         '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]foundation/[^/]+/' src/foundation || true)

if ((status == 0)); then
    echo "every foundation folder includes only the folders below it"
fi
exit $status
