#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, and runs the whole suite:
#   linux     the add-on, the Direct3D 11 layer, the host and the tools, with every test through CTest
#   kit5      the add-on for Kodi 22, built with the project's Kodi 22 kit (kit/kodi22), with the
#             add-on suites, Kodi's checks of the package and the package check
#   kodi      the built package in Debian's real Kodi 20.1, headless, checked from outside (needs linux)
#   kodi21    the same package in Debian 13's Kodi 21.2 installed alone, in a Debian 13 chroot made
#             from Debian's archive and kept (needs linux, root and the archive)
#   windows   the cross-built DLL, its checks and the package zips
#   wine10    the DLL under Debian 13's Wine 10, in a chroot: the smoke test up to Init and a frame,
#             and its pictures against the Linux build's (needs linux and windows)
#   sanitize  the suite under ASan+UBSan, the threading tests under TSan, the fuzzers
# ORVANE_STAGES picks some of them (default: all), e.g. ORVANE_STAGES="linux kodi"; the build
# folders are those of scripts/common.sh.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
stages=${ORVANE_STAGES:-linux kit5 kodi kodi21 windows wine10 sanitize}

if [[ " $stages " == *" linux "* ]]; then
  bash scripts/deps.sh
  configure "$linux_build" -DORVANE_WERROR=ON
  cmake --build "$linux_build" -j "$(nproc)"
  ctest --test-dir "$linux_build" --output-on-failure -j "$(nproc)" | tee "$linux_build/ctest.log"
fi

if [[ " $stages " == *" kit5 "* ]]; then
  bash scripts/deps.sh
  configure "$linux_kodi22_build" -DORVANE_WERROR=ON -DORVANE_KODI22_KIT=ON -DKODI_INCLUDE_DIR="$kodi22_kit" \
    -DORVANE_TOOLS=OFF -DORVANE_BENCHMARKS=OFF
  cmake --build "$linux_kodi22_build" -j "$(nproc)" --target addon_tests acceptance_tests orvane-kodi-check
  ctest --test-dir "$linux_kodi22_build" --output-on-failure -j "$(nproc)" \
    -L '^(addon_tests|acceptance_tests|package)$' --no-tests=error
fi

if [[ " $stages " == *" kodi "* ]]; then
  bash scripts/deps.sh build kodi
  # Debian's Python, which the kodi set equips, whatever else the PATH offers.
  # The frame times around preset changes are printed, not checked: since a change waits for its
  # variants the longest comes out at 56 to 85 ms between runs on a two-core machine, but on a
  # slower one a cross-fade from Klangarchiv alone, which shades two scenes, took 86-96 ms, and a
  # frame of Klangarchiv beside a build can take twice its 52-63 ms: a 100 ms check would fail
  # there whatever the add-on does.
  /usr/bin/python3 tests/kodi/check_kodi.py --report-frame-times --build "$linux_build" --work "$linux_build/kodi"
fi

if [[ " $stages " == *" kodi21 "* ]]; then
  # The chroot sees the repository at its own path and nothing else of this machine.
  kodi21_build=$(realpath -m "$linux_build")
  if [[ $kodi21_build != "$repo"/* ]]; then
    echo "kodi21: the build folder $kodi21_build is outside the repository, which is all the Debian 13 chroot sees" >&2
    exit 1
  fi
  bash scripts/debian13.sh make kodi21 debian13-kodi
  # The frame times around preset changes are printed, as in the kodi stage.
  bash scripts/debian13.sh run kodi21 /usr/bin/python3 "$repo/tests/kodi/check_kodi.py" --plain \
    --report-frame-times --build "$kodi21_build" --work "$kodi21_build/kodi21"
fi

if [[ " $stages " == *" windows "* ]]; then
  bash scripts/windows.sh
fi

if [[ " $stages " == *" wine10 "* ]]; then
  bash scripts/wine10.sh
fi

if [[ " $stages " == *" sanitize "* ]]; then
  bash scripts/sanitize.sh
fi

# The Linux suite's count, repeated last so that it closes the run's output.
if [[ " $stages " == *" linux "* ]]; then
  sed -n 's/^.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\)$/\1 \2/p' "$linux_build/ctest.log" |
    while read -r failed total; do echo "$((total - failed)) passed, $failed failed"; done
fi
