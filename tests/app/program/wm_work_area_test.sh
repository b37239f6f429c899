#!/usr/bin/env bash
# Every window of a first start opens inside the work area, its window
# manager's frame included: the main window and the wizard over it, on
# screens of 1280 x 800 and 1366 x 768, at scale 1 and 2 (QT_SCALE_FACTOR),
# under the window manager given. At scale 2 those screens are 640 x 400 and
# 683 x 384 points, less than the wizard's own size: it shows what the work
# area holds and scrolls the rest. A run at scale 2 stores the main window's
# size in points, so the next start at scale 1 does not fill the screen.
#   wm_work_area_test.sh PATH-TO-quorin openbox|xfwm4
# Exits 77 (skipped) only when the X server or the window manager cannot
# start.
set -uo pipefail

program=${1:?usage: wm_work_area_test.sh PATH-TO-quorin openbox|xfwm4}
wm=${2:?usage: wm_work_area_test.sh PATH-TO-quorin openbox|xfwm4}

. "$(dirname "$0")/../../../tools/xvfb-lib.sh"

command -v Xvfb >/dev/null || skip "Xvfb is not installed (tools/install-deps.sh installs it)"
command -v "$wm" >/dev/null || skip "$wm is not installed (tools/install-deps.sh installs it)"
for tool in xdotool xprop xwininfo; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done
[[ -x $program ]] || fail "no program at $program"

make_work quorin-work-area

# Ends the round's program, window manager and server, as end_work does at
# the test's end.
end_round() {
  if [[ -n $app_pid ]]; then
    kill -TERM "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
  fi
  app_pid=
  [[ -n $wm_pid ]] && { pkill -TERM -P "$wm_pid" 2>/dev/null; kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null; }
  wm_pid=
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
}

main_title="Quorin - Vinyl and Tape Recorder"
for size in 1280x800 1366x768; do
  for scale in 1 2; do
    round="$size at scale $scale under $wm"
    start_xvfb "${size}x24"
    private_home
    rm -rf "$home" && mkdir -p "$home"
    start_wm "$wm"
    start_quorin "$program" QT_SCALE_FACTOR="$scale" QUORIN_DRIVES="fake:media=cdrw"
    for title in "$main_title" "Quorin Wizard"; do
      wait_for "the window \"$title\" to show ($round)" shown "$title"
      id=$(window_id "$title") || fail "the window \"$title\" went ($round)"
      within 100 frame_inside_work_area "$id" ||
        fail "the frame of \"$title\" ($(frame_of "$id")) reaches past the work area ($(xprop -root _NET_WORKAREA | sed 's/.*= //' | cut -d, -f1-4)), $round"
      echo "ok: \"$title\" lies inside the work area, frame included ($(frame_of "$id")), $round"
    done
    end_round
    if ((scale == 2)); then
      # The program saved its placement at SIGTERM.
      settings=$home/.config/com.oxbelsoftware.quorin.conf
      width=$(sed -n 's/^MainWindow\/Width=//p' "$settings")
      [[ -n $width ]] || fail "no MainWindow/Width stored after a run ($round)"
      points=$((${size%x*} / 2))
      ((width <= points)) || fail "MainWindow/Width=$width after a run at scale 2 on a screen $points points wide: not in points ($round)"
      echo "ok: the main window's size is stored in points ($width), $round"
    fi
  done
done
echo "PASS"
