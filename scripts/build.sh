#!/usr/bin/env bash
# Configures (once) and builds the given targets in build/ (all targets when none are given).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VANTARO_BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -- "$@"
