# Sourced by the scripts that need a virtual X server of their own:
#   start_xvfb WORKDIR SECONDS [SCREEN]   sets xvfb_pid and exports DISPLAY; on failure
#                                         returns 1 with the server's words in WORKDIR/xvfb.log
# The server picks a free display itself and writes its number once it accepts clients. It
# then takes the display's lock file, and gives up ("server is already active") when another
# server's lock is there without its socket, as a server starting at the same moment or one in
# another namespace leaves it: then it is started again. Root can leave the lock files out,
# the socket alone keeping the displays apart.
start_xvfb() {
    local work=$1 seconds=$2 screen=${3:-1600x1000x24} attempt lock=()
    [ "$(id -u)" = 0 ] && lock=(-nolock)
    for attempt in 1 2 3 4 5; do
        rm -f "$work/display"
        Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp "${lock[@]}" 3> "$work/display" > "$work/xvfb.log" 2>&1 &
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
        grep -qi "already active\|already running" "$work/xvfb.log" || return 1
        sleep "0.$((RANDOM % 9 + 1))"
    done
    return 1
}
