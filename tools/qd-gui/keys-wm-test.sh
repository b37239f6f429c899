#!/usr/bin/env bash
# The program's windows worked with real keys (XTEST through xdotool, the X
# server's own auto-repeat on) under openbox or xfwm4: Return presses the
# button or check box that has the focus and the default button only from a
# field (Cancel of the ID Tag dialog and of the Audio Tag Editor writes
# nothing, Return in the title field writes the tag); Right held for two
# seconds on Add Cursor Point in the play window leaves the focus there, so
# that Space then adds the point, and held arrows in the question that closing
# asks leave the focus on its answer; after a link in About that opens
# nothing, the message answered with Return hands the keyboard back to About;
# Return on Close in Burning Complete closes it without burning another copy,
# and on the Burn Audio page's check box or Erase Now button does what they
# do; a held Return in the main window's ID Tag writes the tag and presses
# nothing after it; after a refused rename the keyboard is on the list's row.
# In "The disc in the drive is not blank", asked when another copy of a data
# disc finds the rewritable disc just burned still in, held arrows leave the
# focus on Other Disc and Return leaves the disc as it was.
# The window manager is openbox unless named.
# Exits 77 (skipped) only when the X server or the window manager cannot
# start, or a tool that makes the test files is missing.
#   keys-wm-test.sh PATH-TO-qd-gui [openbox|xfwm4]
set -uo pipefail

qd_gui=$(realpath "${1:?usage: keys-wm-test.sh PATH-TO-qd-gui [openbox|xfwm4]}")
wm=${2:-openbox}

. "$(dirname "$0")/../xvfb-lib.sh"

command -v Xvfb >/dev/null || skip "Xvfb is not installed (tools/install-deps.sh installs it)"
command -v "$wm" >/dev/null || skip "$wm is not installed (tools/install-deps.sh installs it)"
for tool in sox lame; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (tools/install-deps.sh installs it)"
done
/usr/bin/python3 -c 'import mutagen' 2>/dev/null || skip "python3-mutagen is not installed (tools/install-deps.sh installs it)"
for tool in xdotool xprop xwininfo import; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done

make_work quorin-keys-wm
drive_pid=
end_drive() { [[ -n $drive_pid ]] && kill -KILL "$drive_pid" 2>/dev/null; }
trap 'end_drive; end_work' EXIT

start_xvfb 1280x800x24
private_home
start_wm "$wm"

music=$home/Music/Quorin
mkdir -p "$music" "$home/.config"
sox -q -n -r 44100 -c 2 -b 16 "$work/s.wav" synth 0.5 sine 440 || fail "no test WAV"
lame --quiet -b 64 "$work/s.wav" "$work/song.mp3" || fail "no test MP3"
sox -q -n -r 44100 -c 2 -b 16 "$music/Side A.wav" synth 12 sine 300-900 vol 0.5 || fail "no test WAV"
title_of() { /usr/bin/python3 -c 'import mutagen.id3 as m, sys; print(m.ID3(sys.argv[1]).get("TIT2", ""))' "$1" 2>/dev/null; }

