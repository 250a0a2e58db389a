#!/usr/bin/env bash
# test-package.sh DEB PHRASE_WAV: installs the package in a clean Debian 12 root with apt, as a user
# would, checks what it installed, purges it and checks that nothing of it is left. Needs root (sudo).
# The root is made afresh each time (mmdebstrap, about 15 s from a near mirror).
set -uo pipefail
deb=$(readlink -f "$1") phrase=$(readlink -f "$2")
version=$(dpkg-deb -f "$deb" Version)
# The chroot needs root.
[ "$(id -u)" -eq 0 ] || exec sudo bash "$0" "$deb" "$phrase"
command -v mmdebstrap > /dev/null || { echo "test-package: no mmdebstrap: run scripts/setup.sh --package"; exit 2; }

work=$(mktemp -d /tmp/corvane-package.XXXXXX)
fs=$work/fs
mounted=()
cleanup() {
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -R "${mounted[i]}" 2> /dev/null || umount -l "${mounted[i]}" 2> /dev/null
    done
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
step() { echo "== $*"; }
inside() { chroot "$fs" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive /bin/bash -c "$1"; }

start=$SECONDS
# The host's own package sources, so the root installs from where this machine does.
sources=()
for f in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list; do
    [ -s "$f" ] && { sources=("$f"); break; }
done
if ! mmdebstrap --variant=apt --include=ca-certificates bookworm "$fs" "${sources[@]}" > "$work/root.log" 2>&1; then
    echo "test-package: could not make the Debian 12 root"; tail -n 20 "$work/root.log"; exit 2
fi
step "clean Debian 12 root made in $((SECONDS - start)) s"
for m in proc dev sys; do
    case $m in
        proc) mount -t proc proc "$fs/proc" ;;
        *) mount --rbind "/$m" "$fs/$m" && mount --make-rslave "$fs/$m" ;;
    esac && mounted+=("$fs/$m")
done
cp /etc/resolv.conf "$fs/etc/resolv.conf"
cp "$deb" "$phrase" "$fs/tmp/"
name=$(basename "$deb") wav=$(basename "$phrase")
inside "dpkg-query -W -f '\${Package}\n'" | sort > "$work/packages-before"
find "$fs" -xdev \( -path "$fs/proc" -o -path "$fs/sys" -o -path "$fs/dev" -o -path "$fs/tmp" -o -path "$fs/var" \) -prune \
    -o -print | sed "s|^$fs||" | sort > "$work/files-before"

t0=$SECONDS
step "apt-get install ./$name"
inside "apt-get update -qq && cd /tmp && apt-get install -y -qq ./$name" > "$work/install.log" 2>&1 \
    || { tail -n 30 "$work/install.log"; fail "apt-get install ./$name"; exit 1; }
echo "   installed with $(comm -13 "$work/packages-before" <(inside "dpkg-query -W -f '\${Package}\n'" | sort) | wc -l) packages in $((SECONDS - t0)) s"

# Before any other package comes in: every library each file needs is there.
step "the programs and plug-ins find their libraries"
for f in /usr/bin/corvane /usr/bin/corvane-render /usr/lib/vst3/Corvane.vst3/Contents/x86_64-linux/Corvane.so \
         /usr/lib/lv2/Corvane.lv2/Corvane.so /usr/lib/clap/Corvane.clap; do
    [ -f "$fs$f" ] || { fail "no $f"; continue; }
    missing=$(inside "ldd $f" | grep 'not found')
    [ -z "$missing" ] || fail "$f: $missing"
done

# The framework opens the X11 libraries at run time and needs a font to draw its text.
for lib in libX11.so.6 libXext.so.6 libXcursor.so.1 libXinerama.so.1 libXrandr.so.2; do
    inside "ldconfig -p" | awk '{ print $1 }' | grep -qxF "$lib" || fail "$lib, which the editor opens at run time, is not installed"
done
[ -n "$(find "$fs/usr/share/fonts" -name '*.ttf' 2> /dev/null | head -n 1)" ] || fail "no font is installed"

step "corvane-render --version and a render"
got=$(inside "corvane-render --version")
[ "$got" = "corvane-render $version" ] || fail "--version printed '$got', expected 'corvane-render $version'"
inside "cd /tmp && corvane-render --preset Brackwell $wav -o out.wav" > "$work/render.log" 2>&1 || { cat "$work/render.log"; fail "corvane-render"; }
[ -s "$fs/tmp/out.wav" ] || fail "corvane-render wrote no output"
grep -E 'LUFS|dBFS' "$work/render.log" | head -n 2 | sed 's/^/   /'

step "the standalone program starts, the plug-ins are where hosts look, the man pages, menu entry and metainfo"
inside "apt-get install -y -qq --no-install-recommends lilv-utils man-db desktop-file-utils appstream xvfb xauth" > "$work/tools.log" 2>&1 \
    || { tail -n 20 "$work/tools.log"; fail "installing the checking tools"; }
# Still running after 10 s on a virtual screen: it came up and did not crash.
inside "mkdir -p /tmp/home && HOME=/tmp/home timeout 10 xvfb-run -a corvane" > "$work/standalone.log" 2>&1
rc=$?
[ $rc -eq 124 ] || { tail -n 10 "$work/standalone.log"; fail "corvane exited with $rc on a virtual screen"; }
rm -rf "$fs/tmp/home"
uris=$(inside "lv2ls")
for uri in urn:tarn:corvane urn:tarn:corvane:mono; do
    grep -qx "$uri" <<< "$uris" || fail "lv2ls does not list $uri (it lists: $(echo $uris))"
done
[ -f "$fs/usr/lib/vst3/Corvane.vst3/Contents/x86_64-linux/Corvane.so" ] || fail "no VST3 bundle in /usr/lib/vst3"
for page in corvane corvane-render; do
    where=$(inside "man -w $page" 2>&1) || fail "man -w $page: $where"
    warnings=$(inside "MANWIDTH=80 man --warnings -E UTF-8 -l $where 2>&1 > /dev/null")
    [ -z "$warnings" ] || fail "man $page warns: $warnings"
done
inside "desktop-file-validate /usr/share/applications/com.tarn.corvane.desktop" || fail "desktop-file-validate"
inside "appstreamcli validate --no-net /usr/share/metainfo/com.tarn.corvane.metainfo.xml" > "$work/appstream.log" 2>&1 \
    || { cat "$work/appstream.log"; fail "appstreamcli validate"; }

step "apt-get purge corvane"
inside "dpkg -L corvane" > "$work/package-files"
echo "   the package holds $(wc -l < "$work/package-files") paths"
inside "apt-get purge -y -qq corvane" > "$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "apt-get purge corvane"; }
while IFS= read -r path; do
    [ "$path" = "/." ] && continue
    [ -e "$fs$path" ] || [ -L "$fs$path" ] || continue
    # A folder other packages also use (/usr/bin, /usr/share/man/man1, ...) stays, as it must.
    if [ -d "$fs$path" ] && grep -qxF "$path" "$work/files-before"; then continue; fi
    if [ -d "$fs$path" ] && inside "dpkg -S '$path'" > /dev/null 2>&1; then continue; fi
    fail "left after the purge: $path"
done < "$work/package-files"
inside "dpkg-query -W corvane" > /dev/null 2>&1 && fail "dpkg still knows corvane"

echo "test-package: $([ $failures -eq 0 ] && echo passed || echo "$failures failure(s)") in $((SECONDS - start)) s"
[ $failures -eq 0 ]
