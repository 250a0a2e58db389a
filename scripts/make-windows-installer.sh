#!/usr/bin/env bash
# make-windows-installer.sh WINDOWS_BUILD_DIR OUT_DIR: Corvane-<version>-win64-setup.exe (NSIS) and the
# portable Corvane-<version>-win64.zip from the Windows build's files, made in WINDOWS_BUILD_DIR/installer
# (where the Windows tests find them) and copied to OUT_DIR.
set -euo pipefail
build=$(cd "$1" && pwd) out=$2
src=$(cd "$(dirname "$0")/.." && pwd)
version=$(head -n 1 "$src/VERSION")
# shellcheck source=source-date.sh
. "$src/scripts/source-date.sh"
command -v makensis > /dev/null || { echo "no makensis: run scripts/setup.sh --windows" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

name=Corvane-$version-win64
stage=$build/installer/$name
rm -rf "$build/installer"
mkdir -p "$stage"
cp "$build/Corvane_artefacts/Release/Standalone/Corvane.exe" "$build/tools/corvane-render.exe" "$stage/"
cp -r "$build/Corvane_artefacts/Release/VST3/Corvane.vst3" "$stage/"
for f in Corvane.exe corvane-render.exe Corvane.vst3/Contents/x86_64-win/Corvane.vst3 Corvane.vst3/desktop.ini \
         Corvane.vst3/Plugin.ico Corvane.vst3/Contents/Resources/moduleinfo.json; do
    [ -f "$stage/$f" ] || { echo "make-windows-installer: the Windows build has no $f" >&2; exit 1; }
done
# The licence page shows the copyright file, with Windows line ends.
sed 's/$/\r/' "$src/packaging/debian/copyright" > "$build/installer/license.txt"
size_kb=$(du -sk --apparent-size "$stage" | cut -f1)

# A CLAP plug-in, once the build makes one, goes in as well.
clap=$(find "$build/Corvane_artefacts/Release" -name Corvane.clap -type f 2> /dev/null | head -n 1)
if [ -n "$clap" ]; then
    cp "$clap" "$stage/Corvane.clap"
    clap_define=(-DCLAP="$stage/Corvane.clap")
else
    clap_define=()
fi
setup=$build/installer/$name-setup.exe
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" -DSIZE_KB="$size_kb" \
    -DICON="$src/packaging/icons/Corvane.ico" -DLICENSE="$build/installer/license.txt" "${clap_define[@]}" \
    "$src/packaging/windows/installer.nsi"

# The portable archive: the same files in one folder, with a note on where the plug-in goes.
cat > "$stage/README.txt" << NOTE
Corvane $version for 64-bit Windows, portable.

Corvane.exe         the standalone program; runs from this folder.
corvane-render.exe  renders WAV and AIFF files through the chain (corvane-render --help).
Corvane.vst3        the VST3 plug-in: copy the whole folder into
                    C:\Program Files\Common Files\VST3\ for every host to find it.

The installer, $name-setup.exe, does all this and adds a Start-menu entry and an uninstaller.
NOTE
sed -i 's/$/\r/' "$stage/README.txt"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
zip=$build/installer/$name.zip
rm -f "$zip"
(cd "$build/installer" && cmake -E tar cf "$zip" --format=zip --mtime="$(date -u -d "@$SOURCE_DATE_EPOCH" "+%Y-%m-%d %H:%M:%S UTC")" "$name")
cp "$setup" "$zip" "$out/"
echo "$out/$(basename "$setup")"
echo "$out/$(basename "$zip")"
