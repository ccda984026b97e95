#!/usr/bin/env bash
# Builds the Debian package vantaro_<version>_amd64.deb in the build folder (build/ unless
# VANTARO_BUILD_DIR says otherwise) and prints its path: the executable, the demo folder under
# /usr/share/vantaro/demo, the desktop entry, the file types, the icon and the manual page.
#   scripts/package.sh        then, as root:  apt-get install ./build/vantaro_*_amd64.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VANTARO_BUILD_DIR:-$root/build}"

"$root/scripts/deps.sh" >&2
"$root/scripts/build.sh" vantaro program_folder_data >&2
# Only the package's own files: the build's demo folder may hold what earlier runs left in it, so
# the install lists them by name.
rm -f "$build"/vantaro_*_amd64.deb
(cd "$build" && cpack -G DEB -B "$build" >&2)
rm -rf "$build/_CPack_Packages"
ls "$build"/vantaro_*_amd64.deb
