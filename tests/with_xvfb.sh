#!/bin/bash
# Runs a command with DISPLAY set to a virtual X server of its own, with a window manager (the
# framework's dialogs use atoms that only a window manager defines), and ends both afterwards.
# The server picks a free display itself, so runs in parallel never share one.
# Usage: with_xvfb.sh command [arguments...]
set -u

for tool in Xvfb evilwm xprop; do
    command -v "$tool" > /dev/null || { echo "with_xvfb.sh: $tool is not installed; scripts/setup.sh installs it" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-xvfb-XXXXXX") || exit 1
xvfb_pid=""
wm_pid=""
cleanup() {
    for pid in $wm_pid $xvfb_pid; do
        kill -TERM "$pid" 2> /dev/null
        wait "$pid" 2> /dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# shellcheck source=xvfb.sh
. "$(dirname "$0")/xvfb.sh"
start_xvfb_and_wm "$work" 30 || { echo "with_xvfb.sh: no virtual X server with a window manager:" >&2; cat "$work/xvfb.log" >&2; exit 1; }

"$@"
