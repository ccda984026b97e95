#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for the given number of seconds each, one after another,
# under AddressSanitizer and UndefinedBehaviorSanitizer with libFuzzer (clang; see scripts/deps.sh).
#
#   scripts/fuzz.sh [--minimise] SECONDS [target ...]      targets: template frp query ... (no fuzz_ prefix)
#
# Each target starts from its corpus in tests/fuzz/corpus/<target>/ and grows a working copy in
# build-fuzz/corpus/<target>/; the repository's corpus is left alone unless --minimise is given, which
# merges the working copy back into a minimal set that covers the same features. Inputs that crash,
# leak or trip a sanitizer land in build-fuzz/findings/. The exit status is 1 when any target found
# something. Build flags: CMakeLists.txt (VANTARO_FUZZ).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VANTARO_FUZZ_BUILD_DIR:-$root/build-fuzz}"

minimise=0
if [ "${1:-}" = "--minimise" ]; then
  minimise=1
  shift
fi
seconds="${1:?usage: scripts/fuzz.sh [--minimise] SECONDS [target ...]}"
shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$root"/tests/fuzz/fuzz_*.cpp; do
    name=$(basename "$src" .cpp)
    targets+=("${name#fuzz_}")
  done
fi

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTARO_FUZZ=ON -DVANTARO_TESTS=OFF -DVANTARO_BENCH=OFF
fi
cmake --build "$build" -- -j2 "${targets[@]/#/fuzz_}"

mkdir -p "$build/findings"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
status=0
for t in "${targets[@]}"; do
  corpus="$root/tests/fuzz/corpus/$t"
  work="$build/corpus/$t"
  mkdir -p "$work"
  log="$build/findings/$t.log"
  echo "== fuzz_$t: ${seconds}s (log: $log)"
  # The processor time the run got, beside its wall time: on a busy machine the two part.
  found=0
  TIMEFORMAT="   processor %U s user + %S s system in %R s"
  { time nice -n "${VANTARO_FUZZ_NICE:-10}" "$build/bin/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$build/findings/$t-" "$work" "$corpus" >"$log" 2>&1 || found=1; } 2>&1
  if [ $found -eq 1 ]; then
    echo "   FOUND something: see $log and $build/findings/$t-*"
    status=1
  fi
  grep -E "^stat::number_of_executed_units|^Done " "$log" | sed 's/^/   /' || true
  if [ $minimise -eq 1 ]; then
    merged="$build/corpus/$t.merged"
    rm -rf "$merged"
    mkdir -p "$merged"
    nice "$build/bin/fuzz_$t" -merge=1 "$merged" "$corpus" "$work" >>"$log" 2>&1
    rm -rf "$corpus"
    mv "$merged" "$corpus"
    echo "   corpus: $(ls "$corpus" | wc -l) files, $(du -sh "$corpus" | cut -f1)"
  fi
done
exit $status
