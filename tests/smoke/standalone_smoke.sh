#!/usr/bin/env bash
# Starts the standalone program under a virtual X server with a minimal window manager (the
# framework's Linux window code needs the atoms a window manager sets), takes a screenshot of
# the real window, checks that it shows the editor by comparing it with the headless snapshot
# of the same page, and quits the program. There is no sound card here: the standalone wrapper
# has to come up without an audio device.
#
#   standalone_smoke.sh STANDALONE SNAPSHOT_TOOL WORKDIR
#
# The same check runs the Windows build under Wine; these variables say how:
#   SMOKE_RUNNER      command that runs both programs (empty: they run as they are)
#   SMOKE_QUIT        command that asks the program to quit (default: SIGINT to it)
#   SMOKE_SETTINGS    the settings file the program must have written when it quit
#   SMOKE_PRESETS     the presets folder it must have created
#   SMOKE_QUIT_TIMEOUT  seconds the program may take to quit (default 15)
#
# Every wait is bounded, and the X server, the window manager and the program are ended on
# every way out, by a watchdog even if this script itself is killed.
set -uo pipefail

if [ $# -ne 3 ]; then
    echo "usage: $0 STANDALONE SNAPSHOT_TOOL WORKDIR" >&2
    exit 2
fi
app=$1
snapshot=$2
work=$3

canvas_w=1200
canvas_h=640
# Seconds for each stage, with room for a loaded two-core machine.
start_timeout=30
window_timeout=120
quit_timeout=${SMOKE_QUIT_TIMEOUT:-30}

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/xvfb.log "$work"/wm.log "$work"/app.log; do
        if [ -s "$log" ]; then
            echo "--- $(basename "$log")" >&2
            tail -n 20 "$log" >&2
        fi
    done
    exit 1
}

# Debian packages: xvfb, evilwm, x11-apps (xwd), x11-utils (xwininfo, xprop), xdotool, netpbm.
for tool in Xvfb evilwm xwd xwininfo xprop xdotool xwdtopnm pngtopnm pamdepth pamcut pnmtoplainpnm pnmpsnr pnmtopng timeout; do
    command -v "$tool" > /dev/null || fail "'$tool' is not installed; scripts/setup.sh installs it"
done
[ -x "$app" ] || fail "no standalone program at $app"
[ -x "$snapshot" ] || fail "no snapshot tool at $snapshot"

rm -rf "$work"
mkdir -p "$work/home/Documents" || fail "cannot create $work"

# The program writes its settings file and the presets folder under the home folder.
export HOME="$work/home"
export XDG_DOCUMENTS_DIR="$HOME/Documents"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_RUNTIME_DIR
export CORVANE_SET= CORVANE_PRESET= CORVANE_OPEN_FX=
read -r -a runner <<< "${SMOKE_RUNNER:-}"
settings_file=${SMOKE_SETTINGS:-$HOME/.config/Corvane.settings}
presets_folder=${SMOKE_PRESETS:-$HOME/Documents/Corvane/Presets}

xvfb_pid=""
wm_pid=""
app_pid=""
watchdog_pid=""

stop_process() { # pid
    local pid=$1
    [ -n "$pid" ] || return 0
    kill -0 "$pid" 2> /dev/null || return 0
    kill -TERM "$pid" 2> /dev/null
    for _ in $(seq 50); do
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
    return 0
}

