#!/usr/bin/env bash
# Two copies of the real program on one home (each in a session of its own,
# as on two computers that share the home), side by side under openbox on a
# private X server: the second copy's Preferences choose another recordings
# folder, and when the user comes back to the first copy's window its list
# shows that folder, with no command given there first.
#   other_copy_folder_xvfb_test.sh PATH-TO-quorin
# Exits 77 (skipped) only when the X server or openbox cannot start.
set -uo pipefail

program=${1:?usage: other_copy_folder_xvfb_test.sh PATH-TO-quorin}

. "$(dirname "$0")/../../../tools/xvfb-lib.sh"

need_tools "$program" import sox

make_work quorin-other-copy-folder-xvfb
other_pid=
end_both() {
  [[ -n $other_pid ]] && kill -KILL "$other_pid" 2>/dev/null
  end_work
}
trap end_both EXIT
start_xvfb 2600x900x24
private_home
start_wm openbox

music=$home/Music/Quorin
other=$home/Other
mkdir -p "$music" "$other"
tone() { sox -q -n -r 44100 -c 2 -b 16 "$1" synth "$2" sine 440 vol 0.3 || fail "sox"; }
tone "$music/Take 1.wav" 2
tone "$music/Take 2.wav" 2
tone "$music/Take 3.wav" 2
tone "$other/kept.wav" 1

main_title="Quorin - Vinyl and Tape Recorder"
start_quorin "$program"
first_pid=$app_pid
# The second copy: its own session's runtime folder, so that it runs beside
# the first instead of handing its start over to it.
mkdir -p "$work/runtime2"
chmod 700 "$work/runtime2"
env -u WAYLAND_DISPLAY -u SESSION_MANAGER HOME="$home" XDG_CONFIG_HOME="$home/.config" \
  XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" \
  XDG_RUNTIME_DIR="$work/runtime2" QT_QPA_PLATFORM=xcb "$program" >"$work/other.log" 2>&1 &
other_pid=$!

main_of() { xdotool search --all --onlyvisible --pid "$1" --name "^$main_title\$" 2>/dev/null | head -1; }
# Both ids from one look: on a loaded machine a search asked again a moment
# later may miss a window still being mapped, and xdotool's --sync waits for
# good on a window it cannot find.
both_shown() {
  first=$(main_of "$first_pid")
  second=$(main_of "$other_pid")
  [[ -n $first && -n $second ]]
}
wait_for "both copies' main windows to show" both_shown
# Side by side: each list is read from its own window.
timeout 10 xdotool windowmove --sync "$second" 1300 0 2>/dev/null || xdotool windowmove "$second" 1300 0
sleep 1

# Row N of a window's list: the first at 108 points under its top.
row_shown() {
  body_origin "$1"
  dark_pixels_in $((gx + 2)) $((gy + 108 + 14 * $2 - 5)) 150 10
}
three_rows() { row_shown "$1" 2; }
one_row() { row_shown "$1" 0 && ! row_shown "$1" 1; }
snap() { [[ -n ${KEEP_WORK:-} ]] && import -window root "$work/$1.png"; }
setting() { sed -n "s|^$1=||p" "$home/.config/"*.conf 2>/dev/null | tail -1; }

wait_for "the first copy to list the three recordings" three_rows "$first"
wait_for "the second copy to list the three recordings" three_rows "$second"

# The second copy's Preferences: the recordings folder typed in, then OK.
timeout 10 xdotool windowactivate --sync "$second" 2>/dev/null
wait_for "the second copy's window to take the keys" eval '[[ $(xdotool getactivewindow 2>/dev/null) == "$second" ]]'
xdotool key --clearmodifiers ctrl+comma
wait_for "the second copy's Preferences to show" shown "Quorin Preferences"
store_recordings_folder "$other"
[[ $(setting "Settings/AppOutputFolder") == "$other" ]] || fail "the folder was not stored: $(setting Settings/AppOutputFolder)"
wait_for "the second copy to list the new folder" one_row "$second"
three_rows "$first" || fail "the first copy's list changed before it was used again"
snap before-coming-back

# Back to the first copy: a click on its title bar, no command.
body_origin "$first"
xdotool mousemove $((gx + 400)) $((gy - 10)) click 1
within 100 eval '[[ $(xdotool getactivewindow 2>/dev/null) == "$first" ]]' || fail "the first copy's window did not become active"
wait_for "the first copy's list to show the folder the other copy chose" one_row "$first"
snap after-coming-back
[[ -f "$music/Take 1.wav" && -f "$music/Take 2.wav" && -f "$music/Take 3.wav" ]] || fail "the folder left behind lost a recording"
echo "ok: a copy's list follows the recordings folder another copy chose when the user comes back to it"
