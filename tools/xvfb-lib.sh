# Shared by the tests that work windows on a private X server with real
# input (XTEST through xdotool). Source it, then make the test's temporary
# folder with make_work (or set `work` yourself and clean up after
# `xvfb_pid`).

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAIL: $*"
  [[ -f ${work:-}/out ]] && cat "$work/out" "$work/err"
  exit 1
}

# need_tools PROGRAM [TOOL...]: skips the test when the X server or openbox
# is missing (they cannot start here), fails it when xdotool, xprop,
# xwininfo or another TOOL is missing (install-deps installs them all), or
# when PROGRAM is not a program.
need_tools() {
  local program=$1 tool
  shift
  command -v Xvfb >/dev/null || skip "Xvfb is not installed (tools/install-deps.sh installs it)"
  command -v openbox >/dev/null || skip "openbox is not installed (tools/install-deps.sh installs it)"
  for tool in xdotool xprop xwininfo "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
  done
  [[ -x $program ]] || fail "no program at $program"
}

# make_work NAME: `work`, a fresh folder /tmp/NAME.XXXXXX, and a clean-up at
# exit that ends the program (`app_pid`), the window manager (`wm_pid`) and
# the server (`xvfb_pid`) and removes the folder (KEEP_WORK keeps it and
# prints where it is).
make_work() {
  work=$(mktemp -d "/tmp/$1.XXXXXX")
  xvfb_pid=
  wm_pid=
  app_pid=
  trap end_work EXIT
}
end_work() {
  [[ -n $app_pid ]] && kill -KILL "$app_pid" 2>/dev/null
  # A window manager may run under a wrapper (xfwm4 under dbus-run-session):
  # its children go first, or the wrapper's bus daemon outlives the test.
  [[ -n $wm_pid ]] && { pkill -TERM -P "$wm_pid" 2>/dev/null; kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null; }
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  [[ -n ${KEEP_WORK:-} ]] && echo "work: $work" || rm -rf "$work"
}

# start_xvfb WxHxD: a server on a display number it picks and reports;
# DISPLAY is exported. Skips the test only when no server can start. The
# server is not reset when its last client leaves: a reset after the check
# below (or after a window manager that gave up) refuses the next client
# until it is done, which on a busy machine is long enough for a window
# manager to end with "Failed to open the display".
start_xvfb() {
  xvfb_pid=
  # A held key repeats as on a desktop, after 660 ms and 25 times a second
  # (the X server's own default, named here so that the walks that hold
  # keys do not hang on it).
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset -ardelay 660 -arinterval 40 \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [[ -s $work/display ]] || skip "Xvfb could not start: $(tail -3 "$work/xvfb.log")"
  export DISPLAY=:$(head -1 "$work/display")
  # On a busy machine the first client may come before the server takes
  # connections: what starts next (a window manager) would find no display.
  for _ in $(seq 100); do
    xprop -root >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  skip "Xvfb on $DISPLAY takes no connection: $(tail -3 "$work/xvfb.log")"
}

# window_info ID: what xwininfo says of a window. Without an id xwininfo
# would wait for a click on the screen, which never comes: a window that is
# not (or no longer) there fails at once.
window_info() {
  [[ -n $1 ]] || return 1
  xwininfo -id "$1"
}
# body_origin ID: sets gx and gy to where the window's body begins on the
# screen.
body_origin() {
  local info
  info=$(window_info "$1")
  gx=$(awk '/Absolute upper-left X/ { print $NF }' <<<"$info")
  gy=$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$info")
}
# store_recordings_folder FOLDER: in the Preferences window on the screen,
# types FOLDER into the recordings folder field, clicks OK and waits for the
# window to close.
store_recordings_folder() {
  body_origin "$(window_of "Quorin Preferences")"
  xdotool mousemove $((gx + 275)) $((gy + 92)) click 1
  xdotool key ctrl+a
  xdotool type --delay 5 "$1"
  xdotool mousemove $((gx + 617)) $((gy + 423)) click 1
  wait_for "the Preferences to close" hidden "Quorin Preferences"
}
# dark_pixels_in X Y W H: whether that rectangle of the screen holds dark
# (text) pixels.
dark_pixels_in() {
  local darkest
  darkest=$(import -window root -crop "$3x$4+$1+$2" +repage -colorspace gray -format '%[fx:minima]' info: 2>/dev/null)
  [[ -n $darkest ]] && awk -v d="$darkest" 'BEGIN { exit !(d < 0.5) }'
}

