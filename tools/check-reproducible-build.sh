#!/usr/bin/env bash
# Builds the program twice in one folder (build-reproducible), from nothing and
# without ccache, with Debian's flags and SOURCE_DATE_EPOCH (the commit's time
# unless it is set), and compares the two programs byte for byte. Exit 0 when
# they are the same. Not part of make test: it costs two whole builds.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-reproducible}
jobs=${JOBS:-$(nproc)}
# The folder is removed before each build: never one that is not a build folder.
if [[ -e $build && ! -e $build/CMakeCache.txt ]]; then
  echo "check-reproducible-build: $build exists and is no build folder; give another" >&2
  exit 2
fi
export CCACHE_DISABLE=1
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
first=$(mktemp)
trap 'rm -f "$first"' EXIT
for round in 1 2; do
  rm -rf "$build"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DQUORIN_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_C_FLAGS=$cflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
  cmake --build "$build" -j "$jobs" --target quorin >/dev/null
  if ((round == 1)); then
    cp "$build/src/app/quorin" "$first"
  fi
done
if cmp "$first" "$build/src/app/quorin"; then
  echo "reproducible: two builds with SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH give the same program ($(sha256sum <"$first" | cut -c1-16))"
else
  echo "not reproducible: the two builds differ" >&2
  exit 1
fi
