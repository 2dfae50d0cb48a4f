# Helpers for end-to-end tests: a real X server, a window manager, the real binary.
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

# Every X client runs with a time limit: under load Xvfb has been seen to accept a connection
# and never serve it, which held xprop in XOpenDisplay until ctest's own timeout. A query that
# times out fails like any other, and the caller's retry takes over.
readonly kXClientSeconds=10
bounded_x_client() { timeout --kill-after=2 "$kXClientSeconds" "$@"; }
xprop() { bounded_x_client xprop "$@"; }
xdpyinfo() { bounded_x_client xdpyinfo "$@"; }
xdotool() { bounded_x_client xdotool "$@"; }
xwininfo() { bounded_x_client xwininfo "$@"; }
wmctrl() { bounded_x_client wmctrl "$@"; }
xclip() { bounded_x_client xclip "$@"; }
import() { bounded_x_client import "$@"; }

# Makes the test's folder, $WORK, and ends every background job of the test when it exits. A
# failed test keeps the folder, the program's log with it, and says where it is.
make_work_folder() {
  WORK=$(mktemp -d "/tmp/sunmere-$1.XXXXXX")
  trap end_test EXIT
}
end_test() {
  local status=$?
  local jobs
  jobs=$(jobs -p)
  # A stopped job (a test may stop a server) takes the signal only once it runs again.
  kill $jobs 2> /dev/null || true
  kill -CONT $jobs 2> /dev/null || true
  wait 2> /dev/null || true
  if [ "$status" -eq 0 ]; then
    rm -rf "$WORK"
  else
    echo "The failed test's folder, its logs in it, is kept: $WORK" >&2
  fi
}

# Runs the command until it succeeds, up to TRIES times (100) PAUSE seconds apart (0.05); its
# last status when it never does.
wait_for() {
  for _ in $(seq "${TRIES:-100}"); do
    "$@" && return 0
    sleep "${PAUSE:-0.05}"
  done
  "$@"
}

# Starts the fake API ($FAKE_SERVER) with the given options; exports SUNMERE_API_BASE and sets
# FAKE_PID. Each server writes to a file of its own, so its address is never one an earlier
# server left, nor read before the whole line is there.
start_fake_api() {
  local out
  out=$(mktemp "$WORK/fake-api.XXXXXX") || fail "no file for the fake API's output"
  "$FAKE_SERVER" "$@" > "$out" &
  FAKE_PID=$!
  fake_api_listening() { local text; text=$(head -c 4096 "$out"; echo .); [[ $text == *$'\n'* ]]; }
  TRIES=400 wait_for fake_api_listening || fail "the fake API did not start: $(head -c 300 "$out")"
  SUNMERE_API_BASE=$(head -n1 "$out")
  require_loopback_base
  export SUNMERE_API_BASE
}
stop_fake_api() { kill "$FAKE_PID"; wait "$FAKE_PID" 2> /dev/null || true; }

# How many addresses a recording xdg-open has written to $WORK/opened, one a line.
opened_count() { wc -l < "$WORK/opened" 2> /dev/null || echo 0; }
opened_at_least() { [ "$(opened_count)" -ge "$1" ]; }

# Starts a private session bus; exports DBUS_SESSION_BUS_ADDRESS.
start_session_bus() {
  dbus-daemon --session --nofork --print-address=6 6> "$WORK/bus.address" 2> /dev/null &
  wait_for test -s "$WORK/bus.address" || fail "the session bus did not start"
  export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$WORK/bus.address")
}

window_manager_ready() { [[ $(xprop -root _NET_SUPPORTED 2> /dev/null) == *_NET_ACTIVE_WINDOW* ]]; }
window_manager_settled() { window_manager_ready || ! kill -0 "$WM_PID" 2> /dev/null; }

# Xvfb on a free display, once a client can open it; exports DISPLAY. On a loaded machine a
# server has been seen to hand out a display that a client could not open: a new one then.
start_x_server() {
  for _ in 1 2 3; do
    Xvfb -displayfd 5 -screen 0 "${XVFB_SCREEN:-1280x800x24}" -nolisten tcp 5> "$WORK/displayfd" \
      > "$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    if wait_for test -s "$WORK/displayfd"; then
      export DISPLAY=":$(head -n1 "$WORK/displayfd")"
      wait_for xdpyinfo > /dev/null 2>&1 && return 0
    fi
    kill "$XVFB_PID" 2> /dev/null || true
    wait "$XVFB_PID" 2> /dev/null || true
  done
  fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
}