# private_home: `home` under $work and a private runtime folder beside it.
private_home() {
  home=$work/home
  mkdir -p "$home" "$work/runtime"
  chmod 700 "$work/runtime"
}

# start_quorin PROGRAM [VAR=VALUE...]: the real program on this display with
# the private home (private_home) and the given extra environment; its
# output goes to $work/program.log and `app_pid` is its process.
start_quorin() {
  local program=$1
  shift
  env -u WAYLAND_DISPLAY -u SESSION_MANAGER "$@" HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" \
    XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb "$program" >"$work/program.log" 2>&1 &
  app_pid=$!
}

# wait_for WHAT COMMAND...: waits (wait_tenths tenths of a second, 100
# unless set) for the command to succeed while the program runs; fails the
# test naming WHAT otherwise (KEEP_WORK keeps a grab of the screen as
# failed.png).
wait_for() {
  local what=$1
  shift
  for _ in $(seq "${wait_tenths:-100}"); do
    "$@" && return 0
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended while waiting for $what: $(tail -5 "$work/program.log")"
    sleep 0.1
  done
  [[ -n ${KEEP_WORK:-} ]] && import -window root "$work/failed.png"
  fail "$what"
}
# The visible window with exactly that title, and whether there is one.
window_of() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
shown() { [[ -n $(window_of "$1") ]]; }
# window_id TITLE: the id of the shown window with that title, waiting up to
# five seconds for it. A window manager may unmap a window and map it again
# while it frames it, so a window just seen can be hidden for a moment.
window_id() {
  local id
  for _ in $(seq 50); do
    id=$(window_of "$1")
    [[ -z $id ]] || {
      echo "$id"
      return 0
    }
    sleep 0.1
  done
  return 1
}
hidden() { ! shown "$1"; }
# within TENTHS CMD...: runs CMD every tenth of a second until it succeeds,
# at most TENTHS times; false when it never did. Unlike wait_for it needs no
# running program and leaves the failing to the caller.
within() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}
# window_origin ID: "left top" of a window on the screen.
window_origin() {
  window_info "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {print x, $NF}'
}
# frame_inside_work_area ID: the window's frame (its body and the window
# manager's _NET_FRAME_EXTENTS around it) lies inside _NET_WORKAREA; false
# too while the window manager has not set the extents yet.
frame_inside_work_area() {
  local info x y w h ax ay aw ah left right top bottom
  info=$(window_info "$1" 2>/dev/null) || return 1
  read -r ax ay aw ah _ <<<"$(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g')"
  read -r left right top bottom <<<"$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ,)"
  [[ -n ${bottom:-} && -n ${ah:-} ]] || return 1
  x=$(awk '/Absolute upper-left X/ { print $NF }' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$info")
  w=$(awk '/^ *Width:/ { print $NF }' <<<"$info")
  h=$(awk '/^ *Height:/ { print $NF }' <<<"$info")
  ((x - left >= ax && y - top >= ay && x + w + right <= ax + aw && y + h + bottom <= ay + ah))
}
# frame_of ID: "left top width height" of the window's frame, for messages.
frame_of() {
  local info extents
  info=$(window_info "$1" 2>/dev/null) || return 1
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ,)
  awk -v e="${extents:-0 0 0 0}" 'BEGIN { split(e, m, " ") }
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
    END { print x - m[1], y - m[3], w + m[1] + m[2], h + m[3] + m[4] }' <<<"$info"
}

