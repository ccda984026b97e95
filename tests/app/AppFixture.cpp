#include "AppFixture.h"

namespace vantaro::test {

namespace {

TApplication* theApp = nullptr;

// Made before any test runs: the database layer makes a core application of its own when it finds
// none, and widgets need the full one.
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override { App(); }
    void TearDown() override
    {
        delete theApp;
        theApp = nullptr;
    }
};

[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

} // namespace

QApplication& App()
{
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (!theApp) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        theApp = new TApplication(argc, argv);
    }
    return *theApp;
}

} // namespace vantaro::test
