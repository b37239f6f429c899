#!/usr/bin/env bash
# The build date the build hands the program (cmake/BuildDate.cmake): the day
# of SOURCE_DATE_EPOCH, else of the tree's own commit, else of its newest
# source file; never the clock of the build, and no compiler date macro in
# our sources.
set -u
source_dir=$1
script=$source_dir/cmake/BuildDate.cmake
work=$(mktemp -d /tmp/quorin-build-date.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail=0
failed() { echo "FAIL $*"; fail=1; }

# day SOURCE_DIR [VAR=VALUE...]: the date the script writes for that tree.
day() {
  local tree=$1
  shift
  rm -f "$work/out.h"
  env -u SOURCE_DATE_EPOCH "$@" cmake -DSOURCE_DIR="$tree" -DOUTPUT="$work/out.h" -P "$script" >/dev/null ||
    { echo "(cmake failed)"; return; }
  sed -n 's/^#define QUORIN_BUILD_DATE "\(.*\)"$/\1/p' "$work/out.h"
}
utc_day() { LC_ALL=C date -u -d "@$1" '+%b %d %Y'; }

# SOURCE_DATE_EPOCH wins over the commit, in UTC whatever the zone.
got=$(day "$source_dir" SOURCE_DATE_EPOCH=1700000000 TZ=Pacific/Kiritimati)
[[ $got == "Nov 14 2023" ]] || failed "SOURCE_DATE_EPOCH: got '$got'"
got=$(day "$source_dir" SOURCE_DATE_EPOCH=86399)
[[ $got == "Jan 01 1970" ]] || failed "SOURCE_DATE_EPOCH at the day's last second: got '$got'"

# A checkout: its commit's day.
if git -C "$source_dir" rev-parse --show-toplevel >/dev/null 2>&1; then
  want=$(utc_day "$(git -C "$source_dir" log -1 --format=%ct)")
  got=$(day "$source_dir")
  [[ $got == "$want" ]] || failed "commit: got '$got', want '$want'"
fi

# An unpacked archive, even one inside another repository: its newest file's
# day, not that repository's commit nor today.
mkdir -p "$work/outer/tree/src/a"
touch -d '2019-06-30 12:00 UTC' "$work/outer/tree/CMakeLists.txt"
touch -d '2021-03-04 12:00 UTC' "$work/outer/tree/src/a/newest.cpp"
touch -d '2020-01-01 12:00 UTC' "$work/outer/tree/src/older.cpp"
got=$(day "$work/outer/tree")
[[ $got == "Mar 04 2021" ]] || failed "archive: got '$got'"
if command -v git >/dev/null; then
  git -C "$work/outer" init -q &&
    GIT_COMMITTER_DATE='2001-02-03T12:00:00Z' git -C "$work/outer" -c user.name=t -c user.email=t@t \
      commit -q --allow-empty -m outer
  got=$(day "$work/outer/tree")
  [[ $got == "Mar 04 2021" ]] || failed "archive inside another repository: got '$got'"
fi

# The same day leaves the header untouched: nothing rebuilds.
SOURCE_DATE_EPOCH=1700000000 cmake -DSOURCE_DIR="$source_dir" -DOUTPUT="$work/kept.h" -P "$script"
touch -d '2000-01-01' "$work/kept.h"
SOURCE_DATE_EPOCH=1700003600 cmake -DSOURCE_DIR="$source_dir" -DOUTPUT="$work/kept.h" -P "$script"
[[ $(stat -c %Y "$work/kept.h") == $(date -d '2000-01-01' +%s) ]] || failed "the same day rewrote the header"

# The compiler's own date and time would make every build differ.
if grep -rn --include='*.cpp' --include='*.h' -e '__DATE__' -e '__TIME__' -e '__TIMESTAMP__' \
  "$source_dir/src" "$source_dir/tools" "$source_dir/tests" "$source_dir/bench"; then
  failed "a compiler date macro in the sources"
fi
exit $fail
