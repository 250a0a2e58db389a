#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages; installs only what is missing.
#   setup.sh [--windows] [--package]
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    juce-modules-source
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libgl-dev libcurl4-gnutls-dev
    fonts-dejavu-core
    libgtest-dev googletest libbenchmark-dev
    lv2-dev lilv-utils liblilv-dev sordi lv2file libsndfile1-dev libebur128-dev
    libflac-dev libvorbis-dev libogg-dev libmpg123-dev
    clang libclang-rt-14-dev
    xvfb xfonts-base evilwm x11-apps x11-utils netpbm xdotool
    valgrind sox
    ffmpeg parallel espeak-ng # an independent loudness meter, the batch test, spoken words
    # The one real DAW the LV2 tests drive (headless, through its Lua host).
    ardour
    # The man pages, the desktop entry and the metainfo are checked with these.
    groff-base desktop-file-utils appstream
    # Reads the VST3 module's factory to check its moduleinfo.json.
    python3
    dpf-source zam-plugins # the CLAP headers, and another team's CLAP plug-ins to prove the test host
)

for option in "$@"; do
    case "$option" in
        # The MinGW-w64 cross compilers, Wine, and what builds and checks the Windows files
        # (dpkg-dev for Debian's source packages, sox to compare renders, NSIS for the installer),
        # for `make windows` and `make windows-installer`.
        --windows) packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine64 wine dpkg-dev sox nsis) ;;
        # What builds and checks the Debian package and makes the clean root it is tried in,
        # for `make deb` and `make test-package`.
        --package) packages+=(dpkg-dev file lintian mmdebstrap xz-utils) ;;
        *) echo "setup.sh: unknown option $option" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
# Waits for the lock while another apt or dpkg (the system's daily upgrade job) holds it.
apt=($sudo apt-get -o DPkg::Lock::Timeout=900)
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
