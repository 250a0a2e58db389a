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
# The framework's X11 code relies on the atoms a window manager sets, as on every desktop.
start_xvfb_and_wm "$work" 30 2560x1600x24 || { cat "$work/xvfb.log"; echo "FAIL: no virtual X server with a window manager within 30 s"; exit 1; }
trap 'kill $wm_pid $xvfb_pid 2> /dev/null; wait $wm_pid $xvfb_pid 2> /dev/null; rm -rf "$HOME"' EXIT

status=0
for uri in urn:tarn:corvane urn:tarn:corvane:mono; do
    timeout 120 "$host" "$uri" || { echo "FAIL: the UI of $uri"; status=1; }
done
[ $status -eq 0 ] && echo "LV2 UI checks passed"
exit $status
