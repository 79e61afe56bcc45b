#!/usr/bin/env bash
# package.sh <output folder> <platform> <package folder> [<platform> <package folder> ...]
# Zips each built package folder (addon.xml, the library, resources/) in the layout Kodi's
# "Install from zip file" expects: one top folder named after the add-on id. The platform
# (windx64 or linux-x86_64) only names the zip; the library is stripped in the zipped copy.
set -euo pipefail

out=${1:?usage: package.sh <output folder> <platform> <package folder> ...}
shift
mkdir -p "$out"
out=$(cd "$out" && pwd)
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

# A Linux build links the libraries it builds itself (the platform stand-ins) through a run path
# into the build folder. The package carries those libraries beside the add-on's and finds them
# through $ORIGIN instead; libraries of the system stay as they are.
bundle_build_libraries() {
  local library=$1 top=$2 runpath needed dir dirs
  runpath=$(patchelf --print-rpath "$library")
  for needed in $(patchelf --print-needed "$library"); do
    IFS=: read -ra dirs <<<"$runpath"
    for dir in "${dirs[@]}"; do
      if [ -n "$dir" ] && [ -f "$dir/$needed" ]; then
        cp "$dir/$needed" "$top/"
        patchelf --remove-rpath "$top/$needed"
        break
      fi
    done
  done
  patchelf --set-rpath '$ORIGIN' "$top/${library##*/}"
}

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

  top=$staging/$platform/$id
  mkdir -p "$top"
  cp "$manifest" "$top/"
  cp -r "$folder/resources" "$top/"
  cp "$folder/$library" "$top/"
  case $library in
    *.dll) x86_64-w64-mingw32-strip --strip-unneeded "$top/$library" ;;
    *)
      bundle_build_libraries "$folder/$library" "$top"
      strip --strip-unneeded "$top"/*.so*
      ;;
  esac
  # The Linux kit leaves the platform tag empty, which Kodi would read as "any platform".
  if [ "$platform" != "${platform#linux}" ]; then
    sed -i 's|<platform></platform>|<platform>linux</platform>|' "$top/addon.xml"
  fi

  zipfile=$out/$id-$version-$platform.zip
  rm -f "$zipfile"
  (cd "$staging/$platform" && zip -q -X -r "$zipfile" "$id")
  echo "$zipfile:"
  unzip -l "$zipfile" | sed 's/^/  /'
done
