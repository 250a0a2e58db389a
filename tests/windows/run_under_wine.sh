#!/usr/bin/env bash
# Runs the Windows build's tests under Wine with CTest:
#   run_under_wine.sh WINDOWS_BUILD_DIR [JOBS]
# Wine gets a prefix of its own inside the build tree (created once), a home folder there whose
# Documents the prefix's documents folder points to, a virtual X server for the windows the
# tests open (tests/with_xvfb.sh), and one persistent wineserver for the whole run, ended on
# every way out.
set -uo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 WINDOWS_BUILD_DIR [JOBS]" >&2
    exit 2
fi
build=$(realpath "$1")
jobs=${2:-2}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
for tool in "$wine" "$wineserver"; do
    [ -x "$tool" ] || { echo "no $tool: run scripts/setup.sh --windows" >&2; exit 1; }
done
# The whole run happens on a virtual X server of its own (with a window manager); Wine records
# the screen size when it creates the prefix, so the server comes first.
if [ -z "${CORVANE_WINE_RUN_DISPLAY:-}" ]; then
    CORVANE_WINE_RUN_DISPLAY=1 exec bash "$(dirname "$0")/../with_xvfb.sh" bash "$0" "$@"
fi

export WINEPREFIX=$build/wine
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs, no desktop menu entries, and no sound card: the
# programs come up without an audio device, as on the Linux side.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe,winealsa.drv,winepulse.drv,wineoss.drv="
export HOME=$build/wine-home
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME

# The wineserver keeps its socket and lock in a folder of /tmp, server-DEV-INODE (of the prefix),
# and leaves it behind when it ends: upstream under .wine-UID, Debian's under the wine-XXXXXX
# its prefix names in the file "wineserver" (made again with that name when it is gone).
server_dir() {
    [ -d "$WINEPREFIX" ] || return 1
    local base=.wine-$(id -u)
    if [ -f "$WINEPREFIX/wineserver" ]; then
        base=$(tr -cd 'A-Za-z0-9._-' < "$WINEPREFIX/wineserver")
        [ -n "$base" ] && [ "$base" != . ] && [ "$base" != .. ] || return 1
    fi
    printf '/tmp/%s/server-%x-%x' "$base" "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")"
}
cleanup() {
    timeout 30 "$wineserver" -k 2> /dev/null
    timeout 30 "$wineserver" -w 2> /dev/null
    local dir
    if dir=$(server_dir); then
        rm -rf "$dir"
        rmdir "$(dirname "$dir")" 2> /dev/null
        [ ! -e "$dir" ] || echo "warning: could not remove the wineserver folder $dir" >&2
    fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

mkdir -p "$HOME/Documents"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix in $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    if ! timeout 180 "$wine" wineboot -i > "$build/wineboot.log" 2>&1 || ! timeout 120 "$wineserver" -w; then
        echo "creating the Wine prefix failed:" >&2
        tail -n 20 "$build/wineboot.log" >&2
        rm -rf "$WINEPREFIX"
        exit 1
    fi
fi
# Every run starts without the presets and settings an earlier one left.
rm -rf "$HOME/Documents/Corvane" "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Corvane"

# One wineserver for every test; without it each test program pays seconds to start one.
timeout 30 "$wineserver" -p || { echo "cannot start the wineserver" >&2; exit 1; }
# Wine's own services start with the first program and stay as long as the wineserver: start
# them here, away from CTest, which would otherwise wait on the output they inherited.
timeout 120 "$wine" wineboot > "$build/wineboot.log" 2>&1 || { echo "Wine did not start" >&2; exit 1; }

ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 ${CORVANE_CTEST_ARGS:-}
