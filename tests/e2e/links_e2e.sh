#!/usr/bin/env bash
# Links as a person uses them, on the real program under X11: a middle click opens, the context
# menu (right click, Menu key, Shift+F10) opens or copies the address to both selections, arrow
# keys walk the list, Ctrl+Q ends the program as closing its last window does, and a link that
# does not open says so in a notice.
source "$(dirname "$0")/lib.sh"
BINARY=$1
FAKE_SERVER=$2
FAKE_NOTIFICATIONS=$(dirname "$0")/../fakes/fake_notifications.py

start_desktop
mkdir -p "$WORK/bin" "$XDG_CONFIG_HOME/deskkit/org.sunmere.headline"
cat > "$WORK/bin/xdg-open" << SH
#!/bin/sh
printf '%s\\n' "\$@" >> "$WORK/opened"
SH
chmod +x "$WORK/bin/xdg-open"
export PATH="$WORK/bin:$PATH"
printf '{"resp.After":" "}\n' > "$XDG_CONFIG_HOME/deskkit/org.sunmere.headline/preferences.json"  # no first-run wait
start_fake_api

# The address of the Nth link (from 0) as the log's list names it.
post() { log_messages | grep '^item4 ' | grep -oE 'Hyperlink\{"([^"\\]|\\.)*" -> "[^"]*"' | sed -n "$(($1 + 1))p" | sed -E 's/.* -> "(.*)"$/\1/'; }
# Pop-ups the program has on screen: menus, and tooltips, which the pointer is kept off titles
# to avoid (it rests on the "Close" button between clicks).
count_menus() {
  local window menus=0
  for window in $(xdotool search --onlyvisible --classname '^sunmere$' 2> /dev/null); do
    xwininfo -id "$window" 2> /dev/null | grep -q 'Override Redirect State: yes' && menus=$((menus + 1))
  done
  echo "$menus"
}
menus_shown() { [ "$(count_menus)" = "$1" ]; }
wait_menus() { wait_for menus_shown "$1" || fail "$2 (menus shown: $(count_menus), expected $1)"; }
# Points in the window at scale 1, scaled as the program is (QT_SCALE_FACTOR, 2 for a check at
# that scale).
point_at() { xdotool mousemove --window "$headers" $(($1 * ${QT_SCALE_FACTOR:-1})) $(($2 * ${QT_SCALE_FACTOR:-1})); }
rest_pointer() { point_at 300 12; }
# Waits until xdg-open was started N times in all; prints the last address it received.
wait_opened() {
  wait_for opened_at_least "$1" || true
  [ "$(opened_count)" = "$1" ] || fail "xdg-open received: $(cat "$WORK/opened" 2> /dev/null)"
  tail -n1 "$WORK/opened"
}
selection() { xclip -o -selection "$1" 2> /dev/null || true; }

start_app "$BINARY"
press_begin
headers=$(wait_window "win4 Headers")
activate_window "$headers" 0.5
rest_pointer

# A middle click on the first title opens it as a left click does.
point_at 24 30
xdotool click 2
rest_pointer
[ "$(wait_opened 1)" = "$(post 0)" ] || fail "middle click opened $(tail -n1 "$WORK/opened")"

# A right click on the first title: the menu; its "Copy Link Address" fills both selections.
printf 'before' | xclip -selection clipboard
printf 'before' | xclip -selection primary
point_at 24 30
xdotool click 3
wait_menus 1 "no menu after a right click"
xdotool key c
rest_pointer
wait_menus 0 "the menu stayed open"
clipboard_holds() { [ "$(selection clipboard)" = "$1" ]; }
TRIES=50 wait_for clipboard_holds "$(post 0)" || true
[ "$(selection clipboard)" = "$(post 0)" ] || fail "the clipboard holds '$(selection clipboard)'"
[ "$(selection primary)" = "$(post 0)" ] || fail "the primary selection holds '$(selection primary)'"

# The keyboard: the focus is on the first title; Down twice, then the Menu key and "Open Link".
xdotool key Down Down Menu
wait_menus 1 "no menu after the Menu key"
xdotool key o
[ "$(wait_opened 2)" = "$(post 2)" ] || fail "Down Down, Menu, Open Link opened $(tail -n1 "$WORK/opened")"
# End and Up, then Shift+F10: the menu on the 19th title; Escape closes it and opens nothing.
xdotool key End Up shift+F10
wait_menus 1 "no menu after Shift+F10"
xdotool key Escape
wait_menus 0 "Escape left the menu open"
xdotool key Return
[ "$(wait_opened 3)" = "$(post 18)" ] || fail "End, Up, Return opened $(tail -n1 "$WORK/opened")"
xdotool key Home Return
[ "$(wait_opened 4)" = "$(post 0)" ] || fail "Home, Return opened $(tail -n1 "$WORK/opened")"

