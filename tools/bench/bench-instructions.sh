#!/usr/bin/env bash
# Instruction counts of the processor under callgrind, one row per setting, with the targets:
# the verdicts of these rows do not depend on what else the machine is doing.
#
#   tools/bench/bench-instructions.sh PROFILE_BINARY [OUTPUT_TABLE]
#
# Every row runs corvane-profile over the bench's speech material with counting around the
# measured blocks only, and divides by the stereo frames processed. The rows of many instances
# also simulate the caches: instructions alone cannot show one instance evicting another, so
# those two rows compare an estimate of cycles (instructions + 10 per first-level miss + 100
# per last-level miss, callgrind's usual weights) instead.
set -euo pipefail

profile=${1:?usage: bench-instructions.sh PROFILE_BINARY [OUTPUT_TABLE]}
table=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds=2         # of audio per row, after the rig's two seconds of warm-up
instanceSeconds=1 # per instance in the many-instance rows
instances=32
# 20 ms at one instruction per cycle of a 2 GHz core: a conservative reading of a time target.
constructBudget=40000000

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
verdict() { # verdict VALUE LIMIT: met when VALUE <= LIMIT
    awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l ? "met" : "MISSED") }'
}
perFrame() { # perFrame INSTRUCTIONS FRAMES [INSTANCES]
    awk -v i="$1" -v f="$2" -v n="${3:-1}" 'BEGIN { printf "%.0f", i / (f * n) }'
}
row() { rows+=("$1|$2|$3|$4"); printf '%-62s %16s  %-24s %s\n' "$1" "$2" "$3" "$4"; }

printf '%-62s %16s  %-24s %s\n' "Instructions per stereo frame (callgrind)" "figure" "target" "result"

read -r ir frames _ _ < <(run brackwell "Brackwell" $seconds 48000 2 512)
brackwell=$(perFrame "$ir" "$frames")
row '"Brackwell", 48 kHz, 512-sample blocks' "$brackwell" "<= 900" "$(verdict "$brackwell" 900)"

read -r ir frames _ _ < <(run brackwell96 "Brackwell" $seconds 96000 2 512)
b96=$(perFrame "$ir" "$frames")
row '"Brackwell", 96 kHz, 512-sample blocks' "$b96" "<= 850" "$(verdict "$b96" 850)"

read -r ir frames _ _ < <(run brackwell64 "Brackwell" $seconds 48000 2 64)
b64=$(perFrame "$ir" "$frames")
ratio=$(awk -v a="$b64" -v b="$brackwell" 'BEGIN { printf "%.3f", a / b }')
row '"Brackwell", 48 kHz, 64-sample blocks' "$b64" "" ""
row '  64-sample against 512-sample blocks' "$ratio" "<= 1.05" "$(verdict "$ratio" 1.05)"

read -r ir frames _ _ < <(run everything "everything on" $seconds 48000 2 512)
everything=$(perFrame "$ir" "$frames")
row 'everything on, 48 kHz, 512-sample blocks' "$everything" "<= 2400" "$(verdict "$everything" 2400)"

read -r ir frames _ _ < <(run brackwellAutomated --automate "Brackwell" $seconds 48000 2 512)
ba=$(perFrame "$ir" "$frames")
ratio=$(awk -v a="$ba" -v b="$brackwell" 'BEGIN { printf "%.3f", a / b }')
row '"Brackwell", every non-switch parameter automated' "$ba" "" ""
row '  automated against static' "$ratio" "<= 1.20" "$(verdict "$ratio" 1.2)"

read -r ir frames _ _ < <(run everythingAutomated --automate "everything on" $seconds 48000 2 512)
ea=$(perFrame "$ir" "$frames")
ratio=$(awk -v a="$ea" -v b="$everything" 'BEGIN { printf "%.3f", a / b }')
row 'everything on, every non-switch parameter automated' "$ea" "" ""
row '  automated against static' "$ratio" "<= 1.20" "$(verdict "$ratio" 1.2)"

read -r ir frames _ aloneEst < <(CACHE_SIM=1 run alone --instances=1 "Brackwell" $instanceSeconds 48000 2 64)
alone=$(perFrame "$aloneEst" "$frames")
read -r ir frames bytes manyEst < <(CACHE_SIM=1 run many --instances=$instances "Brackwell" $instanceSeconds 48000 2 64)
many=$(perFrame "$manyEst" "$frames" $instances)
manyIr=$(perFrame "$ir" "$frames" $instances)
ratio=$(awk -v a="$many" -v b="$alone" 'BEGIN { printf "%.3f", a / b }')
mb=$(awk -v b="$bytes" 'BEGIN { printf "%.2f", b / 1e6 }')
row '"Brackwell", 64-sample blocks, one instance: estimated cycles' "$alone" "" ""
row "  $instances instances in turn, each: estimated cycles" "$many ($manyIr instr.)" "" ""
row "  $instances instances against one, per instance" "$ratio" "<= 1.15" "$(verdict "$ratio" 1.15)"
row "  heap per instance of $instances (MB)" "$mb" "<= 2.5" "$(verdict "$mb" 2.5)"

read -r ir _ _ _ < <(run construct --construct "Brackwell" 1 48000 2 512)
row 'construct + prepare + state block of "Brackwell" (instructions)' "$ir" "<= $constructBudget (20 ms)" \
    "$(verdict "$ir" $constructBudget)"

if [ -n "$table" ]; then
    mkdir -p "$(dirname "$table")"
    {
        echo "| Instructions per stereo frame (callgrind) | Figure | Target | Result |"
        echo "|---|---|---|---|"
        for r in "${rows[@]}"; do echo "| ${r//|/ | } |"; done
    } >"$table"
fi
