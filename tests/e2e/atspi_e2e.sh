#!/usr/bin/env bash
# What a screen reader hears, read from the real accessibility bus: the application is named
# Sunmere, its second label reads the version and the toolchain, windows are frames named by
# their titles, the pop-up is a modal dialog named by its button, a window running a long
# handler is busy until it ends and says so when it changes, the begin button reads and says
# "Loading the posts" from a tap until the last queued flow ends, a headers window is described
# by how many posts it lists, a headline's link by its author, comment count and place in the
# list, also as the focus moves to it.
source "$(dirname "$0")/lib.sh"
BINARY=$1
FAKE_SERVER=$2
PROBE=$(dirname "$0")/atspi_probe.py

start_desktop
start_fake_api
start_session_bus
/usr/libexec/at-spi-bus-launcher --launch-immediately > /dev/null 2>&1 &
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

start_app "$BINARY"
main=$(wait_window "win3 Loading...")
"$PROBE" frame "win3 Loading..." idle || fail "the main window is no idle frame"
"$PROBE" app Sunmere || fail "the application is not named Sunmere"
# The second label: the version text and the toolchain's version string (as the log gives it),
# joined by ", ".
toolchain=$(log_messages | sed -n 's/^Built with toolchain //p' | head -n1)
[ -n "$toolchain" ] || fail "no toolchain line in the log: $(cat "$WORK/log")"
"$PROBE" label "(theSunmere) version 0.4.7, $toolchain" || fail "the second label does not read as the version and the toolchain"

activate_window "$main"
xdotool key --window "$main" Tab space
"$PROBE" dialog "Not yet implemented" || fail "the pop-up is no modal dialog"
xdotool key --window "$main" space  # hides it; the focus is back on its button
sleep 0.3

# The first flow waits 10 s for the missing preferences file: busy from 150 ms on, idle after,
# with an event at each change. A second tap, queued behind it, keeps the button's words until
# the second flow has shown its window and ended.
"$PROBE" listen 40 > "$WORK/events" &
LISTENER=$!
wait_for grep -q listening "$WORK/events" || fail "the event listener did not start"
xdotool key --window "$main" shift+Tab space space
begin="Push this button to begin..."
"$PROBE" described "push button" "$begin" "Loading the posts" || fail "the begin button does not read as loading"
"$PROBE" frame "win3 Loading..." busy || fail "the main window is not busy during the flow"
headers_windows() { xdotool search --onlyvisible --name '^win4 Headers$' 2> /dev/null | sort -n; }
both_shown() { [ "$(headers_windows | wc -l)" -ge 2 ]; }
TRIES=400 wait_for both_shown || fail "no second headers window"
"$PROBE" frame "win3 Loading..." idle || fail "the main window stays busy after the flows"
"$PROBE" described "push button" "$begin" "Show the next page of top posts in a new window (F5)" ||
  fail "the begin button does not read as what it does again"
events_heard() { [ "$(grep -c '^busy|' "$WORK/events")" -ge "$1" ]; }
wait_for events_heard 2 || true
kill "$LISTENER"
# The description's change as Qt's bridge sends it ("-": the object where the text belongs),
# then as a reader speaks it; the way back to the tooltip is Qt's alone.
heard=$(grep -E "^(busy|shown)\||^description\|$begin\|" "$WORK/events" | paste -sd' ')
[ "$heard" = "description|$begin|- description|$begin|Loading the posts busy|win3 Loading...|1 shown|win4 Headers \
shown|win4 Headers description|$begin|- busy|win3 Loading...|0" ] || fail "events heard: $(cat "$WORK/events")"
"$PROBE" described frame "win4 Headers" "20 posts" || fail "the headers window does not say how many posts it lists"
"$PROBE" described link "And and the old help after the whole the came from" "by maple_tern, 383 comments, 1 of 20" ||
  fail "the first headline's link is not described by its author, comments and place"
# The second window, with the next page, has the focus on its first title; two titles down:
second=$(headers_windows | tail -n1)
activate_window "$second"
xdotool key --window "$second" Down Down
"$PROBE" focused "Students weekends after help rebuilt the" "by riverstone, 1033 comments, 3 of 20" ||
  fail "the third title, focused, does not read its place in the list"
for shown in $(headers_windows); do TRIES=400 wait_for wmctrl -i -c "$shown" || fail "window $shown did not close"; done
close_window "win3 Loading..."
wait_exit
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS"
echo "atspi e2e: 1 passed, 0 failed"