cleanup() {
    stop_process "$app_pid"
    stop_process "$wm_pid"
    stop_process "$xvfb_pid"
    if [ -n "$watchdog_pid" ]; then
        # It ignores TERM so that only this ends it.
        kill -KILL "$watchdog_pid" 2> /dev/null
        wait "$watchdog_pid" 2> /dev/null
    fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Ends what this script started, listed in the pids file, should the script be killed
# without running its traps.
: > "$work/pids"
parent=$$
(
    trap '' INT TERM
    while kill -0 "$parent" 2> /dev/null; do sleep 1; done
    while read -r pid; do kill -KILL "$pid" 2> /dev/null; done < "$work/pids"
) < /dev/null > /dev/null 2>&1 &
watchdog_pid=$!

# The reference picture: the main page on the start preset with the meters at rest, as the
# program shows it with no audio running. It draws without a display; an unset DISPLAY would
# make the framework try ":0", which may be another test's server that goes away meanwhile.
# Under Wine it draws on the display of the run, which Wine needs for any window code.
snapshot_display=none
[ ${#runner[@]} -gt 0 ] && snapshot_display=${DISPLAY:-none}
DISPLAY=$snapshot_display timeout 120 "${runner[@]}" "$snapshot" "$work/reference" --no-signal --standalone > "$work/snapshot.log" 2>&1 \
    || fail "the snapshot tool failed: $(tail -n 5 "$work/snapshot.log")"
pngtopnm "$work/reference/editor.png" > "$work/reference.ppm" 2> /dev/null || fail "cannot read the reference picture"

# shellcheck source=../xvfb.sh
. "$(dirname "$0")/../xvfb.sh"
start_xvfb_and_wm "$work" "$start_timeout" || fail "no virtual X server with a window manager: $(tail -n 3 "$work/xvfb.log")"
echo "$xvfb_pid $wm_pid" | tr ' ' '\n' >> "$work/pids"
echo "virtual display $DISPLAY"

"${runner[@]}" "$app" > "$work/app.log" 2>&1 &
app_pid=$!
echo $app_pid >> "$work/pids"

psnr_of() { # x y -> luma PSNR in dB of the editor-sized area at (x, y) against the reference
    pamcut -left "$1" -top "$2" -width $canvas_w -height $canvas_h "$work/screen.ppm" > "$work/crop.ppm" 2> /dev/null || {
        echo 0
        return
    }
    local y
    y=$(pnmpsnr -machine "$work/crop.ppm" "$work/reference.ppm" 2> /dev/null | awk '{ print $1 }')
    case "$y" in
        inf) echo 999 ;;
        "") echo 0 ;;
        *) echo "$y" ;;
    esac
}

pixel_of() { # x y -> "r g b" of the screenshot
    pamcut -left "$1" -top "$2" -width 1 -height 1 "$work/screen.ppm" | pnmtoplainpnm | tail -n 1 | xargs
}

