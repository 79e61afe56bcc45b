#!/usr/bin/env bash
# The Windows product: cross-builds visualization.orvane.dll (and the smoke test that
# scripts/wine10.sh runs under Wine 10) with mingw-w64, checks its exports and imports, and zips
# installable packages for Windows and, when a Linux build is at hand, for Linux.
#
#   scripts/windows.sh
#
# ORVANE_OUTPUT_DIR       where the zips go (default build-windows/packages)
# ORVANE_LINUX_BUILD_DIR  the Linux build whose addon/ folder is zipped too (default build)
# ORVANE_WINDOWS_BUILD_DIR  the cross-build folder (default build-windows)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVANE_WINDOWS_BUILD_DIR:-$repo/build-windows}
linux_build=${ORVANE_LINUX_BUILD_DIR:-$repo/build}
output=${ORVANE_OUTPUT_DIR:-$build/packages}

step() { echo; echo "=== $* (${SECONDS}s)"; }

step "Debian packages"
bash "$repo/scripts/deps.sh" windows

step "Cross-build"
cmake -S "$repo" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DORVANE_WERROR=ON -DORVANE_TESTS=OFF -DORVANE_BENCHMARKS=OFF -DORVANE_TOOLS=OFF
cmake --build "$build" -j"$(nproc)"

step "Exports and imports"
"$repo/windows/check-dll.sh" "$build/addon/visualization.orvane/visualization.orvane.dll"

step "Packages"
targets=(windows-x86_64 "$build/addon/visualization.orvane")
if [ -f "$linux_build/addon/visualization.orvane/addon.xml" ]; then
  targets+=(linux-x86_64 "$linux_build/addon/visualization.orvane")
else
  echo "No Linux build in $linux_build (addon/visualization.orvane): the Linux package is skipped"
fi
"$repo/windows/package.sh" "$output" "${targets[@]}"

step "Done"
