#!/usr/bin/env bash
# The program on a Wayland compositor (headless Weston) with no X server at all: a flow against
# the fake API shows the headers window. With no input devices there, taps go through the
# accessibility bus; the last window is closed by a quit signal, as the window manager's close
# is out of reach.
source "$(dirname "$0")/lib.sh"
BINARY=$1
FAKE_SERVER=$2
PROBE=$(dirname "$0")/atspi_probe.py

make_work_folder wayland
export XDG_RUNTIME_DIR="$WORK/runtime" XDG_CONFIG_HOME="$WORK/config"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY QT_QPA_PLATFORM
# --debug: the compositor's own scene graph tells a window it received from one Qt only listed.
weston --backend=headless-backend.so --socket=sunmere-wayland --idle-time=0 --debug > "$WORK/weston.log" 2>&1 &
wait_for test -S "$XDG_RUNTIME_DIR/sunmere-wayland" || fail "weston did not start: $(cat "$WORK/weston.log")"
export WAYLAND_DISPLAY=sunmere-wayland
# Waits until the compositor's own scene graph shows a top-level window with the title, or with
# "gone" until it no longer does: a window that Qt lists may never have reached the compositor.
# A compositor that does not answer at all fails at once.
wait_compositor() {
  local shown
  for _ in $(seq 100); do
    timeout --kill-after=2 5 weston-debug scene-graph > "$WORK/scene-graph" 2> /dev/null || return 1
    shown=yes
    grep -qF "top-level window '$1' of org.sunmere.headline" "$WORK/scene-graph" || shown=
    if [ "${2:-}" = gone ]; then [ -z "$shown" ] && return 0; else [ -n "$shown" ] && return 0; fi
    sleep 0.05
  done
  return 1
}

start_fake_api
mkdir -p "$XDG_CONFIG_HOME/deskkit/org.sunmere.headline"
printf '{"resp.After":" "}\n' > "$XDG_CONFIG_HOME/deskkit/org.sunmere.headline/preferences.json"
start_session_bus
/usr/libexec/at-spi-bus-launcher --launch-immediately > /dev/null 2>&1 &
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

start_app "$BINARY"
"$PROBE" frame "win3 Loading..." || fail "no main window; log: $(cat "$WORK/log")"
wait_compositor "win3 Loading..." || fail "the compositor never showed the main window: $(cat "$WORK/scene-graph")"
"$PROBE" press "Push this button to begin..." || fail "no begin button"
# The window is shown as the flow ends; its own wait starts there, so a slow flow on a loaded
# machine is told apart from a shown window that never appears.
TRIES=1200 wait_for grep -q "pluginRedditLogin end" "$WORK/log" || fail "the flow did not end; log: $(tail -n3 "$WORK/log")"
"$PROBE" frame "win4 Headers" || fail "the flow ended, but no headers window appeared"
wait_compositor "win4 Headers" || fail "the headers window is listed, but the compositor never showed it: $(cat "$WORK/scene-graph")"
[ "$(grep '^.* item4 ' "$WORK/log" | grep -o 'Hyperlink{' | wc -l)" = 20 ] || fail "the headers list does not hold 20 links"
"$PROBE" press "Close" || fail "no Close button"
"$PROBE" frame "win4 Headers" gone || fail "Close did not close the headers window"
wait_compositor "win4 Headers" gone || fail "the compositor still shows the closed headers window"
kill -0 "$APP_PID" 2> /dev/null || fail "closing the headers window ended the program with the main window open"
kill -TERM "$APP_PID"
status=0
wait "$APP_PID" || status=$?
[ "$status" = 0 ] || fail "exit status $status; log: $(tail -n3 "$WORK/log")"
sed -E 's#^[0-9/]+ [0-9:]+ [^ :]+:[0-9]+: ##' "$WORK/log" | tail -n1 | grep -qx "theSunmere main end" ||
  fail "last line: $(tail -n1 "$WORK/log")"
grep -A2 "Deskkit error:  Qt" "$WORK/log" && fail "Qt complained"

# Neither display reachable: one line, status 1.
status=0
WAYLAND_DISPLAY=gone "$BINARY" > /dev/null 2> "$WORK/nodisplay" || status=$?
[ "$status" = 1 ] || fail "no-display exit status $status"
tail -n1 "$WORK/nodisplay" | grep -q 'no usable display: cannot connect to the Wayland compositor at WAYLAND_DISPLAY="gone" or the X server at DISPLAY=""$' ||
  fail "no-display line: $(tail -n1 "$WORK/nodisplay")"
echo "wayland e2e: 1 passed, 0 failed"
