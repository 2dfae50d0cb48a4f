#!/usr/bin/env bash
# The real program under Xvfb and openbox, driven through real input events.
source "$(dirname "$0")/lib.sh"
BINARY=$1

start_desktop
# No flow here gets as far as a request; should one, it is refused on loopback.
export SUNMERE_API_BASE=https://127.0.0.1:9
start_app "$BINARY"
main=$(wait_window "win3 Loading...")
activate_window "$main" 1  # painted before the first picture
plain=$(brightness "$main")

# Waits until the window's brightness compares with the plain one as asked ("<" or ">").
compare_brightness() {
  awk -v a="$(brightness "$main")" -v b="$plain" -v op="$1" 'BEGIN{exit !(op == "<" ? a < b * 0.8 : a > b * 0.95)}'
}
wait_brightness() { TRIES=50 PAUSE=0.1 wait_for compare_brightness "$1"; }

# Tab moves from the begin button to the pop-up button.
xdotool key --window "$main" Tab space
wait_brightness "<" || fail "pop-up not shown"

xdotool key --window "$main" Escape
click_at "$main" 0.06 0.5  # the begin button, beside the panel
sleep 0.5
awk -v a="$(brightness "$main")" -v b="$plain" 'BEGIN{exit !(a < b * 0.8)}' || fail "Escape or a tap closed the pop-up"
grep -q "pluginRedditLogin begin" "$WORK/log" && fail "a tap reached the window behind the pop-up"

# Focus stayed inside the pop-up: Tab and Space reach its only button.
xdotool key --window "$main" Tab space
wait_brightness ">" || fail "pop-up not hidden"
grep -q "pluginRedditLogin begin" "$WORK/log" && fail "focus left the pop-up"
# The focus is back on the button that opened it: Space opens the pop-up again.
xdotool key --window "$main" space
wait_brightness "<" || fail "the focus did not go back to \"Experimental user interface\""
xdotool key --window "$main" space
wait_brightness ">" || fail "pop-up not hidden the second time"
grep -q "pluginRedditLogin begin" "$WORK/log" && fail "a key reached the begin button"

# The open window follows the toolkit's settings file within a second, both ways.
# Succeeds when the window's brightness compares with the plain one by the factor within a second.
within_a_second() {
  local deadline=$(( $(date +%s%N) + 1000000000 ))
  while :; do
    awk -v a="$(brightness "$main")" -v b="$plain" -v op="$1" -v f="$2" \
      'BEGIN{exit !(op == "<" ? a < b * f : a > b * f)}' && return 0
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
  done
}
printf '{"theme": "light"}\n' > "$XDG_CONFIG_HOME/deskkit/settings.json"
within_a_second ">" 1.5 || fail "the window did not turn light"
rm "$XDG_CONFIG_HOME/deskkit/settings.json"
within_a_second "<" 1.05 || fail "the window did not turn dark again"

close_window "win3 Loading..."
wait_exit
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS"

expected=$(cat << 'TXT'
theSunmere init with path and file name
theSunmere init with file name
os.Args [BINARY]
os.Getwd CWD
os.Executable():BINARY
os.Executable() dir:DIR
HINT
Will try to play:DIR/friday.wav
Will try to view:DIR/res/testFile.png
theSunmere main begin
(theSunmere) version 0.4.7
Escape
Built with toolchain COMPILER
ShowAndRun
win Quit
theSunmere main end
TXT
)
binary=$(readlink -f "$BINARY")
dir=$(dirname "$binary")
actual=$(log_messages | sed -E "s#^Developers: .*#HINT#; s#^(Built with toolchain ).*#\1COMPILER#" |
  sed "s#^os.Getwd $(pwd)\$#os.Getwd CWD#; s#$binary#BINARY#g; s#$dir#DIR#g")
[ "$actual" = "$expected" ] || { diff <(echo "$expected") <(echo "$actual") >&2; fail "log lines differ"; }
head -n1 "$WORK/log" | grep -q " /.*/startup_report.cpp:[0-9]*: " || fail "first line lacks the full path"

