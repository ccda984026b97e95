#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer in a second build folder
# (build-asan/, gcc), and runs it with CTest: every test, the database tests against SQLite and a
# throwaway PostgreSQL server, and every file of the fuzz corpora replayed once through its fuzz
# target (tests/fuzz/). Then the engine and script tests once more, built with ThreadSanitizer in a
# third folder (build-tsan/, only those two programs and what they link), among them two reports
# prepared at once on two threads. Any sanitizer report fails the test that caused it. Prints how long
# each part took.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VANTARO_ASAN_BUILD_DIR:-$root/build-asan}"
start=$(date +%s)

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTARO_SANITIZE=ON -DVANTARO_BENCH=OFF
fi
cmake --build "$build" -- "$@"
built=$(date +%s)

# Leaks are reported too; what Qt, fontconfig and the database drivers keep for the life of the
# process is not ours to free (tests/sanitizer/lsan.supp).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
"$root/scripts/with-postgres.sh" "$root/scripts/with-mariadb.sh" "$root/scripts/with-cups.sh" ctest --test-dir "$build" --output-on-failure -j2 --timeout 1200
done_at=$(date +%s)
echo "sanitizer build: $((built - start)) s to build, $((done_at - built)) s to test"

tsan="${VANTARO_TSAN_BUILD_DIR:-$root/build-tsan}"
if [ ! -f "$tsan/build.ninja" ]; then
  cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTARO_TSAN=ON -DVANTARO_BENCH=OFF
fi
cmake --build "$tsan" --target script_tests report_tests -- "$@"
tsan_built=$(date +%s)
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizer/tsan.supp}"
for program in script_tests report_tests; do
  QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 "$tsan/bin/$program" --gtest_brief=1
done
tsan_done=$(date +%s)
echo "thread sanitizer build: $((tsan_built - done_at)) s to build, $((tsan_done - tsan_built)) s to test"
