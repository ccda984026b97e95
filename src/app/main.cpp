// Program entry: the main window and its message loop, or, with --report or --export, the commands
// that write or print a report, or export a query's result, without a window. A file named on the
// command line (template, prepared report, query) opens in its window.
#include "app/ErrorReport.h"
#include "app/HeadlessReport.h"
#include "app/OpenFile.h"
#include "app/QtTranslations.h"
#include "app/ScriptDialogs.h"
#include "app/TMain.h"
#include "base/AtomicFile.h"
#include "platform/qt/QtDesktop.h"
#include "platform/qt/QtPlatform.h"
#include "report/engine/BandEngine.h"
#include "report/engine/Printer.h"
#include "report/engine/export/ReportExports.h"

#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <QTranslator>

#include <csignal>
#include <iostream>
#include <sstream>
#include <stdexcept>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::optional<vantaro::THeadlessRequest> request;
    vantaro::TLaunchArgs launch;
    try {
        for (const std::string& arg : args)
            if (arg == "--help" || arg == "-h") {
                std::cout << vantaro::HeadlessUsage();
                return 0;
            }
        launch = vantaro::SplitLaunchArgs(args);
        request = vantaro::ParseHeadlessArgs(launch.Rest);
        if (request && !launch.File.empty())
            throw std::runtime_error("打开文件 " + launch.File + " 时不能同时运行 --report、--export 或 --grid-print");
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
    vantaro::InstallReportExportFilters();
    // The printers of the platform (CUPS); without any, the virtual printer serves alone.
    vantaro::QtPrinterSource printers;
    vantaro::frPrinter().Initialize(&printers);
    // Stopped while the first start copies the demo folder, or later, the process removes what it had
    // begun to write; the commands replace this with their own notices.
    vantaro::RemoveTemporariesOnSignals({SIGINT, SIGTERM, SIGHUP});
    std::string folder;
    std::ostringstream said;
    try {
        folder = vantaro::ResolveProgramFolder(QCoreApplication::applicationDirPath().toStdString(), launch, said);
    } catch (const std::exception& e) {
        std::cerr << "vantaro: " << e.what() << "\n";
        return 1;
    }
    if (!said.str().empty())
        std::cerr << "vantaro: " << said.str();
    if (request)
        return vantaro::HeadlessMain(folder, *request);

    // The standard dialogs in Chinese, like the rest of the window.
    const std::unique_ptr<QTranslator> qtTexts = vantaro::InstallQtTranslations();
    vantaro::InstallQtDesktop();
    vantaro::InstallScriptDialogs();
    vantaro::frEngineHooks().ErrorBox = [](const std::string& title, const std::string& text) {
        QMessageBox::critical(nullptr, QString::fromStdString(title), QString::fromStdString(text));
    };
    vantaro::TMain main(folder);
    if (!said.str().empty())
        main.statusBar()->showMessage(QString::fromStdString(said.str()).trimmed(), 30000);
    main.show();
    if (!launch.File.empty())
        QTimer::singleShot(0, &main, [&main, file = launch.File] {
            try {
                main.OpenFile(file);
            } catch (const std::exception& e) {
                vantaro::ShowError(e.what());
            }
        });
    return app.exec();
}
