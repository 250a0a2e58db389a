#!/usr/bin/env bash
# lv2_test.sh LV2_DIR HOST RENDER VOICE WORK_DIR
set -euo pipefail
lv2dir=$1 host=$2 render=$3 voice=$4 work=$5
stereo=urn:tarn:corvane mono=urn:tarn:corvane:mono
export LV2_PATH=$lv2dir
source "$(dirname "$0")/private_home.sh"
trap 'rm -rf "$HOME"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The description validates against Debian's LV2 schemas.
report=$(lv2_validate "$lv2dir"/Corvane.lv2/*.ttl 2>&1) || true
grep -q "Found 0 errors" <<<"$report" || { echo "$report" | grep -A3 "^error" | head -40; fail "sord_validate reports errors"; }

[ "$(lv2ls | sort | tr '\n' ' ')" = "$stereo $mono " ] || fail "lv2ls lists $(lv2ls | tr '\n' ' ')"

# Ports, units, scale points, defaults, presets; the parameter ports are the renderer's
# parameters, in its order.
"$host" describe "$stereo" "$mono" > "$work/symbols.txt" || fail "the description"
"$render" --list-params | tail -n +2 | awk '{print $1}' | diff - "$work/symbols.txt" || fail "port symbols differ from the parameter IDs"

"$voice" "$work/stereo.wav" --seconds 1 --rate 48000 --stereo --bits 32f > /dev/null
"$voice" "$work/mono.wav" --seconds 1 --rate 44100 --bits 32f > /dev/null
same() { "$host" compare "$1" "$2" 1e-6 > /dev/null || { "$host" compare "$1" "$2" 1e-6 || true; fail "$3"; }; }
rendered() { "$render" -q --tail 0 --bits 32f "$@"; }

# lv2apply runs one frame per call and offers the plug-in no features at all.
lv2apply -i "$work/stereo.wav" -o "$work/apply.wav" "$stereo"
rendered --block 1 --preset Brackwell "$work/stereo.wav" -o "$work/brackwell.wav"
same "$work/apply.wav" "$work/brackwell.wav" "lv2apply without settings is not Brackwell"

settings=(revType 2 drive 40 fxTremOn 1 fxTremSync 1 fxTremDiv 8 dlyTime 7 input 99 bodyFreq 77.4 eqConsole 0.7 fxCrushOn 1 fxCrushBits 7.25)
args=() set=""
for ((i = 0; i < ${#settings[@]}; i += 2)); do
    args+=(-c "${settings[i]}" "${settings[i + 1]}")
    set+="${set:+,}${settings[i]}=${settings[i + 1]}"
done
lv2apply "${args[@]}" -i "$work/stereo.wav" -o "$work/apply-set.wav" "$stereo"
rendered --block 1 --set "$set" "$work/stereo.wav" -o "$work/render-set.wav"
same "$work/apply-set.wav" "$work/render-set.wav" "lv2apply -c differs from corvane-render --set"

lv2apply -i "$work/mono.wav" -o "$work/apply-mono.wav" "$mono"
rendered --block 1 --preset Brackwell "$work/mono.wav" -o "$work/brackwell-mono.wav"
same "$work/apply-mono.wav" "$work/brackwell-mono.wav" "the mono plug-in differs from a mono render"

# lv2file and lv2bench load it too.
lv2file -i "$work/stereo.wav" -o "$work/lv2file.wav" "$stereo" > "$work/lv2file.log" 2>&1 || { cat "$work/lv2file.log"; fail "lv2file"; }
[ -s "$work/lv2file.wav" ] || fail "lv2file wrote nothing"
lv2bench -b 256 -n 4096 > "$work/bench.log" 2>&1 || { cat "$work/bench.log"; fail "lv2bench"; }
grep -q " $stereo$" "$work/bench.log" && grep -q " $mono$" "$work/bench.log" || { cat "$work/bench.log"; fail "lv2bench skipped a plug-in"; }

# Every factory preset from the bundle, as a host's preset menu applies it, sounds as the
# renderer's preset of that name.
names=$("$render" --list-presets | sed -n 's/^  \([^( ].*\)$/\1/p')
while IFS= read -r name; do
    [ -n "$name" ] || continue
    "$host" render "$stereo" "$work/stereo.wav" "$work/p.wav" 512 "$name" || fail "preset $name"
    rendered --block 512 --preset "$name" "$work/stereo.wav" -o "$work/r.wav"
    same "$work/p.wav" "$work/r.wav" "preset $name"
    count=$((${count:-0} + 1))
done <<<"$names"
[ "${count:-0}" -eq 22 ] || fail "compared $count presets, expected 22"
"$host" render "$mono" "$work/mono.wav" "$work/p.wav" 333 "Adlibs - Phone" || fail "mono preset"
rendered --block 333 --preset "Adlibs - Phone" "$work/mono.wav" -o "$work/r.wav"
same "$work/p.wav" "$work/r.wav" "mono preset"

# The host's tempo through time:Position drives the synced tremolo and delay as the renderer's
# --tempo does, out-of-range tempos included; without one the plug-in runs at 120 bpm (the
# preset runs above), and a tempo of its own must sound different from that.
for bpm in 93.5 300 20; do
    "$host" render "$stereo" "$work/stereo.wav" "$work/t.wav" 512 "Adlibs - Tremolo Gate" "$bpm" || fail "tempo $bpm"
    rendered --block 512 --tempo "$bpm" --preset "Adlibs - Tremolo Gate" "$work/stereo.wav" -o "$work/r.wav"
    same "$work/t.wav" "$work/r.wav" "host tempo $bpm"
done
# Hosts run the plug-in while their transport stands still; playing from the song's start it
# sounds as a render from the start, free and synced LFOs and all.
# The position comes as a running beat, or as Ardour sends it: a bar and the beat in it.
for name in "Lo-Fi Tape" "Adlibs - Tremolo Gate"; do
  for position in -93.5 -93.5bar; do
    "$host" render "$stereo" "$work/stereo.wav" "$work/t.wav" 256 "$name" $position || fail "stopped, then playing: $name"
    rendered --block 256 --tempo 93.5 --preset "$name" "$work/stereo.wav" -o "$work/r.wav"
    same "$work/t.wav" "$work/r.wav" "playing from the start after the transport stood still: $name ($position)"
  done
done
rendered --block 512 --preset "Adlibs - Tremolo Gate" "$work/stereo.wav" -o "$work/r120.wav"
! "$host" compare "$work/t.wav" "$work/r120.wav" 1e-6 > /dev/null || fail "the host tempo changes nothing"

"$host" state "$stereo" "$work/stereo.wav" || fail "state round trip"
for name in "Lo-Fi Tape" "Init"; do
    "$host" preset-then-save "$stereo" "$work/stereo.wav" "$work/s.wav" "$name" || fail "state saved right after loading $name"
    rendered --block 256 --preset "$name" "$work/stereo.wav" -o "$work/r.wav"
    same "$work/s.wav" "$work/r.wav" "state saved right after loading $name, then restored"
done
"$host" moves "$stereo" "$work/stereo.wav" || fail "ports moved while running"
"$host" hostile "$stereo" || fail "hostile host (stereo)"
"$host" hostile "$mono" || fail "hostile host (mono)"
echo "LV2 bundle checks passed"
