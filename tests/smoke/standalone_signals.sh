#!/usr/bin/env bash
# The standalone program where a desktop ends it or has no screen for it:
# - SIGTERM (logout, shutdown) and SIGHUP (a closed terminal) quit it as closing its window
#   does: exit status 0 and the settings file written with the plug-in's state;
# - with DISPLAY unset, or naming no server, it says no display could be opened and exits 1.
# Runs under tests/with_xvfb.sh, which provides the display and a window manager.
#
#   standalone_signals.sh STANDALONE WORKDIR
set -uo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 STANDALONE WORKDIR" >&2
    exit 2
fi
app=$1
work=$2
[ -x "$app" ] || { echo "FAIL: no standalone program at $app" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "FAIL: run this under with_xvfb.sh" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work" || exit 1
app_pid=""
cleanup() {
    if [ -n "$app_pid" ]; then
        kill -KILL "$app_pid" 2> /dev/null
        wait "$app_pid" 2> /dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "FAIL: $*" >&2
    [ -s "$work/app.log" ] && tail -n 20 "$work/app.log" >&2
    exit 1
}

# A fresh home for each start: the settings file appears only if this start wrote it.
fresh_home() {
    rm -rf "$work/home"
    mkdir -p "$work/home/Documents"
    export HOME="$work/home" XDG_DOCUMENTS_DIR="$work/home/Documents"
    unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_RUNTIME_DIR
}
export CORVANE_SET= CORVANE_PRESET= CORVANE_OPEN_FX=

for sig in TERM HUP; do
    fresh_home
    "$app" > "$work/app.log" 2>&1 &
    app_pid=$!
    shown=0
    for _ in $(seq 1200); do
        kill -0 "$app_pid" 2> /dev/null || fail "the program exited before showing its window"
        if timeout 5 xwininfo -root -tree 2> /dev/null | grep -qE '^ *0x[0-9a-f]+ "Corvane"'; then
            shown=1
            break
        fi
        sleep 0.1
    done
    [ $shown -eq 1 ] || fail "no window \"Corvane\" within 120 s"
    # The window is mapped before the event loop settles; a moment more makes the signal
    # arrive as it would on a desktop, long after start-up.
    sleep 1
    kill -"$sig" "$app_pid"
    for _ in $(seq 300); do
        kill -0 "$app_pid" 2> /dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2> /dev/null && fail "SIG$sig: the program did not quit within 30 s"
    wait "$app_pid"
    status=$?
    app_pid=""
    [ $status -eq 0 ] || fail "SIG$sig: exit status $status, not 0"
    settings="$HOME/.config/Corvane.settings"
    [ -f "$settings" ] || fail "SIG$sig: no settings file at $settings"
    grep -q 'name="filterState"' "$settings" || fail "SIG$sig: the settings file holds no plug-in state"
    echo "SIG$sig: quit with status 0 and wrote its settings"
done

# No display: unset, empty, and a display number no server holds.
for display in unset "" ":65535"; do
    fresh_home
    if [ "$display" = unset ]; then
        env -u DISPLAY timeout 60 "$app" > "$work/app.log" 2>&1
    else
        DISPLAY=$display timeout 60 "$app" > "$work/app.log" 2>&1
    fi
    status=$?
    [ $status -eq 1 ] || fail "DISPLAY ${display:-empty}: exit status $status, not 1"
    grep -q "no display could be opened" "$work/app.log" || fail "DISPLAY ${display:-empty}: no message that the display could not be opened"
    echo "DISPLAY ${display:-empty}: $(head -n 1 "$work/app.log")"
done
exit 0
