#!/usr/bin/env bash
# Sets up everything on this machine, builds every target and runs every test, the database tests
# against SQLite and against throwaway PostgreSQL and MariaDB servers, the print tests on a private CUPS
# scheduler; the window scenarios and the random-input walks once more on a real X server
# (scripts/x11-window-tests.sh); then builds the Debian package, installs it, tries it as a new user and
# removes it (scripts/package-test.sh); then the same suite built with the address and
# undefined-behaviour sanitizers, which also replays every fuzz corpus (scripts/sanitize.sh).
# At its end it says how many tests CTest skipped and lists the ten slowest with their times. Everything a test needs is installed above, so in CI
# (CI=1 in the environment, or --ci) a skipped test fails the run, listed by name.
set -euo pipefail
ci="${CI:-}"
[ "${1:-}" = "--ci" ] && ci=1
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VANTARO_BUILD_DIR:-$root/build}"

"$root/scripts/deps.sh"
"$root/scripts/build.sh"
log="$build/ctest-run.log"
"$root/scripts/with-postgres.sh" "$root/scripts/with-mariadb.sh" "$root/scripts/with-cups.sh" \
    ctest --test-dir "$build" --output-on-failure -j2 --timeout 600 2>&1 | tee "$log"
"$root/scripts/x11-window-tests.sh"
"$root/scripts/package-test.sh"
"$root/scripts/sanitize.sh"

# CTest lists the tests that did not run at the end of its output, each marked "(Skipped)".
skipped=$(grep -cE '^[[:space:]]+[0-9]+ - .*\(Skipped\)$' "$log" || true)
echo "ctest: $skipped tests skipped"
[ "$skipped" -eq 0 ] || grep -E '^[[:space:]]+[0-9]+ - .*\(Skipped\)$' "$log"

# The ten slowest tests of the run, from CTest's line per test ("  3/90 Test  #3: Name ....   Passed
# 1.23 sec"). Tests over a minute carry the label `slow` (tests/Labels.cmake.in): `ctest -LE slow`.
echo "ctest: the ten slowest tests"
awk '/ Test +#[0-9]+: / && / sec$/ {
       for (i = 1; i <= NF; ++i) if ($i ~ /^#[0-9]+:$/) { printf "%9.2f s  %s\n", $(NF - 1), $(i + 1); break }
     }' "$log" | sort -rn | head -n 10

if [ "$skipped" -ne 0 ] && [ -n "$ci" ] && [ "$ci" != 0 ]; then
    echo "test.sh: tests were skipped in CI, where every component they need is installed" >&2
    exit 1
fi