# F5, then Ctrl+R, in a headers window run the flow as the begin button does: one more headers
# window each, with the next page.
headers_windows() { xdotool search --onlyvisible --name '^win4 Headers$' 2> /dev/null | wc -l; }
headers_windows_shown() { [ "$(headers_windows)" -ge "$1" ]; }
xdotool key F5
TRIES=400 wait_for headers_windows_shown 2 || fail "F5 in the headers window: $(headers_windows) headers windows"
activate_window "$(xdotool search --onlyvisible --name '^win4 Headers$' | tail -n1)" 0.5
xdotool key ctrl+r
TRIES=400 wait_for headers_windows_shown 3 || fail "Ctrl+R in a headers window: $(headers_windows) headers windows"
pages=$(log_messages | grep -c '^item4 ')
[ "$pages" = 3 ] || fail "three flows expected, the log lists $pages pages"
[ "$(log_messages | grep '^item4 ' | cut -c1-200 | sort -u | wc -l)" = 3 ] || fail "F5 and Ctrl+R showed the same page again"

# F1 in a headers window lists the keys in a window of its own; F1 again brings back the same one.
xdotool key F1
shortcuts=$(wait_window "Keyboard shortcuts")
active_is() { [ "$(xdotool getactivewindow 2> /dev/null)" = "$1" ]; }
activate_window "$headers" 0.5
wait_for active_is "$headers" || fail "the headers window did not take the focus back from the list"
xdotool key F1
TRIES=100 wait_for active_is "$shortcuts" || fail "F1 again did not bring back the list"
[ "$(xdotool search --onlyvisible --name '^Keyboard shortcuts$' | wc -l)" = 1 ] || fail "F1 again opened a second list"
xdotool key Return  # its "Close" has the focus
closed_list() { ! find_window "Keyboard shortcuts" > /dev/null; }
wait_for closed_list || fail "the list's Close did not close it"

# Ctrl+Q in the headers window closes the main window too; the program ends as usual.
xdotool key ctrl+q
wait_exit
[ "$EXIT_STATUS" = 0 ] || fail "Ctrl+Q: exit status $EXIT_STATUS"
[ "$(log_messages | tail -n2 | paste -sd'|')" = "win Quit|theSunmere main end" ] ||
  fail "Ctrl+Q, last lines: $(log_messages | tail -n2)"

# A link that does not open says so: with an opener that fails (xdg-open's status 3: no browser)
# and with none at all, the log has "Failed to open url" and its cause, and a notice the address.
start_session_bus
"$FAKE_NOTIFICATIONS" "$WORK/notices" > "$WORK/notifications.out" &
wait_for grep -q ready "$WORK/notifications.out" 2> /dev/null || fail "the fake notification service did not start"
printf '#!/bin/sh\nexit 3\n' > "$WORK/bin/xdg-open"
mkdir "$WORK/no-bin"
notices_at_least() { [ "$(wc -l < "$WORK/notices" 2> /dev/null || echo 0)" -ge "$1" ]; }
notice=0
for opener in failing missing; do
  if [ "$opener" = missing ]; then start_app env PATH="$WORK/no-bin" "$BINARY"; else start_app "$BINARY"; fi
  press_begin
  headers=$(wait_window "win4 Headers")
  activate_window "$headers" 0.5
  xdotool key Return
  notice=$((notice + 1))
  wait_for notices_at_least "$notice" || fail "$opener opener: no notice; log: $(log_messages | grep -A1 'Failed to open')"
  cause=$([ "$opener" = missing ] && echo 'xdg-open: executable file not found in $PATH' || echo 'xdg-open exited with status 3')
  log_messages | grep -A1 'Failed to open url' | grep -qF "Cause: $cause" ||
    fail "$opener opener, the log: $(log_messages | grep -A2 'Failed to open url')"
  python3 - "$WORK/notices" "$notice" "$(post 0)" << 'PY' || fail "$opener opener, the notice: $(sed -n "${notice}p" "$WORK/notices")"
import json, sys
call = json.loads(open(sys.argv[1], encoding="utf-8").read().splitlines()[int(sys.argv[2]) - 1])
sentence, address = call["body"].split("\n")
assert call["summary"] == "Could not open the link", call
assert address == sys.argv[3] and sentence.endswith("."), call
PY
  xdotool key ctrl+q
  wait_exit
  [ "$EXIT_STATUS" = 0 ] || fail "$opener opener: exit status $EXIT_STATUS"
done
echo "links e2e: 1 passed, 0 failed"
