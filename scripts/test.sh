#!/usr/bin/env bash
# Sets up everything on this machine, builds every target and runs every test, the database tests
# against SQLite and against throwaway PostgreSQL and MariaDB servers, the print tests on a private CUPS
# scheduler; the window scenarios and the random-input walks once more on a real X server
# (scripts/x11-window-tests.sh); then builds the Debian package, installs it, tries it as a new user and
# removes it (scripts/package-test.sh); then the same suite built with the address and
# undefined-behaviour sanitizers, which also replays every fuzz corpus (scripts/sanitize.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VANTARO_BUILD_DIR:-$root/build}"

"$root/scripts/deps.sh"
"$root/scripts/build.sh"
"$root/scripts/with-postgres.sh" "$root/scripts/with-mariadb.sh" "$root/scripts/with-cups.sh" \
    ctest --test-dir "$build" --output-on-failure -j2 --timeout 600
"$root/scripts/x11-window-tests.sh"
"$root/scripts/package-test.sh"
"$root/scripts/sanitize.sh"
