#!/usr/bin/env bash
# The program's own notice under a real window manager (openbox): with a
# window of the program at the top right of the screen, the notice comes below
# that window's title bar and leaves its buttons (close, maximise, minimise,
# at the title bar's right end) free. Exits 77 (skipped) only when the X
# server or the window manager cannot start.
set -uo pipefail

qd_gui=${1:?usage: notify-bubble-wm-test.sh PATH-TO-qd-gui}

. "$(dirname "$0")/../xvfb-lib.sh"

command -v Xvfb >/dev/null || skip "Xvfb is not installed (tools/install-deps.sh installs it)"
command -v openbox >/dev/null || skip "openbox is not installed (tools/install-deps.sh installs it)"
for tool in xdotool xwininfo xprop; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done

work=$(mktemp -d /tmp/quorin-notify-wm.XXXXXX)
xvfb_pid=
wm_pid=
drive_pid=
cleanup() {
  [[ -n $drive_pid ]] && kill -KILL "$drive_pid" 2>/dev/null
  [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb 1280x800x24
private_home
openbox --sm-disable >"$work/wm.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || skip "openbox could not start"

env -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$home" XDG_CONFIG_HOME="$home/.config" \
  XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" \
  XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1 \
  "$qd_gui" drive notify-bubble -- "await:$work/placed" "notify:Your recordings have finished processing" \
  state: >"$work/out" 2>"$work/err" &
drive_pid=$!

notes=
for _ in $(seq 100); do
  notes=$(xdotool search --onlyvisible --name '^Notes$' 2>/dev/null | head -1)
  [[ -n $notes ]] && break
  sleep 0.1
done
[[ -n $notes ]] || fail "the window did not show"
# The window at the top right of the screen, where the notice comes.
read -r left right top bottom <<<"$(xprop -id "$notes" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
width=$(window_info "$notes" | awk '/^ *Width:/ { print $NF }')
xdotool windowmove --sync "$notes" $((1280 - width - left - right)) 0
sleep 0.5
info=$(window_info "$notes")
wx=$(awk '/Absolute upper-left X/ { print $NF }' <<<"$info")
wy=$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$info")
ww=$(awk '/^ *Width:/ { print $NF }' <<<"$info")
# The title bar: the frame's strip above the window's contents.
bar_x=$((wx - left)) bar_y=$((wy - top)) bar_w=$((ww + left + right)) bar_h=$top
((bar_h > 0)) || fail "openbox gave the window no title bar"
((bar_x + bar_w > 1280 - 370)) || fail "the window does not reach the notice's corner: $bar_x $bar_w"
touch "$work/placed"

for _ in $(seq 100); do
  grep -q '^bubble: ' "$work/out" && break
  kill -0 "$drive_pid" 2>/dev/null || fail "qd-gui ended early"
  sleep 0.1
done
read -r _ state bx by bw bh < <(grep '^bubble: ' "$work/out" | head -1)
[[ $state == shown ]] || fail "the notice did not show"
# No overlap of the notice and the title bar.
if ((bx < bar_x + bar_w && bar_x < bx + bw && by < bar_y + bar_h && bar_y < by + bh)); then
  fail "the notice ($bx $by ${bw}x$bh) covers the title bar ($bar_x $bar_y ${bar_w}x$bar_h)"
fi
((bx + bw <= 1280 && bx + bw >= 1240)) || fail "the notice is not at the right of the screen: $bx $bw"
((by < bar_y + bar_h + 40)) || fail "the notice is not just below the title bar: $by"
kill "$drive_pid" 2>/dev/null
wait "$drive_pid" 2>/dev/null
drive_pid=
echo "PASS: the notice came at the top right just below the window's title bar ($bx $by), leaving its buttons free"
