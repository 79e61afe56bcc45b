#!/usr/bin/env bash
# The Windows product: cross-builds visualization.orvane.dll with mingw-w64 once for Kodi 20/21
# (Debian's kit) and once for Kodi 22 (the project's Kodi 22 kit, kit/kodi22), each with the smoke
# test that scripts/wine10.sh runs under Wine 10, checks their exports and imports, and zips
# installable packages for Windows and, when the Linux builds are at hand, for Linux: one per
# system and Kodi.
#
#   scripts/windows.sh
#
# ORVANE_OUTPUT_DIR                 where the zips go (default build-windows/packages)
# ORVANE_WINDOWS_BUILD_DIR          the cross-build for Kodi 20/21 (default build-windows)
# ORVANE_WINDOWS_KODI22_BUILD_DIR   the cross-build for Kodi 22 (default build-windows-kodi22)
# ORVANE_LINUX_BUILD_DIR            the Linux build for Kodi 20/21 whose addon/ folder is zipped too
#                                   (default build); its orvane-kodi-check checks every zip
# ORVANE_LINUX_KODI22_BUILD_DIR     the Linux build for Kodi 22 (default build-kit5)
# ORVANE_KODI22_INCLUDE_DIR         Kodi 22's own kit, <kit>/include/kodi, in place of kit/kodi22
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVANE_WINDOWS_BUILD_DIR:-$repo/build-windows}
build22=${ORVANE_WINDOWS_KODI22_BUILD_DIR:-$repo/build-windows-kodi22}
linux_build=${ORVANE_LINUX_BUILD_DIR:-$repo/build}
linux_build22=${ORVANE_LINUX_KODI22_BUILD_DIR:-$repo/build-kit5}
kodi22_kit=${ORVANE_KODI22_INCLUDE_DIR:-}
output=${ORVANE_OUTPUT_DIR:-$build/packages}

step() { echo; echo "=== $* (${SECONDS}s)"; }

cross_build() {
  local folder=$1
  shift
  cmake -S "$repo" -B "$folder" \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DORVANE_WERROR=ON -DORVANE_TESTS=OFF -DORVANE_BENCHMARKS=OFF -DORVANE_TOOLS=OFF "$@"
  cmake --build "$folder" -j"$(nproc)"
}

step "Debian packages"
bash "$repo/scripts/deps.sh" windows

step "Cross-build for Kodi 20 and 21"
cross_build "$build"

step "Cross-build for Kodi 22"
cross_build "$build22" -DORVANE_KODI22_KIT=ON -DKODI_INCLUDE_DIR="$kodi22_kit"

step "Exports and imports"
"$repo/windows/check-dll.sh" "$build/addon/visualization.orvane/visualization.orvane.dll"
"$repo/windows/check-dll.sh" "$build22/addon/visualization.orvane/visualization.orvane.dll"

step "Packages"
targets=(windows-x86_64 "$build/addon/visualization.orvane" windows-x86_64 "$build22/addon/visualization.orvane")
for linux in "$linux_build" "$linux_build22"; do
  if [ -f "$linux/addon/visualization.orvane/addon.xml" ]; then
    targets+=(linux-x86_64 "$linux/addon/visualization.orvane")
  else
    echo "No Linux build in $linux (addon/visualization.orvane): its Linux package is skipped"
  fi
done
check=$linux_build/host/orvane-kodi-check
if [ -x "$check" ]; then
  export ORVANE_KODI_CHECK=$check
else
  echo "No $check: the zips are made without checking them against Kodi's rules"
fi
"$repo/windows/package.sh" "$output" "${targets[@]}"

step "Done"
