#!/usr/bin/env bash
# A long run of the built add-on in Debian's real Kodi (not part of CI): preset changes every few
# seconds, a new track every minute, Kodi alive and its memory flat. Arguments go to soak.py
# (--minutes, --preset-seconds, --track-seconds).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash scripts/deps.sh build kodi
configure "$linux_build" >/dev/null
cmake --build "$linux_build" -j "$(nproc)" --target visualization.orvane
python3 tests/kodi/soak.py --build "$linux_build" --work "$linux_build/kodi" "$@"
