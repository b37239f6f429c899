#!/usr/bin/env bash
# Fails when the program (src/app) names a command, message or control by a
# bare number where it sends, enables or dispatches it: `case 2004:`,
# SendCommand(2001), EnableItem(2011, ...), SetListViewClickCommand(id, 2031).
# Each such id has its named constant in the header of its window or in
# app/program/LProgramCommands.h; a bare number there is a typo waiting to
# happen. Comments are not checked. Usage: check-command-numbers.sh [source-root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
[[ -d src/app ]] || { echo "no src/app under $root" >&2; exit 2; }
found=$(find src/app -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z | xargs -0 awk '
    {
        line = $0
        sub(/\/\/.*$/, "", line)
        if (line ~ /(^|[^A-Za-z0-9_])case[ \t]+[0-9][0-9][0-9]+[ \t]*:/ ||
            line ~ /(SendCommand|PostCommand|EnableItem|EnableMenuItem|CheckMenuItem|MainCommandEnabled)\([ \t]*[0-9][0-9][0-9]+[ \t]*[,)]/ ||
            line ~ /Set[A-Za-z]*Command\([^(),]*,[ \t]*[0-9][0-9][0-9]+[ \t]*\)/)
            printf "%s:%d: %s\n", FILENAME, FNR, $0
    }')
if [[ -n "$found" ]]; then
    echo "bare command numbers in src/app (use the named constant):" >&2
    echo "$found" >&2
    exit 1
fi
echo "no bare command number in src/app"
