#!/usr/bin/env bash
# Runs one test program with a home, configuration and cache folder of its own, removed
# afterwards: no test reads or writes the real home.
set -uo pipefail
home=$(mktemp -d "${TMPDIR:-/tmp}/sunmere-home.XXXXXX") || exit 1
trap 'chmod -R u+rwx "$home" 2> /dev/null; rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share"
"$@"
