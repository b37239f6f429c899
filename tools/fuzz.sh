#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each one:
#   smoke: a short bounded run (part of make test); long: minutes per target;
#   build: the build alone.
set -euo pipefail
mode=${1:-smoke}
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR=$PWD
shopt -s nullglob
targets=(tests/fuzz/fuzz_*.cpp)
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "fuzz: no fuzz targets yet"
  exit 0
fi
# -O1 without debug info: the sanitizers need no more, and it halves the build.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS_RELEASE="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -gline-tables-only" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUORIN_FUZZ=ON -DQUORIN_WERROR=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)"
[[ $mode != build ]] || exit 0
# Targets run side by side, one per processor, so that each still has a core
# of its own for its time. In a long run a target that runs fewer inputs than
# FUZZ_MIN_RUNS (a million per ten minutes unless set) fails the run, since a
# fuzzer that barely moves finds little.
seconds=${FUZZ_SECONDS:-600}
jobs=${FUZZ_JOBS:-$(nproc)}
min_runs=0
if [[ $mode != smoke ]]; then
  min_runs=${FUZZ_MIN_RUNS:-$((1000000 * seconds / 600))}
fi
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

run_target() {
  local src=$1 core=${2:-} name corpus work args runs pin=()
  [[ -z $core ]] || pin=(taskset -c "$core")
  name=$(basename "$src" .cpp)
  corpus=tests/fuzz/corpus/${name#fuzz_}
  work=$(mktemp -d)
  mkdir -p "$corpus"
  if [[ $mode == smoke ]]; then
    args=(-runs=20000 -max_total_time=${FUZZ_SMOKE_SECONDS:-30})
  else
    args=(-max_total_time="$seconds")
  fi
  # The scheduler gives the inputs it mutates weight by what they found and
  # also by how fast they run: the corpus of a long run otherwise drifts to
  # its dearest inputs (every tool of the chain on, the largest trees), so
  # that the inputs a minute fell to a third while the coverage reached was
  # the same.
  args+=(-entropic_scale_per_exec_time=1)
  {
    echo "fuzz: $name ${args[*]}${core:+ (core $core)}"
    if ! ${pin[@]+"${pin[@]}"} ./build-fuzz/tests/fuzz/"$name" "${args[@]}" -max_len=65536 -rss_limit_mb=2048 \
      -artifact_prefix="$work/" "$work" "$corpus" 2>"$work/log"; then
      tail -n 60 "$work/log"
      echo "fuzz: $name FAILED (artifacts in $work)"
      echo failed >"$results/$name"
      return
    fi
    tail -n 1 "$work/log"
    runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$work/log" | tail -n 1)
    if ((min_runs > 0 && ${runs:-0} < min_runs)); then
      echo "fuzz: $name ran ${runs:-no} inputs in $seconds s, fewer than $min_runs"
      echo slow >"$results/$name"
    fi
    rm -rf "$work"
  } >"$results/$name.out"
}

# Each lane runs its share of the targets one after another, pinned to a
# processor of its own where taskset is there: a target then has one core for
# its whole run, which is what its count of inputs is measured against.
cores=()
if command -v taskset >/dev/null; then
  mapfile -t cores < <(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
    awk -F- '{ if (NF == 2) for (c = $1; c <= $2; c++) print c; else print $1 }')
fi
((jobs <= ${#cores[@]})) || cores=()
for ((lane = 0; lane < jobs; lane++)); do
  (
    for ((i = lane; i < ${#targets[@]}; i += jobs)); do
      run_target "${targets[i]}" "${cores[lane]:-}"
    done
  ) &
done
wait
status=0
for src in "${targets[@]}"; do
  name=$(basename "$src" .cpp)
  cat "$results/$name.out"
  [[ -e $results/$name ]] && status=1
done
exit $status
