#!/usr/bin/env bash
# Checks the Windows files as a user's machine would see them, without running them:
#   check_deliverables.sh VST3_BUNDLE STANDALONE_EXE RENDER_EXE VERSION CLAP
# - the VST3 bundle holds its module at Contents/x86_64-win/Corvane.vst3;
# - each file imports only DLLs that Windows itself provides (nothing of MinGW's runtime);
# - the standalone program is a GUI program and the renderer a console one;
# - each carries the version resource: company "Tarn", product and description "Corvane", VERSION,
#   and no debug information;
# - the two programs carry the application icon and a manifest with per-monitor DPI awareness and
#   UTF-8 as the code page;
# - the bundle carries Contents/Resources/moduleinfo.json of VERSION, desktop.ini and Plugin.ico;
# - the CLAP plug-in exports clap_entry alone.
set -uo pipefail

if [ $# -ne 5 ]; then
    echo "usage: $0 VST3_BUNDLE STANDALONE_EXE RENDER_EXE VERSION CLAP" >&2
    exit 2
fi
bundle=$1
standalone=$2
render=$3
version=$4
clap=$5
system32=${WINEPREFIX:-}/drive_c/windows/system32
objdump=x86_64-w64-mingw32-objdump
windres=x86_64-w64-mingw32-windres
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

command -v $objdump > /dev/null && command -v $windres > /dev/null || { echo "no $objdump or $windres: run scripts/setup.sh --windows" >&2; exit 1; }
[ -d "$system32" ] || { echo "no Wine prefix at WINEPREFIX=${WINEPREFIX:-}: run through run_under_wine.sh" >&2; exit 1; }

module=$bundle/Contents/x86_64-win/Corvane.vst3
[ -f "$module" ] || fail "no module at $module"

check_imports() { # file
    local dlls
    dlls=$($objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p')
    [ -n "$dlls" ] || fail "$(basename "$1") lists no imports"
    for dll in $dlls; do
        # Wine's system folder stands in for the Windows one; MinGW's own DLLs are lib*.dll.
        if [[ ${dll,,} == lib* ]] || [ -z "$(find "$system32" -maxdepth 1 -iname "$dll" -print -quit)" ]; then
            fail "$(basename "$1") imports $dll, which is no Windows system DLL"
        fi
    done
    echo "$(basename "$1"): $(echo $dlls | tr ' ' ',')"
}

subsystem_of() { # file -> the subsystem number of the PE header
    $objdump -p "$1" | sed -n 's/^Subsystem[[:space:]]*0*\([0-9]*\).*/\1/p'
}

check_version() { # file
    local rc
    rc=$($windres -i "$1" -O rc 2> /dev/null)
    for want in '"CompanyName", "Tarn"' '"FileDescription", "Corvane"' '"ProductName", "Corvane"' \
                '"FileVersion", "'"$version"'"' '"ProductVersion", "'"$version"'"' "FILEVERSION ${version//./, }, 0"; do
        grep -q -F "$want" <<< "$rc" || fail "$(basename "$1") has no version resource entry $want"
    done
}

check_release() { # file
    local sections
    sections=$($objdump -h "$1" | awk '$2 ~ /^\.debug/ { print $2 }' | tr '\n' ' ')
    [ -z "$sections" ] || fail "$(basename "$1") carries debug information: $sections"
}

check_icon_and_manifest() { # file
    local rc
    rc=$($windres -i "$1" -O rc 2> /dev/null)
    grep -q 'RT_GROUP_ICON' <<< "$rc" || fail "$(basename "$1") has no icon"
    grep -q '^1 24 /\* RT_MANIFEST' <<< "$rc" || fail "$(basename "$1") has no application manifest"
    for want in 'PerMonitorV2' 'true/pm' '>UTF-8<'; do
        grep -q -F "$want" <<< "$rc" || fail "$(basename "$1")'s manifest lacks $want"
    done
}

for f in "$module" "$standalone" "$render" "$clap"; do
    [ -f "$f" ] || { fail "missing $f"; continue; }
    check_imports "$f"
    check_version "$f"
    check_release "$f"
done
for f in "$standalone" "$render"; do
    [ -f "$f" ] && check_icon_and_manifest "$f"
done
for f in desktop.ini Plugin.ico Contents/Resources/moduleinfo.json; do
    [ -s "$bundle/$f" ] || fail "the bundle has no $f"
done
grep -q "\"Version\": \"$version\"" "$bundle/Contents/Resources/moduleinfo.json" 2> /dev/null \
    || fail "moduleinfo.json does not carry version $version"
grep -q 'IconResource=Plugin.ico' "$bundle/desktop.ini" 2> /dev/null || fail "desktop.ini does not name Plugin.ico"
# A CLAP host finds the plug-in through its one export.
exports=$($objdump -p "$clap" 2> /dev/null | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk 'NF >= 2 { print $NF }' | grep -v Table)
[ "$exports" = "clap_entry" ] || fail "Corvane.clap exports '$(echo $exports)', not clap_entry alone"
[ "$(subsystem_of "$standalone")" = 2 ] || fail "Corvane.exe is not a GUI program"
[ "$(subsystem_of "$render")" = 3 ] || fail "corvane-render.exe is not a console program"

if [ $failures -ne 0 ]; then
    exit 1
fi
echo "bundle layout, imports, subsystems, version resources, icons, manifests and bundle files as expected"
