#!/usr/bin/env bash
# The real program under openbox on a private X server, started with a FIFO,
# then a folder, then a file of binary junk at its preferences file's name:
# it opens its window and tells what it found there (the FIFO and the junk
# set aside, whole, beside the file; the folder left as it is), instead of
# waiting for ever on the FIFO, saying nothing of the folder or writing its
# settings over the junk.
#   own_files_xvfb_test.sh PATH-TO-quorin
# Exits 77 (skipped) only when the X server or openbox cannot start.
set -uo pipefail

program=${1:?usage: own_files_xvfb_test.sh PATH-TO-quorin}

. "$(dirname "$0")/../../../tools/xvfb-lib.sh"

need_tools "$program"

make_work quorin-own-files-xvfb
start_xvfb 1280x800x24
private_home
start_wm openbox

prefs=$home/.config/com.oxbelsoftware.quorin.conf
main_title="Quorin - Vinyl and Tape Recorder"
log_names() { cat "$home/.local/share/Quorin/Logs/"*.txt 2>/dev/null | grep -qF "$1"; }
is_fifo() { [[ -p $1 ]]; }

for kind in fifo folder junk; do
  rm -rf "$home/.config" "$home/.local"
  mkdir -p "$home/.config"
  if [[ $kind == fifo ]]; then
    mkfifo "$prefs" || fail "mkfifo"
    told="was a FIFO (named pipe), not a file of preferences"
  elif [[ $kind == folder ]]; then
    mkdir "$prefs" && echo "mine" >"$prefs/notes.txt" || fail "mkdir"
    told="is a folder, not a file of preferences"
  else
    # Binary junk copied over it, the first line still reading as a setting.
    { echo "Settings/RecordingsFolder=$home"; head -c 4096 /dev/urandom; } >"$work/junk" &&
      cp "$work/junk" "$prefs" || fail "junk"
    told="is damaged (it holds bytes that are no text); it was moved to $prefs.damaged"
  fi
  start_quorin "$program"
  wait_for "the start to tell of the $kind at the preferences file's name" shown Quorin
  box=$(window_id Quorin) || fail "the box went before it could be answered"
  wait_for "the log to name the $kind" log_names "Preferences file $prefs $told"
  xdotool windowactivate --sync "$box" key Return 2>/dev/null
  wait_tenths=300 wait_for "the main window after the $kind" shown "$main_title"
  if [[ $kind == fifo ]]; then
    is_fifo "$prefs.damaged" || fail "the FIFO was not kept beside the preferences file"
  elif [[ $kind == junk ]]; then
    cmp -s "$work/junk" "$prefs.damaged" || fail "the damaged file was not kept whole beside the preferences file"
  else
    [[ -d $prefs && $(cat "$prefs/notes.txt") == mine ]] || fail "the folder did not stay as it was"
  fi
  echo "ok: the program opens its window and tells of a $kind at its preferences file's name"
  kill -KILL "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
  app_pid=
done
echo "PASS"
