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
# A preset chosen in the host's menu and the session saved before any audio ran: the state
# block in the session holds the preset's values, and the reopened session shows them.
export CORVANE_ARDOUR_DIR=$work/preset-session
run preset
ttl=$(ls "$work"/preset-session/plugins/*/state*/state.ttl | head -1)
block=$(awk '/<urn:tarn:corvane:state> """/ { on = 1; sub(/.*"""/, "") } on { done = sub(/""".*/, ""); printf "%s", $0; if (done) exit }' "$ttl" \
        | tr -d ' \t' | base64 -d | tr -d '\0')
for want in 'presetName="Lo-Fi Tape"' 'id="drive" value="65.0"' 'id="chorus" value="20.0"' 'id="dlyLofi" value="1.0"'; do
    grep -qF "$want" <<<"$block" || fail "the state saved right after loading Lo-Fi Tape lacks $want"
done
run reload
for pair in "Drive=65" "Chorus=20" "Delay LoFi=1"; do
    name=${pair%=*} want=${pair#*=}
    got=$(value reload "$name")
    awk -v a="$got" -v b="$want" 'BEGIN { exit !(a != "" && (a - b < 1e-3 && b - a < 1e-3)) }' || fail "the reopened preset session: $name is '$got', expected $want"
done
echo "Ardour session checks passed"
