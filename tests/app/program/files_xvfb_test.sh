#!/usr/bin/env bash
# The real program under openbox on a private X server (1280x800), worked
# with real keys and clicks (XTEST through xdotool) as a user works it:
# files named in Latin-1 beside files of the names their rows were once cut
# to are played, renamed and removed (each command acts on its own file);
# the recordings folder is changed in Preferences and the list, a file
# handed over and the ID Tag dialog follow it at once, the old folder
# staying as it was; an MP3 whose picture does not decode keeps it through
# an ID Tag OK; in Burn Audio the second of two drives is chosen and Erase
# Now erases that drive, not the one stored before.
#   files_xvfb_test.sh PATH-TO-quorin
# Exits 77 (skipped) only when the X server or openbox cannot start.
set -uo pipefail

program=${1:?usage: files_xvfb_test.sh PATH-TO-quorin}

. "$(dirname "$0")/../../../tools/xvfb-lib.sh"

need_tools "$program" import sox lame
/usr/bin/python3 -c 'import mutagen' 2>/dev/null || fail "python3-mutagen is missing (tools/install-deps.sh installs it)"

make_work quorin-files-xvfb
start_xvfb 1280x800x24
private_home

start_wm openbox

# The recordings: two Latin-1 names whose last byte before the extension is
# a lead byte that promises more bytes than follow ("Caf\xfd.wav", "Men\xfc.wav"),
# and beside them the user's own files "Caf" and "Men".
music=$home/Music/Quorin
other=$home/Other
mkdir -p "$music" "$other"
cafe=$(printf 'Caf\xfd.wav')
menu=$(printf 'Men\xfc.wav')
tone() { sox -q -n -r 44100 -c 2 -b 16 "$1" synth "$2" sine 440 vol 0.3 || fail "sox"; }
tone "$music/$cafe" 2
tone "$music/$menu" 3
tone "$music/Take 1.wav" 4
echo "the user's own Caf" >"$music/Caf"
echo "the user's own Men" >"$music/Men"
tone "$other/kept.wav" 1
# An MP3 whose picture does not decode: the JPEG magic, then random bytes.
tone "$work/tone.wav" 2
lame --quiet "$work/tone.wav" "$work/cover.mp3" || fail "lame"
{
  printf '\xff\xd8\xff\xe0'
  head -c 30000 /dev/urandom
} >"$work/cover.jpg"
picture_of() {
  /usr/bin/python3 - "$1" <<'EOF'
import hashlib, sys
from mutagen.id3 import ID3
frames = [f for k, f in ID3(sys.argv[1]).items() if k.startswith("APIC")]
print(hashlib.sha1(frames[0].data).hexdigest() if frames else "none")
EOF
}
/usr/bin/python3 - "$work/cover.mp3" "$work/cover.jpg" <<'EOF' || fail "mutagen could not tag the MP3"
import sys
from mutagen.id3 import ID3, APIC, TIT2
tags = ID3()
tags.add(TIT2(encoding=3, text="Cover"))
tags.add(APIC(encoding=3, mime="image/jpeg", type=3, desc="", data=open(sys.argv[2], "rb").read()))
tags.save(sys.argv[1])
EOF
cover_sum=$(picture_of "$work/cover.mp3")

# The first drive, stored as the burner, has no disc; the second a full CD-RW.
drives="fake:media=none;fake:media=cdrw,state=full"
start_quorin "$program" QUORIN_DRIVES="$drives"

main_title="Quorin - Vinyl and Tape Recorder"
main_id() { window_of "$main_title"; }
# The list's rows: the first at 108 points under the main window's top.
row_y() { echo $((gy + 108 + 14 * $1)); }
row_shown() {
  body_origin "$(main_id)"
  dark_pixels_in $((gx + 2)) $(($(row_y "$1") - 5)) 150 10
}
click_row() {
  body_origin "$(main_id)"
  xdotool mousemove $((gx + 200)) "$(row_y "$1")" click 1
  sleep 0.3
}
press() {
  xdotool windowactivate --sync "$(window_of "$1")" 2>/dev/null
  shift
  xdotool key "$@"
}
setting() { sed -n "s|^$1=||p" "$home/.config/"*.conf 2>/dev/null | tail -1; }
log_text() { cat "$home/.local/share/Quorin/Logs/"*.txt 2>/dev/null; }
play_shown() { xdotool search --onlyvisible --name '^Men' >/dev/null 2>&1; }
play_hidden() { ! play_shown; }
file_is() { [[ -f $1 ]]; }
file_gone() { [[ ! -e $1 ]]; }

wait_for "the main window to show" shown "$main_title"
wait_for "the three recordings to be listed" row_shown 2
echo "ok: the recordings with Latin-1 names are listed"

# Play the second row ("Men\xfc.wav"): its play window opens; the file was
# once said not to exist (the row named "Men").
click_row 1
press "$main_title" ctrl+p
wait_for "the play window of $menu" play_shown
# With no sound server the play window says so in a box, which is not the
# error looked for; it may come late on a busy machine, so it is waited for
# (up to ten seconds) unless the private sound server runs, which plays.
if [[ -z ${QUORIN_TEST_PULSE:-} ]]; then
  within 100 shown "Quorin" && press "Quorin" Return
