#!/usr/bin/env bash
# clap_test.sh CORVANE.clap HOST RENDER VOICE WORK_DIR
# The host is first run on another team's CLAP plug-ins (zam-plugins), so that what it finds in
# ours is ours: then Corvane's descriptors, parameters, audio against corvane-render, state,
# automation inside blocks and the editor under a virtual X server.
set -uo pipefail
clap=$1 host=$2 render=$3 voice=$4 work=$5
source "$(dirname "$0")/../lv2/private_home.sh"
trap 'rm -rf "$HOME"' EXIT

status=0
fail() { echo "FAIL: $*"; status=1; }

# The largest sample difference between two float WAV files of the same shape.
difference() {
    sox -m -v 1 "$1" -v -1 "$2" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }'
}
within() { awk -v d="$1" -v limit="$2" 'BEGIN { exit !(d != "" && d <= limit) }'; }

"$voice" "$work/mono.wav" > /dev/null || exit 1
"$voice" "$work/stereo.wav" --stereo > /dev/null || exit 1

# --- The host on another team's plug-ins ---------------------------------------------------
zam=/usr/lib/clap/ZamCompX2.clap
if [ ! -f "$zam" ]; then
    fail "$zam is missing: scripts/setup.sh installs zam-plugins"
else
    zid=com.zamaudio.ZamCompX2
    "$host" describe "$zam" > "$work/zam.tsv" || fail "the host's checks on $zid"
    grep -q "^plugin	$zid	" "$work/zam.tsv" || fail "the host does not list $zid"
    [ "$(grep -c '^param	' "$work/zam.tsv")" -ge 5 ] || fail "the host lists no parameters of $zid"
    "$host" render "$zam" "$zid" "$work/stereo.wav" "$work/zam-flat.wav" || fail "render through $zid"
    "$host" render "$zam" "$zid" "$work/stereo.wav" "$work/zam-comp.wav" --set Threshold=-40 --set Ratio=10 \
        || fail "render through $zid with settings"
    d=$(difference "$work/zam-flat.wav" "$work/zam-comp.wav")
    within "$d" 0.001 && fail "the host's parameter values do not reach $zid"
    # zam applies a change at the start of its block; the host sees it land there.
    "$host" automate "$zam" "$zid" "$work/stereo.wav" Makeup 12 1000 512 > "$work/zam-automation.txt" 2>&1
    grep -q "first changed frame" "$work/zam-automation.txt" || fail "automation through $zid"
fi

# --- Corvane -----------------------------------------------------------------------------
"$host" describe "$clap" > "$work/corvane.tsv" || fail "the host's checks on Corvane.clap"
for id in com.tarn.corvane com.tarn.corvane.mono; do
    grep -q "^plugin	$id	" "$work/corvane.tsv" || fail "$id is not listed"
done
grep -q "^ports	com.tarn.corvane	1	2	1	2$" "$work/corvane.tsv" || fail "the stereo plug-in's ports"
grep -q "^ports	com.tarn.corvane.mono	1	1	1	1$" "$work/corvane.tsv" || fail "the mono plug-in's ports"
grep -q "^latency	com.tarn.corvane	0$" "$work/corvane.tsv" || fail "latency"

# The parameters: the table's, in its order, with its names; the stepped ones are the switches
# and choices.
"$render" --list-params | tail -n +2 > "$work/table.txt"
awk -F'\t' '$1 == "param" && $2 == "com.tarn.corvane" { print $4 }' "$work/corvane.tsv" > "$work/clap-names.txt"
# The listing's columns are 20 characters wide; the name is the second.
awk '{ name = substr($0, 21, 20); sub(/ +$/, "", name); print name }' "$work/table.txt" > "$work/table-names.txt"
diff "$work/table-names.txt" "$work/clap-names.txt" > /dev/null || fail "the CLAP parameters are not the table's names in order"
stepped=$(awk -F'\t' '$1 == "param" && $2 == "com.tarn.corvane" && int($12 / 1) % 2 == 1' "$work/corvane.tsv" | wc -l)
[ "$stepped" -gt 0 ] || fail "no parameter is stepped"
ids=$(awk -F'\t' '$1 == "param" && $2 == "com.tarn.corvane" { print $3 }' "$work/corvane.tsv" | sort -u | wc -l)
[ "$ids" -eq "$(wc -l < "$work/table.txt")" ] || fail "parameter IDs are not unique ($ids)"
echo "parameters: $(wc -l < "$work/clap-names.txt") listed, $stepped stepped, $ids distinct IDs"

