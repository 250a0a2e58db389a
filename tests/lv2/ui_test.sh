#!/usr/bin/env bash
# ui_test.sh LV2_DIR UI_HOST WORK_DIR: the X11 UI under a virtual X server of its own.
set -uo pipefail
lv2dir=$1 host=$2 work=$3
export LV2_PATH=$lv2dir
source "$(dirname "$0")/private_home.sh"

# Every wait is bounded, with room for a loaded two-core machine.
# shellcheck source=../xvfb.sh
. "$(dirname "$0")/../xvfb.sh"
trap 'rm -rf "$HOME"' EXIT
start_xvfb "$work" 30 2560x1600x24 || { cat "$work/xvfb.log"; echo "FAIL: Xvfb did not start within 30 s"; exit 1; }
xvfb=$xvfb_pid
trap 'kill $xvfb 2> /dev/null; wait $xvfb 2> /dev/null; rm -rf "$HOME"' EXIT

# The framework's X11 code relies on the atoms a window manager sets, as on every desktop.
evilwm -fn fixed > "$work/wm.log" 2>&1 &
wm=$!
trap 'kill $wm $xvfb 2> /dev/null; wait $wm $xvfb 2> /dev/null; rm -rf "$HOME"' EXIT
wm_up=0
for _ in $(seq 300); do
    timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && { wm_up=1; break; }
    kill -0 $wm 2> /dev/null || break
    sleep 0.1
done
[ $wm_up -eq 1 ] || { cat "$work/wm.log"; echo "FAIL: the window manager did not come up within 30 s"; exit 1; }

status=0
for uri in urn:tarn:corvane urn:tarn:corvane:mono; do
    timeout 120 "$host" "$uri" || { echo "FAIL: the UI of $uri"; status=1; }
done
[ $status -eq 0 ] && echo "LV2 UI checks passed"
exit $status
