#!/usr/bin/env bash
# ardour_test.sh LV2_DIR SCRIPT RENDER WORK_DIR: a new instance in a headless Ardour session holds the
# start preset's values, and a reloaded session holds what was saved.
set -euo pipefail
lv2dir=$1 script=$2 render=$3 work=$4
command -v ardour7-lua > /dev/null || { echo "SKIP: ardour7-lua is not installed (Debian package ardour)"; exit 77; }
export LV2_PATH=$lv2dir CORVANE_ARDOUR_DIR=$work/session
source "$(dirname "$0")/private_home.sh"
trap 'rm -rf "$HOME"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

run() { CORVANE_ARDOUR_PHASE=$1 timeout 120 ardour7-lua "$script" > "$work/$1.log" 2>&1 || { cat "$work/$1.log"; fail "ardour7-lua $1"; }; }
value() { awk -v name="$2" '$1 == "param" { $1 = ""; v = $NF; $NF = ""; sub(/^ +/, ""); sub(/ +$/, ""); if ($0 == name) print v }' "$work/$1.log"; }

run create
expected=$("$render" --list-params | tail -n +2 | grep -c .)
[ "$(grep -c '^param' "$work/create.log")" -eq "$expected" ] || { cat "$work/create.log"; fail "expected $expected parameters"; }
# Brackwell's values, and some it leaves at their defaults.
for pair in "Comp=61" "Body=-7.8" "Tone=68.8" "Air Freq=12000" "Reverb Width=111.4" "Delay Time=3" "Delay Feedback=16.5" \
            "Comp On=1" "Input=0" "Mix=100" "Low Cut=20" "Tremolo Division=5"; do
    name=${pair%=*} want=${pair#*=}
    got=$(value create "$name")
    awk -v a="$got" -v b="$want" 'BEGIN { exit !(a != "" && (a - b < 1e-3 && b - a < 1e-3)) }' || fail "new instance: $name is '$got', expected $want"
done

run reload
for pair in "Drive=12.5" "Comp=61" "Tone=68.8" "Air Freq=12000" "Delay Time=3"; do
    name=${pair%=*} want=${pair#*=}
    got=$(value reload "$name")
    awk -v a="$got" -v b="$want" 'BEGIN { exit !(a != "" && (a - b < 1e-3 && b - a < 1e-3)) }' || fail "after the reload: $name is '$got', expected $want"
done
echo "Ardour session checks passed"
