// The one Qt application of a test program, on the offscreen platform unless the environment names
// another, with its per-user settings in the run's temporary folder. Widget tests ask for QApplication, drawing tests may ask for QGuiApplication, the program's
// own tests for its application class; whichever comes first is the one the program keeps.
#pragma once

#include <QApplication>
#include <QGuiApplication>

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantaro::test {

namespace detail {
inline QCoreApplication*& TestApp()
{
    static QCoreApplication* app = nullptr;
    return app;
}
} // namespace detail

template <class App = QApplication>
App& QtApp()
{
    if (!detail::TestApp()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Per-user settings written by the tests stay out of the user's own.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(RunFolder() / "config"));
        static int argc = 1;
        static char name[] = "vantaro_tests";
        static char* argv[] = {name, nullptr};
        detail::TestApp() = new App(argc, argv);
    }
    auto* app = dynamic_cast<App*>(detail::TestApp());
    if (!app)
        throw std::logic_error("the test program already made a Qt application of another class");
    return *app;
}

// Registered by a test program that wants its application made before the first test (the database
// layer makes a core application of its own when it finds none) and destroyed after the last one,
// while the libraries it cleans up after are still loaded.
template <class App = QApplication>
class QtAppEnvironment : public ::testing::Environment {
public:
    // Without `destroyAfter` the application stays until the process ends.
    explicit QtAppEnvironment(bool destroyAfter = true) : destroyAfter_(destroyAfter) {}
    void SetUp() override { QtApp<App>(); }
    void TearDown() override
    {
        if (!destroyAfter_)
            return;
        delete detail::TestApp();
        detail::TestApp() = nullptr;
    }

private:
    bool destroyAfter_;
};

// The offscreen application for drawing and widget tests that need nothing more.
inline void EnsureGuiApp() { QtApp<QApplication>(); }

} // namespace vantaro::test
