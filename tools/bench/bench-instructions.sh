#!/usr/bin/env bash
# Instruction counts of the processor under callgrind, one row per setting, with the targets:
# the verdicts of these rows do not depend on what else the machine is doing.
#
#   tools/bench/bench-instructions.sh PROFILE_BINARY [OUTPUT_TABLE] [LV2_BUNDLE_DIR]
#
# Every row runs corvane-profile with counting around the measured blocks only, and divides by
# the stereo frames processed, on two speech materials: the bench's generated one and a spoken
# passage from espeak-ng (resampled with sox); a target is met only when both figures meet it.
# The rows of many instances also simulate the caches: instructions alone cannot show one
# instance evicting another, so those two rows compare an estimate of cycles (instructions + 10
# per first-level miss + 100 per last-level miss, callgrind's usual weights) instead. With the
# LV2 bundle's folder given, one row counts the plug-in's whole run() under lv2file.
set -euo pipefail

profile=${1:?usage: bench-instructions.sh PROFILE_BINARY [OUTPUT_TABLE] [LV2_BUNDLE_DIR]}
table=${2:-}
lv2Dir=${3:-}
# lilv takes LV2_PATH's entries as file URIs, which a relative path is not (lv2file then crashes).
if [ -n "$lv2Dir" ]; then lv2Dir=$(cd "$lv2Dir" && pwd); fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds=2         # of audio per row, after the rig's two seconds of warm-up
instanceSeconds=1 # per instance in the many-instance rows
instances=32
# 20 ms at one instruction per cycle of a 2 GHz core: a conservative reading of a time target.
constructBudget=40000000

espeak-ng -w "$work/spoken.wav" "Good evening and welcome back to the show. Tonight we talk about recording \
vocals at home, the microphones people actually use, and how to keep a voice clear and present without \
making it harsh. Sibilance, breaths and plosives all matter, so speak naturally, and stay close to the mic."
for rate in 48000 96000; do
    sox "$work/spoken.wav" --norm=-6 -r $rate -c 2 "$work/spoken-$rate.wav"
done

# run NAME [corvane-profile arguments...]: prints "instructions frames bytes estimate"
run() {
    local out="$work/$1.cg"
    shift
    local cache=no
    if [ "${CACHE_SIM:-0}" = 1 ]; then cache=yes; fi
    local log
    log=$(valgrind --tool=callgrind --collect-atstart=no --instr-atstart=no --cache-sim=$cache \
        --callgrind-out-file="$out" "$profile" "$@" 2>/dev/null | tail -n 1)
    local frames bytes
    frames=$(sed -n 's/.*frames=\([0-9]*\).*/\1/p' <<<"$log")
    bytes=$(sed -n 's/.*bytes-per-instance=\([0-9]*\).*/\1/p' <<<"$log")
    awk -v frames="$frames" -v bytes="$bytes" '
        /^events:/ { for (i = 2; i <= NF; ++i) column[$i] = i - 1 }
        /^totals:/ {
            for (i = 2; i <= NF; ++i) total[i - 1] = $i
            ir = total[column["Ir"]]
            est = ir
            if ("D1mr" in column)
                est += 10 * (total[column["I1mr"]] + total[column["D1mr"]] + total[column["D1mw"]]) \
                     + 100 * (total[column["ILmr"]] + total[column["DLmr"]] + total[column["DLmw"]])
            printf "%s %s %s %s\n", ir, frames, bytes, est
        }' "$out"
}

rows=()
verdict() { # verdict LIMIT VALUE...: met when every VALUE <= LIMIT
    local limit=$1
    shift
    awk -v l="$limit" 'BEGIN { r = "met"; for (i = 1; i < ARGC; ++i) if (ARGV[i] + 0 > l) r = "MISSED"; print r }' "$@"
}
perFrame() { # perFrame INSTRUCTIONS FRAMES [INSTANCES]
    awk -v i="$1" -v f="$2" -v n="${3:-1}" 'BEGIN { printf "%.0f", i / (f * n) }'
}
ratioOf() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
row() { rows+=("$1|$2|$3|$4"); printf '%-62s %22s  %-24s %s\n' "$1" "$2" "$3" "$4"; }

printf '%-62s %22s  %-24s %s\n' "Instructions per stereo frame (callgrind)" "bench / spoken" "target" "result"

# perRow NAME RATE [corvane-profile arguments before the rate...] -- SETTING BLOCK: sets
# fig[0] and fig[1], the figure on each material.
fig=()
perRow() {
    local name=$1 rate=$2
    shift 2
    local pre=()
    while [ "$1" != -- ]; do pre+=("$1"); shift; done
    shift
    local setting=$1 block=$2 ir frames
    read -r ir frames _ _ < <(run "$name-a" "${pre[@]}" "$setting" $seconds "$rate" 2 "$block")
    fig[0]=$(perFrame "$ir" "$frames")
    read -r ir frames _ _ < <(run "$name-b" "${pre[@]}" --material="$work/spoken-$rate.wav" "$setting" $seconds "$rate" 2 "$block")
    fig[1]=$(perFrame "$ir" "$frames")
}

