#!/usr/bin/env bash
# lv2_test.sh LV2_DIR HOST RENDER VOICE WORK_DIR
set -euo pipefail
lv2dir=$1 host=$2 render=$3 voice=$4 work=$5
uri=urn:tarn:corvane
export LV2_PATH=$lv2dir
rm -rf "$work" && mkdir -p "$work" "$HOME/Documents"
fail() { echo "FAIL: $*"; exit 1; }

lv2ls | grep -qx "$uri" || fail "lv2ls does not list $uri"

info=$(lv2info "$uri")
grep -q "Name: *Corvane" <<<"$info" || fail "lv2info shows no name"
for symbol in audio_in_1 audio_in_2 audio_out_1 audio_out_2; do
    grep -q "Symbol: *$symbol" <<<"$info" || fail "no port $symbol"
done

ttl=$lv2dir/Corvane.lv2/dsp.ttl
[ "$(grep -c 'a lv2:Parameter' "$ttl")" -eq 87 ] || fail "expected 87 parameters"
for label in "Input" "De-Ess On" "EQ Low Mid On" "Reverb Pre-Delay" "Delay LoFi" "Bitcrush Mix"; do
    grep -q "rdfs:label \"$label\"" "$ttl" || fail "no parameter labelled $label"
done

# Same file, same start preset, same block size: the LV2 host and the renderer agree.
"$voice" "$work/voice.wav" --seconds 3 --rate 48000 --stereo --bits 32f > /dev/null
for block in 512 333 64; do
    "$host" render "$uri" "$work/voice.wav" "$work/lv2-$block.wav" "$block"
    "$render" -q --tail 0 --bits 32f --block "$block" "$work/voice.wav" -o "$work/render-$block.wav"
    "$host" compare "$work/lv2-$block.wav" "$work/render-$block.wav" 1e-6 || fail "block $block differs"
done

echo "LV2 bundle checks passed"
