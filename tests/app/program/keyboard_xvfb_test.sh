#!/usr/bin/env bash
# The real program on a private X server under a window manager, worked with
# the keyboard alone (XTEST through xdotool): the window opens with the
# keyboard in its list of recordings, its current row marked, Tab leaves the
# list and Shift+Tab comes back, Down chooses a file and Return plays it;
# after a refused rename the keyboard is on the list's row again, and after a
# box or a window opened by a shortcut while the menu bar held the keys; F10 opens
# the first menu and Alt with a menu's letter opens that menu,
# whose items run from their letters (Alt+E, T: the tag editor, which asks
# for no close box); in the
# wizard the arrows choose in the source page's radio group and Return goes
# on with that choice; the help key opens the recording session's help.
# Exits 77 (skipped) only when no X server or window manager can be started.
#   keyboard_xvfb_test.sh PATH-TO-quorin openbox|xfwm4
set -uo pipefail

program=${1:?usage: keyboard_xvfb_test.sh PATH-TO-quorin openbox|xfwm4}
wm=${2:?usage: keyboard_xvfb_test.sh PATH-TO-quorin openbox|xfwm4}

. "$(dirname "$0")/../../../tools/xvfb-lib.sh"

command -v Xvfb >/dev/null || skip "Xvfb is not installed (tools/install-deps.sh installs it)"
command -v "$wm" >/dev/null || skip "$wm is not installed (tools/install-deps.sh installs it)"
for tool in xdotool xprop xwininfo import python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done
[[ -x $program ]] || fail "no program at $program"

make_work quorin-keyboard-test
start_xvfb 1280x800x24
private_home
make_takes "$home/Music/Quorin" 3

start_wm "$wm"

# The help opener hands its address to xdg-open: a stand-in writes it down.
stand_in_xdg_open
start_quorin "$program" PATH="$work/bin:$PATH"
wait_tenths=150

# The colour of one pixel of the screen, as "r g b" from 0 to 255.
pixel() {
  import -window root -crop "1x1+$1+$2" +repage -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info: 2>/dev/null
}
# A row chosen is drawn in the highlight colour: clearly blue.
highlighted() {
  local r g b
  read -r r g b <<<"$(pixel "$1" "$2")"
  [[ -n ${b:-} ]] && ((b - r > 60))
}
# The current row is framed or tinted: it differs from the colour it had.
changed_from() { [[ $(pixel "$1" "$2") != "$3" ]]; }
visible_windows() { xdotool search --onlyvisible --class quorin 2>/dev/null | wc -l; }
more_windows_than() { [[ $(visible_windows) -gt $1 ]]; }
windows_back_to() { [[ $(visible_windows) -le $1 ]]; }
stored() { grep -rqs "$1" "$home/.config"; }
snap() { [[ -n ${KEEP_WORK:-} ]] && import -window root "$work/$1.png"; }

main_title="Quorin - Vinyl and Tape Recorder"
wait_for "the main window to show" shown "$main_title"
main=$(window_id "$main_title") || fail "the main window to stay shown"
# The list is loaded (its rows drawn) and the window has the focus before the
# first key, as a user would wait to see them; on a busy machine the window
# manager's hand-over can take its time.
main_active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$main" ]]; }
activate_main() {
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  wait_for "the main window to have the focus" main_active
  sleep 0.5
}
# return_plays_the_row WHAT: Return (WHAT) plays the second file's row, its
# box answered if it asks, and Escape closes the play window again; on the
# toolbar Return would have opened the wizard instead.
return_plays_the_row() {
  xdotool key Return
  wait_for "$1 to play the row (shown: $(xdotool getactivewindow getwindowname 2>/dev/null))" shown "Take 2"
  shown "Quorin Wizard" && fail "$1: the keyboard was on the toolbar, where Return opened the wizard"
  sleep 1
  if shown "Quorin"; then
    xdotool key Return
    wait_for "Return to answer the box" hidden "Quorin"
  fi
  xdotool key Escape
  wait_for "Escape to close the play window" hidden "Take 2"
}
body_origin "$main"
cx=$gx cy=$gy
wait_for "the list to show its recordings" dark_pixels_in $((cx + 20)) $((cy + 102)) 200 16
sleep 1
activate_main
# The list's first two rows, in the empty part of the name column.
row_x=$((cx + 600))
row0_y=$((cy + 110))
row1_y=$((cy + 128))
row2_y=$((cy + 146))
baseline=$(visible_windows)

