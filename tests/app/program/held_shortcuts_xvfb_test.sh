#!/usr/bin/env bash
# The real program on a private X server under a window manager (openbox
# unless named), its keys held down with the server's auto-repeat on (660 ms,
# 25 a second), as a user leans on a key: a held shortcut runs once a press.
# In the main window, Ctrl+Down held on a recording moves it one row and
# leaves the keys on it; all recordings chosen, Ctrl+J held three seconds
# joins them once (it made 26 joined files), Ctrl+I opens the music folder once and
# the help key opens the help once (dozens of times each, queued behind the
# opener and running on long after the key was let go); the help key held in
# the wizard opens its help once. On the wizard's volume page the keys start
# on the sound device list, not on the setup guide's link, where Return
# opened a web page; Shift+Tab reaches the link, and Space or Return held
# there opens the guide once, when the key is let go (61 times before). The
# About box's web page link alike (32 times).
# Exits 77 (skipped) only when no X server or window manager can be started.
#   held_shortcuts_xvfb_test.sh PATH-TO-quorin [openbox|xfwm4]
set -uo pipefail

program=${1:?usage: held_shortcuts_xvfb_test.sh PATH-TO-quorin [openbox|xfwm4]}
wm=${2:-openbox}

. "$(dirname "$0")/../../../tools/xvfb-lib.sh"

command -v Xvfb >/dev/null || skip "Xvfb is not installed (tools/install-deps.sh installs it)"
command -v "$wm" >/dev/null || skip "$wm is not installed (tools/install-deps.sh installs it)"
for tool in xdotool xprop xwininfo import python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done
[[ -x $program ]] || fail "no program at $program"

make_work quorin-held-shortcuts
start_xvfb 1280x800x24
private_home
music=$home/Music/Quorin
make_takes "$music" 3

start_wm "$wm"

# Every page, folder and help the program opens goes to xdg-open: a stand-in
# writes the address down, one line each, taking a moment as the real one
# does (the program holds its input back meanwhile).
stand_in_xdg_open 0.2
start_quorin "$program" PATH="$work/bin:$PATH"
wait_tenths=150

snap() { [[ -n ${KEEP_WORK:-} ]] && import -window root "$work/$1.png"; }
# opened PATTERN: how many addresses matching PATTERN xdg-open was given.
opened() { grep -c -- "$1" "$work/opened"; }
opened_at_least() { (($(opened "$1") >= $2)); }
# held_once WHAT PATTERN KEY: KEY held three seconds opens PATTERN once. The
# repeats went on opening it well after the key was let go: the count is
# read again once the program has answered a key pressed after it.
held_once() {
  local what=$1 pattern=$2 key=$3 before
  before=$(opened "$pattern")
  hold "$key" 3
  wait_for "$what to open $pattern" opened_at_least "$pattern" $((before + 1))
  settled
  (($(opened "$pattern") == before + 1)) ||
    fail "$what held three seconds opened $pattern $(($(opened "$pattern") - before)) times"
  echo "ok: $what held three seconds opened $pattern once"
}
# settled: xdg-open has been given nothing new for two seconds: the repeats a
# held key queued, each held back behind the opener before it, have run.
settled() {
  local lines=-1
  while [[ $lines != $(wc -l <"$work/opened") ]]; do
    lines=$(wc -l <"$work/opened")
    sleep 2
  done
}

main_title="Quorin - Vinyl and Tape Recorder"
wait_for "the main window to show" shown "$main_title"
main=$(window_id "$main_title") || fail "the main window to stay shown"
main_active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$main" ]]; }
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
wait_for "the main window to have the keyboard" main_active
sleep 1

