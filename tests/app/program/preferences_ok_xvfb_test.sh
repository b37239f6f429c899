#!/usr/bin/env bash
# The real program under openbox on a private X server, on a fresh home:
# Preferences opened with Ctrl+, and closed with Escape, and then with Return
# on OK with nothing touched, store nothing; and what another copy of the
# program stores while the window stands open survives that OK.
#   preferences_ok_xvfb_test.sh PATH-TO-quorin
# Exits 77 (skipped) only when the X server or openbox cannot start.
set -uo pipefail

program=${1:?usage: preferences_ok_xvfb_test.sh PATH-TO-quorin}

. "$(dirname "$0")/../../../tools/xvfb-lib.sh"

need_tools "$program"

make_work quorin-preferences-ok-xvfb
start_xvfb 1280x800x24
private_home
start_wm openbox

prefs=$home/.config/com.oxbelsoftware.quorin.conf
main_title="Quorin - Vinyl and Tape Recorder"
start_quorin "$program"
wait_for "the main window to show" shown "$main_title"
wait_for "the wizard a fresh home opens with" shown "Quorin Wizard"
xdotool windowactivate --sync "$(window_id "Quorin Wizard")" key Escape 2>/dev/null
wait_for "Escape to close the wizard" hidden "Quorin Wizard"
main=$(window_id "$main_title") || fail "the main window went"

# The file as the start left it, keys sorted: the start's own writes are
# over once it stays the same for a second, however late they come.
keys() { sort "$prefs" 2>/dev/null; }
settled() {
  local was
  was=$(keys)
  sleep 1
  [[ $(keys) == "$was" ]]
}
wait_for "the start to finish writing its settings" settled
active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$1" ]]; }
preferences_active() { active "$(window_of "Quorin Preferences")"; }
open_preferences() {
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  wait_for "the main window to take the keys" active "$main"
  xdotool key --clearmodifiers ctrl+comma
  wait_for "Ctrl+, to open the preferences" shown "Quorin Preferences"
  wait_for "the preferences to take the keys" preferences_active
}

before=$(keys)
open_preferences
xdotool key Escape
wait_for "Escape to close the preferences" hidden "Quorin Preferences"
# Nothing should be written: two seconds let a write the close made show
# even on a busy machine.
sleep 2
[[ $(keys) == "$before" ]] || fail "Escape stored settings: $(diff <(echo "$before") <(keys))"
echo "ok: Escape in the preferences stores nothing"

open_preferences
# Another copy of the program stores two of the window's settings meanwhile
# (as its own Preferences would, under the file's lock).
printf 'Settings/RecordTone=1\nSettings/dBNoiseFloor=-30\n' >>"$prefs"
before=$(keys)
xdotool key Return
wait_for "Return on OK to close the preferences" hidden "Quorin Preferences"
# As above: two seconds for a write that should not come.
sleep 2
[[ $(keys) == "$before" ]] ||
  fail "OK with nothing touched stored settings: $(diff <(echo "$before") <(keys) | tr '\n' ' ')"
echo "ok: OK with nothing touched stores nothing, and keeps what another copy stored meanwhile"
