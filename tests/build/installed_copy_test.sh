#!/usr/bin/env bash
# What a package's user gets: `cmake --install` of a build into a prefix (and
# under DESTDIR, as a packager stages it) puts the program, its pictures, its
# tones and its MP3 component where the installed program looks for them.
# The installed program, started on a private X server in an empty home,
# shows its main window with the pictures of its toolbar (its own drawings,
# not the desktop's icon theme), and the desktop entry it writes at its first
# start passes desktop-file-validate and starts that installed program.
#   installed_copy_test.sh BUILD_DIR
# Exits 77 (skipped) only when no X server can be started.
set -uo pipefail
build=${1:?usage: installed_copy_test.sh BUILD_DIR}
build=$(cd "$build" && pwd)

. "$(dirname "$0")/../../tools/xvfb-lib.sh"

command -v Xvfb >/dev/null || skip "Xvfb is not installed (tools/install-deps.sh installs it)"
for tool in xdotool import convert identify compare md5sum desktop-file-validate python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done

make_work quorin-installed-copy
# Each step says when it ends, so that a run cut short shows where it was.
began=$SECONDS
say() { echo "[$((SECONDS - began)) s] $*"; }
ended() { ! kill -0 "$1" 2>/dev/null; }

# A packager's staging: everything under DESTDIR, nothing at the prefix.
DESTDIR=$work/stage cmake --install "$build" --prefix /opt/quorin >"$work/stage.log" 2>&1 ||
  fail "cmake --install with DESTDIR failed: $(tail -5 "$work/stage.log")"
[[ -e /opt/quorin/bin/quorin ]] && fail "DESTDIR was not honoured: /opt/quorin/bin/quorin exists"
staged=$work/stage/opt/quorin
for file in bin/quorin share/quorin/resources/wav/364.wav share/quorin/resources/wav/365.wav; do
  [[ -s $staged/$file ]] || fail "the staged copy lacks $file"
done
[[ -n $(find "$staged/share/quorin/resources/svg" -name '*.svg' -print -quit 2>/dev/null) ]] ||
  fail "the staged copy has no pictures"
if [[ -e $build/src/app/quavex4x64 ]]; then
  [[ -e $staged/share/quorin/quavex4x64 ]] || fail "the staged copy lacks the MP3 component"
fi

# An installed copy in a prefix of its own.
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install failed: $(tail -5 "$work/install.log")"
program=$prefix/bin/quorin
[[ -x $program ]] || fail "no program at $program"
cmp -s "$program" "$staged/bin/quorin" || fail "the staged program differs from the installed one"
say "staged under DESTDIR and installed into $prefix"

start_xvfb 1280x800x24
main_title="Quorin - Vinyl and Tape Recorder"

# toolbar_band NAME PROGRAM: starts PROGRAM in a fresh home ($home), waits
# for its main window, grabs it as NAME.png and its top band (menu bar and
# toolbar) as NAME-band.png once the band has stopped changing.
toolbar_band() {
  local name=$1 program=$2
  local run=$work/$name
  home=$run/home
  mkdir -p "$home/Music/Quorin" "$run/runtime"
  chmod 700 "$run/runtime"
  # A recording in the list keeps the first start from opening the wizard.
  python3 - "$home/Music/Quorin/Take.wav" <<'PY'
import sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(44100)
    w.writeframes(b"\x00\x01" * 2 * 44100)
PY
  env -u WAYLAND_DISPLAY -u SESSION_MANAGER -u QUORIN_RESOURCES QUORIN_NO_ICON_THEME=1 HOME="$home" \
    XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$run/runtime" QT_QPA_PLATFORM=xcb \
    "$program" >"$work/program.log" 2>&1 &
  app_pid=$!
  wait_tenths=300 wait_for "the main window of $program" shown "$main_title"
  local window width
  window=$(live_window "$main_title") || fail "the main window of $program did not stay on the screen"
  width=$(window_info "$window" | awk '/Width:/ {print $2}')
  [[ $width =~ ^[0-9]+$ ]] || fail "the main window of $program has no width"
  # The band's raw pixels, one ImageMagick run a look (a PNG would carry its
  # date and never compare equal), until two looks agree.
  # The first look comes a second after the window shows: the list loads
  # half a second after the start, and Burn Audio is enabled only then (two
  # quick looks agreed before it and caught the button still grey).
  local previous="" sum="" looks=0
  sleep 1
  for _ in $(seq 50); do
    sleep 0.2
    import -window "$window" -crop "${width}x84+0+0" +repage -depth 8 "rgb:$work/$name-band.rgb" 2>/dev/null ||
      continue
    looks=$((looks + 1))
    sum=$(md5sum <"$work/$name-band.rgb")
    [[ $sum == "$previous" ]] && break
    previous=$sum
  done
  ((looks > 0)) || fail "no look at the main window of $program could be taken"
  convert -size "${width}x84" -depth 8 "rgb:$work/$name-band.rgb" "$work/$name-band.png"
  import -window "$window" "$work/$name.png" 2>/dev/null
  say "$name: the band settled after $looks looks"
  kill -TERM "$app_pid"
  local status=0
  within 300 ended "$app_pid" || fail "$program did not end within 30 s of SIGTERM"
  wait "$app_pid" || status=$?
  app_pid=
  [[ $status -eq 0 ]] || fail "$program ended with status $status after SIGTERM"
  # A loaded X server may show the ended program's window a while longer:
  # the next start must not take it for its own.
  within 100 hidden "$main_title" || fail "the window of the ended $program stayed on the screen"
}
# differing A B: how many pixels of two bands differ.
differing() {
  compare -metric AE "$work/$1-band.png" "$work/$2-band.png" null: 2>&1 >/dev/null | cut -d' ' -f1
}

# The program of the build tree shows the pictures it is built with.
toolbar_band built "$build/src/app/quorin"
toolbar_band installed "$program"

# The desktop entry the first start wrote starts this installed copy.
entry=$home/.local/share/applications/com.oxbelsoftware.quorin.desktop
[[ -f $entry ]] || fail "the first start wrote no desktop entry"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry: $(cat "$entry")"
grep -qx "Exec=$program %F" "$entry" || fail "the entry does not start the installed copy: $(cat "$entry")"
icon=$home/.local/share/icons/hicolor/scalable/apps/com.oxbelsoftware.quorin.svg
[[ -s $icon ]] || fail "the first start wrote no icon"

# The same copy without its pictures: the comparison sees the difference.
mv "$prefix/share/quorin/resources/svg" "$work/svg-away"
toolbar_band bare "$program"
mv "$work/svg-away" "$prefix/share/quorin/resources/svg"

shown=$(differing built installed)
bare=$(differing built bare)
echo "pixels of the toolbar band that differ from the build tree's: installed $shown, without pictures $bare"
[[ $shown =~ ^[0-9]+$ && $bare =~ ^[0-9]+$ ]] || fail "the bands could not be compared ($shown, $bare)"
((bare > 1000)) || fail "a copy without its pictures looks like the build tree's ($bare pixels differ)"
((shown == 0)) || fail "the installed copy's toolbar is not the build tree's ($shown pixels differ; see installed.png)"
echo "PASS"
