#!/usr/bin/env bash
# Drags files that another program only promises (the X11 direct-save
# protocol) onto the real program's main window on a private X server, with
# real pointer and key events (XTEST through xdotool), from a small drag
# source of our own (xds_drag_source):
#  - three promised files arrive in a private folder of the caches folder
#    after "Copy", the drop is taken and the main list adds them;
#  - "Cancel" in the question, and Cancel while waiting for the files,
#    remove the private folder and refuse the drop;
#  - a.jpg moved with "Move to folder..." into a folder that holds an a.jpg
#    becomes a_0.jpg there, the user's a.jpg untouched.
#   promised_files_xvfb_test.sh PATH-TO-quorin PATH-TO-xds_drag_source none|openbox|xfwm4
# Exits 77 (skipped) only when the X server or the window manager cannot start.
set -uo pipefail

program=${1:?usage: promised_files_xvfb_test.sh PATH-TO-quorin PATH-TO-xds_drag_source none|openbox|xfwm4}
source_program=${2:?usage: promised_files_xvfb_test.sh PATH-TO-quorin PATH-TO-xds_drag_source WM}
wm=${3:-none}

. "$(dirname "$0")/../../../tools/xvfb-lib.sh"

command -v Xvfb >/dev/null || skip "Xvfb is not installed (tools/install-deps.sh installs it)"
[[ $wm == none ]] || command -v "$wm" >/dev/null || skip "$wm is not installed (tools/install-deps.sh installs it)"
for tool in xdotool xwininfo xprop import python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done
[[ -x $program ]] || fail "no program at $program"
[[ -x $source_program ]] || fail "no drag source at $source_program"

make_work quorin-xds-test
source_pid=
end_source() { [[ -n $source_pid ]] && kill "$source_pid" 2>/dev/null; }
trap 'end_source; end_work' EXIT

start_xvfb 1600x1000x24
private_home
mkdir -p "$home/Music/Quorin" "$home/.config" "$work/library" "$work/Pictures"

[[ $wm == none ]] || start_wm "$wm"

