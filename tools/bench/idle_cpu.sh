#!/usr/bin/env bash
# Idle CPU of the standalone program in a real window: a virtual X server with a window
# manager, no audio device and nothing changing on screen. For the main page and for the
# advanced page (CORVANE_OPEN_FX) the program's user and system time over SECONDS (default 10)
# after it has settled, as a percentage of one core.
#
#   idle_cpu.sh STANDALONE [SECONDS] [JSON_FILE]
#
# Everything it starts is ended on every way out.
set -uo pipefail

app=${1:?usage: $0 STANDALONE [SECONDS] [JSON_FILE]}
seconds=${2:-10}
json=${3:-}
settle=3

for tool in Xvfb evilwm xwininfo xprop timeout; do
    command -v "$tool" > /dev/null || { echo "idle_cpu: '$tool' is not installed; scripts/setup.sh installs it" >&2; exit 1; }
done
[ -x "$app" ] || { echo "idle_cpu: no standalone program at $app" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-idle-XXXXXX")
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill -TERM "${pids[i]}" 2> /dev/null
        wait "${pids[i]}" 2> /dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 150); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "idle_cpu: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' < "$work/display")"

evilwm -fn fixed > "$work/wm.log" 2>&1 &
pids+=($!)
for _ in $(seq 150); do
    timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && break
    sleep 0.1
done

ticks=$(getconf CLK_TCK)
cpu_ticks() { # pid -> utime + stime in clock ticks
    awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"
}

measure() { # label open_fx -> prints the row, sets percent
    local label=$1
    mkdir -p "$work/home/Documents"
    HOME="$work/home" XDG_DOCUMENTS_DIR="$work/home/Documents" CORVANE_SET= CORVANE_PRESET= CORVANE_OPEN_FX="$2" \
        "$app" > "$work/app.log" 2>&1 &
    local app_pid=$!
    pids+=($app_pid)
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
    unset 'pids[${#pids[@]}-1]'
}

measure "main page" ""
main=$percent
measure "advanced page" "1"
advanced=$percent

if [ -n "$json" ]; then
    mkdir -p "$(dirname "$json")"
    printf '{ "idleMainPagePercentOfCore": %s, "idleAdvancedPagePercentOfCore": %s, "seconds": %s }\n' \
        "$main" "$advanced" "$seconds" > "$json"
fi
