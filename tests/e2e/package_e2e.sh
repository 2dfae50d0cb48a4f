#!/usr/bin/env bash
# The package as a user gets it: valid launcher entry, metainfo and manual; a .deb whose
# dependencies come from the binary; the installed program started from its launcher entry.
source "$(dirname "$0")/lib.sh"
SOURCE=$1
BUILD=$2

desktop-file-validate "$SOURCE/packaging/org.sunmere.headline.desktop"
appstreamcli validate --no-net "$SOURCE/packaging/org.sunmere.headline.metainfo.xml" > /dev/null
[ -z "$(groff -man -z -ww "$SOURCE/packaging/sunmere.1" 2>&1)" ] || fail "manual page warnings"

start_desktop
(cd "$BUILD" && cpack -B "$WORK/package" > "$WORK/cpack.log" 2>&1) || { cat "$WORK/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$WORK"/package/sunmere_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libcurl4 libsimdjson xdg-utils; do
  grep -q "$needed" <<< "$depends" || fail "Depends lacks $needed: $depends"
done
root="$WORK/root"
dpkg-deb -x "$deb" "$root"
for file in usr/bin/sunmere usr/share/applications/org.sunmere.headline.desktop \
  usr/share/metainfo/org.sunmere.headline.metainfo.xml usr/share/man/man1/sunmere.1.gz \
  usr/share/icons/hicolor/scalable/apps/org.sunmere.headline.svg \
  usr/share/icons/hicolor/48x48/apps/org.sunmere.headline.png; do
  [ -e "$root/$file" ] || fail "the package lacks $file"
done

# The launcher entry's command, found in the installed tree.
command=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/org.sunmere.headline.desktop")
start_app "$root/usr/bin/$command"
main=$(wait_window "win3 Loading...")
wmctrl -c "win3 Loading..."
wait_exit
[ "$EXIT_STATUS" = 0 ] || fail "installed program: exit status $EXIT_STATUS"
grep -q "os.Executable():$root/usr/bin/sunmere" "$WORK/log" || fail "not the installed binary"
echo "package e2e: 1 passed, 0 failed"