# live_window TITLE: the id of a window with that title that still exists and
# is viewable when asked again, waiting up to ten seconds. On a loaded
# machine a window found by its title may be unmapped for a moment, or gone,
# before the next question about it; asking about the id then fails.
live_window() {
  local id
  for _ in $(seq 100); do
    id=$(window_of "$1")
    if [[ -n $id ]] && xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# start_wm openbox|xfwm4 [READY...]: a window manager on this display, with
# `wm_pid` its process. READY, when given, is a command that must also
# succeed before it counts as started (the caller still checks it: a manager
# may run without being ready). One that ends before it claims the screen is
# started again: on a busy machine it may find the display not yet taking
# clients. The test fails when none came up in 60 s, and is skipped only
# when what it needs is missing.
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
launch_wm() {
  case $1 in
  openbox)
    openbox --sm-disable >>"$work/wm.log" 2>&1 &
    wm_pid=$!
    ;;
  xfwm4)
    # Its settings come over D-Bus: a session bus of its own.
    HOME=$home dbus-run-session -- xfwm4 --compositor=on --vblank=off --sm-client-disable >>"$work/wm.log" 2>&1 &
    wm_pid=$!
    ;;
  esac
}
start_wm() {
  local name=$1 starts=0
  shift
  case $name in
  openbox) ;;
  xfwm4) command -v dbus-run-session >/dev/null || skip "dbus-run-session is missing: xfwm4 cannot read its settings" ;;
  *) fail "unknown window manager $name" ;;
  esac
  : >"$work/wm.log"
  launch_wm "$name"
  starts=1
  # Up to 60 s: on a machine busy with builds a window manager (xfwm4 with
  # its own bus) can take many seconds to claim the screen.
  for _ in $(seq 600); do
    wm_running && { [[ $# -eq 0 ]] || "$@"; } && return 0
    if ! kill -0 "$wm_pid" 2>/dev/null; then
      wait "$wm_pid" 2>/dev/null
      sleep 0.5
      launch_wm "$name"
      starts=$((starts + 1))
    fi
    sleep 0.1
  done
  wm_running && return 0
  fail "$name did not come up in 60 s ($starts start(s)): $(tail -3 "$work/wm.log")"
}

# hold KEY SECONDS: the key held down, the server repeating it.
hold() {
  xdotool keydown "$1"
  sleep "$2"
  xdotool keyup "$1"
}

# focus_stays WHERE ANSWER KEY...: each KEY pressed once, then held two
# seconds, leaves the question as the caller's `drawn` (a checksum of its
# pixels) showed it before: the focus frame still on ANSWER, the answer
# Return gives.
focus_stays() {
  local where=$1 answer=$2 key before
  shift 2
  before=$(drawn)
  for key in "$@"; do
    xdotool key "$key"
    sleep 0.3
    [[ $(drawn) == "$before" ]] || fail "$key in $where moved the focus off $answer"
    hold "$key" 2
    sleep 0.3
    [[ $(drawn) == "$before" ]] || fail "$key held in $where moved the focus off $answer"
  done
}

# stand_in_xdg_open [SECONDS]: every page, folder and help the program opens
# goes to xdg-open; a stand-in in $work/bin (put it first on the program's
# PATH) writes the address down in $work/opened, one line each, and then
# takes SECONDS, as the real opener takes its moment, when given. The walks
# read what the program opened from that file instead of a browser.
stand_in_xdg_open() {
  mkdir -p "$work/bin"
  cat >"$work/bin/xdg-open" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$1" >>"$work/opened"
${1:+sleep $1}
SCRIPT
  chmod +x "$work/bin/xdg-open"
  : >"$work/opened"
}

# next_page_storing KEY PATTERN [WHAT]: presses KEY, which leaves a wizard
# page, and waits until the settings file holds a line matching PATTERN (a grep
# pattern), which the page stores as it is left: the next page is up then,
# and a key sent after it lands there. A fixed pause let the next key reach
# the old page on a busy machine. Where such a line stood already, the file
# cannot show the turn, and a pause of two seconds stands in. WHAT names
# the step in the failure.
stored_line() { grep -rqs -- "$1" "$home/.config"; }
next_page_storing() {
  local key=$1 pattern=$2 what=${3:-"$1 to leave the page"}
  if stored_line "$pattern"; then
    xdotool key "$key"
    sleep 2
    return 0
  fi
  xdotool key "$key"
  wait_tenths=300 wait_for "$what (the settings to hold $pattern)" stored_line "$pattern"
}

# wizard_choose_tapes: on the wizard's source page, whose first control has
# the keys, Down and Up choose "Cassettes or Tapes" as a user does, and
# Return goes on to the volume page, once the choice is stored.
wizard_choose_tapes() {
  xdotool key Down
  sleep 0.3
  xdotool key Up
  sleep 0.3
  next_page_storing Return '^RecordingSource/Vinyl=0$' "Down, Up to choose Cassettes or Tapes and Return to go on"
}

# wizard_records_side_one: the first start's wizard on the screen, worked by
# the keys to Record Side One (Cassettes or Tapes on the source page, Return
# for Next on the volume page, whose keys start on the device list), and
# Start Recording by Space; waits until two seconds of the side (16-bit
# stereo at 44.1 kHz) are in its file. Sets `wizard` and `side1`;
# side_size is that file's size.
side_size() { stat -c %s "$side1" 2>/dev/null || echo 0; }
side_holds_two_seconds() { (($(side_size) > 44 + 2 * 176400)); }
wizard_records_side_one() {
  wait_for "the first start's wizard to show" shown "Quorin Wizard"
  wizard=$(window_id "Quorin Wizard") || fail "the wizard went"
  xdotool windowactivate --sync "$wizard" 2>/dev/null
  within 100 eval '[[ $(xdotool getactivewindow 2>/dev/null) == "$wizard" ]]' || fail "the wizard did not get the keyboard"
  sleep 1
  wizard_choose_tapes
  next_page_storing Return '^Settings/SoundInDevice=' "Return (Next) to leave the volume page"
  side1=$home/.cache/Quorin/Recording/side1.wav
  xdotool key space
  wait_tenths=300 wait_for "Start Recording to record side one into $side1" side_holds_two_seconds
}

# wizard_end_without_saving: Escape in the wizard asks before it drops its
# recording; the question gives "No" on Return, and "End without Saving" is
# the answer before it: Shift+Tab and Space give that, and the wizard ends.
wizard_end_without_saving() {
  xdotool key Escape
  wait_for "Escape to ask before the wizard drops its recording" question_shown
  sleep 0.5
  xdotool key shift+Tab
  sleep 0.3
  xdotool key space
  wait_for "End without Saving to end the wizard" hidden "Quorin Wizard"
}

# make_takes FOLDER COUNT: "Take 1.wav" to "Take COUNT.wav" in FOLDER, two
# seconds each of a faint hum (16-bit stereo at 44.1 kHz), so that the main
# window lists recordings and the first start opens no wizard.
make_takes() {
  mkdir -p "$1"
  python3 - "$1" "$2" <<'PY'
import sys, wave
for i in range(int(sys.argv[2])):
    with wave.open(f"{sys.argv[1]}/Take {i + 1}.wav", "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(b"\x00\x01" * 2 * 44100)
PY
}

# A question is a dialog titled "Quorin"; the notice that a take was
# processed has that title too, but is none.
question_id() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Quorin$' 2>/dev/null); do
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q DIALOG && echo "$id" && return 0
  done
  return 1
}
question_shown() { question_id >/dev/null; }

# The first sound of a take comes a second or more after Record, later with
# the processors and the sound server shared by other tests: each step that
# needs sound in the take waits for the program to verify its start (one
# more such line in the daily log) instead of a fixed time.
verified_count() { cat "$home/.local/share/Quorin/Logs/"*.txt 2>/dev/null | grep -c "Verified start of recording"; }
verified_more_than() { [[ $(verified_count) -gt $1 ]]; }
# wait_for_sound COUNT: waits (30 s at most) for more than COUNT verified
# starts; fails the test saying what was shown and what the log said.
wait_for_sound() {
  within 300 verified_more_than "$1" && return 0
  fail "the take to verify its start (sound to come in); shown: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|'); focus on: $(xdotool getactivewindow getwindowname 2>/dev/null); the log ends:
$(cat "$home/.local/share/Quorin/Logs/"*.txt 2>/dev/null | tail -15)"
}
# take_file: the newest take of the recording session in the caches folder.
take_file() { find "$home/.cache" -name '0*.wav' -printf '%T@ %p\n' 2>/dev/null | sort -n | tail -1 | cut -d' ' -f2-; }

# open_session: the recording session opened by Ctrl+R from the main window
# (titled `main_title`), with `session` its window once it has the keyboard:
# the keys that follow go by the focus, which a busy machine's window manager
# hands over late.
session_active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$session" ]]; }
open_session() {
  local main
  main=$(window_id "$main_title") || fail "the main window is not shown"
  xdotool windowactivate --sync "$main" 2>/dev/null
  within 100 eval '[[ $(xdotool getactivewindow 2>/dev/null) == "$main" ]]'
  xdotool key ctrl+r
  wait_for "Ctrl+R to open the recording session" shown "Recording Session"
  session=$(window_id "Recording Session") || fail "the session went"
  xdotool windowactivate --sync "$session" 2>/dev/null
  within 100 session_active || fail "the session did not get the keyboard"
  sleep 1
}
# record_take: a session opened and a take started by F5, with a second of
# sound in it.
record_take() {
  open_session
  local verified
  verified=$(verified_count)
  xdotool key F5
  wait_for_sound "$verified"
  sleep 1
}
close_session() {
  xdotool key Escape
  wait_for "Escape to close the session" hidden "Recording Session"
}
