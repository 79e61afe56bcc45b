#!/usr/bin/env bash
# run-smoke.sh <windows build folder>
# Runs orvane-smoke under Wine, headless, in a Wine prefix of its own inside the build folder.
# Wine's own D3DCOMPILER_47 cannot compile the shading programs, so Init is expected to stop at
# compilation; every other step runs on Wine's real COM, WIC and Direct3D 11.
set -euo pipefail

build=$(cd "${1:?usage: run-smoke.sh <windows build folder>}" && pwd)
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
[ -x "$wine" ] || { echo "Wine is not installed (wine64)" >&2; exit 1; }

export WINEPREFIX=$build/wineprefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

in_display() { xvfb-run -a -s "-screen 0 1024x768x24" "$@"; }

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix $WINEPREFIX"
  in_display "$wine" wineboot --init >/dev/null 2>&1
  "${wine%/*}/wineserver" -w 2>/dev/null || wineserver -w 2>/dev/null || true
fi

# Wine maps the whole Unix file system to drive Z:.
set +o pipefail
in_display "$wine" "$build/windows/orvane-smoke.exe" "Z:$build/addon/visualization.orvane" \
  --expect-compile-failure 2>&1 | tr -d '\r' | grep -v '^X connection to .* broken'
exit "${PIPESTATUS[0]}"
