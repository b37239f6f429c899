#!/usr/bin/env bash
# Everything make test checks after the developers' build: the packaged
# build (Debian's flags at Release's -O3), the clang build, every test, the
# fuzz smoke runs and the format. Much of the suite waits on sound and X
# servers with the processors idle, so the packaged and clang builds and the
# fuzz targets build beside it at the lowest priority, in the
# time the tests leave; a test that wakes takes its processor back at once.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
(
  nice -n 19 ./tools/check-packaged-build.sh >"$logs/packaged" 2>&1 || { echo packaged >"$logs/failed"; exit 1; }
  nice -n 19 ./tools/check-clang-build.sh >"$logs/clang" 2>&1 || { echo clang >"$logs/failed"; exit 1; }
  nice -n 19 ./tools/fuzz.sh build >"$logs/fuzz" 2>&1 || { echo fuzz >"$logs/failed"; exit 1; }
) &
side=$!
tests=0
./tools/run-tests.sh "$build" || tests=$?
echo "waiting for the packaged, clang and fuzz builds"
wait "$side" || true
tail -n 1 "$logs/packaged"
[[ ! -e $logs/clang ]] || tail -n 1 "$logs/clang"
if [[ -e $logs/failed ]]; then
  what=$(cat "$logs/failed")
  tail -n 80 "$logs/$what"
  echo "the $what build failed"
  exit 1
fi
((tests == 0)) || exit "$tests"
./tools/fuzz.sh smoke
./tools/check-format.sh