# Starts the program and a flow, which waits 10 s for the missing preferences file.
start_waiting_flow() {
  start_app "${1:-$BINARY}"
  press_begin
  wait_for grep -q "does NOT exist, sleep" "$WORK/log" || true
}

# Closing the last window ends the program at once even while a flow still runs.
start_waiting_flow
close_window "win3 Loading..."
started=$(date +%s)
wait_exit
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS with a running flow"
[ $(( $(date +%s) - started )) -lt 5 ] || fail "the program waited for the running flow"
[ "$(log_messages | tail -n1)" = "theSunmere main end" ] || fail "last line: $(log_messages | tail -n1)"

# A quit signal ends the program as closing the last window does, also during a flow.
starter=$(default_signals_starter "$BINARY")
for signal in TERM INT HUP; do
  start_waiting_flow "$starter"
  kill -s "$signal" "$APP_PID"
  wait_exit
  [ "$EXIT_STATUS" = 0 ] || fail "SIG$signal: exit status $EXIT_STATUS"
  grep -q "Quitting on signal SIG$signal\$" "$WORK/log" || fail "SIG$signal: not logged"
  [ "$(log_messages | tail -n1)" = "theSunmere main end" ] || fail "SIG$signal, last line: $(log_messages | tail -n1)"
done

# A quit signal before the event loop runs (here: an X server that never answers) ends the
# program as it always did; one the program was started ignoring (nohup) stays ignored.
python3 -c '
import socket, sys, time
for n in range(50, 100):
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", 6000 + n))
        break
    except OSError:
        s.close()
s.listen()
print(n, flush=True)
connection, _ = s.accept()
time.sleep(60)
' > "$WORK/silent_x" &
silent=$!
wait_for test -s "$WORK/silent_x" || fail "the silent X server did not start"
DISPLAY="127.0.0.1:$(head -n1 "$WORK/silent_x")" "$BINARY" > /dev/null 2>&1 &
APP_PID=$!
sleep 0.5
kill -s TERM "$APP_PID"
wait_exit
[ "$EXIT_STATUS" = 143 ] || fail "SIGTERM before the event loop: exit status $EXIT_STATUS"
kill "$silent" 2> /dev/null || true
(trap '' HUP; exec "$BINARY") > /dev/null 2> "$WORK/log" &
APP_PID=$!
wait_window "win3 Loading..." > /dev/null
kill -s HUP "$APP_PID"
sleep 0.5
kill -0 "$APP_PID" 2> /dev/null || fail "SIGHUP ended a program started ignoring it"
close_window "win3 Loading..."
wait_exit
[ "$EXIT_STATUS" = 0 ] || fail "started ignoring SIGHUP: exit status $EXIT_STATUS"

# Standard error closed, or its reader gone: the window still comes and the program ends well.
"$BINARY" > /dev/null 2>&- &
APP_PID=$!
wait_window "win3 Loading..." > /dev/null
close_window "win3 Loading..."
wait_exit
[ "$EXIT_STATUS" = 0 ] || fail "standard error closed: exit status $EXIT_STATUS"
exec 7> >(exit 0)
sleep 0.3
"$BINARY" > /dev/null 2>&7 &
APP_PID=$!
exec 7>&-
wait_window "win3 Loading..." > /dev/null
close_window "win3 Loading..."
wait_exit
[ "$EXIT_STATUS" = 0 ] || fail "standard error without a reader: exit status $EXIT_STATUS"

# Buses that answer half-way, never, or cannot be checked, as the session bus or as the
# accessibility bus: the window comes, with one report naming the bus, and the program ends well.
HALF_BUS=$(dirname "$0")/../fakes/half_bus.py
FAKE_A11Y=$(dirname "$0")/../fakes/fake_a11y_bus.py
BUS_OK="OK 0123456789abcdef0123456789abcdef"
BUS_PIDS=()

