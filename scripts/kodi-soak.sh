#!/usr/bin/env bash
# A long run of the built add-on in Debian's real Kodi (not part of CI): preset changes every few
# seconds, a new track every minute, Kodi alive and its memory flat. Arguments go to soak.py
# (--minutes, --preset-seconds, --track-seconds).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
bash scripts/deps.sh build kodi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVERRIDE_PATHS=1 >/dev/null
cmake --build "$build" -j "$(nproc)" --target visualization.orvane
python3 tests/kodi/soak.py --build "$build" --work "$build/kodi" "$@"