# openbox, once it announces what it supports (activating a window needs _NET_ACTIVE_WINDOW;
# it answers before it announces); started again when it ends without, as it has been seen to
# fail opening a display under load.
start_window_manager() {
  for _ in 1 2 3; do
    openbox > "$WORK/openbox.log" 2>&1 &
    WM_PID=$!
    TRIES=400 wait_for window_manager_settled
    window_manager_ready && return 0
  done
  fail "the window manager did not start: $(cat "$WORK/openbox.log")"
}

# Starts Xvfb on a free display and openbox on it (unless NO_WINDOW_MANAGER is set); exports DISPLAY.
start_desktop() {
  make_work_folder e2e
  start_x_server
  [ -n "${NO_WINDOW_MANAGER:-}" ] || start_window_manager
  export XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/runtime"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
}

# Fails closed: the program is never started with an API base that could leave this machine,
# as an empty one (the public service) would. A name under .invalid never resolves (RFC 6761),
# and inside the test's namespace its lookup asks loopback only.
require_loopback_base() {
  [[ ${SUNMERE_API_BASE:-} =~ ^https?://(127\.0\.0\.1|\[::1\]|[a-z0-9.-]+\.invalid)(:[0-9]+)?$ ]] ||
    fail "SUNMERE_API_BASE=\"${SUNMERE_API_BASE:-}\" is no loopback address; the program is not started"
}

# Starts the program (or a starter and the program) with its log in $WORK/log.
start_app() {
  require_loopback_base
  "$@" > "$WORK/stdout" 2> "$WORK/log" &
  APP_PID=$!
}

# Writes a starter that runs the program with every quit signal at its default, as from a
# terminal (a shell starts background jobs with SIGINT ignored, which the program would keep);
# prints its path.
default_signals_starter() {
  cat > "$WORK/with_default_signals" << PY
#!/usr/bin/env python3
import os, signal
for quit in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
    signal.signal(quit, signal.SIG_DFL)
os.execv("$1", ["$1"])
PY
  chmod +x "$WORK/with_default_signals"
  echo "$WORK/with_default_signals"
}

# Waits for the main window and presses its begin button with the keyboard; sets main.
press_begin() {
  main=$(wait_window "win3 Loading...")
  activate_window "$main"
  xdotool key --window "$main" space
}

# Gives a window the focus and lets it settle. A window the window manager has not taken in
# yet ignores the request, and keys sent to it then go nowhere: asked again until it is active,
# then given the input focus directly should the window manager still decline.
activate_window() {
  local try
  for try in $(seq 50); do
    xdotool windowactivate "$1" 2> /dev/null || true
    if [ "$try" -gt 10 ]; then xdotool windowfocus "$1" 2> /dev/null || true; fi
    if [ "$(xdotool getactivewindow 2> /dev/null)" = "$1" ] || [ "$(xdotool getwindowfocus 2> /dev/null)" = "$1" ]; then
      sleep "${2:-0.3}"
      return 0
    fi
    sleep 0.2
  done
  fail "window $1 never became active (active: $(xdotool getactivewindow 2>&1), windows: $(xdotool search --onlyvisible --name . 2> /dev/null | tr '\n' ' '))"
}

# Waits for a window with the exact title; prints its id.
find_window() { xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | head -n1 | grep .; }
wait_window() { TRIES=400 wait_for find_window "$1" || fail "no window titled '$1'"; }

# Closes a window with the given title as a user does, through the window manager. A window is
# on screen a moment before the window manager lists it (seconds on a loaded machine), and a
# close asked for in between finds nothing: asked again until the window manager takes it.
close_window() {
  TRIES=400 wait_for wmctrl -c "$1" 2> /dev/null ||
    fail "the window manager never listed a window titled '$1' (listed: $(wmctrl -l 2>&1 | tr '\n' ';'))"
}

# Waits for the program to end; sets EXIT_STATUS.
wait_exit() {
  program_ended() { ! kill -0 "$APP_PID" 2> /dev/null; }
  TRIES=200 wait_for program_ended || fail "program still running"
  EXIT_STATUS=0
  wait "$APP_PID" || EXIT_STATUS=$?
  APP_PID=
}

# The log's messages without their date, time and source location; of $WORK/log or the file given.
log_messages() { sed -E 's#^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [^ :]+:[0-9]+: ##' "${1:-$WORK/log}"; }

# Mean brightness (0..1) of a window's picture.
brightness() { import -window "$1" png:- 2> /dev/null | convert png:- -colorspace Gray -format '%[fx:mean]' info:; }

# Clicks at a point given in fractions of the window's size.
click_at() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --window "$1" "$(awk -v w="$WIDTH" -v f="$2" 'BEGIN{printf "%d", w * f}')" \
    "$(awk -v h="$HEIGHT" -v f="$3" 'BEGIN{printf "%d", h * f}')" click 1
}
