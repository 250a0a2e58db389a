#!/usr/bin/env bash
# The Windows renderer under Wine with a file name outside the ANSI code page: it renders one,
# and when interrupted with Ctrl+C part-way through another it leaves the earlier file of that
# name as it was and no temporary file, and exits 130:
#   render_interrupt_under_wine.sh WINE RENDER_EXE LINUX_VOICE WORKDIR
set -uo pipefail

if [ $# -ne 4 ]; then
    echo "usage: $0 WINE RENDER_EXE LINUX_VOICE WORKDIR" >&2
    exit 2
fi
wine=$1
render_exe=$2
linux_voice=$3
work=$4

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
[ -x "$linux_voice" ] || fail "no Linux build at $linux_voice: make build first"

rm -rf "$work"
mkdir -p "$work" || fail "cannot create $work"
cd "$work" || exit 1

timeout 60 "$linux_voice" short.wav --seconds 2 > voice.log 2>&1 || fail "corvane-voice: $(tail -n 3 voice.log)"
timeout 60 "$linux_voice" long.wav --seconds 60 > voice.log 2>&1 || fail "corvane-voice: $(tail -n 3 voice.log)"
rm -f voice.log

name='Tëst ß ñ.wav'
timeout 120 "$wine" "$render_exe" -q --preset Brackwell short.wav -o "$name" > first.log 2>&1 \
    || fail "corvane-render.exe did not render to \"$name\": $(tail -n 3 first.log)"
[ -s "$name" ] || fail "no \"$name\" after the render"
rm -f first.log
cp "$name" before.wav

# One sample per block keeps the render busy long enough to interrupt it.
"$wine" "$render_exe" -q --block 1 --preset Brackwell long.wav -o "$name" > second.log 2>&1 &
pid=$!
started=0
for _ in $(seq 1 300); do
    if compgen -G ".Tëst*.corvane-*.tmp" > /dev/null; then
        started=1
        break
    fi
    sleep 0.1
done
kill -INT "$pid"
wait "$pid"
status=$?
[ "$started" = 1 ] || fail "the render never started its temporary file"
[ "$status" = 130 ] || fail "exit status $status after Ctrl+C, expected 130: $(tail -n 3 second.log)"
grep -q "interrupted" second.log || fail "no word of the interrupt: $(tail -n 3 second.log)"
cmp -s before.wav "$name" || fail "the interrupted render changed \"$name\""
left=$(ls -A | grep -v -x -e short.wav -e long.wav -e before.wav -e second.log -e "$name")
[ -z "$left" ] || fail "left behind: $left"
echo "a Unicode name renders, and an interrupted render leaves nothing behind"
