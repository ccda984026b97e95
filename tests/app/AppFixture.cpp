#include "AppFixture.h"

#include "support/QtApp.h"

namespace vantaro::test {

namespace {

// Made before any test runs: the database layer makes a core application of its own when it finds
// none, and widgets need the full one.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment<TApplication>);

} // namespace

QApplication& App() { return QtApp<TApplication>(); }

} // namespace vantaro::test
