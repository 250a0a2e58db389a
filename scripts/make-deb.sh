#!/usr/bin/env bash
# make-deb.sh BUILD_DIR OUT_DIR JOBS: builds corvane_<version>_<arch>.deb into OUT_DIR from the install
# rules, in a build folder of its own, reproducibly: every time and file name comes from
# SOURCE_DATE_EPOCH (by default the last commit's time, or the VERSION file's in a source tarball),
# and no path of the build machine reaches the files.
set -euo pipefail
build=$1 out=$2 jobs=${3:-4}
src=$(cd "$(dirname "$0")/.." && pwd)
version=$(head -n 1 "$src/VERSION")
arch=$(dpkg --print-architecture)
# shellcheck source=source-date.sh
. "$src/scripts/source-date.sh"
export LC_ALL=C.UTF-8 TZ=UTC
umask 022

mkdir -p "$build" "$out"
build=$(cd "$build" && pwd) out=$(cd "$out" && pwd)
# Debian's hardening; the optimisation stays the project's own. The source and build folders are
# mapped away so that two checkouts give the same files.
hardening="-D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection -fcf-protection"
maps="-ffile-prefix-map=$src=. -ffile-prefix-map=$build=build"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_C_FLAGS="$hardening $maps" -DCMAKE_CXX_FLAGS="$hardening $maps" \
    -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now" -DCMAKE_MODULE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now" \
    -DCMAKE_SHARED_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now" > "$build/configure.log"
cmake --build "$build" -j "$jobs" --target corvane-deliverables

stage=$build/deb-root
rm -rf "$stage"
DESTDIR=$stage cmake --install "$build" > "$build/install.log"
rm -f "$build/install_manifest.txt" "$build/install_dirs.txt"
doc=$stage/usr/share/doc/corvane

# What dh_strip and dh_compress would do.
find "$stage" -type f -name '*.so' -exec chmod 0644 {} +
while IFS= read -r -d '' f; do
    if file -b "$f" | grep -q '^ELF'; then
        case "$f" in
            *.so) strip --remove-section=.comment --remove-section=.note --strip-unneeded "$f" ;;
            *) strip --remove-section=.comment --remove-section=.note "$f" ;;
        esac
    fi
done < <(find "$stage" -type f -print0)
gzip -9n "$stage"/usr/share/man/man1/*.1
date=$(date -u -d "@$SOURCE_DATE_EPOCH" -R)
sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$date/" "$src/packaging/debian/changelog" | gzip -9n > "$doc/changelog.gz"
# Lintian finds nothing to report; an override, with its reason, would go in
# usr/share/lintian/overrides/corvane.

# Depends from the libraries the files link; dpkg-shlibdeps wants a debian/control to read. The
# framework opens the X11 libraries at run time, and draws text with the fonts it finds: those
# dependencies are named in control.in.
work=$build/deb-work
rm -rf "$work" && mkdir -p "$work/debian"
printf 'Source: corvane\n\nPackage: corvane\nArchitecture: any\n' > "$work/debian/control"
mapfile -t elves < <(find "$stage" -type f \( -name '*.so' -o -path '*/usr/bin/*' \) | sort)
depends=$(cd "$work" && dpkg-shlibdeps -O "${elves[@]/#/-e}" 2> "$build/shlibdeps.log" | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { cat "$build/shlibdeps.log"; echo "make-deb: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

mkdir -p "$stage/DEBIAN"
(cd "$stage" && find usr -type f | sort | xargs md5sum) > "$stage/DEBIAN/md5sums"
size=$(du -sk --apparent-size --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
    "$src/packaging/debian/control.in" > "$stage/DEBIAN/control"
find "$stage" -type d -exec chmod 0755 {} +
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

deb=$out/corvane_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz -z9 --build "$stage" "$deb" > /dev/null
echo "$deb"
