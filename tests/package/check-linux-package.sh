#!/usr/bin/env bash
# check-linux-package.sh <package folder>
# The installed package must stand alone: addon.xml names a Linux platform and a library it holds;
# that library exports exactly the kit's three entry points; every library in the folder finds the
# others through $ORIGIN alone and needs nothing else but libraries Kodi's own process has loaded
# (no GL library at all: the layer takes GL, EGL and GLX from the process at run time); the
# Direct3D layer stays loaded once loaded (Kodi unloads the add-on whenever its window closes) and
# carries nothing for tests (that is the layer's test build, which the host and the tests link).
set -euo pipefail

folder=${1:?usage: check-linux-package.sh <package folder>}
status=0
fail() { echo "FAILED: $*" >&2; status=1; }

manifest=$folder/addon.xml
platform=$(grep -o '<platform>[^<]*</platform>' "$manifest" | sed 's/<[^>]*>//g')
[[ $platform =~ ^linux(-x86_64|-aarch64|-i686|-armv7)?$ ]] || fail "addon.xml names the platform '$platform'"
library=$(grep -o 'library_linux="[^"]*"' "$manifest" | cut -d'"' -f2)
[ -n "$library" ] && [ -f "$folder/$library" ] || fail "addon.xml names the library '$library', which the folder does not hold"

exports=$(nm -D --defined-only "$folder/$library" | awk '{print $NF}' | sort)
expected=$(printf '%s\n' ADDON_Create ADDON_GetTypeMinVersion ADDON_GetTypeVersion)
if [ "$exports" != "$expected" ]; then
  fail "$library exports more than the three entry points:"
  sed 's/^/  /' <<<"$exports" >&2
fi

# What every Kodi process has mapped before it loads an add-on: the C and C++ runtimes, zlib and
# libpng (the Kodi stages check the package against a running Kodi 20.1 and 21.2 as well).
system_library='^(libc|libm|libdl|libpthread|librt|libstdc\+\+|libgcc_s|ld-linux-x86-64|libz|libpng16)\.so(\.[0-9]+)*$'
for file in "$folder"/*.so*; do
  name=${file##*/}
  dynamic=$(readelf -d "$file")
  runpath=$(sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p' <<<"$dynamic")
  [ -z "$runpath" ] || [ "$runpath" = '$ORIGIN' ] || fail "$name searches '$runpath' (only \$ORIGIN may be)"
  while read -r needed; do
    [ -f "$folder/$needed" ] || grep -qE "$system_library" <<<"$needed" ||
      fail "$name needs $needed, which is neither in the package nor a system library"
  done < <(sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<<"$dynamic")
  # A GL, EGL or GLX function imported by name would bind to whatever the process happens to have.
  imported=$(nm -D --undefined-only "$file" | awk '{print $NF}' | grep -E '^(gl|egl|glX)[A-Z]' || true)
  [ -z "$imported" ] || fail "$name imports GL functions by name: $(head -n 3 <<<"$imported" | tr '\n' ' ')"
done

layer=$folder/liborvane-direct3d11-on-opengl.so
[ -f "$layer" ] || fail "the folder holds no liborvane-direct3d11-on-opengl.so"
[ -f "$layer" ] && ! readelf -d "$layer" | grep -q 'Flags:.*NODELETE' &&
  fail "liborvane-direct3d11-on-opengl.so is not marked to stay loaded (-z nodelete)"

# Of the layer's own C++ functions, only those of d3dgl/attach.h and d3dgl/gl_state.h, which Kodi's
# process (the add-on) or a host calls, are exported: none of the test support of d3dgl/testing.h.
# And none of the hooks through which the test build's code reports to that support (the census,
# faults, the call journal ...), all in d3dgl::hooks; the build's package folder keeps the symbol
# table that shows them.
if [ -f "$layer" ]; then
  host_api='^d3dgl::(attachToCurrentGlContext|prepareProgramVariants|programVariantsReady|GlStateSnapshot::(save|restore))\('
  test_api=$(nm -DC --defined-only "$layer" | cut -d' ' -f3- | grep '^d3dgl::' | grep -vE "$host_api" || true)
  if [ -n "$test_api" ]; then
    fail "liborvane-direct3d11-on-opengl.so exports test support:"
    sed 's/^/  /' <<<"$test_api" >&2
  fi
  hooks=$(nm -C "$layer" 2>/dev/null | grep -c ' d3dgl::hooks::' || true)
  [ "$hooks" -eq 0 ] || fail "liborvane-direct3d11-on-opengl.so carries $hooks hooks of the test build (d3dgl::hooks)"
fi

[ $status -eq 0 ] && echo "package check passed: $folder"
exit $status
