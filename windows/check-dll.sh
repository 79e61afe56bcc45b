#!/usr/bin/env bash
# check-dll.sh <visualization.orvane.dll>
# The library must export exactly the kit's three entry points and import nothing but system
# DLLs, so that it loads on any Windows installation with no runtime beside it.
set -euo pipefail

dll=${1:?usage: check-dll.sh <visualization.orvane.dll>}
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
headers=$("$objdump" -p "$dll")
status=0

exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {inTable = 1; next}
               inTable && /^\t\[ *[0-9]+\] / {print $NF; next}
               inTable {inTable = 0}' <<<"$headers" | sort -u)
imports=$(awk '/DLL Name:/ {print $3}' <<<"$headers" | sort -u)

echo "Exports of $dll:"
sed 's/^/  /' <<<"$exports"
echo "Imports of $dll:"
sed 's/^/  /' <<<"$imports"

expected=$(printf '%s\n' ADDON_Create ADDON_GetTypeMinVersion ADDON_GetTypeVersion)
if [ "$exports" != "$expected" ]; then
  echo "FAILED: the exports are not exactly ADDON_Create, ADDON_GetTypeVersion, ADDON_GetTypeMinVersion" >&2
  status=1
fi

system_dll='^(kernel32|msvcrt|ole32|d3d11|d3dcompiler_47|windowscodecs|api-ms-win-crt-[a-z0-9-]+)\.dll$'
while read -r import; do
  if ! grep -qiE "$system_dll" <<<"$import"; then
    echo "FAILED: imports $import, which is not a system DLL" >&2
    status=1
  fi
done <<<"$imports"

[ $status -eq 0 ] && echo "DLL check passed"
exit $status
