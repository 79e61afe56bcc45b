#!/usr/bin/env bash
# Installs the Debian packages of the named sets, skipping what is present (with sudo when not root):
#   scripts/deps.sh [build] [windows] [sanitize] [kodi] [profile]     (default: build)
#   build     the add-on, the Direct3D 11 layer, the tests, the benchmarks and the preview tool
#   windows   the mingw-w64 cross-build, its checks, zip
#   sanitize  gcc's sanitizer runtimes, clang with its runtimes for libFuzzer
#   kodi      Debian's Kodi and Spectrum, a headless X server, PulseAudio, the stage's tools
#   profile   perf, for scripts/kodi-frame-causes.sh
#   debootstrap        what scripts/debian13.sh needs to make its chroots
#   debian13-wine      inside a Debian 13 chroot: Wine 10 and a headless X server
#   debian13-kodi      inside a Debian 13 chroot: Kodi 21 alone (no Spectrum), and what the Kodi
#                      check itself needs: a headless X server, PulseAudio, Python with its ELF
#                      reader, ImageMagick for screenshots, ffmpeg for its tracks
set -euo pipefail

packages_of() {
  case $1 in
    build)
      echo build-essential cmake pkg-config kodi-addons-dev \
        libgtest-dev libgmock-dev libbenchmark-dev \
        libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri \
        glslang-dev glslang-tools spirv-tools libspirv-cross-c-shared-dev spirv-cross \
        libpng-dev libsndfile1-dev libcxxopts-dev libfreetype-dev ffmpeg \
        imagemagick fonts-dejavu-core ;;
    windows)
      echo cmake make binutils kodi-addons-dev \
        g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 zip unzip ;;
    sanitize)
      echo libasan8 libubsan1 libtsan2 clang-14 libclang-rt-14-dev ;;
    kodi)
      echo kodi kodi-visualization-spectrum xvfb pulseaudio imagemagick ffmpeg python3 python3-pyelftools procps ;;
    profile)
      echo linux-perf ;;
    debootstrap)
      echo debootstrap ;;
    debian13-wine)
      echo wine wine64 xvfb xauth libgl1-mesa-dri ;;
    debian13-kodi)
      echo kodi xvfb pulseaudio python3 python3-pyelftools procps imagemagick ffmpeg ;;
    *)
      echo "deps.sh: unknown package set '$1' (build, windows, sanitize, kodi, profile, debootstrap, debian13-wine, debian13-kodi)" >&2
      return 1 ;;
  esac
}

sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(build)
wanted=()
for set in "${sets[@]}"; do
  list=$(packages_of "$set")
  read -ra listed <<<"$list"
  wanted+=("${listed[@]}")
done

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
