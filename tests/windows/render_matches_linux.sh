#!/usr/bin/env bash
# Renders the demo phrase through "Brackwell" with the Windows renderer under Wine and with the
# Linux one, and checks that both report the same loudness and that the renders agree to 1e-4
# of the Linux render's peak (MinGW's maths differs from glibc's in the last bit, which level
# detection turns into about 4e-5):
#   render_matches_linux.sh WINE RENDER_EXE LINUX_RENDER LINUX_VOICE WORKDIR
set -uo pipefail

if [ $# -ne 5 ]; then
    echo "usage: $0 WINE RENDER_EXE LINUX_RENDER LINUX_VOICE WORKDIR" >&2
    exit 2
fi
wine=$1
render_exe=$2
linux_render=$3
linux_voice=$4
work=$5

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for f in "$linux_render" "$linux_voice"; do
    [ -x "$f" ] || fail "no Linux build at $f: make build first"
done
command -v sox > /dev/null || fail "no sox: run scripts/setup.sh --windows"

rm -rf "$work"
mkdir -p "$work" || fail "cannot create $work"
cd "$work" || exit 1

timeout 60 "$linux_voice" voice.wav --seconds 6 > voice.log 2>&1 || fail "corvane-voice: $(tail -n 3 voice.log)"
timeout 120 "$linux_render" --preset Brackwell --bits 32f voice.wav -o linux.wav > linux.log 2>&1 \
    || fail "Linux corvane-render: $(tail -n 3 linux.log)"
# Plain names relative to the working folder: Windows programs cannot take Unix paths.
timeout 120 "$wine" "$render_exe" --preset Brackwell --bits 32f voice.wav -o windows.wav > windows.log 2>&1 \
    || fail "corvane-render.exe under Wine: $(tail -n 3 windows.log)"
[ -s windows.wav ] || fail "corvane-render.exe wrote no windows.wav"

# Both measure the loudness of what they read and wrote, to the printed tenth.
loudness() { grep -o 'loudness .*' "$1" | tr -d '\r'; }
[ -n "$(loudness windows.log)" ] || fail "the Windows renderer measured no loudness: $(tail -n 3 windows.log)"
[ "$(loudness windows.log)" = "$(loudness linux.log)" ] \
    || fail "loudness differs: $(loudness linux.log | tr '\n' ' ') on Linux, $(loudness windows.log | tr '\n' ' ') under Wine"

frames() { soxi -s "$1"; }
[ "$(frames linux.wav)" = "$(frames windows.wav)" ] \
    || fail "lengths differ: $(frames linux.wav) frames on Linux, $(frames windows.wav) under Wine"
[ "$(soxi -c linux.wav)" = "$(soxi -c windows.wav)" ] || fail "channel counts differ"

peak_of() { # file -> largest absolute sample
    sox "$1" -n stat 2>&1 | awk '/^Maximum amplitude/ { hi = $3 } /^Minimum amplitude/ { lo = -$3 } END { print (hi > lo ? hi : lo) }'
}
peak=$(peak_of linux.wav)
sox -m -v 1 linux.wav -v -1 windows.wav -e floating-point difference.wav || fail "sox cannot subtract the renders"
difference=$(peak_of difference.wav)
echo "peak $peak, largest difference $difference ($(awk -v d="$difference" -v p="$peak" 'BEGIN { printf "%.1e", d / p }') of the peak)"
awk -v p="$peak" 'BEGIN { exit !(p > 0.01) }' || fail "the Linux render is silent (peak $peak)"
awk -v d="$difference" -v p="$peak" 'BEGIN { exit !(d <= 1e-4 * p) }' \
    || fail "the renders differ by $difference, more than 1e-4 of the peak $peak"
echo "the Windows renderer agrees with the Linux one"
