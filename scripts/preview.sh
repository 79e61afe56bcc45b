#!/usr/bin/env bash
# Installs what is missing, builds the add-on and renders its seven presets to pictures in
# preview/ (arguments are passed on to orvane-preview; see orvane-preview --help).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash scripts/deps.sh
configure "$linux_build" >/dev/null
cmake --build "$linux_build" -j "$(nproc)" --target orvane-preview
"$linux_build/tools/orvane-preview" "$@"
