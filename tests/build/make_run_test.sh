#!/usr/bin/env bash
# What `make run` builds before it starts the program: the program and what
# it needs beside it, none of the test programs, tools or benchmarks (it
# built all ~1,500 steps of `make build`, most of an hour on a busy machine).
# `make -n run` gives the build commands without running them; ninja then
# lists every command those builds take from nothing, whatever is built now.
#   make_run_test.sh SOURCE-FOLDER BUILD-FOLDER
# Exits 77 (skipped) without make or ninja.
set -uo pipefail

source_dir=${1:?usage: make_run_test.sh SOURCE-FOLDER BUILD-FOLDER}
build_dir=${2:?usage: make_run_test.sh SOURCE-FOLDER BUILD-FOLDER}
command -v make >/dev/null || { echo "SKIPPED: make is not installed"; exit 77; }
command -v ninja >/dev/null || { echo "SKIPPED: ninja is not installed"; exit 77; }
fail() {
  echo "FAIL: $*"
  exit 1
}

plan=$(make -n -C "$source_dir" run BUILD="$build_dir" 2>&1) || fail "make -n run: $plan"
mapfile -t builds < <(grep -E '^cmake --build ' <<<"$plan")
((${#builds[@]} > 0)) || fail "make run builds nothing with cmake --build: $plan"

steps=$(mktemp)
trap 'rm -f "$steps"' EXIT
for line in "${builds[@]}"; do
  [[ $line != *' -- '* ]] || fail "a build line with options of its own for ninja: $line"
  # The same cmake --build, asking ninja for the commands instead of running
  # them (ninja takes the tool after the targets cmake puts before it).
  (cd "$source_dir" && eval "$line -- -t commands") >>"$steps" 2>&1 || fail "$line -- -t commands: $(tail -5 "$steps")"
done

total=$(ninja -C "$build_dir" -t commands | wc -l)
count=$(wc -l <"$steps")
echo "make run takes $count of the $total build commands"
grep -qE -- "-o src/app/quorin( |\$)" "$steps" || fail "make run does not link the program"
if grep -qE -- "-o (tests|bench|tools)/" "$steps"; then
  grep -E -- "-o (tests|bench|tools)/" "$steps" | sed -E 's/.* -o ([^ ]*).*/  \1/' | sort -u | head -20
  fail "make run builds test programs, tools or benchmarks (above, the first of them)"
fi
# And then starts the program it built, by a path that names it from here
# (a "./" in front of an absolute folder would make it relative).
program=$build_dir/src/app/quorin
starts=("$program")
[[ $program == /* ]] || starts+=("./$program")
printf '%s\n' "${starts[@]}" | grep -qxFf - <(echo "$plan") ||
  fail "make run does not start the program of $build_dir: $plan"
echo "PASS"
