// Program entry: the main window and its message loop, or, with --report or --export, the commands
// that write a report or an export of a query's result without a window.
#include "app/ErrorReport.h"
#include "app/HeadlessReport.h"
#include "app/ScriptDialogs.h"
#include "app/TMain.h"
#include "platform/qt/QtDesktop.h"
#include "platform/qt/QtPlatform.h"
#include "report/engine/BandEngine.h"

#include <QMessageBox>

#include <iostream>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::optional<vantaro::THeadlessRequest> request;
    try {
        for (const std::string& arg : args)
            if (arg == "--help" || arg == "-h") {
                std::cout << vantaro::HeadlessUsage();
                return 0;
            }
        request = vantaro::ParseHeadlessArgs(args);
    } catch (const std::exception& e) {
        std::cerr << "vantaro: " << e.what() << "\n\n" << vantaro::HeadlessUsage();
        return 2;
    }
    // The commands need fonts and a PDF writer, not a screen.
    if (request && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    vantaro::TApplication app(argc, argv);
    vantaro::InstallFontSubstitutions();
    vantaro::InstallBandEngine();
    if (request)
        return vantaro::HeadlessMain(QCoreApplication::applicationDirPath().toStdString(), *request);

    vantaro::InstallQtDesktop();
    vantaro::InstallScriptDialogs();
    vantaro::frEngineHooks().ErrorBox = [](const std::string& title, const std::string& text) {
        QMessageBox::critical(nullptr, QString::fromStdString(title), QString::fromStdString(text));
    };
    vantaro::TMain main;
    main.show();
    return app.exec();
}
