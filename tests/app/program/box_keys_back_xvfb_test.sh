#!/usr/bin/env bash
# The real program on a private X server under a window manager (openbox
# unless named), recording from the sound server and worked with real keys:
# after a question box whose answer turns off the button that asked, the
# window's keys are on the control the window hands them to, not round on
# its first control. In the first start's wizard, a side kept, Start
# Recording by Space asks, and "Replace Recording" by Tab and Return starts
# the take with the keys on Stop: Return then stops it (it opened the help
# from the "?" button while the take recorded on). In the recording session,
# F5, Shift+Tab to Discard, Return, Tab to Discard in the question and
# Return discard the take with the keys on Record: the next Return records
# (it ticked "Start recording only when audio starts" and recorded nothing).
#   box_keys_back_xvfb_test.sh PATH-TO-quorin [openbox|xfwm4]
# Needs a sound server (run under tools/with-pulse.sh). Exits 77 (skipped)
# when there is none, or when the X server or the window manager cannot
# start.
set -uo pipefail

program=${1:?usage: box_keys_back_xvfb_test.sh PATH-TO-quorin [openbox|xfwm4]}
wm=${2:-openbox}

. "$(dirname "$0")/../../../tools/xvfb-lib.sh"

if [[ -z ${PULSE_SERVER:-} ]] || ! timeout 5 pactl info >/dev/null 2>&1; then
  skip "no sound server (run under tools/with-pulse.sh)"
fi
command -v Xvfb >/dev/null || skip "Xvfb is not installed (tools/install-deps.sh installs it)"
command -v "$wm" >/dev/null || skip "$wm is not installed (tools/install-deps.sh installs it)"
for tool in xdotool xprop xwininfo import python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done
[[ -x $program ]] || fail "no program at $program"

make_work quorin-box-keys-back
start_xvfb 1280x800x24
private_home
start_wm "$wm"
# The help goes to xdg-open: a stand-in writes its address down.
stand_in_xdg_open
start_quorin "$program" PATH="$work/bin:$PATH"
music="$home/Music/Quorin"
main_title="Quorin - Vinyl and Tape Recorder"

snap() { [[ -n ${KEEP_WORK:-} ]] && import -window root "$work/$1.png"; }
help_opened() { grep -q /help/ "$work/opened"; }
grows() {
  local size
  size=$(stat -c %s "$1" 2>/dev/null || echo 0)
  sleep 1.5
  (($(stat -c %s "$1" 2>/dev/null || echo 0) > size))
}

# The first start's wizard walked to side one by the keys, as the session
# keys walk does, and Start Recording by Space: a take of the side runs.
wizard_records_side_one
# The keys are on Stop: Space stops the take, which is kept, and the keys go
# back to Start Recording.
xdotool key space
sleep 1.5
grows "$side1" && fail "Space on Stop did not stop side one's take"
# Start Recording again asks before it replaces the kept side: Tab reaches
# "Replace Recording", and Return gives it.
xdotool key space
wait_for "Start Recording to ask before it replaces the kept side" question_shown
sleep 0.5
xdotool key Tab
sleep 0.3
snap replace-question
xdotool key Return
wait_for "Return to answer the question" eval '! question_shown'
wait_tenths=300 wait_for "Replace Recording to record side one again" grows "$side1"
sleep 1
snap replaced
# The keys are on Stop: Return stops the take and opens no help.
xdotool key Return
sleep 1.5
snap stopped
help_opened && fail "Return after \"Replace Recording\" opened the help: the keys were on the \"?\" button"
grows "$side1" && fail "Return after \"Replace Recording\" did not stop the take: the keys were not on Stop"
echo "ok: after \"Replace Recording\" the keys are on Stop, and Return stops the take"
# Ended without the side, as the session keys walk ends it.
wizard_end_without_saving

# The recording session (Ctrl+R from the main window), a take by F5.
wait_for "the main window to show" shown "$main_title"
record_take
take=$(take_file)
[[ -n $take ]] || fail "F5 made no take in the caches folder"
# F5 leaves the keys on Pause: Tab goes on past Restart, Stop and Split to
# the last button, Discard, and Return presses it. In the question, Tab goes
# from "Keep Recording" to Discard, and Return gives it.
for _ in 1 2 3 4; do
  xdotool key Tab
  sleep 0.3
done
xdotool key Return
wait_for "Discard to ask before the take goes" question_shown
sleep 0.5
xdotool key Tab
sleep 0.3
snap discard-question
xdotool key Return
wait_for "Return to answer the question" eval '! question_shown'
wait_for "Discard to delete the take" eval '[[ ! -e $take ]]'
sleep 1
snap discarded
# The keys are on Record: Return records a new take, and ticks no option.
verified=$(verified_count)
xdotool key Return
within 300 verified_more_than "$verified" ||
  fail "Return after Discard recorded nothing: the keys were not on Record$(grep -rqs 'RecordAudioOnly=1' "$home/.config" && echo ', it ticked "Start recording only when audio starts"')"
grep -rqs 'RecordAudioOnly=1' "$home/.config" && fail "Return after Discard ticked \"Start recording only when audio starts\""
echo "ok: after Discard's question the keys are on Record, and Return records"
xdotool key F7
sleep 1
close_session
echo "PASS"
