// Every test program, and every program a test starts, takes the parameters' date defaults
// ("[TODAY]", "[YESTERDAY]", ...) on one fixed day: the demo's data end on 2026-12-31, and a test of a
// query with its defaults must find the same rows whatever the day it runs. A value already in the
// environment is kept.
#include <cstdlib>

namespace {

const bool fixedToday = [] { return ::setenv("VANTARO_TODAY", "2026-12-12", 0) == 0; }();

} // namespace
