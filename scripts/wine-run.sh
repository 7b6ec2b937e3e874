#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix, unattended: no Mono or Gecko dialogs,
# no debug chatter. The prefix is made on first use (once, however many runs start together).
# Usage: scripts/wine-run.sh <prefix-dir> <program.exe> [arguments...]
set -euo pipefail

prefix=$(mkdir -p "$1" && cd "$1" && pwd)
shift
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

wine=$(command -v wine64 || command -v wine || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
[ -n "$wine" ] || { echo "wine-run: no wine64 or wine on PATH (apt-get install wine64 wine)" >&2; exit 1; }

if [ ! -f "$prefix/.keyprism-ready" ]; then
    (
        flock 9
        if [ ! -f "$prefix/.keyprism-ready" ]; then
            "$wine" wineboot -i > "$prefix.boot.log" 2>&1
            wineserver -w
            touch "$prefix/.keyprism-ready"
        fi
    ) 9> "$prefix.lock"
fi

exec "$wine" "$@"
