#!/usr/bin/env bash
# Where the time of Kodi's long frames after preset changes went (not part of CI; needs root, as perf
# samples every processor): the kodi stage's checks under perf, and then each frame over 80 ms in the
# 3 s after a change, with the processor time of Kodi's render thread, llvmpipe's drawing threads, the
# variant builder and the rest. Arguments go to tests/kodi/frame_causes.py (--longer-than, --most).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "kodi-frame-causes.sh: run as root: perf samples every processor" >&2
  exit 1
fi
bash scripts/deps.sh build kodi profile
configure "$linux_build" >/dev/null
cmake --build "$linux_build" -j "$(nproc)"
out="$linux_build/frame-causes"
sample_ns=500000
mkdir -p "$out"
perf record --quiet -a -k CLOCK_MONOTONIC -e cpu-clock -c "$sample_ns" -o "$out/perf.data" -- \
  /usr/bin/python3 tests/kodi/check_kodi.py --report-frame-times --frame-record "$out/frames.json" \
  --build "$linux_build" --work "$linux_build/kodi"
perf script -i "$out/perf.data" -F comm,pid,tid,time >"$out/samples.txt"
/usr/bin/python3 tests/kodi/frame_causes.py "$out/frames.json" "$out/samples.txt" --sample-ns "$sample_ns" "$@"