# The list's current row is framed or tinted: the first row then differs
# from the third, which has the same colour when neither is marked. The
# window opens with the keyboard in its list and its first row marked, the
# brief load window before it notwithstanding (Qt took the main window as
# inactive after it under both window managers, and the first key a user
# pressed went to a focus nobody saw). Tab then leaves the list, and Shift+Tab
# comes back to it. A compositing window manager shows a change a little
# later: each look is given a few moments.
marked() { [[ $(pixel "$row_x" "$row0_y") != $(pixel "$row_x" "$row2_y") ]]; }
becomes() {
  local _
  for _ in $(seq 25); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}
unmarked() { ! marked; }
if ! becomes marked; then
  snap failed
  fail "the main window opened without the keyboard in its list (no row marked)"
fi
highlighted "$row_x" "$row0_y" && fail "the window opened with a row chosen instead of marked"
xdotool key Tab
becomes unmarked || fail "Tab did not leave the list of recordings"
xdotool key shift+Tab
becomes marked || fail "Shift+Tab did not come back to the list of recordings"
highlighted "$row_x" "$row0_y" && fail "Shift+Tab chose a row instead of marking the current one"
snap list-focus
echo "ok: the window opens with the keyboard in its list, its first row marked; Tab leaves it and Shift+Tab comes back"

xdotool key Down
wait_for "Down to choose the second file" highlighted "$row_x" "$row1_y"
echo "ok: Down chooses a file"

xdotool key Return
wait_for "Return to open the play window of the second file" shown "Take 2"
sleep 1
snap play
# Without a sound server the window says that there is no playback device.
if shown "Quorin"; then
  xdotool key Return
  wait_for "Return to answer the box" hidden "Quorin"
fi
xdotool key Escape
wait_for "Escape to close the play window" hidden "Take 2"
echo "ok: Return plays the chosen file"

# F2 on the chosen file, the name of another typed, Return: the rename is
# refused with a box. Once it is answered the keyboard is on the list, on the
# row, where Return plays the file; it was on the toolbar's first button,
# where Return opened the wizard.
activate_main
xdotool key F2
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 30 "Take 1"
xdotool key Return
wait_for "the rename to be refused with a box" shown "Quorin"
sleep 0.5
xdotool key Return
wait_for "the refusal to be answered" hidden "Quorin"
wait_for "the main window to have the focus back" main_active
sleep 0.5
return_plays_the_row "Return after the refusal"
[[ -f $home/Music/Quorin/Take\ 2.wav ]] || fail "the refused rename changed the file's name"
echo "ok: after a refused rename the keyboard is on the list's row"

# Alt+F, then Escape, leave the menu bar holding the keys until a second
# Escape; a shortcut pressed meanwhile opens a box (Remove asks first) or a
# window (the tag editor). Once it is answered with Escape the keys are on the
# list's row again, where Return plays the file: they were left on the bar,
# where neither the arrows nor Return did anything.
for opener in "ctrl+BackSpace Quorin" "ctrl+t Audio Tag Editor"; do
  read -r shortcut asked <<<"$opener"
  activate_main
  xdotool key alt+f
  wait_for "Alt+F to open the File menu" more_windows_than "$baseline"
  xdotool key Escape
  wait_for "Escape to close the File menu" windows_back_to "$baseline"
  sleep 0.5
  xdotool key "$shortcut"
  wait_for "$shortcut, with the menu bar holding the keys, to open \"$asked\"" shown "$asked"
  sleep 0.5
  xdotool key Escape
  wait_for "Escape to close \"$asked\"" hidden "$asked"
  wait_for "the main window to have the focus back" main_active
  sleep 0.5
  return_plays_the_row "Return after \"$asked\" ($shortcut from the menu bar)"
  [[ -f $home/Music/Quorin/Take\ 2.wav ]] || fail "Escape on Remove's question removed the file"
  echo "ok: after \"$asked\" opened by $shortcut from the menu bar the keyboard is on the list's row"
