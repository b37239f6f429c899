#!/usr/bin/env bash
# The recording session worked with real key events (XTEST through xdotool,
# the X server's own auto-repeat on) on a private X server under a window
# manager (openbox unless named), recording from the sound server: a
# take paused with Space while Split or Pause has the focus is resumed by the
# next Space and kept whole (the second Space once discarded it from the
# Discard button, or ended it from Stop, where the focus had jumped when the
# focused button went off); Record pressed with Space leaves the focus on the
# take's buttons, so that the next Spaces pause and resume it and tick no
# option; a take thrown away by Ctrl+D and its question answered by Tab and
# Return leaves the keys on Record, so that the next Return records and
# ticks no option; Discard and Restart by their keys ask first, and Return (and
# Escape for Restart) keep the take, also after Right held two seconds in
# Discard's question; closing the session while a take runs asks, and Right
# then Return keep the take. First the wizard of the first start: Restart of
# a side's take with sound asks too, and Return and Escape keep the take.
#   session_keys_xvfb_test.sh PATH-TO-quorin [openbox|xfwm4]
# Needs a sound server (run under tools/with-pulse.sh). Exits 77 (skipped)
# when there is none, or when the X server or the window manager cannot
# start.
set -uo pipefail

program=${1:?usage: session_keys_xvfb_test.sh PATH-TO-quorin [openbox|xfwm4]}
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

make_work quorin-session-keys
start_xvfb 1280x800x24
private_home
start_wm "$wm"
start_quorin "$program"
music="$home/Music/Quorin"

main_title="Quorin - Vinyl and Tape Recorder"
snap() { [[ -n ${KEEP_WORK:-} ]] && import -window root "$work/$1.png"; }
# The question as drawn: its focus frame shows which answer Return gives.
drawn() { import -window "$(question_id)" -depth 8 rgb:- 2>/dev/null | md5sum; }

# The first start's wizard, worked by keys to side one: Start Recording by
# Space leaves the keys on Stop, and one Shift+Tab from there is Restart.
# Restart of a take with sound asks, as Start Recording does before it
# replaces a stopped take, and Return and Escape keep the take, which grows
# on in its file. It was thrown away without a word once the new take had
# sound.
wizard_records_side_one
xdotool key shift+Tab
sleep 0.3
for answer in Return Escape; do
  before=$(side_size)
  xdotool key Return
  wait_for "Restart of side one's take with sound to ask first (the take holds $before bytes, now $(side_size))" question_shown
  sleep 0.5
  xdotool key "$answer"
  wait_for "$answer to answer Restart's question" eval '! question_shown'
  sleep 1.5
  (($(side_size) > before)) || fail "$answer on Restart's question threw away side one's take ($before bytes, now $(side_size))"
  echo "ok: Restart of side one's take asked, and $answer kept the take"
done
# The keys are back on Restart: Tab is Stop.
xdotool key Tab
sleep 0.3
xdotool key space
sleep 1
# Ended without the side.
wizard_end_without_saving