# Starts a stand-in: its first line of output (once it is ready) in $STARTED; its id in BUS_PIDS.
start_stand_in() {
  local out
  out=$(mktemp "$WORK/stand-in.XXXXXX")
  "$@" > "$out" 2> "$out.err" &
  BUS_PIDS+=($!)
  wait_for test -s "$out" || fail "stand-in did not start: $*: $(cat "$out.err")"
  STARTED=$(head -n1 "$out")
}

# One row: its name, the report it must give (empty: none) and the start of its cause (empty:
# any), then the environment to start with.
bus_row() {
  local name=$1 reason=$2 cause=$3
  shift 3
  start_app env "$@" "$BINARY"
  wait_window "win3 Loading..." > /dev/null
  local reports
  reports=$(grep -c 'Deskkit error:' "$WORK/log" || true)
  if [ -n "$reason" ]; then
    [ "$reports" = 1 ] && grep -qF "$reason" "$WORK/log" && grep -qF "Cause: $cause" "$WORK/log" ||
      fail "$name: $(cat "$WORK/log")"
  else
    [ "$reports" = 0 ] || fail "$name: $(cat "$WORK/log")"
  fi
  close_window "win3 Loading..."
  wait_exit
  [ "$EXIT_STATUS" = 0 ] || fail "$name: exit status $EXIT_STATUS"
}

start_stand_in python3 "$HALF_BUS" unix "$WORK/silent-bus"
start_stand_in python3 "$HALF_BUS" unix "$WORK/garbage-bus" garbage
start_stand_in python3 "$HALF_BUS" unix "$WORK/ok-bus" "$BUS_OK"
start_stand_in python3 "$HALF_BUS" tcp
tcp_bus="tcp:host=127.0.0.1,port=$STARTED"
silent="unix:path=$WORK/silent-bus"
session='Session bus not usable:'
bus_row "silent session bus" "$session" "$silent: no answer to its authentication" DBUS_SESSION_BUS_ADDRESS="$silent"
bus_row "session bus answering garbage" "$session" "unix:path=$WORK/garbage-bus: not a bus's answer" DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/garbage-bus"
bus_row "session bus accepting, then silent" "$session" "unix:path=$WORK/ok-bus: no answer to NEGOTIATE_UNIX_FD" DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/ok-bus"
bus_row "silent tcp session bus" "$session" "$tcp_bus: no answer" DBUS_SESSION_BUS_ADDRESS="$tcp_bus"
bus_row "silent second entry" "$session" "$silent: no answer" DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent;$silent"
bus_row "unixexec session bus" "$session" "unixexec:path=/bin/true: a kind of bus address that cannot be checked" DBUS_SESSION_BUS_ADDRESS="unixexec:path=/bin/true"

start_session_bus
healthy=$DBUS_SESSION_BUS_ADDRESS
unset DBUS_SESSION_BUS_ADDRESS
a11y='Accessibility bus not usable:'
bus_row "silent AT_SPI_BUS_ADDRESS" "$a11y" "$silent: no answer" DBUS_SESSION_BUS_ADDRESS="$healthy" AT_SPI_BUS_ADDRESS="$silent"
bus_row "silent AT_SPI_BUS_ADDRESS, always on" "$a11y" "$silent: no answer" DBUS_SESSION_BUS_ADDRESS="$healthy" \
  AT_SPI_BUS_ADDRESS="$silent" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
bus_row "AT_SPI_BUS_ADDRESS accepting, then silent" "$a11y" "unix:path=$WORK/ok-bus: no answer to NEGOTIATE_UNIX_FD" DBUS_SESSION_BUS_ADDRESS="$healthy" \
  AT_SPI_BUS_ADDRESS="unix:path=$WORK/ok-bus" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# A real accessibility bus, then the same stopped as a hung one would be, then a silent socket,
