#!/bin/sh
# Every developer tool that ends normally leaves nothing that the program's
# next start could take for a crash or for work cut short: no crash lock
# ("_quorin_rl_"), no crash marker, no session take, wizard side or working
# folder in the caches folder. Only the processing queue's own files may
# stay there: the queue a tool was asked to fill, and its lock files (locks
# by flock, which mean nothing once their holder is gone). The drivable
# windows of qd-gui are tried by qd-gui/crash-lock-test.sh; here are the
# other tools, and the qd-gui commands that open the program's windows
# without driving them. Each run starts in caches of its own.
# Usage: leave-nothing-test.sh QD_AUDIO QD_TAGS QD_DISC QD_IMAGE QD_QUEUE QD_NET QD_GUI BMP
set -u
QD_AUDIO=$1 QD_TAGS=$2 QD_DISC=$3 QD_IMAGE=$4 QD_QUEUE=$5 QD_NET=$6 QD_GUI=$7 BMP=$8
command -v sox >/dev/null || { echo "SKIPPED: sox is not installed"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" XDG_DATA_HOME="$tmp/home/data" \
    XDG_STATE_HOME="$tmp/home/state" XDG_RUNTIME_DIR="$tmp/run" QT_QPA_PLATFORM=offscreen
# No sound server: nothing here plays or records.
export PULSE_SERVER="unix:$tmp/no-such-server"
mkdir -p "$HOME/Music/Quorin" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR" \
    "$tmp/files" "$tmp/out"
chmod 700 "$XDG_RUNTIME_DIR"
sox -q -n -r 44100 -c 2 -b 16 "$tmp/take.wav" synth 2 sine 440 vol 0.3 || exit 1
sox -q -n -r 44100 -c 2 -b 16 "$tmp/files/song.wav" synth 1 sine 550 vol 0.3 || exit 1

fail=0
runs=0
# ends NAME COMMAND...: one run in fresh caches that must end with status 0,
# then the look for what it left.
ends() {
    name=$1
    shift
    export XDG_CACHE_HOME="$tmp/cache-$runs"
    runs=$((runs + 1))
    mkdir -p "$XDG_CACHE_HOME"
    (cd "$tmp/out" && "$@") >"$tmp/log" 2>&1
    rc=$?
    [ $rc -eq 0 ] || { echo "FAIL $name: exit $rc"; cat "$tmp/log"; fail=1; return; }
    left=$(cd "$XDG_CACHE_HOME" && find . -mindepth 1 ! -type d ! -path './Quorin/grprocesses.list' \
        ! -path './Quorin/grprocesses.list.lock' ! -path './Quorin/grprocesses.list.run')
    [ -z "$left" ] || { echo "FAIL $name: left in the caches folder: $left"; fail=1; }
    folders=$(cd "$XDG_CACHE_HOME" && find . -mindepth 1 -type d ! -path ./Quorin)
    [ -z "$folders" ] || { echo "FAIL $name: left a folder in the caches folder: $folders"; fail=1; }
    crash=$(find "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR" "$tmp/out" \
        \( -name '_quorin_rl_*' -o -iname '*crash*' \) 2>/dev/null)
    [ -z "$crash" ] || { echo "FAIL $name: left what a crash leaves: $crash"; fail=1; }
    echo "ok: $name"
}

ends "qd-audio info" "$QD_AUDIO" info "$tmp/take.wav"
ends "qd-audio encode MP3" "$QD_AUDIO" encode "$tmp/take.wav" take.mp3 --bitrate 128
ends "qd-audio restore" "$QD_AUDIO" restore "$tmp/take.wav" restored.wav --dc --clicks --riaa --normalize 80
ends "qd-audio resample" "$QD_AUDIO" resample "$tmp/take.wav" resampled.wav --rate 22050
ends "qd-audio join" "$QD_AUDIO" join joined.wav "$tmp/take.wav" "$tmp/files/song.wav"
ends "qd-audio tracks" "$QD_AUDIO" tracks "$tmp/take.wav"
ends "qd-audio split" "$QD_AUDIO" split "$tmp/take.wav"
ends "qd-tags write" "$QD_TAGS" write "$tmp/files/song.wav" TITLE=Song ARTIST=Someone
ends "qd-tags read" "$QD_TAGS" read "$tmp/files/song.wav"
ends "qd-disc image" "$QD_DISC" image disc.iso --fs 3 "$tmp/files"
ends "qd-disc layout" "$QD_DISC" layout --fs 3 "$tmp/files"
ends "qd-image info" "$QD_IMAGE" info "$BMP"
ends "qd-image decode" "$QD_IMAGE" decode "$BMP" picture.ppm
ends "qd-queue list" "$QD_QUEUE" list
ends "qd-queue add" "$QD_QUEUE" add "$tmp/take.wav" "$HOME/Music/Quorin" .wav
# A job added and then run, in the same caches.
ends "qd-queue add then run" sh -c '"$1" add "$2" "$3" .mp3 && "$1" run && "$1" list' sh "$QD_QUEUE" \
    "$tmp/take.wav" "$HOME/Music/Quorin"
ends "qd-net help" "$QD_NET" help Main
ends "qd-gui shot of the main window" "$QD_GUI" shot main-window main.png
ends "qd-gui shot of the recording session recording" "$QD_GUI" shot recording-session-recording session.png
ends "qd-gui shot of the wizard's side recording" "$QD_GUI" shot wizard-record-side1 side.png
ends "qd-gui shot of the play window" "$QD_GUI" shot play-window play.png
ends "qd-gui progress over a normalization" "$QD_GUI" progress normalize "$tmp/take.wav" normalized.wav
exit $fail
