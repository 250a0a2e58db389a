#!/usr/bin/env bash
# port_cost_test.sh LV2_DIR HOST VOICE WORK_DIR: what reading the control ports costs the LV2
# run() when no port moves, in instructions per frame at 64-sample blocks (callgrind counts,
# so the figure does not depend on the machine's load). The first block, which applies every
# port, is included.
set -euo pipefail
lv2dir=$1 host=$2 voice=$3 work=$4
target=3 # instructions per frame
export LV2_PATH=$lv2dir
source "$(dirname "$0")/private_home.sh"
trap 'rm -rf "$HOME"' EXIT
mkdir -p "$work"

seconds=2 rate=48000
"$voice" "$work/voice.wav" --seconds $seconds --rate $rate --stereo --bits 32f > /dev/null
valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*Plugin::applyPorts*' \
    --callgrind-out-file="$work/ports.cg" "$host" render urn:tarn:corvane "$work/voice.wav" "$work/out.wav" 64 \
    > /dev/null 2>&1
instructions=$(sed -n 's/^totals: \([0-9]*\).*/\1/p' "$work/ports.cg")
perFrame=$(awk -v i="$instructions" -v f=$((seconds * rate)) 'BEGIN { printf "%.2f", i / f }')
echo "reading the ports: $perFrame instructions per frame at 64-sample blocks (target $target)"
awk -v v="$perFrame" -v t=$target 'BEGIN { exit !(v <= t) }' || { echo "FAIL: above the target"; exit 1; }
