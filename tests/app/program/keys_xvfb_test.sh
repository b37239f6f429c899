#!/usr/bin/env bash
# The real program on a private X server under openbox, worked with real
# keys (XTEST through xdotool): the X server sends Ctrl+Shift+/ as the
# shifted character `?` with Shift, and the help key still opens the help;
# the menu bar's shortcuts run from the main window; a check box held down
# by Space ticks or unticks once per hold; the recording volume
# answers the arrow keys and End; an emptied number field gets its minimum
# back when Tab leaves it; Return and Escape on Copy To's "Confirm
# Overwrite" keep the file there; on the wizard's Split Recordings page the
# keys stay in the list after Delete and Join, and a held Return presses Next
# once.
# The window manager is openbox unless named.
# Exits 77 (skipped) only when no X server or window manager can be started.
#   keys_xvfb_test.sh PATH-TO-quorin [openbox|xfwm4]
set -uo pipefail

program=${1:?usage: keys_xvfb_test.sh PATH-TO-quorin [openbox|xfwm4]}
wm=${2:-openbox}

. "$(dirname "$0")/../../../tools/xvfb-lib.sh"

command -v Xvfb >/dev/null || skip "Xvfb is not installed (tools/install-deps.sh installs it)"
command -v "$wm" >/dev/null || skip "$wm is not installed (tools/install-deps.sh installs it)"
for tool in xdotool xprop xwininfo import python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done
[[ -x $program ]] || fail "no program at $program"

make_work quorin-keys-test

