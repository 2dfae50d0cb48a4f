#!/usr/bin/env bash
# Runs one test program where it can reach nothing but this machine's loopback: in a network
# namespace of its own that holds only `lo`, with a resolver that asks 127.0.0.1 alone, and with
# a home, configuration and cache folder of its own, removed afterwards.
#
#   hermetic_run.sh [--offline] PROGRAM [ARGUMENT...]
#
# Where no namespace can be made, a test that talks to servers (the default) is skipped with
# one line (status 77); one marked --offline, which opens no socket but local ones, runs as it is.
set -uo pipefail
readonly kSkipped=77

offline=
if [ "${1:-}" = --offline ]; then
  offline=1
  shift
fi

isolated=
if [ "${1:-}" = --inside-namespace ]; then
  isolated=1
  shift
fi

if [ -z "$isolated" ]; then
  namespace=(unshare --net --mount)
  [ "$(id -u)" -eq 0 ] || namespace+=(--map-root-user)
  if why=$("${namespace[@]}" true 2>&1); then
    exec "${namespace[@]}" "$0" --inside-namespace "$@"
  fi
  if [ -z "$offline" ]; then
    echo "SKIPPED: no network namespace could be made (${namespace[*]}: ${why//$'\n'/ }); this test is never run on the machine's own network"
    exit "$kSkipped"
  fi
  echo "note: no network namespace could be made; this test opens local sockets only and runs as it is" >&2
else
  # A new namespace has loopback down and nothing else; anything more fails the test before it runs.
  ip link set lo up || exit 1
  interfaces=$(awk -F: 'NR > 2 { gsub(/ /, "", $1); print $1 }' /proc/self/net/dev | paste -sd' ')
  if [ "$interfaces" != lo ]; then
    echo "FAIL: the test's network namespace holds \"$interfaces\", not only lo" >&2
    exit 1
  fi
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/sunmere-home.XXXXXX") || exit 1
trap 'chmod -R u+rwx "$home" 2> /dev/null; rm -rf "$home"' EXIT
# Without the file the resolver asks 127.0.0.1 already.
if [ -n "$isolated" ] && [ -e /etc/resolv.conf ]; then
  # Inside the namespace a name lookup goes to loopback, where nothing answers it: it fails at
  # once and sends nothing off the machine, whatever nameserver the machine's own file names.
  printf 'nameserver 127.0.0.1\n' > "$home/resolv.conf"
  mount --bind "$home/resolv.conf" /etc/resolv.conf || exit 1
fi
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share"
"$@"