# Audio: the renderer's samples, in both layouts and at two block sizes, with settings.
for layout in stereo mono; do
    id=com.tarn.corvane; [ $layout = mono ] && id=com.tarn.corvane.mono
    for block in 512 64; do
        "$render" -q --tail 0 --block $block --bits 32f --set comp=90,drive=40,dlyOn=1,fxFlangerOn=1 "$work/$layout.wav" \
            -o "$work/ref-$layout-$block.wav" || fail "corvane-render"
        "$host" render "$clap" $id "$work/$layout.wav" "$work/clap-$layout-$block.wav" --block $block \
            --set "Comp=90" --set "Drive=40" --set "Delay On=1" --set "Flanger On=1" || fail "render through $id"
        d=$(difference "$work/ref-$layout-$block.wav" "$work/clap-$layout-$block.wav")
        echo "audio $layout, $block-sample blocks: largest difference $d"
        within "$d" 0.000001 || fail "$id at $block-sample blocks differs from corvane-render by $d"
    done
done

# State: every value survives a save and a load, and the block is the one the other formats
# and the renderer read.
"$host" state "$clap" com.tarn.corvane "$work/stereo.wav" --save "$work/state.bin" || fail "the state round trip"
"$render" -q --tail 0 --block 256 --bits 32f --state "$work/state.bin" "$work/stereo.wav" -o "$work/ref-state.wav" \
    || fail "corvane-render reads the CLAP state"
"$host" render "$clap" com.tarn.corvane "$work/stereo.wav" "$work/clap-state.wav" --block 256 --state "$work/state.bin" \
    || fail "render with the saved state"
d=$(difference "$work/ref-state.wav" "$work/clap-state.wav")
echo "state: renders with the saved state differ by $d"
within "$d" 0.000001 || fail "the CLAP state renders differently in corvane-render ($d)"

# Automation lands on its frame inside the block.
for frame in 1000 4500 77; do
    "$host" automate "$clap" com.tarn.corvane "$work/stereo.wav" Output -6 $frame 512 --exact || fail "automation at frame $frame"
done
# With a synced rack effect running, the cut at the event must not look like a locate to the engine.
"$host" automate "$clap" com.tarn.corvane "$work/stereo.wav" "Flanger Depth" 90 4500 512 --exact \
    --set "Flanger On=1" --set "Flanger Sync=1" --set "Flanger Mix=80" || fail "automation with a synced flanger"

# The editor, embedded in a window of the host's, opened and closed under a virtual X server.
# shellcheck source=../xvfb.sh
. "$(dirname "$0")/../xvfb.sh"
if start_xvfb_and_wm "$work" 30 1600x1000x24; then
    trap 'kill $wm_pid $xvfb_pid 2> /dev/null; wait $wm_pid $xvfb_pid 2> /dev/null; rm -rf "$HOME"' EXIT
    if [ -f "${zam:-}" ]; then
        timeout 120 "$host" gui "$zam" com.zamaudio.ZamCompX2 2 || fail "the host's editor checks on zam"
    fi
    for id in com.tarn.corvane com.tarn.corvane.mono; do
        timeout 300 "$host" gui "$clap" $id 5 || fail "the editor of $id"
    done
else
    cat "$work/xvfb.log"
    fail "no virtual X server with a window manager within 30 s"
fi

[ $status -eq 0 ] && echo "CLAP checks passed"
exit $status
