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
# of its own for its time. The exit status says whether a target found a
# fault (a crash, a leak, an input over the time or memory limit). Beside it
# each long run reports how many inputs it ran, against the pace at which
# the same core, at the end of the same run, runs the inputs of the corpus
# the run ended with, each again and again from its file. A loaded machine
# slows both alike, so the count is judged on that and not on a fixed floor
# (which a busy machine failed, the heaviest targets running a third fewer
# inputs from one run to the next): a run under FUZZ_MIN_SHARE of that pace
# (a fifth unless set; runs are two to forty times as fast, the fuzzer
# keeping its inputs in memory and weighing the fast ones up) spent its time
# on something other than its inputs, and fails.
seconds=${FUZZ_SECONDS:-600}
jobs=${FUZZ_JOBS:-$(nproc)}
min_share=${FUZZ_MIN_SHARE:-0.2}
# The replay lasts about a sixtieth of the run (at least two seconds), each
# input run as many times as that takes, so that a small corpus is timed
# over more than its first runs.
replay_seconds=$((seconds / 60 > 2 ? seconds / 60 : 2))
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# replay_pass TARGET LOG RUNS FILES...: prints "executions seconds" of the
# target running each file RUNS times in a row (pinned as the caller's `pin`
# says), the time being that of the runs alone, which libFuzzer gives per
# file in whole milliseconds (half a millisecond is added for each file's
# cut-off part). Fails, its output in LOG, when an input fails the target.
replay_pass() {
  local exe=$1 log=$2 runs=$3
  shift 3
  ${pin[@]+"${pin[@]}"} "$exe" -runs="$runs" -max_len=65536 -rss_limit_mb=2048 "$@" >"$log" 2>&1 || return 1
  awk -v runs="$runs" '/^Executed .* in [0-9]+ ms$/ { ms += $(NF - 1) + 0.5; n += runs }
    END { print n + 0, ms / 1000 }' "$log"
}

# replay_rate TARGET LOG CORPUS...: prints the inputs per second of the
# target running the inputs of the corpus folders, each as often as it
# takes to fill about replay_seconds. Fails as replay_pass does.
replay_rate() {
  local exe=$1 log=$2 files runs once
  shift 2
  mapfile -t files < <(find "$@" -type f | head -n 20000)
  ((${#files[@]} > 0)) || { echo 0; return 0; }
  once=$(replay_pass "$exe" "$log" 1 "${files[@]}") || return 1
  runs=$(awk -v t="${once#* }" -v want="$replay_seconds" 'BEGIN {
    r = (t > 0) ? int(want / t) : 1000; print (r < 1) ? 1 : (r > 1000) ? 1000 : r }')
  replay_pass "$exe" "$log" "$runs" "${files[@]}" | awk '{ printf "%.1f", ($2 > 0) ? $1 / $2 : 0 }'
  ((PIPESTATUS[0] == 0))
}

run_target() {
  local src=$1 core=${2:-} name corpus work args runs rate verdict pin=()
  [[ -z $core ]] || pin=(taskset -c "$core")
  name=$(basename "$src" .cpp)
  corpus=tests/fuzz/corpus/${name#fuzz_}
  # The inputs a run adds go to a folder of their own, apart from its logs
  # and the failing inputs (artifacts), so that a replay reads only inputs.
  work=$(mktemp -d)
  mkdir -p "$corpus" "$work/new"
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
      -artifact_prefix="$work/" "$work/new" "$corpus" 2>"$work/log"; then
      tail -n 60 "$work/log"
      echo "fuzz: $name FAILED (artifacts in $work)"
      echo failed >"$results/$name"
      return
    fi
    runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$work/log" | tail -n 1)
    if [[ $mode == smoke ]]; then
      echo "fuzz: $name no fault, ${runs:-no} inputs"
    else
      if ! rate=$(replay_rate ./build-fuzz/tests/fuzz/"$name" "$work/replay.log" "$work/new" "$corpus"); then
        tail -n 60 "$work/replay.log"
        echo "fuzz: $name FAILED replaying its corpus after the run (artifacts in $work)"
        echo failed >"$results/$name"
        return
      fi
      verdict=$(awk -v runs="${runs:-0}" -v s="$seconds" -v rate="$rate" -v min="$min_share" 'BEGIN {
        share = rate > 0 ? runs / s / rate : 0
        printf "%s %.2f", (rate > 0 && share < min) ? "slow" : "ok", share }')
      echo "fuzz: $name no fault, ${runs:-no} inputs in $seconds s: ${verdict#* } of the pace of its" \
        "corpus replayed on the same core ($rate inputs/s)"
      if [[ $verdict == slow* ]]; then
        echo "fuzz: $name ran under $min_share of that pace: its time went on something other than its inputs"
        echo slow >"$results/$name"
      fi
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
