#!/usr/bin/env bash
# Idle CPU of the standalone program in a real window: a virtual X server with a window
# manager, no audio device and nothing changing on screen. For the main page, for the advanced
# page (CORVANE_OPEN_FX) and for the advanced page with every rack effect on (their pictures
# hold still without audio) the program's user and system time over SECONDS (default 10)
# after it has settled, as a percentage of one core.
# The server leaves its pointer at the middle of the screen, over the editor, and nothing moves it.
#
#   idle_cpu.sh STANDALONE [SECONDS] [JSON_FILE]
#
# Everything it starts is ended on every way out; tests/with_xvfb.sh provides the display.
set -uo pipefail

app=${1:?usage: $0 STANDALONE [SECONDS] [JSON_FILE]}
seconds=${2:-10}
json=${3:-}
settle=3

[ -x "$app" ] || { echo "idle_cpu: no standalone program at $app" >&2; exit 1; }

# A virtual X server and a window manager of its own, ended afterwards.
if [ -z "${CORVANE_IDLE_DISPLAY_READY:-}" ]; then
    CORVANE_IDLE_DISPLAY_READY=1 exec bash "$(dirname "$0")/../../tests/with_xvfb.sh" bash "$0" "$@"
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/corvane-idle-XXXXXX")
mkdir -p "$home/Documents"
app_pid=""
trap '[ -z "$app_pid" ] || kill -TERM "$app_pid" 2> /dev/null; rm -rf "$home"' EXIT
trap 'exit 1' INT TERM HUP

ticks=$(getconf CLK_TCK)
cpu_ticks() { # pid -> utime + stime in clock ticks
    awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"
}

measure() { # label open_fx [parameters] -> prints the row, sets percent
    local label=$1
    HOME="$home" XDG_DOCUMENTS_DIR="$home/Documents" CORVANE_SET="${3:-}" CORVANE_PRESET= CORVANE_OPEN_FX="$2" \
        "$app" > /dev/null 2>&1 &
    app_pid=$!
    local shown=0
    for _ in $(seq 300); do
        timeout 5 xwininfo -root -tree 2> /dev/null | grep -qE '^ *0x[0-9a-f]+ "Corvane"' && { shown=1; break; }
        sleep 0.1
    done
    [ $shown -eq 1 ] || { echo "idle_cpu: no window for the $label" >&2; exit 1; }
    sleep $settle
    local before after
    before=$(cpu_ticks $app_pid)
    sleep "$seconds"
    after=$(cpu_ticks $app_pid)
    percent=$(awk -v a="$before" -v b="$after" -v t="$ticks" -v s="$seconds" 'BEGIN { printf "%.2f", (b - a) / t / s * 100 }')
    printf "%-34s %8s %% of a core over %s s\n" "idle, $label" "$percent" "$seconds"
    kill -INT $app_pid 2> /dev/null
    wait $app_pid 2> /dev/null
    app_pid=""
}

measure "main page" ""
main=$percent
measure "advanced page" "1"
advanced=$percent
measure "advanced page, every effect on" "1" \
    "fxFlangerOn=1,fxChorusOn=1,fxPhaserOn=1,fxTremOn=1,fxWidenOn=1,fxDoublerOn=1,fxCrushOn=1"
allOn=$percent

if [ -n "$json" ]; then
    mkdir -p "$(dirname "$json")"
    printf '{ "idleMainPagePercentOfCore": %s, "idleAdvancedPagePercentOfCore": %s, "idleAdvancedPageEveryEffectOnPercentOfCore": %s, "seconds": %s }\n' \
        "$main" "$advanced" "$allOn" "$seconds" > "$json"
fi
