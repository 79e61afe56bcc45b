#!/usr/bin/env bash
# Installs what is missing, builds the add-on and renders its seven presets to pictures in
# preview/ (arguments are passed on to orvane-preview; see orvane-preview --help).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVERRIDE_PATHS=1 >/dev/null
cmake --build "$build" -j "$(nproc)" --target orvane-preview
"$build/tools/orvane-preview" "$@"
