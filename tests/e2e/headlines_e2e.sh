#!/usr/bin/env bash
# A first run end to end: the real program, the fake API on loopback, a recording xdg-open.
source "$(dirname "$0")/lib.sh"
BINARY=$1
FAKE_SERVER=$2

start_desktop
mkdir -p "$WORK/bin"
# It also records what it inherited: signal mask and ignored signals, and descriptors past 2.
cat > "$WORK/inherited-descriptors" << 'PY'
import os
def is_open(fd):
    try:
        os.fstat(fd)
        return True
    except OSError:
        return False
print([fd for fd in range(3, 4096) if is_open(fd)])
PY
# The signal state is read by the shell itself, with builtins only: a forked reader would see
# the mask the shell holds around a fork, not the one the program gave xdg-open.
cat > "$WORK/bin/xdg-open" << SH
#!/bin/sh
while IFS= read -r line; do
  case "\$line" in SigBlk:*|SigIgn:*) printf '%s\\n' "\$line" ;; esac
done < /proc/self/status > "$WORK/opener-signals"
printf '%s\\n' "\$#" "\$@" >> "$WORK/opened"
exec python3 "$WORK/inherited-descriptors" > "$WORK/opener-descriptors" 2>&1
SH
chmod +x "$WORK/bin/xdg-open"
export PATH="$WORK/bin:$PATH"

count_windows() { xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | wc -l; }
windows_at_least() { [ "$(count_windows "$1")" -ge "$2" ]; }
wait_windows() {  # title, count, tries of 0.1 s
  TRIES=$3 PAUSE=0.1 wait_for windows_at_least "$1" "$2" || fail "fewer than $2 windows titled '$1'"
}

start_fake_api
start_app "$BINARY"
main=$(wait_window "win3 Loading...")
activate_window "$main"
began=$(date +%s)
xdotool key --window "$main" space
# The first run waits 10 s before it fetches; a sanitizer build on a loaded machine takes long after.
wait_windows "win4 Headers" 1 400
waited=$(( $(date +%s) - began ))
[ "$waited" -ge 10 ] || fail "the first run did not wait for the missing preferences file (${waited}s)"
grep -q "preferences.json does NOT exist, sleep" "$WORK/log" || fail "no missing-file line"
[ "$(grep '^.* item4 ' "$WORK/log" | grep -o 'Hyperlink{' | wc -l)" = 20 ] || fail "the headers list does not hold 20 links"

# A tap on the first title hands exactly its address to xdg-open.
headers=$(xdotool search --onlyvisible --name "^win4 Headers\$" | head -n1)
activate_window "$headers" 0.5
xdotool mousemove --window "$headers" 24 30 click 1
TRIES=50 PAUSE=0.1 wait_for test -s "$WORK/opened" || true
[ "$(cat "$WORK/opened" 2> /dev/null)" = "$(printf '1\nhttps://www.example-news.org/stories/p1x00')" ] ||
  fail "xdg-open received: $(cat "$WORK/opened" 2> /dev/null)"
TRIES=50 PAUSE=0.1 wait_for test -s "$WORK/opener-descriptors" || true
[ "$(cat "$WORK/opener-descriptors")" = "[]" ] || fail "xdg-open inherited descriptors $(cat "$WORK/opener-descriptors")"
# Nothing blocked; SIGPIPE, SIGXFSZ, SIGTERM, SIGINT and SIGHUP at their defaults.
blocked=$(awk '/^SigBlk/ {print $2}' "$WORK/opener-signals")
ignored=$(awk '/^SigIgn/ {print $2}' "$WORK/opener-signals")
[ $(( 0x$blocked )) = 0 ] && [ $(( 0x$ignored & 0x1005003 )) = 0 ] ||
  fail "xdg-open inherited signal state $(cat "$WORK/opener-signals")"

# A second begin opens a second window one page further on, without waiting again.
activate_window "$main"
xdotool key --window "$main" space
wait_windows "win4 Headers" 2 100
grep -q 'Preferences resp.After t3_p1x19' "$WORK/log" || fail "the second flow did not start at the stored cursor"
grep -q 'items  \[PostRecord{id:"p2x00"' "$WORK/log" || fail "the second window does not show the next page"
[ "$(grep -c 'does NOT exist' "$WORK/log")" = 1 ] || fail "a later check waited again"

