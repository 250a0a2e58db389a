#!/usr/bin/env bash
# Compares the output of two builds of corvane-profile bit for bit over the bench's settings:
# every factory preset, everything on, and the automated rows, at a few rates, channel counts
# and block sizes. For speed work that must not change the sound.
#
#   tools/bench/compare-outputs.sh REFERENCE_PROFILE NEW_PROFILE
set -euo pipefail

reference=${1:?usage: compare-outputs.sh REFERENCE_PROFILE NEW_PROFILE}
candidate=${2:?usage: compare-outputs.sh REFERENCE_PROFILE NEW_PROFILE}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

presets=$("$candidate" --list-presets)
differ=0
compare() { # compare LABEL ARGS...
    local label=$1
    shift
    "$reference" --dump="$work/a" "$@" >/dev/null
    "$candidate" --dump="$work/b" "$@" >/dev/null
    if ! cmp -s "$work/a" "$work/b"; then
        echo "differs: $label"
        differ=1
    fi
}

for layout in "48000 2 512" "44100 1 64" "96000 2 100"; do
    # shellcheck disable=SC2086
    {
        while IFS= read -r preset; do
            compare "$preset ($layout)" "$preset" 1 $layout
        done <<<"$presets"
        compare "everything on ($layout)" "everything on" 1 $layout
        compare "Brackwell automated ($layout)" --automate "Brackwell" 1 $layout
        compare "everything on automated ($layout)" --automate "everything on" 1 $layout
    }
done
if [ "$differ" = 0 ]; then echo "identical"; fi
exit "$differ"
