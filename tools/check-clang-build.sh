#!/usr/bin/env bash
# Compiles the program's own code with clang in build-clang, with our
# warnings as errors: clang warns of things GCC lets pass (an overloaded
# self-assignment, an unused private field), and a user who types
# CXX=clang++ should get a program without a warning of ours. The fuzz
# targets already compile the engine libraries with clang, so this compiles
# what they leave out, the windows and the program (src/gui, src/app),
# unoptimised and without debug information: the warnings are the compiler's
# front end's, and a cold run stays a few minutes on two processors.
# `all` compiles and links everything instead (program, tools, tests).
# Part of make test; cheap where ccache has the objects of an earlier run.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
what=${1:-program}
build=${2:-build-clang}
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DQUORIN_WERROR=ON -DQUORIN_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
if [[ $what == all ]]; then
  cmake --build "$build" -j "$jobs"
  echo "clang build: everything built with $(clang++ --version | head -1)"
  exit 0
fi
mapfile -t objects < <(ninja -C "$build" -t targets all | grep -oE '^src/(gui|app)/([a-z]+/)?CMakeFiles/[^:]*\.o' | grep -v '/quorin_queue\.dir/')
((${#objects[@]} > 100)) || { echo "clang build: only ${#objects[@]} objects of the windows and the program found" >&2; exit 1; }
ninja -C "$build" -j "$jobs" "${objects[@]}"
echo "clang build: the ${#objects[@]} objects of the windows and the program compiled with $(clang++ --version | head -1)"