close_window "win3 Loading..."
sleep 1
kill -0 "$APP_PID" 2> /dev/null || fail "closing the main window ended the program while headers were open"
close_window "win4 Headers"
sleep 0.5
kill -0 "$APP_PID" 2> /dev/null || fail "the program ended with a headers window still open"
close_window "win4 Headers"
wait_exit
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS"
[ "$(log_messages | tail -n1)" = "theSunmere main end" ] || fail "last line: $(log_messages | tail -n1)"
stop_fake_api

# Addresses that need writing back reach xdg-open as valid URIs, each exactly as one argument.
cat > "$WORK/top.json" << 'JSON'
{"kind":"Listing","data":{"after":null,"children":[
{"kind":"t3","data":{"id":"w1","title":"Space","url":"https://example.com/a b","author":"a","num_comments":1}},
{"kind":"t3","data":{"id":"w2","title":"Umlaut","url":"https://en.example.org/wiki/Müller","author":"a","num_comments":1}},
{"kind":"t3","data":{"id":"w3","title":"Markup","url":"https://example.org/<b>\"q\"?x=[1]#f g","author":"a","num_comments":1}}]}}
JSON
rm -f "$WORK/opened"
start_fake_api --top "$WORK/top.json"
start_app "$BINARY"
press_begin
wait_windows "win4 Headers" 1 100
headers=$(xdotool search --onlyvisible --name "^win4 Headers\$" | head -n1)
activate_window "$headers" 0.5
# The window opens with the focus on the first title: Space opens it and leaves the window open.
xdotool key --window "$headers" space Tab space Tab space
TRIES=50 PAUSE=0.1 wait_for opened_at_least 6 || true
expected=$(printf '%s\n' 1 1 1 'https://example.com/a%20b' 'https://en.example.org/wiki/M%C3%BCller' \
  'https://example.org/%3Cb%3E%22q%22?x=%5B1%5D#f%20g' | sort)
[ "$(sort "$WORK/opened" 2> /dev/null)" = "$expected" ] || fail "xdg-open received: $(cat "$WORK/opened" 2> /dev/null)"
close_window "win4 Headers"
close_window "win3 Loading..."
wait_exit
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS"
stop_fake_api

# A page of 150 posts, some of them edited with no time given, gets a link for every post.
awk 'BEGIN {
  printf "{\"kind\":\"Listing\",\"data\":{\"after\":null,\"children\":["
  for (i = 0; i < 150; i++)
    printf "%s{\"kind\":\"t3\",\"data\":{\"id\":\"p%d\",\"title\":\"Post %d\",\"url\":\"https://example.com/%d\"," \
           "\"author\":\"a\",\"num_comments\":%d,\"edited\":%s}}", (i ? "," : ""), i, i, i, i, (i % 3 ? "false" : "true")
  print "]}}" }' > "$WORK/top150.json"
start_fake_api --top "$WORK/top150.json"
start_app "$BINARY"
press_begin
wait_windows "win4 Headers" 1 100
wait_for grep -q "pluginRedditLogin end" "$WORK/log" || fail "the 150-post flow did not end"
links=$(grep ' item4 ' "$WORK/log" | grep -o 'Hyperlink{' | wc -l)
[ "$links" = 150 ] || fail "150 posts gave $links links"
grep -q "left out" "$WORK/log" && fail "posts left out of a 150-post page"
close_window "win4 Headers"
close_window "win3 Loading..."
wait_exit
[ "$EXIT_STATUS" = 0 ] || fail "150 posts: exit status $EXIT_STATUS"
stop_fake_api

# A preferences file that is a link to a FIFO: the flow runs, the cursor's write fails and is
# reported, and the FIFO stays what it was with nothing made beside it or the link.
root="$WORK/fifo-config/deskkit/org.sunmere.headline"
mkdir -p "$root" "$WORK/elsewhere"
mkfifo "$WORK/elsewhere/fifo"
ln -s "$WORK/elsewhere/fifo" "$root/preferences.json"
fifo_before=$(stat -c '%i %F' "$WORK/elsewhere/fifo")
start_fake_api
XDG_CONFIG_HOME="$WORK/fifo-config" start_app "$BINARY"
press_begin
wait_windows "win4 Headers" 1 100
TRIES=50 PAUSE=0.1 wait_for grep -q "pluginRedditLogin end" "$WORK/log" || true
grep -A1 "Failed on saving preferences" "$WORK/log" | grep -q "Cause: $WORK/elsewhere/fifo: not a regular file" ||
  fail "the refused write was not reported: $(grep -A2 'saving' "$WORK/log")"