fi
press "$(xdotool search --onlyvisible --name '^Men' getwindowname | head -1)" Escape
wait_for "the play window to close" play_hidden
grep -q "doesn't exist" "$work/program.log" && fail "Play said the file does not exist"
echo "ok: Play opens the Latin-1 file itself"

# Rename it in place (F2): the file itself is renamed, not "Men".
click_row 1
press "$main_title" F2
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 5 "Menu"
xdotool key Return
wait_for "the rename to reach the file" file_is "$music/Menu.wav"
file_gone "$music/$menu" || fail "the Latin-1 file is still there after its rename"
[[ $(cat "$music/Men") == "the user's own Men" ]] || fail "the rename touched the user's file Men"
echo "ok: Rename renames the Latin-1 file itself"

# Remove the first row ("Caf\xfd.wav") with the Delete key: it goes to the Trash.
click_row 0
press "$main_title" Delete
wait_for "the question before the remove" shown "Quorin"
press "Quorin" Return
wait_for "the Latin-1 file to leave the folder" file_gone "$music/$cafe"
[[ -f "$home/.local/share/Trash/files/$cafe" ]] || fail "the Latin-1 file is not in the Trash"
[[ $(cat "$music/Caf") == "the user's own Caf" ]] || fail "Remove touched the user's file Caf"
echo "ok: Remove moves the Latin-1 file itself to the Trash"

# Preferences: a new recordings folder typed into its field, then OK.
listing() { find "$1" -mindepth 1 -printf '%f %s\n' | LC_ALL=C sort | md5sum; }
before=$(listing "$music")
press "$main_title" ctrl+comma
wait_for "Preferences to show" shown "Quorin Preferences"
store_recordings_folder "$other"
[[ $(setting "Settings/AppOutputFolder") == "$other" ]] || fail "the folder was not stored: $(setting Settings/AppOutputFolder)"
only_kept() { row_shown 0 && ! row_shown 1; }
wait_for "the list to show the new folder's one recording" only_kept
echo "ok: the list shows the new folder at once"

# A file handed over by a second start is copied into the new folder only.
env -u WAYLAND_DISPLAY -u SESSION_MANAGER HOME="$home" XDG_CONFIG_HOME="$home/.config" \
  XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" \
  XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb timeout 30 "$program" "$work/cover.mp3" \
  >>"$work/program.log" 2>&1 || fail "the second start did not hand the file over"
wait_for "the handed-over file in the new folder" file_is "$other/cover.mp3"
wait_for "the handed-over file to be listed" row_shown 1
[[ $(listing "$music") == "$before" ]] || fail "the folder left behind changed: $(find "$music" -mindepth 1)"
echo "ok: a file added after the change goes to the new folder; the old one is as it was"

# The ID Tag dialog of the handed-over MP3 (first row), confirmed untouched:
# its picture, which the dialog cannot show, stays in the file.
click_row 0
press "$main_title" ctrl+t
wait_for "the ID Tag dialog" shown "ID Tag"
press "ID Tag" Return
wait_for "the ID Tag dialog to close" hidden "ID Tag"
wait_for "the box that says the tag was written" shown "Quorin"
press "Quorin" Return
[[ $(picture_of "$other/cover.mp3") == "$cover_sum" ]] || fail "the picture is gone after an ID Tag OK: $(picture_of "$other/cover.mp3")"
echo "ok: the ID Tag dialog keeps a picture it cannot decode, in the new folder's file"

# Burn Audio over the second row: the second drive chosen, then Erase Now.
click_row 1
body_origin "$(main_id)"
xdotool mousemove $((gx + 194)) $((gy + 50)) click 1
# One row of two is selected: the selected one.
wait_for "the question which files to burn" shown "Select Burning Files"
press "Select Burning Files" Return
wait_for "Burn Audio to show" shown "Burn Audio"
body_origin "$(window_of "Burn Audio")"
xdotool mousemove $((gx + 470)) $((gy + 24)) click 1
sleep 0.5
xdotool key Down Return
drive_saved() { [[ $(setting "CDRecorder/CDDrive") == 1 ]]; }
wait_for "the drive shown to be saved as the burner" drive_saved
xdotool mousemove $((gx + 167)) $((gy + 271)) click 1
sleep 3
shown "Quorin" && fail "Erase Now told: $(log_text | tail -3)"
log_text | grep -q "Erasing of the disc has failed" && fail "the erase failed: $(log_text | grep Erasing | tail -1)"
shown "Burn Audio" || fail "Burn Audio did not come back after Erase Now"
press "Burn Audio" Escape
wait_for "Burn Audio to close" hidden "Burn Audio"
echo "ok: Erase Now erases the drive Burn Audio shows"

kill -TERM "$app_pid"
wait "$app_pid"
status=$?
app_pid=
[[ $status -eq 0 ]] || fail "the program ended with status $status after SIGTERM"
echo "PASS"
