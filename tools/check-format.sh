#!/usr/bin/env bash
# Fails when a C or C++ file of ours (src, tests, tools, bench) drifts from
# .clang-format, naming each such file and how many places drift. It changes
# nothing; `clang-format -i FILE...` formats the files it names.
# Usage: check-format.sh [source-root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed" >&2; exit 2; }
mapfile -d '' files < <(find src tests tools bench -path tests/fuzz/corpus -prune -o -type f \
    \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print0 | sort -z)
[[ ${#files[@]} -gt 0 ]] || { echo "check-format: no C or C++ file under $root" >&2; exit 2; }
# clang-format names each drifting place "FILE:LINE:COL: error: code should be
# clang-formatted"; it exits non-zero when there is one.
status=0
report=$(printf '%s\0' "${files[@]}" | xargs -0 -n 200 clang-format --style=file --dry-run --Werror 2>&1) \
    || status=$?
drift=$(grep -oE '^[^:]+:[0-9]+:[0-9]+: (error|warning): code should be clang-formatted' <<<"$report" \
        | cut -d: -f1 | sort | uniq -c || true)
if [[ -n "$drift" ]]; then
    echo "files that drift from .clang-format (places, file):" >&2
    echo "$drift" >&2
    echo "check-format: $(wc -l <<<"$drift") of ${#files[@]} files drift" >&2
    exit 1
fi
if [[ $status -ne 0 ]]; then
    echo "$report" >&2
    echo "check-format: clang-format failed" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files follow .clang-format"