# Take 1 chosen (Down, Up) and Ctrl+Down held: the file moves one row, and
# the keys stay on it, so that F2 renames it. xdotool lets Ctrl go a moment
# before Down, as a hand often does, and the server repeats Down once more
# without Ctrl: that repeat moved the list's highlight on to Take 3, which
# F2 then renamed.
xdotool key Down
sleep 0.3
xdotool key Up
sleep 0.3
hold ctrl+Down 2.5
sleep 0.5
xdotool key F2
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 5 Moved.wav
xdotool key Return
renamed() { [[ -f $music/Moved.wav ]]; }
wait_for "F2 after the held Ctrl+Down to rename a file" renamed
[[ ! -f "$music/Take 1.wav" && -f "$music/Take 3.wav" ]] ||
  fail "F2 after Ctrl+Down held on Take 1 renamed another file: $(ls "$music" | tr '\n' ' ')"
echo "ok: Ctrl+Down held on Take 1 moved it and left the keys on it"
sleep 0.5

# All three recordings chosen, Ctrl+J held: one joined file.
joined() { find "$music" -maxdepth 1 -name '*JOINED*' -printf '%f\n' | sort; }
joined_count() { joined | grep -c .; }
has_joined() { (($(joined_count) >= 1)); }
xdotool key ctrl+a
sleep 0.5
hold ctrl+j 3
wait_tenths=300 wait_for "Ctrl+J to join the two recordings" has_joined
# Each join takes its moment: any a repeat started shows within seconds.
for _ in 1 2 3; do
  sleep 2
  (($(joined_count) == 1)) || break
done
(($(joined_count) == 1)) || fail "Ctrl+J held three seconds joined $(joined_count) times: $(joined | head -3 | tr "\n" " ")..."
echo "ok: Ctrl+J held three seconds joined the recordings once: $(joined)"
snap joined

xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
wait_for "the main window to have the keyboard back" main_active
sleep 0.5
held_once "Ctrl+I in the main window" "$music" ctrl+i
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
wait_for "the main window to have the keyboard back" main_active
sleep 0.5
held_once "The help key in the main window" /help/ ctrl+shift+slash

# About (F10, the first item of the first menu): its keys start on the
# About tab, and Tab reaches the web page link, which a held Space opened
# at each repeat.
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
wait_for "the main window to have the keyboard back" main_active
sleep 0.5
xdotool key F10
sleep 0.5
xdotool key Down
sleep 0.3
xdotool key Return
wait_for "F10, Down, Return to open the About box" shown "About Quorin"
about=$(window_id "About Quorin") || fail "the About box went"
wait_for "the About box to have the keyboard" eval '[[ $(xdotool getactivewindow 2>/dev/null) == "$about" ]]'
sleep 1
xdotool key Tab
sleep 0.5
snap about-link
held_once "Space on the About box's web page link" '^https\?://' space
xdotool windowactivate --sync "$about" 2>/dev/null
sleep 0.5
xdotool key Escape
wait_for "Escape to close the About box" hidden "About Quorin"

# The wizard (Alt+F, W), its source page left with Cassettes chosen: the
# volume page.
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
wait_for "the main window to have the keyboard back" main_active
sleep 0.5
xdotool key alt+f
sleep 0.5
xdotool key w
wait_for "Alt+F, W to open the wizard" shown "Quorin Wizard"
wizard=$(window_id "Quorin Wizard") || fail "the wizard went"
wait_for "the wizard to have the keyboard" eval '[[ $(xdotool getactivewindow 2>/dev/null) == "$wizard" ]]'
sleep 1
held_once "The help key in the wizard" /help/ ctrl+shift+slash
xdotool windowactivate --sync "$wizard" 2>/dev/null
sleep 0.5
# Cassettes or Tapes chosen; Return goes on.
wizard_choose_tapes
snap volume-page
# The keys are on the device list: Shift+Tab goes back to the link before
# it. From the link (where the keys once started) it went to the wizard's
# last button instead, and Space there opened no guide.
xdotool key shift+Tab
sleep 0.5
snap on-link
held_once "Space on the setup guide's link" audio-hardware-setup space
held_once "Return on the setup guide's link" audio-hardware-setup Return
echo "PASS"