[ "$(stat -c '%i %F' "$WORK/elsewhere/fifo")" = "$fifo_before" ] || fail "the FIFO was replaced: $(stat -c '%i %F' "$WORK/elsewhere/fifo")"
[ "$(ls -A "$WORK/elsewhere")" = fifo ] || fail "made beside the FIFO: $(ls -A "$WORK/elsewhere")"
[ "$(ls -A "$root")" = preferences.json ] && [ -L "$root/preferences.json" ] || fail "the storage root holds: $(ls -lA "$root")"
close_window "win4 Headers"
close_window "win3 Loading..."
wait_exit
[ "$EXIT_STATUS" = 0 ] || fail "FIFO preferences: exit status $EXIT_STATUS"
stop_fake_api

# A libcurl that cannot be loaded: the load after the first paint fails silently, and the first
# request reports it.
mkdir -p "$WORK/badlib"
echo "not a library" > "$WORK/badlib/libcurl.so.4"
start_fake_api
LD_LIBRARY_PATH="$WORK/badlib" start_app "$BINARY"
main=$(wait_window "win3 Loading...")
sleep 1.5
kill -0 "$APP_PID" 2> /dev/null || fail "a failed load after the first paint ended the program"
grep -q "libcurl" "$WORK/log" && fail "a failed load after the first paint was reported: $(grep libcurl "$WORK/log")"
activate_window "$main"
xdotool key --window "$main" space
wait_exit
[ "$EXIT_STATUS" = 1 ] || fail "unloadable libcurl: exit status $EXIT_STATUS"
[ "$(log_messages | tail -n1)" = "cannot load libcurl.so.4: $WORK/badlib/libcurl.so.4: file too short" ] ||
  fail "unloadable libcurl, last line: $(log_messages | tail -n1)"
stop_fake_api

# A soft descriptor limit too low for the program is raised to the hard one, and the flow
# works; a hard one too low ends the program at once with one line and status 1, never a signal.
start_fake_api
start_app prlimit --nofile=20:4096 -- "$BINARY"
press_begin
wait_windows "win4 Headers" 1 100
grep -q "^Max open files *4096 *4096 " "/proc/$APP_PID/limits" || fail "the soft limit was not raised: $(grep 'open files' "/proc/$APP_PID/limits")"
echo "descriptors open after a flow: $(ls "/proc/$APP_PID/fd" | wc -l)"
close_window "win4 Headers"
close_window "win3 Loading..."
wait_exit
[ "$EXIT_STATUS" = 0 ] || fail "a soft limit of 20: exit status $EXIT_STATUS"
stop_fake_api
for limit in 20 8; do
  status=0
  prlimit --nofile=$limit:$limit -- "$BINARY" > /dev/null 2> "$WORK/few-descriptors" || status=$?
  [ "$status" = 1 ] || fail "a hard limit of $limit: exit status $status"
  [ "$(log_messages "$WORK/few-descriptors" | tail -n1)" = \
    "too few file descriptors: at most $limit may be open (RLIMIT_NOFILE), and the program needs 64" ] ||
    fail "a hard limit of $limit, last line: $(tail -n1 "$WORK/few-descriptors")"
done

# A failing service ends the program with status 1 and the error as the last line.
start_fake_api --fail 503
start_app "$BINARY"
press_begin
wait_exit
[ "$EXIT_STATUS" = 1 ] || fail "failing service: exit status $EXIT_STATUS"
[ "$(log_messages | tail -n1)" = "GET $SUNMERE_API_BASE/r/UpliftingNews/about: 503 Service Unavailable" ] ||
  fail "failing service, last line: $(log_messages | tail -n1)"
stop_fake_api
echo "headlines e2e: 1 passed, 0 failed"
