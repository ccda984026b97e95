#!/usr/bin/env bash
# The window scenarios and a short random-input walk over each window once more on a private X server
# (Xvfb) with the xcb platform, where menus, focus and tool windows behave as on a desktop; the test
# suite itself runs them on the offscreen platform.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VANTARO_BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
  set -euo pipefail
  "$1/bin/app_tests" --gtest_filter="*Scenario*:Clerk.*:MainWindowInput.*"
  for window in main preview designer gridprint; do
    rc=0
    "$1/bin/random_input" --window "$window" --seed 29 --events 400 || rc=$?
    # 77: skipped, the demo folder is not built.
    [ "$rc" -eq 0 ] || [ "$rc" -eq 77 ] || exit "$rc"
  done
' _ "$build"
