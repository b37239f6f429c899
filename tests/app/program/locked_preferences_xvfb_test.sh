#!/usr/bin/env bash
# The real program under openbox on a private X server, started while
# another process (flock(1) standing in for a copy of the program stopped in
# the middle of a change) holds its preferences file's lock for longer than
# a change waits: the program writes its changes without the lock, and
# tells the user so in a box, not only in the log.
#   locked_preferences_xvfb_test.sh PATH-TO-quorin
# Exits 77 (skipped) only when the X server or openbox cannot start.
set -uo pipefail

program=${1:?usage: locked_preferences_xvfb_test.sh PATH-TO-quorin}

. "$(dirname "$0")/../../../tools/xvfb-lib.sh"

need_tools "$program" flock

make_work quorin-locked-preferences-xvfb
holder=
trap '[[ -n $holder ]] && kill "$holder" 2>/dev/null; end_work' EXIT
start_xvfb 1280x800x24
private_home
start_wm openbox

prefs=$home/.config/com.oxbelsoftware.quorin.conf
main_title="Quorin - Vinyl and Tape Recorder"
log_names() { cat "$home/.local/share/Quorin/Logs/"*.txt 2>/dev/null | grep -qF "$1"; }

mkdir -p "$home/.config"
printf 'Settings/dBNoiseFloor=-31\n' >"$prefs"
# The other process takes the lock and keeps it until the test ends it: the
# lock is on its own descriptor, so it goes with that process alone.
(
  exec 9<"$prefs" && flock --exclusive 9 && exec sleep 3600
) </dev/null >/dev/null 2>&1 &
holder=$!
within 50 bash -c "! flock --nonblock '$prefs' true" || fail "the other process did not take the lock"

start_quorin "$program"
wait_tenths=300 wait_for "the log to tell of the change written without the lock" \
  log_names "Preferences file $prefs stayed locked by another process"
wait_for "a box telling that the preferences file stayed locked" shown Quorin
box=$(window_id Quorin) || fail "the box went before it could be answered"
xdotool windowactivate --sync "$box" key Return 2>/dev/null
wait_for "the box to close" hidden Quorin
wait_tenths=300 wait_for "the main window" shown "$main_title"
grep -qF 'Settings/dBNoiseFloor=-31' "$prefs" || fail "the settings in the file were not kept"
echo "ok: a change written without the lock another process held is told in a box"
echo "PASS"
