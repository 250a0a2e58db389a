#!/usr/bin/env bash
# layers_test.sh SOURCE_DIR: no folder includes one above it. From the bottom: the engine, the
# presets and state, the editor, the plug-in shell's processor; the shell's small services
# (edit history, editor connection, start-up hooks, UTF-8) serve the presets and the editor.
# Only the processor creates the editor.
set -euo pipefail
cd "$1"
status=0
forbid() { # forbid FOLDER PATTERN WHY
    local hits
    hits=$(grep -rnE "^#include \"($2)" "$1" --include='*.h' --include='*.cpp' || true)
    if [ -n "$hits" ]; then
        echo "FAIL: $3:"
        echo "$hits"
        status=1
    fi
}
forbid engine 'presets/|ui/|plugin/|lv2/|tools/' "the engine includes a layer above it"
forbid presets 'ui/|lv2/|tools/|plugin/CorvaneProcessor' "the presets include a layer above them"
forbid ui 'lv2/|tools/|plugin/CorvaneProcessor' "the editor includes the processor or a host"
forbid plugin 'lv2/|tools/' "the shell includes a host"

editors=$(grep -rlE 'new CorvaneEditor|make_unique<CorvaneEditor>' engine presets ui plugin lv2 tools --include='*.cpp' --include='*.h' || true)
if [ "$editors" != "plugin/CorvaneProcessor.cpp" ]; then
    echo "FAIL: the editor is created outside the processor: $editors"
    status=1
fi
uiIncluders=$(grep -rlE '^#include "ui/' plugin || true)
if [ -n "$uiIncluders" ] && [ "$uiIncluders" != "plugin/CorvaneProcessor.cpp" ]; then
    echo "FAIL: only the processor's source may include the editor: $uiIncluders"
    status=1
fi
[ $status -eq 0 ] && echo "layers hold"
exit $status
