#!/usr/bin/env bash
# install_test.sh BUILD_DIR SOURCE_DIR STAGE VERSION: installs the build's one component into STAGE
# (with its own manifest, so a real install's stays as it was), checks it, then uninstalls it.
set -uo pipefail
build=$1 src=$2 stage=$3 version=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
rm -rf "$stage"
manifest=$build/install_manifest_Unspecified.txt dirs=$build/install_dirs_Unspecified.txt
rm -f "$manifest" "$dirs"

DESTDIR=$stage cmake --install "$build" --component Unspecified > "$stage.log" 2>&1 || { cat "$stage.log"; exit 1; }
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
vst3=$(sed -n 's/^CORVANE_VST3_DIR:STRING=//p' "$build/CMakeCache.txt")
lv2=$(sed -n 's/^CORVANE_LV2_DIR:STRING=//p' "$build/CMakeCache.txt")
under() { case "$1" in /*) echo "$stage$1" ;; *) echo "$stage$prefix/$1" ;; esac; }
root=$stage$prefix

expected=(
    "$(under "$vst3")/Corvane.vst3/Contents/x86_64-linux/Corvane.so"
    "$(under "$vst3")/Corvane.vst3/Contents/Resources/moduleinfo.json"
    "$(under "$lv2")/Corvane.lv2/Corvane.so" "$(under "$lv2")/Corvane.lv2/manifest.ttl"
    "$(under "$lv2")/Corvane.lv2/corvane.ttl" "$(under "$lv2")/Corvane.lv2/presets.ttl"
    "$root/bin/corvane" "$root/bin/corvane-render"
    "$root/share/man/man1/corvane.1" "$root/share/man/man1/corvane-render.1"
    "$root/share/applications/com.tarn.corvane.desktop" "$root/share/metainfo/com.tarn.corvane.metainfo.xml"
    "$root/share/icons/hicolor/48x48/apps/corvane.png" "$root/share/icons/hicolor/128x128/apps/corvane.png"
    "$root/share/icons/hicolor/256x256/apps/corvane.png" "$root/share/icons/hicolor/scalable/apps/corvane.svg"
    "$root/share/doc/corvane/copyright"
)
if grep -q '^CORVANE_CLAP_DIR' "$build/CMakeCache.txt" && [ -n "$(find "$stage" -name '*.clap')" ]; then
    expected+=("$(find "$stage" -name '*.clap')")
fi
diff <(printf '%s\n' "${expected[@]}" | sort) <(find "$stage" -type f -o -type l | sort) > "$stage.diff" \
    || { fail "installed files differ from the expected (< expected, > installed):"; cat "$stage.diff"; }
[ -x "$root/bin/corvane" ] && [ -x "$root/bin/corvane-render" ] || fail "the programs are not executable"

for size in 48 128 256; do
    png=$root/share/icons/hicolor/${size}x$size/apps/corvane.png
    got=$(od -An -tu1 -j16 -N8 "$png" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
    [ "$got" = "${size}x$size" ] || fail "$png is $got"
done

for page in corvane corvane-render; do
    file=$root/share/man/man1/$page.1
    grep -q "^\.TH .*\"Corvane $version\"" "$file" || fail "$page.1 does not carry version $version"
    warnings=$(LC_ALL=C.UTF-8 groff -ww -z -man -Tutf8 "$file" 2>&1)
    [ -z "$warnings" ] || fail "groff -ww on $page.1: $warnings"
done
out=$(desktop-file-validate "$root/share/applications/com.tarn.corvane.desktop" 2>&1) && [ -z "$out" ] \
    || fail "desktop-file-validate: $out"
out=$(appstreamcli validate --no-net --pedantic "$root/share/metainfo/com.tarn.corvane.metainfo.xml" 2>&1) \
    || fail "appstreamcli validate: $out"
grep -q "<release version=\"$version\"" "$root/share/metainfo/com.tarn.corvane.metainfo.xml" || fail "metainfo: no release $version"

# A file of someone else's in a folder the install made keeps that folder.
mkdir -p "$root/share/applications" && touch "$root/share/applications/other.desktop"
DESTDIR=$stage cmake -DMANIFEST="$manifest" -DCREATED="$dirs" -P "$src/cmake/Uninstall.cmake" > "$stage.log" 2>&1 \
    || { cat "$stage.log"; fail "uninstall"; }
[ "$(find "$stage" -type f)" = "$root/share/applications/other.desktop" ] || fail "files left: $(find "$stage" -type f)"
[ -z "$(find "$stage" -type d -empty)" ] || fail "empty folders left: $(find "$stage" -type d -empty)"
rm -rf "$stage" "$stage.log" "$stage.diff"

[ $failures -eq 0 ] && echo "install, checks and uninstall passed"
[ $failures -eq 0 ]
