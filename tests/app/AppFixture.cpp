#include "AppFixture.h"

namespace vantaro::test {

namespace {

TApplication* theApp = nullptr;
std::string configFolder;

// Made before any test runs: the database layer makes a core application of its own when it finds
// none, and widgets need the full one.
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override { App(); }
    void TearDown() override
    {
        delete theApp;
        theApp = nullptr;
        std::error_code ec;
        if (!configFolder.empty())
            std::filesystem::remove_all(configFolder, ec);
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
        // Per-user settings of the tests stay out of the user's own.
        configFolder = (std::filesystem::temp_directory_path() / ("vantaro_app_config_" + std::to_string(::getpid()))).string();
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(configFolder));
        theApp = new TApplication(argc, argv);
    }
    return *theApp;
}

} // namespace vantaro::test
