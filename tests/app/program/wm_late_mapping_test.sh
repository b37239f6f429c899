#!/usr/bin/env bash
# A window the program is done with leaves the screen whatever the window
# manager does with it. Under a window manager that maps each window half a
# second after it asked (late_mapping_wm.py: compositors do so under load),
# the program's first start shows "Attempting to load saved files..." for a
# moment and then the wizard: once the wizard is up, the progress window must
# be gone from the screen, not left standing white and empty behind it.
#   wm_late_mapping_test.sh PATH-TO-quorin
# Exits 77 (skipped) only when the X server cannot start.
set -uo pipefail

program=${1:?usage: wm_late_mapping_test.sh PATH-TO-quorin}

. "$(dirname "$0")/../../../tools/xvfb-lib.sh"

command -v Xvfb >/dev/null || skip "Xvfb is not installed (tools/install-deps.sh installs it)"
for tool in xdotool xwininfo python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done
[[ -x $program ]] || fail "no program at $program"

make_work quorin-late-map

start_xvfb 1280x800x24
private_home

python3 "$(dirname "$0")/late_mapping_wm.py" >"$work/wm.log" 2>&1 &
wm_pid=$!
for _ in $(seq 50); do
  grep -q ready "$work/wm.log" && break
  sleep 0.1
done
grep -q ready "$work/wm.log" || fail "the late-mapping window manager did not start: $(cat "$work/wm.log")"

env -u WAYLAND_DISPLAY -u SESSION_MANAGER HOME="$home" XDG_CONFIG_HOME="$home/.config" \
  XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" \
  XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb QUORIN_DRIVES="fake:media=cdrw" \
  "$program" >"$work/program.log" 2>&1 &
app_pid=$!

# Windows on the screen (mapped and viewable) with exactly this title.
viewable() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }

for _ in $(seq 150); do
  [[ -n $(viewable "Quorin Wizard") ]] && break
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended: $(tail -5 "$work/program.log")"
  sleep 0.1
done
[[ -n $(viewable "Quorin Wizard") ]] || fail "the first start's wizard did not show"
# Every map the window manager still owes is due by now.
sleep 1.5
progress=$(viewable "Attempting to load saved files\.\.\.")
[[ -z $progress ]] || fail "the finished progress window still stands on the screen behind the wizard: $(window_info "$progress" | grep -E 'Map State|Width|Height' | tr -s ' ' | paste -sd ' ')"
echo "PASS: the progress window of the first start left the screen under a window manager that maps late"