# The seconds of sound in the WAV files of the recordings folder, one line
# each, in the order they were made.
takes() {
  python3 - "$music" <<'PY'
import glob, os, sys, wave
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.wav")), key=os.path.getmtime):
    try:
        with wave.open(path) as w:
            print(f"{w.getnframes() / w.getframerate():.2f}")
    except Exception:
        pass
PY
}
take_count() {
  local files=("$music"/*.wav)
  [[ -e ${files[0]} ]] && echo "${#files[@]}" || echo 0
}
has_takes() { [[ $(take_count) -ge $1 ]]; }
option_stored() { grep -rqs '^RecordAudioOnly=1' "$home/.config"; }
# The take being recorded grows in its file in the caches folder: a take
# thrown away has no file left, and a stopped one stops growing.
file_size() { stat -c %s "$1" 2>/dev/null || echo 0; }
take_runs() {
  local file size
  file=$(take_file)
  [[ -n $file ]] || return 1
  size=$(file_size "$file")
  sleep 1.5
  [[ -f $file && $(file_size "$file") -gt $size ]]
}

# Each walk: the keys that put the focus where the user put it, then Space,
# Space (pause, resume), a few seconds more, and F7. The take is kept whole:
# at least the seconds recorded before the pause and after the resume.
walk() {
  local what=$1 focus_keys=$2 before
  before=$(take_count)
  open_session
  local verified
  verified=$(verified_count)
  xdotool key F5
  # Split comes on once the start is verified, a moment after the sound.
  wait_for_sound "$verified"
  sleep 2
  # shellcheck disable=SC2086
  [[ -n $focus_keys ]] && xdotool key $focus_keys
  sleep 0.5
  xdotool key space
  sleep 1.5
  snap "$what-paused"
  xdotool key space
  sleep 5
  snap "$what-resumed"
  xdotool key F7
  wait_tenths=300 wait_for "the take of '$what' to be kept and processed" has_takes $((before + 1))
  local seconds
  seconds=$(takes | tail -1)
  # A take ended or thrown away at the second Space holds 4.5 s at most.
  awk -v s="$seconds" 'BEGIN { exit !(s >= 6.0) }' ||
    fail "$what: the take holds $seconds s, not the 4.5 s before the pause and the 5 s after the resume"
  echo "ok: $what: Space, Space paused and resumed the take; it holds $seconds s"
  close_session
}

# The session opens with its keys on Record, and F5 hands them to Pause:
# Tab goes on past Restart and Stop to Split.
walk "Split focused" "Tab Tab Tab"
walk "Pause focused" ""

# Record pressed with Space, where the session opens with its keys: then
# Space, Space pause and resume the take and tick no option.
before=$(take_count)
open_session
verified=$(verified_count)
xdotool key space
wait_for_sound "$verified"
sleep 2
xdotool key space
sleep 1.5
xdotool key space
sleep 5
snap record-space
xdotool key F7
wait_tenths=300 wait_for "the take started with Space to be kept" has_takes $((before + 1))
option_stored && fail "Space ticked \"Start recording only when audio starts\" and stored it"
seconds=$(takes | tail -1)
awk -v s="$seconds" 'BEGIN { exit !(s >= 6.0) }' || fail "the take started with Space holds $seconds s"
echo "ok: Record by Space, then Space, Space: the take paused and resumed ($seconds s), no option ticked"
close_session

# Ctrl+D, and Discard given by Tab and Return in its question: the keys are
# then on Record, where Discard pressed as a button leaves them, and the next
# Return starts a take. They stayed on "Start recording only when audio
# starts", which that Return ticked and stored for every later take.
before=$(take_count)
record_take
xdotool key ctrl+d
wait_for "Discard to ask before the take goes" question_shown
sleep 0.5
# Keep Recording, Discard, Cancel: one Tab is Discard.
xdotool key Tab
sleep 0.3
xdotool key Return
wait_for "Tab, Return to answer Discard's question" eval '! question_shown'
within 100 session_active || fail "the session did not get the keyboard back"
sleep 1
xdotool key Return
take_runs || fail "Return after a take discarded by the keys started no take"
option_stored && fail "Return after a take discarded by the keys stored \"Start recording only when audio starts\""
sleep 2
xdotool key F7
wait_tenths=300 wait_for "the take Return started to be kept" has_takes $((before + 1))
echo "ok: Ctrl+D, Tab, Return discarded the take, and Return then recorded, no option ticked"
close_session

# Ctrl+D on a take with sound asks; Return gives the box's first answer,
# which keeps the take.
before=$(take_count)
record_take
xdotool key ctrl+d
wait_for "Discard to ask before the take goes" question_shown
xdotool key Return
wait_for "Return to answer the question" eval '! question_shown'
take_runs || fail "Return on Discard's question stopped or threw away the take"
echo "ok: Ctrl+D asked, and Return kept the take"
# Right, and Right held, in the question leave the focus on Keep Recording,
# which Return then gives: the repeats walked the focus round Discard and Cancel,
# and Return gave whichever answer they stopped on.
xdotool key ctrl+d
wait_for "Discard to ask again" question_shown
sleep 0.5
focus_stays "Discard's question" "Keep Recording" Right
question_shown || fail "the held Right answered Discard's question"
xdotool key Return
wait_for "Return after the held Right to answer the question" eval '! question_shown'
take_runs || fail "Return after Right held in Discard's question threw away the take"
echo "ok: Ctrl+D, Right, Right held two seconds, Return kept the take"
# Ctrl+R, which opened the session from the main window, pressed again on
# the running take: Restart asks as Discard does, and Return and Escape keep
# the take, which runs on in its file from before the question.
for answer in Return Escape; do
  sleep 1
  xdotool key ctrl+r
  wait_for "Restart to ask before the take goes" question_shown
  xdotool key "$answer"
  wait_for "$answer to answer the question" eval '! question_shown'
  echo "ok: Ctrl+R asked, and $answer kept the take"
done
sleep 1
xdotool key F7
wait_tenths=300 wait_for "the take the answers kept to be processed" has_takes $((before + 1))
# From the take's first sound through the three questions: one take only,
# and no new one started by a restart.
seconds=$(takes | tail -1)
awk -v s="$seconds" 'BEGIN { exit !(s >= 3.0) }' ||
  fail "the take the answers kept holds $seconds s: a restart threw away what came before"
[[ $(take_count) -eq $((before + 1)) ]] || fail "more than one take came of it: $(takes | tr '\n' ' ')"
echo "ok: the take kept through Discard's and Restart's questions holds $seconds s"
close_session

# Escape while a take runs asks before the session closes and loses it; the
# question opens on Cancel. Right, then Return: Cancel still, the session
# and the take go on, and F7 keeps the take whole. Right moved the focus to
# Finish, and Return threw the take away.
before=$(take_count)
record_take
xdotool key Escape
wait_for "Escape to ask before the running take is lost" question_shown
sleep 0.5
xdotool key Right
sleep 0.3
xdotool key Return
wait_for "Return after Right to answer the question" eval '! question_shown'
sleep 0.5
shown "Recording Session" || fail "Right, Return in the question closed the session and lost the take"
take_runs || fail "Right, Return in the question stopped or threw away the take"
xdotool key F7
wait_tenths=300 wait_for "the take the question kept to be processed" has_takes $((before + 1))
seconds=$(takes | tail -1)
awk -v s="$seconds" 'BEGIN { exit !(s >= 3.0) }' || fail "the take the question kept holds $seconds s"
echo "ok: closing the session asked, and Right, Return kept the take ($seconds s)"
close_session
echo "PASS"
