#!/usr/bin/env bash
# The Windows installer under Wine, as a user would run it from a script:
#   installer_under_wine.sh WINE SETUP_EXE VERSION LINUX_VOICE WORKDIR
# installs silently (/S); checks every installed file, the Start-menu entry and the Add/Remove
# Programs entry; runs the installed corvane-render.exe (its version, a render, wildcard inputs,
# a reserved device name); uninstalls silently with the registered command; checks that nothing
# of it is left.
set -uo pipefail
if [ $# -ne 5 ]; then
    echo "usage: $0 WINE SETUP_EXE VERSION LINUX_VOICE WORKDIR" >&2
    exit 2
fi
wine=$1 setup=$2 version=$3 linux_voice=$4 work=$5
[ -f "$setup" ] || { echo "SKIP: no $setup (make windows-installer)"; exit 77; }
[ -x "$linux_voice" ] || { echo "FAIL: no Linux build at $linux_voice: make build first"; exit 1; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
c=$WINEPREFIX/drive_c
program=$c/Program\ Files/Corvane
vst3=$c/Program\ Files/Common\ Files/VST3
bundle=$vst3/Corvane.vst3
clap=$c/Program\ Files/Common\ Files/CLAP
link=$c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Corvane.lnk
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvane'
files=("$program/Corvane.exe" "$program/corvane-render.exe" "$program/Uninstall.exe"
       "$bundle/Contents/x86_64-win/Corvane.vst3" "$bundle/Contents/Resources/moduleinfo.json"
       "$bundle/desktop.ini" "$bundle/Plugin.ico" "$clap/Corvane.clap" "$link")
value() { timeout 60 "$wine" reg query "$key" /v "$1" 2> /dev/null | tr -d '\r' | awk -v n="$1" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'; }

rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
# A run that failed half-way leaves nothing for this one to trip over.
rm -rf "$program" "$bundle" "$clap" "$link"
timeout 60 "$wine" reg delete "$key" /f > /dev/null 2>&1

t0=$SECONDS
timeout 300 "$wine" "$setup" /S > install.log 2>&1 || fail "the silent install exited $?: $(tail -n 5 install.log)"
echo "installed in $((SECONDS - t0)) s"
for f in "${files[@]}"; do
    [ -s "$f" ] || fail "not installed: ${f#$c/}"
done
extra=$( (find "$program" "$bundle" "$clap" -type f; echo "$link") | sort | comm -23 - <(printf '%s\n' "${files[@]}" | sort))
[ -z "$extra" ] || fail "installed beyond the expected files: $extra"
[ "$(value DisplayName)" = "Corvane" ] || fail "Add/Remove Programs: DisplayName is '$(value DisplayName)'"
[ "$(value DisplayVersion)" = "$version" ] || fail "Add/Remove Programs: DisplayVersion is '$(value DisplayVersion)'"
[ "$(value Publisher)" = "Tarn" ] || fail "Add/Remove Programs: Publisher is '$(value Publisher)'"
quiet=$(value QuietUninstallString)
[ "$quiet" = '"C:\Program Files\Corvane\Uninstall.exe" /S' ] || fail "Add/Remove Programs: QuietUninstallString is '$quiet'"

render='C:\Program Files\Corvane\corvane-render.exe'
got=$(timeout 60 "$wine" "$render" --version 2> /dev/null | tr -d '\r')
[ "$got" = "corvane-render $version" ] || fail "the installed corvane-render.exe --version printed '$got'"
timeout 60 "$linux_voice" take1.wav --seconds 1 > /dev/null 2>&1 && cp take1.wav take2.wav || fail "corvane-voice"
# Windows shells leave wildcards to the program.
timeout 120 "$wine" "$render" -q '*.wav' --out-dir out > render.log 2>&1 || fail "rendering *.wav: $(tail -n 3 render.log)"
[ -s out/take1.wav ] && [ -s out/take2.wav ] || fail "*.wav did not render both takes: $(ls out 2> /dev/null)"
timeout 60 "$wine" "$render" -q take1.wav -o NUL.wav > reserved.log 2>&1
grep -q 'reserved device name' reserved.log || fail "-o NUL.wav: $(tr -d '\r' < reserved.log)"

t0=$SECONDS
uninstall=$(sed 's/^"\(.*\)" \/S$/\1/' <<< "$quiet")
timeout 120 "$wine" "$uninstall" /S > uninstall.log 2>&1 || fail "the silent uninstall exited $?: $(tail -n 5 uninstall.log)"
# The uninstaller runs on from a copy of itself in the temporary folder, to remove the original.
for _ in $(seq 1 120); do
    [ -e "$program" ] || [ -e "$bundle" ] || break
    sleep 0.5
done
echo "uninstalled in $((SECONDS - t0)) s"
for f in "${files[@]}" "$program" "$bundle" "$vst3" "$clap"; do
    [ ! -e "$f" ] || fail "left after the uninstall: ${f#$c/}"
done
timeout 60 "$wine" reg query "$key" > /dev/null 2>&1 && fail "the Add/Remove Programs entry is left"

[ $failures -eq 0 ] && echo "install, registry entry, installed renderer and uninstall as expected"
[ $failures -eq 0 ]
