#!/usr/bin/env bash
# Builds static libpng, libjpeg, libebur128, libogg, libvorbis and libFLAC for the Windows cross
# build into PREFIX, once.
# Debian's framework package has its bundled copies removed and Debian ships none of these
# libraries for MinGW, so they come from Debian's own source packages, at the base
# suite's versions (the security suite's sources are not always kept).
#   cmake/windows-deps.sh PREFIX
set -euo pipefail

prefix=$(realpath -m "$1")
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$here/MinGW-w64-x86_64.cmake
png_version=1.6.39-2+deb12u5
jpeg_version=1:2.1.5-2
ebur128_version=1.2.6-1
ogg_version=1.3.5-3
vorbis_version=1.3.7-1
flac_version=1.4.2+ds-2
mpg123_version=1.31.2-1+deb12u1
stamp=$prefix/.built-png-$png_version-jpeg-${jpeg_version#*:}-ebur128-$ebur128_version
# The audio codecs came later: a prefix that has the rest builds only them.
codec_stamp=$prefix/.built-ogg-$ogg_version-vorbis-$vorbis_version-flac-$flac_version-mpg123-$mpg123_version

if [ -f "$stamp" ] && [ -f "$codec_stamp" ]; then
    exit 0
fi

work=$prefix/.work
[ -n "${CORVANE_KEEP_DEPS_WORK:-}" ] || rm -rf "$work"
mkdir -p "$work/apt/lists/partial" "$work/apt/archives/partial" "$work/apt/parts" "$work/src"

# A private source list made from the machine's own binary sources, so nothing
# outside the build tree changes.
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f"
    echo
done > "$work/apt/parts/corvane.sources"
if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list > "$work/apt/sources.list"
else
    : > "$work/apt/sources.list"
fi
apt_options=(
    -o Dir::Etc::SourceList="$work/apt/sources.list"
    -o Dir::Etc::SourceParts="$work/apt/parts"
    -o Dir::State::Lists="$work/apt/lists"
    -o Dir::Cache::Archives="$work/apt/archives"
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
    -o APT::Sandbox::User=root
)
apt-get "${apt_options[@]}" update -qq
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
common=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCORVANE_WINDOWS_DEPS="$prefix"
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON)

if [ ! -f "$stamp" ]; then
echo "Fetching the libpng and libjpeg sources"
(cd "$work/src" && apt-get "${apt_options[@]}" source -qq "libpng1.6=$png_version" "libjpeg-turbo=$jpeg_version" > /dev/null)
# libebur128 needs none of Debian's changes, only the upstream tarball (apt checks it against
# the signed index as it downloads); the mirrors do not always keep the Debian part.
echo "Fetching the libebur128 source"
(cd "$work/src" && apt-get "${apt_options[@]}" source -qq --download-only "libebur128=$ebur128_version" > /dev/null 2>&1) || true
ebur128_tarball=$work/src/libebur128_${ebur128_version%-*}.orig.tar.gz
[ -f "$ebur128_tarball" ] || { echo "windows-deps: could not fetch the libebur128 source" >&2; exit 1; }
tar -xzf "$ebur128_tarball" -C "$work/src"

