#!/usr/bin/env bash
# run-smoke.sh <windows build folder> [<folder of the Linux build's comparison pictures>]
# Runs orvane-smoke under Wine, headless, in a Wine prefix of its own inside the build folder:
# Wine's own COM, WIC, Direct3D 11 (wined3d on the machine's OpenGL) and shader compiler. With a
# picture folder, the smoke test also draws the comparison pictures and compares them with it.
# Made for Debian 13's Wine 10 (scripts/debian13.sh run wine10 ...); older Wine cannot compile
# the shading programs.
set -euo pipefail

fail() {
  echo "run-smoke.sh: $*" >&2
  exit 1
}

[ $# -ge 1 ] && [ $# -le 2 ] || fail "usage: run-smoke.sh <windows build folder> [<Linux pictures folder>]"
build=$(cd "$1" 2>/dev/null && pwd) || fail "no Windows build folder $1"
smoke=$build/windows/orvane-smoke.exe
package=$build/addon/visualization.orvane
[ -f "$smoke" ] || fail "no smoke test in $build (windows/orvane-smoke.exe): cross-build first"
[ -f "$package/addon.xml" ] || fail "no package folder in $build (addon/visualization.orvane): cross-build first"
pictures=()
if [ $# -eq 2 ]; then
  [ -d "$2" ] || fail "no folder of Linux pictures $2"
  # Wine maps the whole Unix file system to drive Z:.
  pictures=(--compare-pictures "Z:$(cd "$2" && pwd)")
fi

# Debian's wine wrapper talks about 32-bit Wine; the 64-bit loader itself does not.
wine=$(command -v /usr/lib/wine/wine64 wine64 wine 2>/dev/null | head -n 1) || true
[ -n "$wine" ] || fail "Wine is not installed (no /usr/lib/wine/wine64, wine64 or wine)"
command -v xvfb-run >/dev/null || fail "xvfb-run is not installed (package xvfb)"
version=$("$wine" --version 2>/dev/null) || fail "$wine does not run"

export WINEPREFIX=$build/wineprefix-${version%% *}
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Every run as a machine's first: Mesa compiles wined3d's programs afresh instead of reading them
# back from the disk cache of an earlier run, so the first frame's time means the same each time.
export MESA_SHADER_CACHE_DISABLE=true
# Wine's Wayland driver looks for a session's runtime folder even under X.
export XDG_RUNTIME_DIR=$build/wine-runtime
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

in_display() { xvfb-run -a -s "-screen 0 1024x768x24" "$@"; }

echo "$version, prefix $WINEPREFIX"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix"
  in_display "$wine" wineboot --init >/dev/null 2>&1 || fail "wineboot could not create the prefix $WINEPREFIX"
  "${wine%/*}/wineserver" -w 2>/dev/null || wineserver -w 2>/dev/null || true
fi

set +o pipefail
in_display "$wine" "$smoke" "Z:$package" "${pictures[@]}" 2>&1 | tr -d '\r' | grep -v '^X connection to .* broken'
exit "${PIPESTATUS[0]}"
