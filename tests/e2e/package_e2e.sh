#!/usr/bin/env bash
# The package as a user gets it: valid launcher entry, metainfo and manual; a lintian-clean .deb
# that declares what the program needs; the installed program started from its launcher entry,
# grouped with it and showing its icon, reading the sample feed over HTTPS on loopback.
source "$(dirname "$0")/lib.sh"
SOURCE=$1
BUILD=$2
FAKE_SERVER=$3

desktop=$SOURCE/packaging/org.sunmere.headline.desktop
desktop-file-validate "$desktop"
# A software centre's bar: no hint at all, pedantic ones included.
hints=$(appstreamcli validate --pedantic --no-net "$SOURCE/packaging/org.sunmere.headline.metainfo.xml" 2>&1) ||
  fail "metainfo: $hints"
grep -E '^[EWIP]: ' <<< "$hints" && fail "metainfo hints"
manual=$SOURCE/packaging/sunmere.1
[ -z "$(groff -man -Tutf8 -z -ww "$manual" 2>&1)" ] || fail "manual page warnings"
mandoc -Tlint "$manual" || fail "manual page lint"
# roff takes double quotes as its own: the example must still read as JSON.
[[ $(groff -man -Tutf8 -P-cbou "$manual") == *'{"theme": "light"}'* ]] || fail "the manual's JSON example is mangled"

start_desktop
(cd "$BUILD" && cpack -B "$WORK/package" > "$WORK/cpack.log" 2>&1) || { cat "$WORK/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$WORK"/package/sunmere_*.deb)

# Errors and warnings fail; any other tag must be one the README explains.
lintian --pedantic --display-info --display-experimental --fail-on error,warning "$deb" > "$WORK/lintian" 2> /dev/null ||
  { cat "$WORK/lintian" >&2; fail "lintian"; }
while read -r _ _ tag _; do
  grep -qF "\`$tag\`" "$SOURCE/README.md" || fail "lintian tag $tag is neither fixed nor explained in the README"
done < <(grep -E '^[A-Z]: ' "$WORK/lintian")

depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libsimdjson 'libcurl4 (>= 7.84.0)' ca-certificates xdg-utils; do
  grep -qF "$needed" <<< "$depends" || fail "Depends lacks $needed: $depends"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = "qt6-wayland" ] || fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"
[ "$(dpkg-deb -f "$deb" Suggests)" = "fonts-noto-color-emoji, fonts-noto-cjk, fonts-noto-core" ] ||
  fail "Suggests: $(dpkg-deb -f "$deb" Suggests)"

root="$WORK/root"
dpkg-deb -x "$deb" "$root"
for file in usr/bin/sunmere usr/share/applications/org.sunmere.headline.desktop \
  usr/share/metainfo/org.sunmere.headline.metainfo.xml usr/share/man/man1/sunmere.1.gz \
  usr/share/icons/hicolor/scalable/apps/org.sunmere.headline.svg \
  usr/share/icons/hicolor/16x16/apps/org.sunmere.headline.png \
  usr/share/icons/hicolor/24x24/apps/org.sunmere.headline.png \
  usr/share/icons/hicolor/32x32/apps/org.sunmere.headline.png \
  usr/share/icons/hicolor/48x48/apps/org.sunmere.headline.png \
  usr/share/doc/sunmere/copyright usr/share/doc/sunmere/changelog.gz; do
  [ -e "$root/$file" ] || fail "the package lacks $file"
done

# The sample feed over HTTPS, trusted only through the test CA's certificate folder.
certs=$BUILD/tests/certs
start_fake_api --tls "$certs/server.pem" "$certs/server.key"
export SSL_CERT_DIR=$certs/ca-folder
[[ $SUNMERE_API_BASE == https://127.0.0.1:* ]] || fail "fake server: $SUNMERE_API_BASE"
storage="$XDG_CONFIG_HOME/deskkit/org.sunmere.headline"
mkdir -p "$storage"
printf '{"resp.After":" "}\n' > "$storage/preferences.json"  # no first-run wait

# The launcher entry's command, found in the installed tree.
command=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/org.sunmere.headline.desktop")
start_app "$root/usr/bin/$command"
main=$(wait_window "win3 Loading...")

# Docks group the window with the entry by its class; outside the icon themes (as in the build
# folder) the window still carries its icon, set once it has painted. openbox gives a window
# without one a 48-pixel default; the program's own come in 16, 24, 32, 48, 64 and 128 pixels, the
# small ones drawn for their size, so that a title bar need not shrink a large one.
class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ "$class" = org.sunmere.headline ] || fail "StartupWMClass: $class"
[ "$(xprop -id "$main" WM_CLASS)" = "WM_CLASS(STRING) = \"sunmere\", \"$class\"" ] ||
  fail "window class: $(xprop -id "$main" WM_CLASS)"
# Read whole before it is searched: a search that stops at the first match would end xprop
# early, and its broken pipe would fail the pipeline.
icons() { xprop -id "$main" _NET_WM_ICON; }
has_own_icon() {
  local shown
  shown=$(icons)
  [[ $shown == *'Icon (128 x 128)'* && $shown == *'Icon (16 x 16)'* ]]
}
TRIES=50 PAUSE=0.1 wait_for has_own_icon || fail "the window lacks the program's icon"

activate_window "$main"
click_at "$main" 0.5 0.47  # "Push this button to begin..."
wait_window "win4 Headers" > /dev/null
[ "$(grep '^.* item4 ' "$WORK/log" | grep -o 'Hyperlink{' | wc -l)" = 20 ] || fail "the headers list does not hold 20 links"
close_window "win4 Headers"
close_window "win3 Loading..."
wait_exit
[ "$EXIT_STATUS" = 0 ] || fail "installed program: exit status $EXIT_STATUS"
grep -q "os.Executable():$root/usr/bin/sunmere" "$WORK/log" || fail "not the installed binary"
echo "package e2e: 1 passed, 0 failed"
