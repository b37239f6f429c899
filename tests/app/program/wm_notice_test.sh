#!/usr/bin/env bash
# The notice that recordings have finished processing, on the real program
# under a real window manager: a take recorded in the recording session
# (F5, then F7) is processed while the session stands over the main window;
# the notice comes at the right of the screen, clear of the session (it went
# below the session's title bar, over its noise floor button and duration
# field), and it goes by itself (after 15 seconds) while the session stays.
#   wm_notice_test.sh PATH-TO-quorin openbox|xfwm4
# Needs a sound server (run under tools/with-pulse.sh). Exits 77 (skipped)
# when there is none, or when the X server or the window manager cannot
# start.
set -uo pipefail

program=${1:?usage: wm_notice_test.sh PATH-TO-quorin openbox|xfwm4}
wm=${2:?usage: wm_notice_test.sh PATH-TO-quorin openbox|xfwm4}

. "$(dirname "$0")/../../../tools/xvfb-lib.sh"

if [[ -z ${PULSE_SERVER:-} ]] || ! timeout 5 pactl info >/dev/null 2>&1; then
  skip "no sound server (run under tools/with-pulse.sh)"
fi
command -v Xvfb >/dev/null || skip "Xvfb is not installed (tools/install-deps.sh installs it)"
command -v "$wm" >/dev/null || skip "$wm is not installed (tools/install-deps.sh installs it)"
for tool in xdotool xprop xwininfo; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done
[[ -x $program ]] || fail "no program at $program"

make_work quorin-notice
start_xvfb 1280x800x24
private_home
start_wm "$wm"
start_quorin "$program" QUORIN_DRIVES="fake:media=cdrw"

main_title="Quorin - Vinyl and Tape Recorder"
wait_for "the first start's wizard to show" shown "Quorin Wizard"
xdotool windowactivate --sync "$(window_id "Quorin Wizard")" 2>/dev/null
xdotool key Escape
wait_for "Escape to close the wizard" hidden "Quorin Wizard"
xdotool windowactivate --sync "$(window_id "$main_title")" 2>/dev/null
xdotool key ctrl+r
wait_for "Ctrl+R to open the recording session" shown "Recording Session"
session=$(window_id "Recording Session") || fail "the session went"
xdotool windowactivate --sync "$session" 2>/dev/null
xdotool key F5
# The take is kept only once sound has come in: the capture delivers its
# first frames about a second after Record on a quiet machine, and later
# with the sound server and processors shared by other tests, so a Stop two
# seconds after the key found an empty take now and then, discarded without
# a notice. It stops two seconds after the session has verified the start.
log_text() { cat "$home/.local/share/Quorin/Logs/"*.txt 2>/dev/null; }
recording_verified() { log_text | grep -q "Verified start of recording"; }
recording_stopped() { log_text | grep -q "Stopped recording to file"; }
wait_tenths=300 wait_for "F5 to start a recording that sound comes into" recording_verified
sleep 2
xdotool key F7
wait_for "F7 to stop the recording" recording_stopped
log_text | grep -q "Recording discarded" && fail "the take was discarded: $(log_text | tail -3)"

# The notice: the program's own window titled "Quorin".
notice_shown() { shown "Quorin"; }
wait_tenths=300 wait_for "the notice that the take was processed" notice_shown
notice=$(window_id "Quorin") || fail "the notice went at once"
read -r nx ny nw nh <<<"$(frame_of "$notice")"
read -r sx sy sw sh <<<"$(frame_of "$session")"
if ((nx < sx + sw && sx < nx + nw && ny < sy + sh && sy < ny + nh)); then
  [[ -n ${KEEP_WORK:-} ]] && import -window root "$work/failed.png"
  fail "the notice ($nx $ny ${nw}x$nh) covers the recording session ($sx $sy ${sw}x$sh) under $wm"
fi
((nx + nw <= 1280 && nx + nw >= 1240)) || fail "the notice is not at the right of the screen: $nx $nw"
echo "ok: the notice ($nx $ny ${nw}x$nh) keeps clear of the recording session ($sx $sy ${sw}x$sh) under $wm"

# It goes by itself; the bound only keeps a broken timer from hanging the
# test.
wait_tenths=600 wait_for "the notice to go by itself" hidden "Quorin"
shown "Recording Session" || fail "the session went with the notice"
echo "ok: the notice went by itself and the session stays"
echo "PASS"
