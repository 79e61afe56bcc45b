# Sourced by the scripts in scripts/: the repository's root, made the working folder; the build
# folders, named by the ORVANE_* variables (see the README), relative to the root or absolute;
# and the one CMake configuration of a Linux build.

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
cd "$repo"

linux_build=${ORVANE_LINUX_BUILD_DIR:-build}
linux_kodi22_build=${ORVANE_LINUX_KODI22_BUILD_DIR:-build-kit5}
windows_build=${ORVANE_WINDOWS_BUILD_DIR:-build-windows}
windows_kodi22_build=${ORVANE_WINDOWS_KODI22_BUILD_DIR:-build-windows-kodi22}
# Kodi 22's own kit, <kit>/include/kodi, in place of kit/kodi22 (empty: kit/kodi22).
kodi22_kit=${ORVANE_KODI22_INCLUDE_DIR:-}

# configure <build folder> [CMake options]: a Linux build of the repository, with the kit's paths
# kept inside the build folder.
configure() {
  local folder=$1
  shift
  cmake -S "$repo" -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVERRIDE_PATHS=1 "$@"
}