perRow brackwell 48000 -- "Brackwell" 512
b=("${fig[@]}")
row '"Brackwell", 48 kHz, 512-sample blocks' "${b[0]} / ${b[1]}" "<= 450" "$(verdict 450 "${b[@]}")"

perRow brackwell96 96000 -- "Brackwell" 512
row '"Brackwell", 96 kHz, 512-sample blocks' "${fig[0]} / ${fig[1]}" "<= 450" "$(verdict 450 "${fig[@]}")"

perRow brackwell64 48000 -- "Brackwell" 64
r0=$(ratioOf "${fig[0]}" "${b[0]}") r1=$(ratioOf "${fig[1]}" "${b[1]}")
row '"Brackwell", 48 kHz, 64-sample blocks' "${fig[0]} / ${fig[1]}" "" ""
row '  64-sample against 512-sample blocks' "$r0 / $r1" "<= 1.05" "$(verdict 1.05 "$r0" "$r1")"

perRow everything 48000 -- "everything on" 512
e=("${fig[@]}")
row 'everything on, 48 kHz, 512-sample blocks' "${e[0]} / ${e[1]}" "<= 1100" "$(verdict 1100 "${e[@]}")"

perRow brackwellAutomated 48000 --automate -- "Brackwell" 512
r0=$(ratioOf "${fig[0]}" "${b[0]}") r1=$(ratioOf "${fig[1]}" "${b[1]}")
row '"Brackwell", every non-switch parameter automated' "${fig[0]} / ${fig[1]}" "" ""
row '  automated against static' "$r0 / $r1" "<= 1.20" "$(verdict 1.2 "$r0" "$r1")"

perRow everythingAutomated 48000 --automate -- "everything on" 512
r0=$(ratioOf "${fig[0]}" "${e[0]}") r1=$(ratioOf "${fig[1]}" "${e[1]}")
row 'everything on, every non-switch parameter automated' "${fig[0]} / ${fig[1]}" "" ""
row '  automated against static' "$r0 / $r1" "<= 1.20" "$(verdict 1.2 "$r0" "$r1")"

if [ -n "$lv2Dir" ]; then
    # The plug-in's run() and all it calls, counted inside lv2file over the spoken passage
    # played three times (the host's own reading and writing of the files stays out).
    sox "$work/spoken-48000.wav" "$work/spoken-long.wav" repeat 2
    LV2_PATH="$lv2Dir" valgrind --tool=callgrind --toggle-collect='corvane::lv2::Plugin::run*' \
        --callgrind-out-file="$work/lv2.cg" lv2file -i "$work/spoken-long.wav" -o "$work/lv2-out.wav" -P Brackwell \
        -b 512 --ignore-clipping urn:tarn:corvane >/dev/null 2>&1
    ir=$(awk '/^totals:/ { print $2 }' "$work/lv2.cg")
    lv2=$(perFrame "$ir" "$(soxi -s "$work/spoken-long.wav")")
    row '"Brackwell" through the LV2 (whole run()), spoken, 48 kHz' "$lv2" "<= 470" "$(verdict 470 "$lv2")"
fi

alone=() many=() ratio=() mb=() manyIr=()
for m in 0 1; do
    material=()
    if [ $m = 1 ]; then material=(--material="$work/spoken-48000.wav"); fi
    read -r ir frames _ est < <(CACHE_SIM=1 run alone$m --instances=1 "${material[@]}" "Brackwell" $instanceSeconds 48000 2 64)
    alone[$m]=$(perFrame "$est" "$frames")
    read -r ir frames bytes est < <(CACHE_SIM=1 run many$m --instances=$instances "${material[@]}" "Brackwell" $instanceSeconds 48000 2 64)
    many[$m]=$(perFrame "$est" "$frames" $instances)
    manyIr[$m]=$(perFrame "$ir" "$frames" $instances)
    ratio[$m]=$(ratioOf "${many[$m]}" "${alone[$m]}")
    mb[$m]=$(awk -v b="$bytes" 'BEGIN { printf "%.2f", b / 1e6 }')
done
row '"Brackwell", 64-sample blocks, one instance: estimated cycles' "${alone[0]} / ${alone[1]}" "" ""
row "  $instances instances in turn, each: estimated cycles" "${many[0]} / ${many[1]}" "" ""
row "  $instances instances in turn, each: instructions" "${manyIr[0]} / ${manyIr[1]}" "" ""
row "  $instances instances against one, per instance" "${ratio[0]} / ${ratio[1]}" "<= 1.15" "$(verdict 1.15 "${ratio[@]}")"
row "  heap per instance of $instances (MB)" "${mb[0]} / ${mb[1]}" "<= 2.5" "$(verdict 2.5 "${mb[@]}")"

read -r ir _ _ _ < <(run construct --construct "Brackwell" 1 48000 2 512)
row 'construct + prepare + state block of "Brackwell" (instructions)' "$ir" "<= $constructBudget (20 ms)" \
    "$(verdict $constructBudget "$ir")"

if [ -n "$table" ]; then
    mkdir -p "$(dirname "$table")"
    {
        echo "| Instructions per stereo frame (callgrind) | Figure | Target | Result |"
        echo "|---|---|---|---|"
        for r in "${rows[@]}"; do echo "| ${r//|/ | } |"; done
    } >"$table"
fi