start_xvfb 1280x800x24
private_home
# A recording in the list, so that the first start opens no wizard; and a
# side an earlier wizard run left: four pieces of tone parted by silences.
mkdir -p "$home/Music/Quorin" "$home/.cache/Quorin/Recording"
python3 - "$home/.cache/Quorin/Recording/side1.wav" <<'PY'
import math, struct, sys, wave
rate = 44100
tone = b"".join(struct.pack("<hh", v, v) for v in
                (int(12000 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(3 * rate)))
gap = b"\x00" * 4 * 5 * rate
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(gap.join([tone] * 4))
PY
make_takes "$home/Music/Quorin" 1

start_wm "$wm"

# The help opener hands its address to xdg-open: a stand-in writes it down.
stand_in_xdg_open

start_quorin "$program" PATH="$work/bin:$PATH"

opened_help() { [[ -s $work/opened ]] && grep -q '/help/' "$work/opened"; }

main_title="Quorin - Vinyl and Tape Recorder"
wait_for "the main window to show" shown "$main_title"
main=$(window_id "$main_title") || fail "the main window to stay shown"
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
sleep 0.5

# What a US keyboard sends for Ctrl+Shift+/: the key of / with Ctrl and
# Shift, which X reports as the keysym `question`.
xdotool key --clearmodifiers ctrl+shift+slash
wait_for "Ctrl+Shift+/ to open the help (xdg-open got: $(cat "$work/opened" 2>/dev/null))" opened_help
echo "ok: Ctrl+Shift+/ opens the help: $(head -1 "$work/opened")"

# The same key named by its shifted keysym, as other tools send it.
: >"$work/opened"
xdotool key --clearmodifiers ctrl+shift+question
wait_for "Ctrl+Shift+? to open the help" opened_help
echo "ok: Ctrl+Shift+? opens the help too"

# Ctrl+, is the Preferences item's shortcut.
xdotool key --clearmodifiers ctrl+comma
wait_for "Ctrl+, to open the preferences" shown "Quorin Preferences"
echo "ok: Ctrl+, opens the preferences"

# Where the General page's controls are, from the window's body.
body_origin "$(window_of "Quorin Preferences")"
px=$gx py=$gy
no_text() { ! dark_pixels_in "$@"; }

# "Play a tone when recording starts and stops", ticked by a click, then
# Space held down again and again: each hold unticks or ticks the box once.
# The X server sends each repeat of a held key as a release and a press;
# now and then the toolkit read the two apart and took the release for the
# key let go, so that the box was clicked at the first repeat and once more
# when the key went up, and the hold left it as it was.
tone_ticked() { dark_pixels_in $((px + 31)) $((py + 299)) 10 10; }
tone_ticked && fail "the tone box is ticked before it was touched"
xdotool mousemove $((px + 120)) $((py + 303)) click 1
within 10 tone_ticked || fail "a click did not tick the tone box"
ticked=1
for hold_number in $(seq 11); do
  hold space 1.2
  ticked=$((1 - ticked))
  if ((ticked)); then
    tone_as_counted() { tone_ticked; }
  else
    tone_as_counted() { ! tone_ticked; }
  fi
  within 10 tone_as_counted ||
    fail "Space held down (hold $hold_number) left the tone box $( ((ticked)) && echo unticked || echo ticked): it was clicked twice"
done
echo "ok: Space held down eleven times unticked and ticked the tone box once each time"

# The recording volume slider answers the keys once a click gave it the
# focus: End, then Left twice, leave it at 10 dB.
xdotool mousemove $((px + 260)) $((py + 205)) click 1
sleep 0.3
xdotool key End Left Left
sleep 0.3
[[ -n ${KEEP_WORK:-} ]] && import -window root "$work/volume.png"

# "Discard recorded files shorter than": emptied and left with Tab, the
# field shows its minimum again.
xdotool mousemove $((px + 36)) $((py + 337)) click 1
xdotool mousemove $((px + 395)) $((py + 337)) click 1
xdotool key ctrl+a BackSpace
wait_for "the seconds field to be emptied" no_text $((px + 378)) $((py + 328)) 40 18
xdotool key Tab
wait_for "Tab to put the minimum back into the emptied seconds field" dark_pixels_in $((px + 378)) $((py + 328)) 40 18
[[ -n ${KEEP_WORK:-} ]] && import -window root "$work/preferences.png"
echo "ok: an emptied seconds field gets its minimum back when Tab leaves it"
# Less than two seconds is refused on OK: five it is.
xdotool mousemove $((px + 395)) $((py + 337)) click 1
xdotool key ctrl+a 5

xdotool mousemove $((px + 617)) $((py + 423)) click 1
wait_for "OK to close the preferences" hidden "Quorin Preferences"
stored() { grep -rqs "$1" "$home/.config"; }
wait_for "the seconds typed to be stored" stored "MinTime=5"
wait_for "the volume set with the keys to be stored (found: $(grep -rhs Volume "$home/.config"))" stored "Volume=10"
echo "ok: the recording volume answers End and Left"

# Copy To (Ctrl+S) of Take 1.wav into a folder that holds another file of
# that name: "Confirm Overwrite" keeps that file on Return and on Escape.
copies=$work/copies
mkdir -p "$copies"
printf 'another recording\n' >"$copies/Take 1.wav"
kept_there() { [[ $(cat "$copies/Take 1.wav") == "another recording" ]]; }
question_shown() { [[ -n $(xdotool search --onlyvisible --name '^Quorin$' 2>/dev/null) ]]; }
for answer in Return Escape; do
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  sleep 0.5
  xdotool key ctrl+a
  sleep 0.3
  xdotool key ctrl+s
  wait_for "Ctrl+S to ask for the folder to copy to" shown "Please select the folder you want to copy songs to."
  sleep 0.5
  # The chooser's name field has the keys: the folder typed, then Return.
  xdotool type --delay 20 "$copies"
  sleep 0.3
  xdotool key Return
  wait_for "Copy To to ask before it replaces the file there" question_shown
  sleep 0.5
  xdotool key "$answer"
  wait_for "$answer to answer the question" eval '! question_shown'
  kept_there || fail "$answer on \"Confirm Overwrite\" replaced the file there"
  echo "ok: $answer on \"Confirm Overwrite\" keeps the file there"
done

# Ctrl+M, the Window menu's Minimize, minimises the main window.
# The key is pressed once the window manager has given the main window the
# focus back from the closed preferences, as a user would wait to see it; on a
# busy machine that hand-over can take its time.
minimised() { xprop -id "$main" _NET_WM_STATE 2>/dev/null | grep -q HIDDEN; }
main_active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$main" ]]; }
for try in 1 2 3; do
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  wait_for "the main window to have the focus again" main_active
  sleep 0.5
  xdotool key --clearmodifiers ctrl+m
  for _ in $(seq 50); do minimised && break; sleep 0.1; done
  minimised && break
done
wait_for "Ctrl+M to minimise the main window" minimised
echo "ok: Ctrl+M minimises the main window"

# The wizard's Split Recordings page worked with the keys alone, over the
# side an earlier run left: four tracks 01 02 03 04. After Delete and Join
# the keys stay in the list, on the row that took the place, so that the
# next arrow goes on from there: never on past the buttons still on to the
# noise floor button, whose Space opens the noise measure.
saved=$home/.cache/Quorin/Recording/save
tracks() { find "$saved" -maxdepth 1 -name '*.wav' -printf '%f\n' 2>/dev/null | sort; }
track_count() { [[ $(tracks | wc -l) -eq $1 ]]; }
# The split page is reached with the keys: Continue with Them, a source
# chosen, Return on the volume page (its keys start on the device list), then
# Next (the last button, Shift+Tab from the page's first control) on both
# side pages.
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowmap --sync "$main"
wait_for "the main window to come back" main_active
sleep 0.5
xdotool key alt+f
sleep 0.5
xdotool key w
wait_for "the question about the side left by an earlier run" shown "Quorin"
sleep 0.5
xdotool key Return
wait_for "Continue with Them to open the wizard" shown "Quorin Wizard"
sleep 1
wizard_choose_tapes
next_page_storing Return '^Settings/SoundInDevice=' "Return (Next) to leave the volume page"
for page in "side one" "side two"; do
  sleep 1.5
  xdotool key shift+Tab
  sleep 0.3
  xdotool key space
done
wait_tenths=300 wait_for "the side to be split into four tracks (found: $(tracks | tr '\n' ' '))" track_count 4
sleep 1.5
[[ -n ${KEEP_WORK:-} ]] && import -window root "$work/split.png"
noise_measure_shown() { shown "Background Noise Measure"; }
# press KEYS...: pressed in turn, as a user does.
press() {
  local key
  for key in "$@"; do
    xdotool key "$key"
    sleep 0.4
  done
}
# The list has the keys, on 01. Down chooses 02; Tab, Tab reach Delete (Play
# is on, Join off).
press Down Tab Tab space
wait_for "Delete to remove 02" track_count 3
noise_measure_shown && fail "the keys went on to the noise floor button after Delete"
# 03 took the place of 02: Down chooses 04, and Delete removes it.
press Down Tab Tab space
wait_for "Down and Delete to remove 04 (left: $(tracks | tr '\n' ' '))" track_count 2
tracks | grep -q '_SPLIT_03' || fail "the keys went on from another row than 03: left $(tracks | tr '\n' ' ')"
echo "ok: after Delete the keys stay in the list, on the row that took the place"
# The end of the list went: the keys are on 03, the row left at the end. Up
# chooses 01 and Shift+Down adds 03; Tab reaches Join (Play is off).
press Up shift+Down Tab space
wait_for "Join to join 01 and 03 (left: $(tracks | tr '\n' ' '))" track_count 1
# The joined track is chosen where its parts were: Tab, Tab reach Delete.
press Tab Tab space
wait_for "Delete after Join to remove the joined track (left: $(tracks | tr '\n' ' '))" track_count 0
noise_measure_shown && fail "the keys went on to the noise floor button"
echo "ok: after Join the keys stay in the list, on the joined track"

# Return held on the page, the server repeating it as a keyboard does: Next
# is pressed once. The repeats went on through every page after it, Finish
# included, and the wizard emptied its folder with no page seen.
xdotool keydown Return
sleep 3
xdotool keyup Return
sleep 1.5
[[ -n ${KEEP_WORK:-} ]] && import -window root "$work/held-return.png"
shown "Quorin Wizard" || fail "a held Return went on through the wizard to its end"
[[ -e $home/.cache/Quorin/Recording/side1.wav ]] || fail "a held Return finished the wizard: its side is gone"
echo "ok: a held Return on the Split Recordings page presses Next once"
echo "PASS"
