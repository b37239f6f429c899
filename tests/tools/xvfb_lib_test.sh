#!/usr/bin/env bash
# The private X server and window manager of the tests that work windows
# under a window manager (tools/xvfb-lib.sh): the server is not reset when
# its last client leaves, so the next one (a window manager) is never
# refused while a reset runs; a window manager that ends before it claims
# the screen is started again rather than the test skipped.
# Exits 77 (skipped) only when Xvfb or openbox is not installed.
set -uo pipefail

. "$(dirname "$0")/../../tools/xvfb-lib.sh"

command -v Xvfb >/dev/null || skip "Xvfb is not installed (tools/install-deps.sh installs it)"
real_openbox=$(command -v openbox) || skip "openbox is not installed (tools/install-deps.sh installs it)"
command -v xprop >/dev/null || fail "xprop is missing (tools/install-deps.sh installs it)"

make_work quorin-xvfb-lib
start_xvfb 640x480x24
private_home

# The server keeps what a client set after that client (the only one) left.
xprop -root -f QUORIN_MARK 8s -set QUORIN_MARK kept || fail "no root property could be set on $DISPLAY"
sleep 0.5
xprop -root QUORIN_MARK 2>/dev/null | grep -q '"kept"' ||
  fail "the server was reset when its last client left: a client coming then is refused"
echo "ok: the server is not reset when its last client leaves"

# An openbox that ends at its first start, as one that found the display
# busy does, then runs: the window manager comes up and the test goes on.
mkdir -p "$work/bin"
cat >"$work/bin/openbox" <<EOF
#!/bin/sh
if [ ! -e "$work/started-once" ]; then
  : >"$work/started-once"
  echo "Openbox-Message: Failed to open the display from the DISPLAY environment variable." >&2
  exit 1
fi
exec "$real_openbox" "\$@"
EOF
chmod +x "$work/bin/openbox"
(
  PATH=$work/bin:$PATH
  start_wm openbox
  wm_running || exit 3
  # The caller's clean-up ends the window manager that came up.
  kill "$wm_pid" && wait "$wm_pid" 2>/dev/null
  exit 0
) >"$work/start.log" 2>&1
status=$?
[[ -e $work/started-once ]] || fail "the stand-in openbox was never started"
((status == 0)) || fail "a window manager that failed its first start did not come up (exit $status): $(cat "$work/start.log")"
echo "ok: a window manager that ends at its first start is started again"
echo "PASS"
