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
start_xvfb "$work" 30 || { echo "with_xvfb.sh: Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }

evilwm -fn fixed > "$work/wm.log" 2>&1 &
wm_pid=$!
wm_up=0
for _ in $(seq 300); do
    if timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id"; then
        wm_up=1
        break
    fi
    kill -0 "$wm_pid" 2> /dev/null || { echo "with_xvfb.sh: the window manager exited:" >&2; cat "$work/wm.log" >&2; exit 1; }
    sleep 0.1
done
[ $wm_up -eq 1 ] || { echo "with_xvfb.sh: the window manager did not come up within 30 s" >&2; exit 1; }

"$@"
