# Sourced by the scripts that need a virtual X server of their own:
#   start_xvfb WORKDIR SECONDS [SCREEN]   sets xvfb_pid and exports DISPLAY; on failure
#                                         returns 1 with the server's words in WORKDIR/xvfb.log
# Tests in parallel start and stop servers at the same moments, and a server on a number another
# had just left or was taking was seen to be out of reach of some clients (evilwm among them).
# So each number is taken under a lock of ours that the server itself holds until it has exited,
# and a number another server holds is passed over; start_xvfb_and_wm also starts both anew on
# another number should its window manager not reach the server. Root leaves the server's own
# lock files out (a stale one from another namespace would stop it); ours keep our servers apart.
# No reset when the last client leaves: the probes in between would each restart the server.
start_xvfb() {
    local work=$1 seconds=$2 screen=${3:-1600x1000x24} number status attempt first lock=()
    [ "$(id -u)" = 0 ] && lock=(-nolock)
    # Spread over a range, so that runs at once seldom try the same numbers first.
    first=$((20 + RANDOM % 400))
    for attempt in $(seq 0 39); do
        number=$(((first + attempt) % 420 + 20))
        rm -f "$work/display"
        (
            exec 9> "/tmp/.corvane-xvfb-$number.lock" || exit 75
            flock -n 9 || exit 75
            exec Xvfb ":$number" -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset "${lock[@]}" \
                3> "$work/display" > "$work/xvfb.log" 2>&1
        ) &
        xvfb_pid=$!
        for _ in $(seq $((seconds * 10))); do
            [ -s "$work/display" ] && break
            kill -0 "$xvfb_pid" 2> /dev/null || break
            sleep 0.1
        done
        if [ -s "$work/display" ]; then
            DISPLAY=":$(tr -d '[:space:]' < "$work/display")"
            export DISPLAY
            return 0
        fi
        kill -TERM "$xvfb_pid" 2> /dev/null
        wait "$xvfb_pid" 2> /dev/null
        status=$?
        # Ours busy (75), or another server's: try the next number. Anything else is the server's
        # own failure.
        [ $status -eq 75 ] && continue
        grep -qi "already active\|already running" "$work/xvfb.log" || return 1
    done
    return 1
}

#   start_xvfb_and_wm WORKDIR SECONDS [SCREEN]   start_xvfb, then evilwm on it (the framework's
#                                                dialogs use atoms only a window manager sets);
#                                                sets wm_pid too and waits until the manager is
#                                                up. A manager that cannot reach the server gets
#                                                a new server on another number.
start_xvfb_and_wm() {
    local work=$1 seconds=$2 screen=${3:-1600x1000x24} attempt deadline
    wm_pid=""
    : > "$work/xvfb-attempts.log"
    for attempt in 1 2 3; do
        start_xvfb "$work" "$seconds" "$screen" || return 1
        # "fixed" is in xfonts-base, which Xvfb needs anyway; the default font may not be installed.
        evilwm -fn fixed > "$work/wm.log" 2>&1 &
        wm_pid=$!
        deadline=$((SECONDS + seconds))
        while [ $SECONDS -lt $deadline ] && kill -0 "$wm_pid" 2> /dev/null; do
            timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && return 0
            sleep 0.1
        done
        echo "the window manager did not come up on $DISPLAY (attempt $attempt): $(head -c 300 "$work/wm.log")" >> "$work/xvfb-attempts.log"
        kill -TERM "$wm_pid" "$xvfb_pid" 2> /dev/null
        wait "$wm_pid" "$xvfb_pid" 2> /dev/null
        wm_pid=""
    done
    cat "$work/xvfb-attempts.log" >> "$work/xvfb.log"
    return 1
}