# each handed out by org.a11y.Bus on a healthy session bus.
start_stand_in dbus-daemon --session --nofork --print-address --address="unix:path=$WORK/a11y-bus"
a11y_daemon=${BUS_PIDS[-1]}
start_stand_in env DBUS_SESSION_BUS_ADDRESS="$healthy" "$FAKE_A11Y" "$STARTED"
bus_row "a working accessibility bus" "" "" DBUS_SESSION_BUS_ADDRESS="$healthy"
kill -STOP "$a11y_daemon"
bus_row "a stopped accessibility bus" "$a11y" "unix:path=$WORK/a11y-bus,guid=" DBUS_SESSION_BUS_ADDRESS="$healthy"
kill "${BUS_PIDS[-1]}"
wait "${BUS_PIDS[-1]}" 2> /dev/null || true
start_stand_in env DBUS_SESSION_BUS_ADDRESS="$healthy" "$FAKE_A11Y" "$silent"
bus_row "a silent accessibility bus handed out" "$a11y" "$silent: no answer" DBUS_SESSION_BUS_ADDRESS="$healthy"
kill -CONT "$a11y_daemon"
kill "${BUS_PIDS[@]}"
wait "${BUS_PIDS[@]}" 2> /dev/null || true

# A Wayland compositor, or a local X server, that accepts and never answers: the program does not
# wait on it. Beside a working X server the window shows on X, with one report (which says how
# long the compositor was given); alone, the program ends with the display line and status 1.
# The silent X server is an abstract socket, which only this test's network namespace sees.
python3 -c '
import select, socket, sys
wayland = socket.socket(socket.AF_UNIX)
wayland.bind(sys.argv[1])
for number in range(500, 600):
    x = socket.socket(socket.AF_UNIX)
    try:
        x.bind(f"\0/tmp/.X11-unix/X{number}")
        break
    except OSError:
        x.close()
listening = [wayland, x]
for s in listening:
    s.listen(8)
print(number, flush=True)
held = []
while True:
    for s in select.select(listening, [], [])[0]:
        held.append(s.accept()[0])
' "$XDG_RUNTIME_DIR/silent-wayland" > "$WORK/silent-displays" &
silent=$!
wait_for test -s "$WORK/silent-displays" || fail "the silent displays did not start"
WAYLAND_DISPLAY=silent-wayland start_app "$BINARY"
wait_window "win3 Loading..." > /dev/null
[ "$(grep -c 'Display not answering:' "$WORK/log")" = 1 ] || fail "silent compositor: $(cat "$WORK/log")"
grep -q 'Cause: the Wayland compositor at WAYLAND_DISPLAY="silent-wayland" accepted a connection and did not answer within 1000 ms$' "$WORK/log" ||
  fail "silent compositor, the report: $(grep -A1 'not answering' "$WORK/log")"
close_window "win3 Loading..."
wait_exit
[ "$EXIT_STATUS" = 0 ] || fail "beside a silent compositor: exit status $EXIT_STATUS"
status=0
silent_x=":$(head -n1 "$WORK/silent-displays")"
DISPLAY=$silent_x timeout 10 "$BINARY" > /dev/null 2> "$WORK/silent-x.log" || status=$?
kill "$silent"
wait "$silent" 2> /dev/null || true
[ "$status" = 1 ] || fail "a silent X server: exit status $status"
grep -q "Cause: the X server at DISPLAY=\"$silent_x\" accepted a connection and did not answer within 1000 ms\$" "$WORK/silent-x.log" ||
  fail "a silent X server, the report: $(cat "$WORK/silent-x.log")"
[ "$(log_messages "$WORK/silent-x.log" | tail -n1)" = "no usable display: cannot connect to the X server at DISPLAY=\"$silent_x\"" ] ||
  fail "a silent X server, last line: $(tail -n1 "$WORK/silent-x.log")"

# No display: one clear line, status 1, no core dump.
status=0
DISPLAY=:9999 "$BINARY" > /dev/null 2> "$WORK/nodisplay" || status=$?
[ "$status" = 1 ] || fail "no-display exit status $status"
tail -n1 "$WORK/nodisplay" | grep -q 'no usable display: cannot connect to the X server at DISPLAY=":9999"' ||
  fail "no-display line: $(tail -n1 "$WORK/nodisplay")"
grep -q "main begin" "$WORK/nodisplay" && fail "started without a display"
echo "shell e2e: 1 passed, 0 failed"
