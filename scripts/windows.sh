#!/usr/bin/env bash
# The Windows product: cross-builds visualization.orvane.dll with mingw-w64 once for Kodi 20/21
# (Debian's kit) and once for Kodi 22 (the project's Kodi 22 kit, kit/kodi22), each with the smoke
# test that scripts/wine10.sh runs under Wine 10, checks their exports and imports, and zips
# installable packages for Windows and, when the Linux builds are at hand, for Linux: one per
# system and Kodi.
#
#   scripts/windows.sh
#
# The cross-builds go to the Windows build folders of scripts/common.sh, the Linux ones zipped
# beside them come from its Linux build folders (the one for Kodi 20/21 with orvane-kodi-check,
# which checks every zip); ORVANE_OUTPUT_DIR is where the zips go (default
# build-windows/packages).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build=$windows_build
build22=$windows_kodi22_build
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
for linux in "$linux_build" "$linux_kodi22_build"; do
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