# Three short recordings the source hands over, and the user's own a.jpg in
# the folder promised files are moved to.
python3 - "$work/library" <<'EOF'
import sys, wave
for i, name in enumerate(["one", "two", "three"]):
    with wave.open(f"{sys.argv[1]}/{name}.wav", "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(bytes([i + 1, 0]) * 2 * 44100)
EOF
# A recording already in the list: the first start then opens no wizard.
cp "$work/library/one.wav" "$home/Music/Quorin/Side A.wav"
echo "the user's own picture" >"$work/Pictures/a.jpg"
# "Move to folder..." starts its panel in the folder chosen last time.
printf 'Settings/PasteboardPromisedFilesDestinationFolder=%s\n' "$work/Pictures" \
  >"$home/.config/com.oxbelsoftware.quorin.conf"

start_quorin "$program"
wait_tenths=200
main_title="Quorin - Vinyl and Tape Recorder"
wait_for "the main window to show" shown "$main_title"
main=$(window_id "$main_title") || fail "the main window to stay shown"
# Where the window's inside is on the screen (xwininfo: the frame's offset
# counted once).
read -r left top < <(window_origin "$main")
drop_x=$((left + 220)) drop_y=$((top + 160))
echo "main window $main at $left,$top on $DISPLAY under $wm"

source_x=1440 source_y=840
caches=$home/.cache/Quorin
private_folders() { find "$caches" -mindepth 1 -maxdepth 1 -type d -name '0??????' 2>/dev/null | sort; }
logged() { grep -q "^$1" "$work/source.log"; }
# A box of ours (titled "Quorin") other than the one given.
new_box() { local id; id=$(window_of Quorin); [[ -n $id && $id != "${1:-}" ]]; }

# start_source ARG...: the drag source in the screen's corner, clear of the
# main window.
start_source() {
  "$source_program" --at "$source_x,$source_y" "$@" >"$work/source.log" 2>&1 &
  source_pid=$!
  wait_for "the drag source to be ready" logged ready
}
# A drag from the source onto the main list, in steps as a hand moves.
drag_to_main() {
  xdotool mousemove $((source_x + 60)) $((source_y + 60))
  sleep 0.3
  xdotool mousedown 1
  sleep 0.3
  local i
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((source_x + 60 + (drop_x - source_x - 60) * i / 8)) $((source_y + 60 + (drop_y - source_y - 60) * i / 8))
    sleep 0.15
  done
  sleep 0.5
  xdotool mouseup 1
}
# press WINDOW-ID KEY...: the keys into that window.
press() {
  local id=$1
  shift
  if [[ $wm == none ]]; then
    timeout 10 xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id" 2>/dev/null
  else
    xdotool windowactivate "$id" 2>/dev/null
    # The window manager hands the keys over when it gets to it.
    wait_for "the window to take the keys" eval '[[ $(xdotool getactivewindow 2>/dev/null) == "$id" ]]'
  fi
  xdotool key "$@"
}
source_says() { logged "$1" || fail "the source did not say \"$1\": $(cat "$work/source.log")"; }

# ---- Three promised files, "Copy" ----
start_source --name one.wav --write "one.wav=$work/library/one.wav" --write "two.wav=$work/library/two.wav" \
  --write "three.wav=$work/library/three.wav" --steps 3 --step-ms 250
drag_to_main
wait_for "the drop to ask where the files go" new_box
question=$(window_id Quorin) || fail "the question to stay shown"
[[ $(private_folders | wc -l) -eq 1 ]] || fail "no private folder while the question is asked: $(ls -la "$caches")"
folder=$(private_folders)
[[ $(stat -c %a "$folder") == 700 ]] || fail "the private folder $folder is not 0700"
import -window root "$work/question.png"
press "$question" Return
wait_for "the wait for the files to show" shown "Getting Files From Source Application"
wait_for "the files to arrive" new_box "$question"
done_box=$(window_id Quorin) || fail "the box to stay shown"
for name in one two three; do
  cmp -s "$work/library/$name.wav" "$folder/$name.wav" || fail "$name.wav did not arrive whole in $folder"
done
press "$done_box" Escape
wait_for "the source to hear the drop's end" logged finished
source_says "finished accepted=1"
source_says "uri file://$(hostname)$folder/one.wav"
# The main list takes them as dropped recordings: copied into the recordings
# folder.
for name in one two three; do
  wait_for "$name.wav to reach the recordings folder" cmp -s "$work/library/$name.wav" "$home/Music/Quorin/$name.wav"
done
wait "$source_pid"
source_pid=
echo "ok: three promised files arrived in $folder and the drop was taken"

# ---- "Cancel" at the question ----
start_source --name refused.jpg
drag_to_main
wait_for "the second drop to ask" new_box
question=$(window_id Quorin) || fail "the question to stay shown"
[[ $(private_folders | wc -l) -eq 2 ]] || fail "no new private folder for the second drag"
press "$question" Escape
wait_for "the source to hear the refusal" logged finished
source_says "finished accepted=0"
logged uri && fail "the source was asked to write after a cancel"
[[ $(private_folders) == "$folder" ]] || fail "the cancelled drag's private folder stayed: $(private_folders)"
wait "$source_pid"
source_pid=
echo "ok: Cancel at the question removes the private folder and refuses the drop"

# ---- Cancel while waiting ----
start_source --name slow.wav --write "slow.wav=$work/library/one.wav" --steps 30 --step-ms 300
drag_to_main
wait_for "the third drop to ask" new_box
press "$(window_of Quorin)" Return
wait_for "the wait for the slow file to show" shown "Getting Files From Source Application"
wait_for "the source to start writing" logged uri
sleep 1
press "$(window_of "Getting Files From Source Application")" Escape
wait_for "the source to hear the refusal" logged finished
source_says "finished accepted=0"
[[ $(private_folders) == "$folder" ]] || fail "the private folder stayed after Cancel: $(private_folders)"
hidden "Getting Files From Source Application" || fail "the progress window stayed after Cancel"
wait "$source_pid"
source_pid=
echo "ok: Cancel while waiting removes the private folder and refuses the drop"

# ---- a.jpg moved into a folder that holds one ----
start_source --name a.jpg
drag_to_main
wait_for "the fourth drop to ask" new_box
question=$(window_id Quorin) || fail "the question to stay shown"
# "Move to folder..." stands beside the default button (Copy): Tab reaches it.
press "$question" Tab space
wait_for "the folder panel to show" shown "Select Destination Folder"
press "$(window_of "Select Destination Folder")" Return
wait_for "the moved file's message" new_box "$question"
press "$(window_of Quorin)" Escape
# The main list takes only WAV and MP3 files, and says so.
wait_for "the list's word on a picture" new_box
press "$(window_of Quorin)" Return
wait_for "the source to hear the drop's end" logged finished
source_says "finished accepted=1"
[[ $(cat "$work/Pictures/a.jpg") == "the user's own picture" ]] || fail "the user's a.jpg was touched"
[[ $(cat "$work/Pictures/a_0.jpg" 2>/dev/null) == promised ]] || fail "the promised a.jpg is not a_0.jpg: $(ls "$work/Pictures")"
grep -q "^Settings/PasteboardPromisedFilesDestinationFolder=$work/Pictures\$" "$home/.config/com.oxbelsoftware.quorin.conf" ||
  fail "the chosen folder was not kept"
wait "$source_pid"
source_pid=
echo "ok: a.jpg moved into a folder holding one became a_0.jpg"

kill -0 "$app_pid" 2>/dev/null || fail "the program ended: $(tail -5 "$work/program.log")"
echo "PASS"