png_src=$(find "$work/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)
cmake -S "$png_src" -B "$work/png" "${common[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
      -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON > /dev/null
cmake --build "$work/png" -j "$jobs" > /dev/null
cmake --install "$work/png" > /dev/null

jpeg_src=$(find "$work/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
cmake -S "$jpeg_src" -B "$work/jpeg" "${common[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
      -DWITH_TURBOJPEG=OFF -Wno-dev -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DCMAKE_INSTALL_INCLUDEDIR="$prefix/include" > /dev/null
cmake --build "$work/jpeg" -j "$jobs" > /dev/null
cmake --install "$work/jpeg" > /dev/null

# The framework reads libjpeg's internals (JPEG_INTERNALS), as Debian's -dev package allows.
cp "$jpeg_src/jpegint.h" "$prefix/include/"
# The Windows jconfig.h skips its boolean typedef once rpcndr.h has declared one; the
# framework includes libjpeg inside a namespace of its own, where the global one is not
# the type libjpeg's declarations are written against, so always declare it.
sed -i 's|^#ifndef __RPCNDR_H__.*|#if 1 /* always: the framework wraps libjpeg in a namespace */|' "$prefix/include/jconfig.h"

ebur128_src=$work/src/libebur128-${ebur128_version%-*}
cmake -S "$ebur128_src" -B "$work/ebur128" "${common[@]}" -DBUILD_SHARED_LIBS=OFF \
      -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DCMAKE_INSTALL_INCLUDEDIR="$prefix/include" > /dev/null
cmake --build "$work/ebur128" -j "$jobs" > /dev/null
cmake --install "$work/ebur128" > /dev/null
touch "$stamp"
fi

if [ ! -f "$codec_stamp" ]; then
    # The renderer's FLAC and Ogg Vorbis formats; the framework package has its copies removed.
    echo "Fetching the libogg, libvorbis, flac and mpg123 sources"
    mkdir -p "$work/codecs"
    (cd "$work/codecs" && apt-get "${apt_options[@]}" source -qq "libogg=$ogg_version" "libvorbis=$vorbis_version" "flac=$flac_version" > /dev/null 2>&1) \
        || { echo "windows-deps: could not fetch the codec sources" >&2; exit 1; }
    # The mirrors do not keep mpg123's upstream signature, which apt source wants: the tarball and
    # Debian's part (checked against the signed index as they download), with Debian's patches
    # (its security fix among them) applied here.
    (cd "$work/codecs" && apt-get "${apt_options[@]}" source -qq --download-only "mpg123=$mpg123_version" > /dev/null 2>&1) || true
    mpg123_src=$work/codecs/mpg123-${mpg123_version%-*}
    [ -f "$work/codecs/mpg123_${mpg123_version%-*}.orig.tar.bz2" ] && [ -f "$work/codecs/mpg123_$mpg123_version.debian.tar.xz" ] \
        || { echo "windows-deps: could not fetch the mpg123 source" >&2; exit 1; }
    tar -xjf "$work/codecs/mpg123_${mpg123_version%-*}.orig.tar.bz2" -C "$work/codecs"
    tar -xJf "$work/codecs/mpg123_$mpg123_version.debian.tar.xz" -C "$mpg123_src"
    while read -r patch; do
        [ -n "$patch" ] && patch -d "$mpg123_src" -p1 -s < "$mpg123_src/debian/patches/$patch"
    done < "$mpg123_src/debian/patches/series"
    libs=(-DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DCMAKE_INSTALL_INCLUDEDIR="$prefix/include"
          -DCMAKE_PREFIX_PATH="$prefix")
    ogg_src=$(find "$work/codecs" -maxdepth 1 -type d -name 'libogg-*' | head -n 1)
    cmake -S "$ogg_src" -B "$work/ogg" "${common[@]}" "${libs[@]}" -DINSTALL_DOCS=OFF -Wno-dev > /dev/null
    cmake --build "$work/ogg" -j "$jobs" > /dev/null
    cmake --install "$work/ogg" > /dev/null
    vorbis_src=$(find "$work/codecs" -maxdepth 1 -type d -name 'libvorbis-*' | head -n 1)
    cmake -S "$vorbis_src" -B "$work/vorbis" "${common[@]}" "${libs[@]}" -Wno-dev > /dev/null
    cmake --build "$work/vorbis" -j "$jobs" > /dev/null
    cmake --install "$work/vorbis" > /dev/null
    flac_src=$(find "$work/codecs" -maxdepth 1 -type d -name 'flac-*' | head -n 1)
    cmake -S "$flac_src" -B "$work/flac" "${common[@]}" "${libs[@]}" -DWITH_OGG=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
          -DBUILD_DOCS=OFF -DBUILD_CXXLIBS=OFF -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DINSTALL_PKGCONFIG_MODULES=OFF -DINSTALL_CMAKE_CONFIG_MODULE=OFF \
          -Wno-dev > /dev/null
    cmake --build "$work/flac" -j "$jobs" > /dev/null
    cmake --install "$work/flac" > /dev/null
    # libmpg123 alone: no output library, no programs, the generic decoder (no assembler).
    cmake -S "$mpg123_src/ports/cmake" -B "$work/mpg123" "${common[@]}" "${libs[@]}" -DBUILD_PROGRAMS=OFF -DBUILD_LIBOUT123=OFF \
          -DCPU_OPTIMIZATION=generic -DNETWORK=OFF -Wno-dev > /dev/null
    cmake --build "$work/mpg123" -j "$jobs" > /dev/null
    cmake --install "$work/mpg123" > /dev/null
    touch "$codec_stamp"
fi

[ -n "${CORVANE_KEEP_DEPS_WORK:-}" ] || rm -rf "$work"
