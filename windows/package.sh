#!/usr/bin/env bash
# package.sh <output folder> <platform> <package folder> [<platform> <package folder> ...]
# Zips each built package folder (addon.xml, the library, resources/) in the layout Kodi's
# "Install from zip file" expects: one top folder named after the add-on id. The platform
# (windows-x86_64 or linux-x86_64) only names the zip; the libraries are stripped in the zipped copy.
# The zip is named <id>-<version>-<Kodi releases>-<platform>.zip, the Kodi releases as the build
# wrote them into for-kodi beside the package folder (kodi20-21, kodi22).
#
# ORVANE_KODI_CHECK  orvane-kodi-check of a Linux build: when set, each zip is made only once the
#                    check has found that exactly the Kodi releases it is named for accept it.
set -euo pipefail

out=${1:?usage: package.sh <output folder> <platform> <package folder> ...}
shift
mkdir -p "$out"
out=$(cd "$out" && pwd)
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

while [ $# -ge 2 ]; do
  platform=$1
  folder=$2
  shift 2
  manifest=$folder/addon.xml
  [ -f "$manifest" ] || { echo "no addon.xml in $folder" >&2; exit 1; }

  addon_tag=$(tr '\n' ' ' <"$manifest" | grep -o '<addon[[:space:]][^>]*>' | head -n1)
  id=$(grep -o '[[:space:]]id="[^"]*"' <<<"$addon_tag" | cut -d'"' -f2)
  version=$(grep -o '[[:space:]]version="[^"]*"' <<<"$addon_tag" | cut -d'"' -f2)
  library=$(tr '\n' ' ' <"$manifest" | grep -o 'library_[a-z]*="[^"]*"' | head -n1 | cut -d'"' -f2)
  [ -n "$id" ] && [ -n "$version" ] && [ -n "$library" ] || { echo "cannot read id, version and library from $manifest" >&2; exit 1; }
  [ -f "$folder/$library" ] || { echo "$manifest names $library, which $folder does not hold" >&2; exit 1; }
  for_kodi=$(cat "$folder/../for-kodi" 2>/dev/null || true)
  [[ $for_kodi =~ ^kodi[0-9]+(-[0-9]+)?$ ]] ||
    { echo "$folder/../for-kodi does not name the Kodi releases the package is for (the build writes it)" >&2; exit 1; }

  # The package folder stands alone (on Linux the Direct3D 11 layer is beside the add-on's
  # library and found through $ORIGIN), so it is zipped as it is.
  top=$staging/$platform-$for_kodi/$id
  mkdir -p "$top"
  cp -r "$folder"/. "$top/"
  case $library in
    *.dll) x86_64-w64-mingw32-strip --strip-unneeded "$top/$library" ;;
    *) strip --strip-unneeded "$top"/*.so* ;;
  esac

  zipfile=$out/$id-$version-$for_kodi-$platform.zip
  rm -f "$zipfile"
  if [ -n "${ORVANE_KODI_CHECK:-}" ]; then
    "$ORVANE_KODI_CHECK" "$top" --for "$for_kodi" ||
      { echo "$zipfile is not made: its name says $for_kodi, Kodi's checks above say otherwise" >&2; exit 1; }
  fi
  (cd "$top/.." && zip -q -X -r "$zipfile" "$id")
  echo "$zipfile:"
  unzip -l "$zipfile" | sed 's/^/  /'
done
