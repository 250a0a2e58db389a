#!/usr/bin/env bash
# The Linux smoke test's check of the standalone window, with the program and the reference
# snapshot run under Wine (run_under_wine.sh sets up the prefix and the wineserver):
#   standalone_under_wine.sh WINE CORVANE_EXE SNAPSHOT_EXE WORKDIR
# The quit is Alt+F4 to the focused window, which Wine turns into the close command Windows
# sends; Wine's taskkill, which posts WM_CLOSE to every top-level window of the program, left it
# running once a dialog had been open.
set -uo pipefail

if [ $# -ne 4 ]; then
    echo "usage: $0 WINE CORVANE_EXE SNAPSHOT_EXE WORKDIR" >&2
    exit 2
fi
[ -n "${WINEPREFIX:-}" ] || { echo "WINEPREFIX is not set: run through run_under_wine.sh" >&2; exit 1; }

export SMOKE_RUNNER=$1
export SMOKE_QUIT="timeout 5 xdotool key alt+F4"
export SMOKE_SETTINGS=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Corvane/Corvane.settings
export SMOKE_PRESETS=$WINEPREFIX/drive_c/users/$(id -un)/Documents/Corvane/Presets
# Wine's audio device shuts down slowly when there is none to shut down.
export SMOKE_QUIT_TIMEOUT=30
rm -f "$SMOKE_SETTINGS"
exec bash "$(dirname "$0")/../smoke/standalone_smoke.sh" "$2" "$3" "$4"
