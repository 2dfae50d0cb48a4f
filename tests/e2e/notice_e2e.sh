#!/usr/bin/env bash
# A failed flow tells the person through the desktop's notification service on a private
# session bus, and ends as before: status 1, the error's text as the last log line.
source "$(dirname "$0")/lib.sh"
BINARY=$1
FAKE_SERVER=$2
FAKE_NOTIFICATIONS=$(dirname "$0")/../fakes/fake_notifications.py

start_desktop
start_fake_api --fail 503
error="GET $SUNMERE_API_BASE/r/UpliftingNews/about: 503 Service Unavailable"
# A stored preferences file: the flow does not wait for a missing one.
mkdir -p "$XDG_CONFIG_HOME/deskkit/org.sunmere.headline"
printf '{"resp.After":" "}\n' > "$XDG_CONFIG_HOME/deskkit/org.sunmere.headline/preferences.json"

start_session_bus
BUS=$DBUS_SESSION_BUS_ADDRESS
unset DBUS_SESSION_BUS_ADDRESS

start_notifications() {  # extra options
  "$FAKE_NOTIFICATIONS" "$WORK/notices" "$@" > "$WORK/notifications.out" &
  NOTIFICATIONS_PID=$!
  wait_for grep -q ready "$WORK/notifications.out" 2> /dev/null ||
    fail "the fake notification service did not start"
}
stop_notifications() { kill "$NOTIFICATIONS_PID"; wait "$NOTIFICATIONS_PID" 2> /dev/null || true; }

# Runs a failing flow; sets EXIT_STATUS and ENDED_MS, the milliseconds from the tap to the end.
run_failing_flow() {
  start_app "$BINARY"
  local main
  main=$(wait_window "win3 Loading...")
  activate_window "$main"
  local began=$(date +%s%N)
  xdotool key --window "$main" space
  while kill -0 "$APP_PID" 2> /dev/null; do
    [ $(( ($(date +%s%N) - began) / 1000000 )) -lt 10000 ] || fail "still running 10 s after the tap"
    sleep 0.02
  done
  ENDED_MS=$(( ($(date +%s%N) - began) / 1000000 ))
  echo "$1: ended ${ENDED_MS} ms after the tap"
  wait_exit
  [ "$EXIT_STATUS" = 1 ] || fail "$1: exit status $EXIT_STATUS"
  [ "$(log_messages | tail -n1)" = "$error" ] || fail "$1: last line: $(log_messages | tail -n1)"
  [ "$(log_messages | tail -n2 | head -n1)" = \
    "runHeaderLogin(RequestContext{background}, \"UpliftingNews\") Failure{text:\"$error\"}" ] ||
    fail "$1: the line before the last: $(log_messages | tail -n2 | head -n1)"
  grep -q "Deskkit error:  Qt" "$WORK/log" && fail "$1: Qt reported $(grep -A2 'Deskkit error:  Qt' "$WORK/log")"
  return 0
}

# A service that answers: exactly one notice, a plain sentence and then the error's text as its body.
export DBUS_SESSION_BUS_ADDRESS=$BUS
start_notifications
run_failing_flow "with a service"
[ "$(wc -l < "$WORK/notices")" = 1 ] || fail "notices: $(cat "$WORK/notices")"
python3 - "$WORK/notices" "$error" << 'PY' || fail "the notice: $(cat "$WORK/notices")"
import json, sys
notice = json.loads(open(sys.argv[1]).readline())
assert notice["app_name"] == "Sunmere", notice
assert notice["app_icon"] == "org.sunmere.headline", notice
assert notice["summary"] == "Could not load the posts", notice
assert notice["body"] == "The server answered 503 (Service Unavailable).\n" + sys.argv[2], notice
assert notice["hints"].get("desktop-entry") == "org.sunmere.headline", notice
PY
stop_notifications

