#!/bin/sh
# Every drivable window, ended the ways a run ends normally (closed by a
# cancel, by Escape, by OK, or left open when the steps run out), leaves
# nothing that the next start could take for a crash: no crash lock
# ("_quorin_rl_" in the caches folder) and no crash marker. Each drive starts
# in caches of its own, so a lock one left cannot hide behind another's.
set -u
QD_GUI=$1
export QT_QPA_PLATFORM=offscreen
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/drive-lib.sh"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" XDG_DATA_HOME="$tmp/home/data" \
    XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$HOME/Music/Quorin" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# No sound server: nothing here plays or records.
export PULSE_SERVER="unix:$tmp/no-such-server"
command -v sox >/dev/null || { echo "SKIPPED: sox is not installed"; exit 77; }
sox -q -n -r 44100 -c 2 -b 16 "$tmp/take.wav" synth 2 sine 440 vol 0.1 || exit 1
cp "$tmp/take.wav" "$HOME/Music/Quorin/Take.wav"
mkdir -p "$tmp/sides"
sox -q -n -r 44100 -c 2 -b 16 "$tmp/sides/side1.wav" synth 3 sine 440 vol 0.5 || exit 1
sox -q -n -r 44100 -c 2 -b 16 "$tmp/sides/side2.wav" synth 3 sine 550 vol 0.5 || exit 1

runs=0
# ends NAME CODE ARGS...: one drive in fresh caches, its exit code, then the
# look for what a crash leaves.
ends() {
    name=$1
    want=$2
    shift 2
    export XDG_CACHE_HOME="$tmp/cache-$runs"
    runs=$((runs + 1))
    mkdir -p "$XDG_CACHE_HOME"
    drive "$name" "$want" "$@" || return
    left=$(find "$XDG_CACHE_HOME" -name '_quorin_rl_*' 2>/dev/null)
    [ -z "$left" ] || { echo "FAIL $name: the crash lock stayed: $left"; fail=1; }
    marker=$(find "$XDG_CACHE_HOME" "$XDG_DATA_HOME" -iname '*crash*' 2>/dev/null)
    [ -z "$marker" ] || { echo "FAIL $name: a crash marker stayed: $marker"; fail=1; }
}

ends "play closed by Escape" 0 play "$tmp/take.wav" -- wait:300 key:Escape
ends "play cancelled" 0 play "$tmp/take.wav" -- wait:100 click:cncl
ends "wizard with sides cancelled" 1 wizard --sides "$tmp/sides" -- click:cncl
ends "wizard cancelled" 1 wizard -- wait:100 click:cncl
ends "main left open" 0 main -- wait:50
ends "main quit" 0 main -- click:quit
ends "session left open" 0 session -- wait:100
ends "session closed" 0 session -- wait:100 key:Escape
ends "burn cancelled" 1 burn "$tmp/take.wav" -- wait:100 click:cncl
ends "tags cancelled" 1 tags "$tmp/take.wav" -- wait:100 click:cncl
ends "preferences cancelled" 1 preferences -- click:cncl
ends "wave options cancelled" 1 wave-options -- click:cncl
ends "mp3 options cancelled" 1 mp3-options -- click:cncl
ends "output format cancelled" 1 output-format -- click:cncl
ends "list rows left open" 0 list-rows -- wait:50
ends "notify bubble left open" 0 notify-bubble -- wait:50

# Every drivable window is tried above.
for window in $("$QD_GUI" list --drivable | cut -d' ' -f1); do
    grep -q "^ends \"[^\"]*\" [0-9] $window " "$0" || { echo "FAIL $window is not tried"; fail=1; }
done
exit $fail
