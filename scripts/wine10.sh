#!/usr/bin/env bash
# The DLLs under Wine 10: makes (or reuses) the Debian 13 chroot `wine10` (scripts/debian13.sh), and
# runs each cross-build's smoke test in it (windows/run-smoke.sh), for Kodi 20/21 and for Kodi 22,
# on Wine's Direct3D 11 and Wine's own HLSL compiler, up to Init and a frame; then the smoke test
# draws every preset and a cross-fade at a pinned clock and compares each picture with the Linux
# build's.
#
#   scripts/wine10.sh
#
# Needs root (for the chroot), the cross-build (the windows stage) and the Linux build (the linux
# stage), both inside the repository, which is all the chroot sees of this machine; the folders
# are those of scripts/common.sh.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
linux_build=$(realpath -m "$linux_build")
build=$(realpath -m "$windows_build")
build22=$(realpath -m "$windows_kodi22_build")
pictures=$build/comparison-linux

fail() {
  echo "wine10.sh: FAILED: $*" >&2
  exit 1
}
step() { echo; echo "=== $* (${SECONDS}s)"; }

for cross in "$build" "$build22"; do
  [[ $cross == "$repo"/* ]] || fail "the cross-build $cross is outside the repository, where the chroot cannot see it"
  [ -f "$cross/windows/orvane-smoke.exe" ] ||
    fail "no cross-build in $cross (windows/orvane-smoke.exe): run scripts/windows.sh first"
done
[ -x "$linux_build/tools/orvane-comparison-pictures" ] ||
  fail "no Linux build in $linux_build (tools/orvane-comparison-pictures): build the linux stage first"

step "The Debian 13 chroot with Wine 10"
bash "$repo/scripts/debian13.sh" make wine10 debian13-wine || fail "no Debian 13 chroot with Wine 10 (see above)"

step "The Linux build's comparison pictures"
rm -rf "$pictures"
"$linux_build/tools/orvane-comparison-pictures" "$linux_build/addon/visualization.orvane" "$pictures" ||
  fail "the Linux build could not draw the comparison pictures"

step "The smoke test under Wine 10, for Kodi 20 and 21"
bash "$repo/scripts/debian13.sh" run wine10 "$repo/windows/run-smoke.sh" "$build" "$pictures" ||
  fail "the smoke test under Wine 10, for Kodi 20 and 21 (see above)"

step "The smoke test under Wine 10, for Kodi 22"
bash "$repo/scripts/debian13.sh" run wine10 "$repo/windows/run-smoke.sh" "$build22" "$pictures" ||
  fail "the smoke test under Wine 10, for Kodi 22 (see above)"

step "Done"
