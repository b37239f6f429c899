#!/usr/bin/env bash
# Fails (exit 1) when one of the programs maps a library of the window
# toolkit (Qt's Widgets, Gui, Svg or DBus) when the dynamic loader starts
# it: such a program could not run without a display. Exit 2 when a program
# cannot be examined.
# Usage: check-no-window-libraries.sh PROGRAM...
set -uo pipefail
(($# > 0)) || { echo "usage: $0 PROGRAM..." >&2; exit 2; }
status=0
for program in "$@"; do
    libs=$(ldd "$program") || { echo "cannot list the libraries of $program" >&2; exit 2; }
    found=$(grep -E 'libQt6(Widgets|Gui|Svg|DBus)' <<<"$libs" || true)
    if [[ -n $found ]]; then
        echo "$program maps a window library:" >&2
        echo "$found" >&2
        status=1
    fi
done
((status == 0)) && echo "no window library in $# program(s)"
exit $status
