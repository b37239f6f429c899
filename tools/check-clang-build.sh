#!/usr/bin/env bash
# Builds the program and the qd-* tools with clang in build-clang, with our
# warnings as errors: clang warns of things GCC lets pass (an overloaded
# self-assignment, an unused private field), and a user who types
# CXX=clang++ should get a program without a warning of ours. The fuzz
# targets already build the engine libraries with clang; this adds the
# windows and the program. Unoptimised and without debug information: the
# warnings are the compiler's front end's, and this keeps the build cheap.
# Part of make test; cheap where ccache has the objects of an earlier run.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
build=${1:-build-clang}
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DQUORIN_WERROR=ON -DQUORIN_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
targets=(quorin)
for tool in tools/qd-*/; do
  targets+=("$(basename "$tool")")
done
cmake --build "$build" -j "$jobs" --target "${targets[@]}"
echo "clang build: ${targets[*]} built with $(clang++ --version | head -1)"
