#!/usr/bin/env bash
# Sets up everything on this machine, builds every target and runs every test, the database tests
# against SQLite and against a throwaway PostgreSQL server, the print tests on a private CUPS scheduler;
# then the same suite built with the address and undefined-behaviour sanitizers, which also replays every
# fuzz corpus (scripts/sanitize.sh). The window scenarios and the random-input walks also run on a
# real X server (scripts/x11-window-tests.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VANTARO_BUILD_DIR:-$root/build}"

"$root/scripts/deps.sh"
"$root/scripts/build.sh"
"$root/scripts/with-postgres.sh" "$root/scripts/with-cups.sh" ctest --test-dir "$build" --output-on-failure -j2 --timeout 600
"$root/scripts/x11-window-tests.sh"
"$root/scripts/sanitize.sh"