# The sentence for each kind of failure, first in the body, then what to try where there is
# something, then the error's text as the log has it, or, for an HTML page, the status line and the
# page's title; the log and the exit status as for any failure: the error's text last, status 1. A service that reads markup gets the body escaped;
# controls in the error reach the notice escaped as the log has them.
# The rate limit's reset shows in local time, in a zone half an hour off the whole hours of UTC
# that puts now between 12:30 and 13:30, far from a midnight that would add the date.
main_base=$SUNMERE_API_BASE
certs=$(dirname "$FAKE_SERVER")/certs
midday_zone() {
  local east=$(( (12 - 10#$(date -u +%H) + 24) % 24 ))
  [ "$east" -le 12 ] || east=$(( east - 24 ))
  local minutes=$(( east * 60 + 30 ))
  local sign=+ west=-
  if [ "$minutes" -lt 0 ]; then sign=- west= minutes=$(( -minutes )); fi
  printf '<%s%02d%02d>%s%d:%02d\n' "$sign" $(( minutes / 60 )) $(( minutes % 60 )) "$west" $(( minutes / 60 )) $(( minutes % 60 ))
}
export TZ=$(midday_zone)
reset_minute() {  # seconds from now; the local time of the whole minute at or after then
  local at=$(( $(date +%s) + $1 ))
  date -d "@$(( (at + 59) / 60 * 60 ))" +%H:%M
}
while IFS='|' read -r -u 3 name fake_options base markup sentence advice details; do
  if [ -n "$fake_options" ]; then
    eval "start_fake_api $fake_options"
    base=${base:-$SUNMERE_API_BASE}
  fi
  early=$(reset_minute 300)
  rm -f "$WORK/notices"
  start_notifications $markup
  SUNMERE_API_BASE=$base start_app "$BINARY"
  press_begin
  wait_exit
  late=$(reset_minute 300)
  if [ -n "$fake_options" ]; then stop_fake_api; fi
  stop_notifications
  [ "$EXIT_STATUS" = 1 ] || fail "$name: exit status $EXIT_STATUS"
  log_messages | tail -n1 > "$WORK/last-line"
  grep -q "^GET $base/r/UpliftingNews/about: " "$WORK/last-line" || fail "$name, last line: $(cat "$WORK/last-line")"
  sentences=("${sentence//HH:MM/$early}" "${sentence//HH:MM/$late}")
  python3 - "$WORK/notices" "$WORK/last-line" "$markup" "$advice" "${details//BASE/$base}" "${sentences[@]}" << 'PY' || fail "$name: $(cat "$WORK/notices")"
import json, sys
notices = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
assert len(notices) == 1, notices
body = notices[0]["body"]
if sys.argv[3]:
    assert "<" not in body and ">" not in body, body
    body = body.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&")
first, rest = body.split("\n", 1)
print(f"  first line: {first}")
assert first in sys.argv[6:], f"{first!r} is not one of {sys.argv[6:]}"
if sys.argv[4]:
    advice, rest = rest.split("\n", 1)
    assert advice == sys.argv[4], f"advice: {advice!r}"
shown = sys.argv[5] or open(sys.argv[2], encoding="utf-8").read().rstrip("\n")
assert rest == (shown if len(shown) <= 150 else shown[:149] + "\u2026"), rest
PY
  echo "$name: passed"
done 3<< 'ROWS'
service failure with markup in its message|--fail 500 --message '<b>Broken</b> & down'||--markup|The server answered 500 (Internal Server Error).
an HTML error page|--fail 500 --message $'<html>\r\n<head><title>500 Internal Server Error</title></head>\r\n<body><center><h1>500</h1></center></body>\r\n</html>'|||The server answered 500 (Internal Server Error).||GET BASE/r/UpliftingNews/about: 500 Internal Server Error
service failure with terminal controls in its message|--fail 500 --message $'\e[2J\e]0;owned\a down'|||The server answered 500 (Internal Server Error).
a name that does not resolve||https://nothing-here.invalid||No connection: the address of nothing-here.invalid could not be found.|Check the network connection.
rate limit|--rate-limit 300|||Reddit asks to wait until HH:MM before asking again.
untrusted certificate|--tls "$certs/server.pem" "$certs/server.key"||--markup|No secure connection to 127.0.0.1 could be made.|Check the computer's clock, any proxy on the way, and the system's certificates.
ROWS
unset TZ
SUNMERE_API_BASE=$main_base

# A long error (a page with a kind of 1000 letters): the body is its first 149 characters and an
# ellipsis.
base=$SUNMERE_API_BASE
start_fake_api \
  --top <(printf '{"kind":"Listing","data":{"children":[{"kind":"%s"}]}}' "$(printf 'k%.0s' $(seq 1000))")
long_base=$SUNMERE_API_BASE
SUNMERE_API_BASE=$base
rm -f "$WORK/notices"
start_notifications
SUNMERE_API_BASE=$long_base start_app "$BINARY"
press_begin
wait_exit
[ "$EXIT_STATUS" = 1 ] || fail "long error: exit status $EXIT_STATUS"
log_messages | tail -n1 > "$WORK/long-error"
grep -q "^unrecognized kind: \"k\{1000\}\"$" "$WORK/long-error" || fail "long error, last line: $(cat "$WORK/long-error")"
python3 - "$WORK/notices" "$WORK/long-error" << 'PY' || fail "the long notice: $(cat "$WORK/notices")"
import json, sys
notices = [json.loads(line) for line in open(sys.argv[1])]
error = open(sys.argv[2]).read().rstrip("\n")
assert len(notices) == 1, notices
assert notices[0]["body"] == "The server's answer could not be understood.\n" + error[:149] + "\u2026", notices
PY
stop_notifications

# A service that never answers, a bus without the service, no bus at all: the same end, within
# the notice's half second (and far from the bus's own 25 s timeout).
rm -f "$WORK/notices"
start_notifications --silent
run_failing_flow "with a hung service"
[ "$(wc -l < "$WORK/notices")" = 1 ] || fail "the hung service got: $(cat "$WORK/notices")"
[ "$ENDED_MS" -lt 3000 ] || fail "with a hung service the program ended ${ENDED_MS} ms after the tap"
stop_notifications

# A quit signal while the notice is on its way (a service that never answers holds it for its
# whole half second), sent once the notice has reached the service: the error's text is logged
# by then, and the signal can only end the program sooner, as the failure it is.
starter=$(default_signals_starter "$BINARY")
start_notifications --silent
for delay_and_signal in "0 TERM" "0.1 INT" "0.3 HUP"; do
  read -r delay signal <<< "$delay_and_signal"
  rm -f "$WORK/notices"
  start_app "$starter"
  press_begin
  TRIES=1000 PAUSE=0.01 wait_for test -s "$WORK/notices" || true
  [ -s "$WORK/notices" ] || fail "SIG$signal: the notice never reached the service; log: $(log_messages | tail -n3)"
  sleep "$delay"
  sent="before the end"
  kill -s "$signal" "$APP_PID" 2> /dev/null || sent="after the end"
  wait_exit
  echo "SIG$signal ${delay} s after the notice arrived ($sent): exit status $EXIT_STATUS"
  [ "$EXIT_STATUS" = 1 ] || fail "SIG$signal ${delay} s into the notice: exit status $EXIT_STATUS; log: $(log_messages | tail -n3)"
  [ "$(log_messages | tail -n1)" = "$error" ] || fail "SIG$signal ${delay} s into the notice, last line: $(log_messages | tail -n1)"
done
stop_notifications
run_failing_flow "without a service"
[ "$ENDED_MS" -lt 3000 ] || fail "without a service the program ended ${ENDED_MS} ms after the tap"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus"
run_failing_flow "with a bus that is gone"
[ "$ENDED_MS" -lt 3000 ] || fail "with a bus that is gone the program ended ${ENDED_MS} ms after the tap"
unset DBUS_SESSION_BUS_ADDRESS
run_failing_flow "without a bus"
[ "$ENDED_MS" -lt 3000 ] || fail "without a bus the program ended ${ENDED_MS} ms after the tap"
echo "notice e2e: 1 passed, 0 failed"