# drive_has_keys PATTERN: whether the active window is one of the drive's
# shown windows whose title matches; `win` becomes it.
drive_has_keys() {
  local active
  active=$(xdotool getactivewindow 2>/dev/null) || return 1
  xdotool search --onlyvisible --pid "$drive_pid" --name "$1" 2>/dev/null | grep -qx "$active" || return 1
  win=$active
}
# start_drive WINDOW-TITLE-PATTERN ARG...: qd-gui drive ARG... on this
# display; returns once a window whose title matches is shown and has the
# keyboard (`win` is its id).
start_drive() {
  local pattern=$1
  shift
  launch_drive "$@"
  # A window may be framed anew (a new X window) while it opens, and the
  # window manager may hand the keys to the new one while the search still
  # lists the old one: any shown window of that name the drive has with the
  # keys is the one.
  win=
  for _ in $(seq 30); do
    for _ in $(seq 100); do
      win=$(xdotool search --onlyvisible --pid "$drive_pid" --name "$pattern" 2>/dev/null | tail -1)
      [[ -n $win ]] && break
      kill -0 "$drive_pid" 2>/dev/null || fail "qd-gui drive $* ended before its window showed"
      sleep 0.1
    done
    [[ -n $win ]] || fail "no window \"$pattern\" from qd-gui drive $*"
    drive_has_keys "$pattern" && break
    xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win" 2>/dev/null
    within 5 drive_has_keys "$pattern" && break
  done
  drive_has_keys "$pattern" || fail "the window \"$pattern\" ($win) did not get the keyboard, \"$(xdotool getactivewindow getwindowname 2>/dev/null)\" ($(xdotool getactivewindow 2>/dev/null)) has it; shown: $(xdotool search --onlyvisible --pid "$drive_pid" --name . 2>/dev/null | tr "\n" " ")"
  # The steps run once the window is idle: where they put the focus on a
  # control, the keys typed next are for it, so the walk waits until it has
  # it; otherwise it gives the steps a moment.
  local arg focused=
  for arg in "$@"; do
    [[ $arg == focus:* ]] && focused=${arg#focus:}
  done
  if [[ -n $focused ]]; then
    within 300 grep -qx "focused: $focused" "$work/out" ||
      fail "the window \"$pattern\" never had its focus step run: $(cat "$work/out" "$work/err")"
  else
    sleep 1
  fi
}
# launch_drive ARG...: qd-gui drive ARG... on this display, in the background.
launch_drive() {
  : >"$work/out"
  : >"$work/err"
  env -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" \
    XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1 \
    "$qd_gui" drive "$@" >"$work/out" 2>"$work/err" &
  drive_pid=$!
}
active_is() { [[ $(xdotool getactivewindow 2>/dev/null) == "$1" ]]; }
active_named() { [[ $(xdotool getactivewindow getwindowname 2>/dev/null) == "$1" ]]; }
# end_of_drive: waits up to 30 s for the run to end; `rc` is its exit status.
end_of_drive() {
  for _ in $(seq 300); do
    kill -0 "$drive_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$drive_pid" 2>/dev/null && fail "the window did not close: $(cat "$work/out" "$work/err")"
  wait "$drive_pid"
  rc=$?
  drive_pid=
}

# Return on a button or check box presses it; from a field it is the
# default button's (OK), which must still be so.
#   name | window | file | steps | expected exit | whether the file is written
cases=(
  "ID Tag Cancel|^ID Tag|$work/song.mp3|set:103=Unwanted focus:cncl|1|no"
  "ID Tag title field|^ID Tag|$work/song.mp3|set:103=Typed focus:103|0|yes"
  "Audio Tag Editor Cancel|^Audio Tag Editor|$music/Side A.wav|set:8600=Unwanted focus:cncl|1|no"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name pattern file steps want written <<<"$entry"
  before=$(md5sum "$file")
  # shellcheck disable=SC2086 # the steps are words
  start_drive "$pattern" tags "$file" -- $steps until-closed
  xdotool key --clearmodifiers Return
  end_of_drive
  [[ $rc == "$want" ]] || fail "$name: Return ended the window with $rc, want $want: $(cat "$work/out" "$work/err")"
  if [[ $written == yes ]]; then
    grep -q "^file: $file\$" "$work/out" || fail "$name: nothing written: $(cat "$work/out")"
    [[ $(title_of "$file") == "Typed" ]] || fail "$name: the title in the file is \"$(title_of "$file")\""
  else
    grep -q '^file: ' "$work/out" && fail "$name: a file was written: $(cat "$work/out")"
    [[ $(md5sum "$file") == "$before" ]] || fail "$name: the file changed"
  fi
  echo "ok: $name"
done

# Burning Complete after a burn on the fake drive: Shift+Tab to Close, then
# Return closes it; Return pressed the default Burn Another instead, which
# burnt the disc again.
QUORIN_DRIVES="fake:media=cdrw,dump=$work/disc.raw" launch_drive burn "$music/Side A.wav" -- click:ok answer:1 until-closed
within 600 active_named "Burning Complete" ||
  fail "Burning Complete did not come with the keyboard: $(cat "$work/out" "$work/err")"
sleep 1
xdotool key --clearmodifiers shift+Tab
sleep 0.3
xdotool key --clearmodifiers Return
end_of_drive
[[ $rc == 0 ]] || fail "Return on Close: the burn run ended with $rc: $(cat "$work/out" "$work/err")"
within 20 hidden "Burning Complete" || fail "Return on Close left Burning Complete open"
[[ $(grep -c '^box: ' "$work/out") == 1 ]] ||
  fail "Return on Close went on to another copy: $(cat "$work/out")"
echo "ok: Return on Close in Burning Complete burns nothing more"

# The Burn Audio page, a used rewritable disc in the fake drive: Return on
# the focused "Burn file to a Data disc" box ticks it and on "Erase
# CD-RW/DVD-RW Now" erases the disc (whose whole room is then free); neither
# closes the page and asks to start burning, as the default OK did. Escape
# then cancels the burn.
#   name | control | a line the run prints once Return did its work
burn_cases=(
  "the data disc box|110|"
  "Erase CD-RW/DVD-RW Now|120|setting: CD/Capacity=702.83 MB"
)
for entry in "${burn_cases[@]}"; do
  IFS='|' read -r name control shows <<<"$entry"
  QUORIN_DRIVES="fake:media=cdrw,state=full" launch_drive burn "$music/Side A.wav" -- "focus:$control" until-closed
  within 300 active_named "Burn Audio" || fail "$name: Burn Audio did not come with the keyboard: $(cat "$work/out" "$work/err")"
  sleep 1.5
  xdotool key --clearmodifiers Return
  if [[ -n $shows ]]; then
    within 100 grep -qxF "$shows" "$work/out" || fail "Return on $name did not do its work: $(cat "$work/out")"
  fi
  sleep 1.5
  grep -q 'Commence burning' "$work/out" && fail "Return on $name started the burn: $(grep -v '^setting:' "$work/out")"
  shown "Burn Audio" || fail "Return on $name closed the page: $(grep -v '^setting:' "$work/out")"
  within 50 active_named "Burn Audio" || fail "$name: the page does not have the keyboard"
  xdotool key --clearmodifiers Escape
  end_of_drive
  [[ $rc == 1 ]] || fail "$name: Escape ended the burn run with $rc: $(cat "$work/out" "$work/err")"
  echo "ok: Return on $name in Burn Audio"
done

# The question box `question` as drawn: its focus frame shows which answer
# Return gives.
drawn() { import -window "$question" -depth 8 rgb:- 2>/dev/null | md5sum; }

# The play window: Add Cursor Point (2002) focused, Right held two seconds
# with the server's auto-repeat, then Space adds a point there; closing with
# a point asks whether to split. In that question Left and Right held leave
# the focus on the answer it opened on, Split File at Cursor Points, and
# Return gives that answer (the window closes as the split goes on); the
# arrows moved the focus from answer to answer, and Return then gave Cancel
# or No.
start_drive "Side A" play "$music/Side A.wav" -- seek:3000 focus:2002 wait:1500 answer:0 until-closed
hold Right 2
sleep 0.5
xdotool key space
sleep 0.5
xdotool key Escape
within 50 grep -q '^box: Warning | You have added cursor points' "$work/out" ||
  fail "Space after a held Right added no cursor point: $(cat "$work/out" "$work/err")"
echo "ok: a held Right leaves the focus on Add Cursor Point"
within 50 active_named "Quorin" || fail "the question about the cursor points did not get the keyboard"
sleep 0.5
question=$(xdotool getactivewindow)
focus_stays "the question about the cursor points" "Split File at Cursor Points" Left Right
active_named "Quorin" || fail "the held arrows answered the question"
xdotool key --clearmodifiers Return
within 50 hidden "Side A" || fail "Return after held arrows did not split: the play window is still open"
end_of_drive
[[ $rc == 0 ]] || fail "Return after held arrows gave another answer than Split (the run ended with $rc)"
echo "ok: held arrows in a question keep the focus on its answer, and Return gives it"

# A data disc burnt to a rewritable DVD in the emulated drive (its image a
# file), then Burn Another and Continue with the disc still in: "The disc in
# the drive is not blank" opens on Other Disc. Left, and Left held two
# seconds, leave the focus there, and Return gives it: the copy waits for
# another disc (Escape then gives it up) and the disc is not touched. The
# arrows walked the focus onto Erase and Burn, and Return erased the disc
# and burnt it again. The questions before it are answered by the steps:
# Commence, and Continue; Burning Complete by the keyboard.
disc=$work/rewritable.img
conf=$home/.config/com.oxbelsoftware.quorin.conf
[[ -f $conf ]] || printf '# Quorin preferences\n' >"$conf"
printf 'CDRecorder/EraseCDRW=1\n' >>"$conf"
QUORIN_DRIVES="emulated:$disc,profile=dvd+rw" launch_drive burn "$music/Side A.wav" -- \
  check:110=1 click:ok until-closed answer:1 answer:1 answer:0 answer:0
within 600 active_named "Burning Complete" ||
  fail "the data disc burn did not end in Burning Complete: $(cat "$work/out" "$work/err")"
sleep 1
xdotool key --clearmodifiers Return
not_blank_asked() { grep -q '^box: .*The disc in the drive is not blank' "$work/out"; }
within 100 not_blank_asked || fail "Burn Another, Continue did not ask about the disc still in: $(cat "$work/out" "$work/err")"
within 50 active_named "Quorin" || fail "the question about the disc did not get the keyboard"
sleep 0.5
burnt=$(cat "$disc" "$disc.state" 2>/dev/null | md5sum)
[[ -s $disc ]] || fail "the data disc burn left nothing on the disc"
question=$(xdotool getactivewindow)
focus_stays "the question about the disc" "Other Disc" Left
active_named "Quorin" || fail "the held Left answered the question about the disc"
xdotool key --clearmodifiers Return
next_disc_asks() { [[ $(grep -c '^box: .*Another copy needs another disc' "$work/out") -ge 2 ]]; }
within 100 next_disc_asks || fail "Return after Left held did not give Other Disc: $(cat "$work/out")"
within 50 active_named "Quorin" || fail "the question for another disc did not get the keyboard"
sleep 0.5
xdotool key --clearmodifiers Escape
end_of_drive
[[ $rc == 0 ]] || fail "the data disc burn ended with $rc: $(cat "$work/out" "$work/err")"
[[ $(cat "$disc" "$disc.state" 2>/dev/null | md5sum) == "$burnt" ]] ||
  fail "Left held, Return in the question about the disc erased it and burnt it again: $(cat "$work/out")"
echo "ok: held arrows in \"The disc in the drive is not blank\" keep Other Disc, and the disc is untouched"

# The wizard's Record Side One opens on Start Recording: Return records
# (the side is kept when the wizard is then left), where it went on to
# Record Side Two with nothing recorded. It needs a sound server to record
# from (tools/with-pulse.sh).
if [[ -n ${PULSE_SERVER:-} ]]; then
  conf=$home/.config/com.oxbelsoftware.quorin.conf
  [[ -f $conf ]] || printf '# Quorin preferences\n' >"$conf"
  printf 'Wizard/CalibrateVolume=0\nWizard/SetAudioRestoreTools=0\n' >>"$conf"
  start_drive "^Quorin Wizard" wizard -- click:24604 click:24609 click:24614 next focus:30605 answer:1 until-closed
  xdotool key --clearmodifiers Return
  # A second of the side (16-bit stereo at 44.1 kHz) in its file shows the
  # take running; a busy machine takes longer to start it than any pause.
  side_runs() {
    local f
    f=$(find "$home/.cache" -name side1.wav 2>/dev/null | head -n 1)
    [[ -n $f ]] && (($(stat -c %s "$f") > 44 + 176400))
  }
  within 300 side_runs || fail "Return on Start Recording started no recording: $(cat "$work/out" "$work/err")"
  # Escape leaves the wizard; its question about the recording is answered
  # with its first button, End without Saving (Return and Escape keep them).
  xdotool key --clearmodifiers Escape
  end_of_drive
  side=$(sed -n 's/^file: \(.*side1\.wav\)$/\1/p' "$work/out")
  [[ -n $side && -s $side ]] || fail "Return on Start Recording recorded nothing: $(cat "$work/out" "$work/err")"
  echo "ok: Return on Start Recording records"
else
  echo "skipped: Start Recording (no sound server; tools/with-pulse.sh starts one)"
fi

# Two MP3s in the main window's list.
cp "$work/song.mp3" "$music/Song One.mp3"
cp "$work/song.mp3" "$music/Song Two.mp3"
main_list=2028

# The main window: Song Two chosen, Ctrl+T, a title typed, Return held two
# seconds. The tag is written and "Tag written successfully" waits for its
# answer; the repeats answered it and went on to the list, where Return
# opened the play window of the file.
launch_drive main -- "pick:$main_list=~Song Two.mp3" focus:$main_list key:Ctrl+T set:103=Held focus:103 answer:0 until-closed wait:30000
within 150 active_named "ID Tag" || fail "Ctrl+T did not open the ID Tag window: $(cat "$work/out" "$work/err")"
sleep 1.5
hold Return 2
within 50 grep -q '^box: .*Tag written successfully' "$work/out" ||
  fail "the held Return wrote no tag: $(cat "$work/out" "$work/err")"
[[ $(title_of "$music/Song Two.mp3") == "Held" ]] || fail "the title in the file is \"$(title_of "$music/Song Two.mp3")\""
sleep 1
shown "Song Two" && fail "the held Return went on to the list and opened the play window"
shown "Quorin" || fail "a repeat of the held Return answered \"Tag written successfully\""
echo "ok: a held Return writes the tag and presses nothing more"
# The program quits as a user quits it: the next start finds no trace of a
# crash to ask about.
xdotool key --clearmodifiers Escape
within 50 active_named "Quorin - Vinyl and Tape Recorder" || fail "the main window did not get the keyboard back"
xdotool key --clearmodifiers ctrl+q
end_of_drive

# F2 on Song Two, the name of Song One typed, Return: the rename is refused
# with a box. Once it is answered the keyboard is on the list, on the row,
# where Return plays the file; it was on the toolbar's first button, and
# Return there opened the wizard.
launch_drive main -- "pick:$main_list=~Song Two.mp3" focus:$main_list answer:0 wait:30000
within 150 active_named "Quorin - Vinyl and Tape Recorder" || fail "the main window did not get the keyboard"
sleep 1.5
xdotool key --clearmodifiers F2
sleep 0.5
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 30 "Song One"
xdotool key --clearmodifiers Return
within 50 grep -q '^box: .*already exists' "$work/out" || fail "the rename was not refused: $(cat "$work/out" "$work/err")"
within 50 active_named "Quorin" || fail "the refusal did not get the keyboard"
xdotool key --clearmodifiers Return
within 50 active_named "Quorin - Vinyl and Tape Recorder" || fail "the main window did not get the keyboard back"
sleep 1
xdotool key --clearmodifiers Return
within 50 shown "Song Two" ||
  fail "after the refusal Return did not play the row: \"$(xdotool getactivewindow getwindowname 2>/dev/null)\" is shown"
shown "Quorin Wizard" && fail "after the refusal the keyboard was on the toolbar: Return opened the wizard"
echo "ok: after a refused rename the keyboard is on the list's row"
xdotool key --clearmodifiers Escape
within 50 active_named "Quorin - Vinyl and Tape Recorder" || fail "the main window did not get the keyboard back"
xdotool key --clearmodifiers ctrl+q
end_of_drive
# About > "Quorin Web Page" with no browser to open it: the failure is told,
# and once it is answered the keyboard is About's again, not the main
# window's (whose list Down would then move).
mkdir -p "$work/bin"
printf '#!/bin/sh\nexit 3\n' >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
PATH="$work/bin:$PATH" launch_drive main -- click:abou wait:1500 focus:107 answer:0 until-closed
# About comes forward by itself (the window manager may frame it anew as it
# does): the keys go to it once it is the active window.
within 150 active_named "About Quorin" || fail "About did not get the keyboard"
# The focus step runs after the wait that lets About come forward.
sleep 2
xdotool key --clearmodifiers Return
for _ in $(seq 100); do
  grep -q '^box: ' "$work/out" && break
  sleep 0.1
done
grep -q '^box: ' "$work/out" || fail "the link that opened nothing told nothing: $(cat "$work/out" "$work/err")"
# The message is answered as a user does, with Return.
within 50 active_named "Quorin" || fail "the message did not get the keyboard"
xdotool key --clearmodifiers Return
within 50 active_named "About Quorin" ||
  fail "after the message the keyboard is with \"$(xdotool getactivewindow getwindowname 2>/dev/null)\", not About"
xdotool key --clearmodifiers Escape
within 50 hidden "About Quorin" || fail "Escape did not close About: the keyboard was elsewhere"
echo "ok: the keyboard goes back to About after the message"
kill "$drive_pid" 2>/dev/null
wait "$drive_pid" 2>/dev/null
drive_pid=

echo "PASS"