done

activate_main
xdotool key F10
wait_for "F10 to open the first menu" more_windows_than "$baseline"
snap f10
xdotool key Escape Escape
wait_for "Escape to close the menu" windows_back_to "$baseline"
echo "ok: F10 opens the first menu"

xdotool key alt+f
wait_for "Alt+F to open the File menu" more_windows_than "$baseline"
snap alt-f
xdotool key Escape Escape
wait_for "Escape to close the File menu" windows_back_to "$baseline"
echo "ok: Alt+F opens the File menu"

# Edit, then Edit Tag... by their letters.
xdotool key alt+e
sleep 0.5
xdotool key t
wait_for "Alt+E, T to open the tag editor" shown "Audio Tag Editor"
snap tags
# The sheet has no close box: it asks the window manager for no close,
# minimise or maximise function (xfwm4 then draws none of those buttons;
# openbox keeps its buttons whatever a window asks, and its close answers as
# Cancel does).
motif=$(xprop -id "$(window_of "Audio Tag Editor")" _MOTIF_WM_HINTS)
read -r motif_flags motif_functions < <(sed -n 's/.*= \(0x[0-9a-f]*\), \(0x[0-9a-f]*\).*/\1 \2/p' <<<"$motif")
(( ${motif_flags:-0} & 1 )) && (( (${motif_functions:-1} & (0x1 | 0x8 | 0x10 | 0x20)) == 0 )) ||
  fail "the tag editor asks for window buttons it does not have: $motif"
xdotool key Escape
wait_for "Escape to close the tag editor" hidden "Audio Tag Editor"
echo "ok: Alt+E, T opens the tag editor of the chosen file"

# The help key in the recording session window (Ctrl+R opens it), as an X
# keyboard sends it: the `?` key's keysym with Ctrl and Shift.
activate_main
xdotool key --clearmodifiers ctrl+r
wait_for "Ctrl+R to open the recording session" shown "Recording Session"
sleep 1
# Without a sound server a box says that there is no input to record from.
while shown "Quorin"; do
  xdotool key Return
  sleep 0.5
done
snap session
: >"$work/opened"
xdotool key --clearmodifiers ctrl+shift+slash
opened_session_help() { grep -qs 'recordingsession' "$work/opened"; }
wait_for "the help key to open the session's help (xdg-open got: $(cat "$work/opened"))" opened_session_help
xdotool key Escape
wait_for "Escape to close the recording session" hidden "Recording Session"
echo "ok: the help key opens the recording session's help"

# The last row's file moved away by another program, then F2, a new name and
# Return: the box says the file is gone; once it is answered the list is read
# again. Read again inside the end of the row's edit, the list lost the
# editor it still had to close, and the program fell over.
activate_main
mv "$home/Music/Quorin/Take 3.wav" "$work/Take 3.wav"
xdotool key End
sleep 0.3
xdotool key F2
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 30 "Moved"
xdotool key Return
wait_for "the rename of a file that is gone to be told in a box" shown "Quorin"
sleep 0.5
xdotool key Return
wait_for "the box of the gone file to be answered" hidden "Quorin"
sleep 2
kill -0 "$app_pid" 2>/dev/null || fail "the program ended once the box of the gone file was answered"
[[ -f "$work/Take 3.wav" && ! -e "$home/Music/Quorin/Moved.wav" ]] || fail "the rename of a gone file made or moved a file"
echo "ok: a rename of a file moved away meanwhile is told, and the program goes on"

# File, Open Recording Wizard by its letter; the source page's radios.
activate_main
xdotool key alt+f
sleep 0.5
xdotool key w
wait_for "Alt+F, W to open the wizard" shown "Quorin Wizard"
sleep 1
snap wizard
# The page's first control has the focus: Cassettes or Tapes, then Vinyl.
wizard_choose_tapes
stored "Vinyl=0" || fail "Up did not choose Cassettes or Tapes"
echo "ok: the arrows choose in the wizard's radio group"
echo "PASS"
