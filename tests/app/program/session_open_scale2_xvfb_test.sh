#!/usr/bin/env bash
# The recording session opened by Ctrl+R at twice the scale (QT_SCALE_FACTOR=2)
# on a 1280 x 800 screen, worked with real key events under a window manager
# (openbox unless named): there it is taller than the work area and shows in
# a scroll area, and it opens with its keys on Record all the same, so that
# Return records and ticks no option. Moving its content into the scroll
# area took the focus away, and the session opened with its keys on "Start
# recording only when audio starts", which Return ticked and closing stored
# for every later take.
#   session_open_scale2_xvfb_test.sh PATH-TO-quorin [openbox|xfwm4]
# Needs a sound server (run under tools/with-pulse.sh). Exits 77 (skipped)
# when there is none, or when the X server or the window manager cannot
# start.
set -uo pipefail

program=${1:?usage: session_open_scale2_xvfb_test.sh PATH-TO-quorin [openbox|xfwm4]}
wm=${2:-openbox}

. "$(dirname "$0")/../../../tools/xvfb-lib.sh"

if [[ -z ${PULSE_SERVER:-} ]] || ! timeout 5 pactl info >/dev/null 2>&1; then
  skip "no sound server (run under tools/with-pulse.sh)"
fi
need_tools "$program"
command -v "$wm" >/dev/null || skip "$wm is not installed (tools/install-deps.sh installs it)"

make_work quorin-session-open-scale2
start_xvfb 1280x800x24
private_home
music=$home/Music/Quorin
# Recordings listed, so that no wizard opens.
make_takes "$music" 1
start_wm "$wm"
start_quorin "$program" QT_SCALE_FACTOR=2

main_title="Quorin - Vinyl and Tape Recorder"
wait_for "the main window to show" shown "$main_title"
option_stored() { grep -rqs '^RecordAudioOnly=1' "$home/.config"; }
file_size() { stat -c %s "$1" 2>/dev/null || echo 0; }
take_grows() {
  local file size
  file=$(take_file)
  [[ -n $file ]] || return 1
  size=$(file_size "$file")
  sleep 0.5
  (($(file_size "$file") > size))
}
take_count() { find "$music" -maxdepth 1 -name '*.wav' | grep -c .; }
has_takes() { (($(take_count) >= $1)); }

open_session
[[ -n $(xdotool search --onlyvisible --name '^Recording Session$' 2>/dev/null) ]] || fail "the session went"
xdotool key Return
wait_tenths=150 wait_for "Return in the session just opened to start a take" take_grows
xdotool key F7
wait_tenths=300 wait_for "F7 to keep the take Return started" has_takes 2
close_session
option_stored && fail "Return in the session just opened ticked \"Start recording only when audio starts\" and closing stored it"
echo "ok: at scale 2 the session opened with its keys on Record: Return recorded, no option ticked"
echo "PASS"
