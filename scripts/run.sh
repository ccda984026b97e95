#!/usr/bin/env bash
# Sets up everything on this machine, lays out the demo program folder and starts vantaro in it.
#   scripts/run.sh               start the program (under a virtual display when there is none)
#   scripts/run.sh --setup-only  set up only and print the program folder's path
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
setup_only=0
[ "${1:-}" = "--setup-only" ] && { setup_only=1; shift; }

"$root/scripts/deps.sh" >&2
"$root/scripts/build.sh" vantaro program_folder >&2
folder="${VANTARO_BUILD_DIR:-$root/build}/program"

if [ $setup_only -eq 1 ]; then
  echo "$folder"
  exit 0
fi
cd "$folder"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$folder/vantaro" "$@"
fi
exec "$folder/vantaro" "$@"