near() { # "r g b" r g b -> true when every channel is within 6
    local -a have
    read -r -a have <<< "$1"
    [ ${#have[@]} -eq 3 ] || return 1
    local want=("$2" "$3" "$4")
    for i in 0 1 2; do
        local d=$((have[i] - want[i]))
        [ ${d#-} -le 6 ] || return 1
    done
}

# Wait for the window, then for it to show the editor: the editor sits at the bottom right of
# the window's client area, inside the window's own border, under the wrapper's title bar and
# notification bar. The border width is found by trying each and keeping the best match.
shown=0
found=0
best_psnr=0
deadline=$((SECONDS + window_timeout))
while [ $SECONDS -lt $deadline ]; do
    kill -0 "$app_pid" 2> /dev/null || fail "the standalone program exited before showing its window"
    line=$(timeout 5 xwininfo -root -tree 2> /dev/null | grep -E '^ *0x[0-9a-f]+ "Corvane"' | head -n 1)
    if [ -n "$line" ]; then
        read -r w h ax ay <<< "$(echo "$line" | sed -E 's/.* ([0-9]+)x([0-9]+)[+-][0-9]+[+-][0-9]+ +\+(-?[0-9]+)\+(-?[0-9]+).*/\1 \2 \3 \4/')"
        if [ "${w:-0}" -ge $canvas_w ] 2> /dev/null && [ "${h:-0}" -ge $canvas_h ]; then
            found=1
            if timeout 10 xwd -root -silent > "$work/screen.xwd" 2> /dev/null \
                && xwdtopnm "$work/screen.xwd" 2> /dev/null | pamdepth 255 > "$work/screen.ppm" 2> /dev/null; then
                for border in $(seq 0 12); do
                    x=$((ax + w - canvas_w - border))
                    y=$((ay + h - canvas_h - border))
                    [ $x -ge 0 ] && [ $y -ge 0 ] || continue
                    p=$(psnr_of $x $y)
                    if awk -v a="$p" -v b="$best_psnr" 'BEGIN { exit !(a > b) }'; then
                        best_psnr=$p
                        ex=$x
                        ey=$y
                    fi
                done
                # A black window, a shift by one pixel or another page (the advanced page, REVERB
                # off, lit meters) scores 15 to 31 dB; the same page drawn by the same code
                # scores about 90.
                if awk -v a="$best_psnr" 'BEGIN { exit !(a >= 40) }'; then
                    shown=1
                    break
                fi
            fi
        fi
    fi
    sleep 0.5
done
[ $found -eq 1 ] || fail "no window \"Corvane\" of at least ${canvas_w} x ${canvas_h} appeared within ${window_timeout} s"
pnmtopng "$work/screen.ppm" > "$work/screen.png" 2> /dev/null
[ $shown -eq 1 ] || fail "the window did not show the editor within ${window_timeout} s (best match ${best_psnr} dB; screenshot in $work/screen.png)"
echo "editor found at $ex,$ey on the screen, ${best_psnr} dB against the headless snapshot"

# Fixed points of the page: the window background in the top-left corner, and the cyan accent
# filling the lit REVERB pill of the start preset.
corner=$(pixel_of $((ex + 1)) $((ey + 1)))
near "$corner" 5 8 19 || fail "the editor's corner is '$corner', not the window background"
accent=$(pixel_of $((ex + 536)) $((ey + 333)))
near "$accent" 47 211 229 || fail "the REVERB pill is '$accent', not the cyan accent"

# Real interaction with mouse and keyboard.
screenshot() {
    timeout 10 xwd -root -silent > "$work/screen.xwd" 2> /dev/null \
        && xwdtopnm "$work/screen.xwd" 2> /dev/null | pamdepth 255 > "$work/screen.ppm" 2> /dev/null
}
pill_is_lit() {
    screenshot && near "$(pixel_of $((ex + 536)) $((ey + 333)))" 47 211 229 || { pnmtopng "$work/screen.ppm" > "$work/screen.png"; false; }
}
pill_is_dim() {
    screenshot && ! near "$(pixel_of $((ex + 536)) $((ey + 333)))" 47 211 229 && pnmtopng "$work/screen.ppm" > "$work/screen.png"
}
wait_until() { # seconds command... -> true once the command succeeds
    local deadline=$((SECONDS + $1))
    shift
    while [ $SECONDS -lt $deadline ]; do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}
click_at() { # x y on the canvas
    timeout 5 xdotool mousemove $((ex + $1)) $((ey + $2)) click 1
}

# SAVE, then typing a name and Return: the name field has the keyboard focus and its suggested
# text is selected, so the preset gets exactly the typed name.
dialog_shown() {
    timeout 5 xwininfo -root -tree 2> /dev/null | grep -q '"Save preset"'
}
dialog_has_keyboard() {
    [ "$(timeout 5 xdotool getwindowfocus getwindowname 2> /dev/null)" = "Save preset" ]
}
click_at 1087 46 || fail "xdotool could not click SAVE"
wait_until 15 dialog_shown || fail "SAVE opened no dialog"
# Keys typed before the server hands the dialog the keyboard would go to the main window.
wait_until 30 dialog_has_keyboard || fail "the save dialog did not get the keyboard focus (it is on '$(timeout 5 xdotool getwindowfocus getwindowname 2> /dev/null)')"
timeout 5 xdotool type --delay 30 "Smoke Take" && timeout 5 xdotool key Return || fail "xdotool could not type"
preset="$presets_folder/Smoke Take.cvp"
wait_until 10 test -f "$preset" || fail "typing a name after SAVE saved no '$(basename "$preset")': $(ls "$presets_folder" 2> /dev/null | tr '\n' ' ')"

# The REVERB switch turns the pill dim; Ctrl+Z undoes that and the pill lights again.
click_at 620 333 || fail "xdotool could not click the REVERB switch"
wait_until 10 pill_is_dim || fail "the REVERB switch did not turn the reverb off (screenshot in $work/screen.png)"
# The click's step is the only one, so a press that arrives before the window has taken the
# keyboard (a loaded machine) can be repeated without undoing anything else.
undone=0
for _ in 1 2 3; do
    timeout 5 xdotool key ctrl+z || fail "xdotool could not press Ctrl+Z"
    if wait_until 4 pill_is_lit; then
        undone=1
        break
    fi
done
[ $undone -eq 1 ] || fail "Ctrl+Z did not undo the REVERB switch (screenshot in $work/screen.png)"
echo "save dialog took the typed name; Ctrl+Z undid a click"

window_width() { # -> width of the program's window, 0 when there is none
    local line
    line=$(timeout 5 xwininfo -root -tree 2> /dev/null | grep -E '^ *0x[0-9a-f]+ "Corvane"' | head -n 1)
    [ -n "$line" ] && echo "$line" | sed -E 's/.* ([0-9]+)x[0-9]+[+-][0-9]+[+-][0-9]+ .*/\1/' || echo 0
}
window_is_wide() { [ "$(window_width)" -ge 1450 ] 2> /dev/null; }

# The window size is kept in the settings: enlarged here, the next start opens at it. (Linux
# only; the Wine run checks the rest.)
if [ ${#runner[@]} -eq 0 ]; then
    window=$(timeout 5 xdotool search --name '^Corvane$' 2> /dev/null | head -n 1)
    [ -n "$window" ] || fail "xdotool found no window named Corvane"
    timeout 5 xdotool windowsize "$window" 1560 900 || fail "xdotool could not resize the window"
    wait_until 15 window_is_wide || fail "the window did not take a larger size (it is $(window_width) wide)"
    wide_width=$(window_width)
fi

# Waits for the program to end after it was asked to quit; its exit status in quit_status.
wait_for_quit() { # WHEN
    for _ in $(seq $((quit_timeout * 10))); do
        kill -0 "$app_pid" 2> /dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2> /dev/null && fail "the standalone program did not quit $1"
    wait "$app_pid"
    quit_status=$?
    app_pid=""
}

# Quit as the desktop asks a program to: SIGINT is a normal quit, which closes the window and
# writes the wrapper's settings file.
if [ -n "${SMOKE_QUIT:-}" ]; then
    timeout 10 bash -c "$SMOKE_QUIT" > "$work/quit.log" 2>&1 || fail "'$SMOKE_QUIT' failed: $(tail -n 3 "$work/quit.log")"
else
    kill -INT "$app_pid"
fi
wait_for_quit "within ${quit_timeout} s"
status=$quit_status
[ $status -eq 0 ] || fail "the standalone program exited with status $status"
[ -f "$settings_file" ] || fail "the standalone program wrote no settings file at $settings_file"
[ -d "$presets_folder" ] || fail "the presets folder $presets_folder was not created"

if [ ${#runner[@]} -eq 0 ]; then
    "$app" > "$work/app2.log" 2>&1 &
    app_pid=$!
    echo $app_pid >> "$work/pids"
    wait_until $window_timeout window_is_wide \
        || fail "started again, the window is $(window_width) wide, not the $wide_width it had"
    echo "started again at the window's size, $(window_width) wide"
    kill -INT "$app_pid"
    wait_for_quit "within ${quit_timeout} s the second time"
fi

echo "standalone window showed the editor and quit cleanly"
exit 0
