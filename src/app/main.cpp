// Program entry: create the main window and run the message loop.
#include "app/ErrorReport.h"
#include "app/ScriptDialogs.h"
#include "app/TMain.h"
#include "platform/qt/QtPlatform.h"
#include "report/engine/BandEngine.h"

#include <QMessageBox>

int main(int argc, char** argv)
{
    vantaro::TApplication app(argc, argv);
    vantaro::InstallFontSubstitutions();
    vantaro::InstallScriptDialogs();
    vantaro::InstallBandEngine();
    vantaro::frEngineHooks().ErrorBox = [](const std::string& title, const std::string& text) {
        QMessageBox::critical(nullptr, QString::fromStdString(title), QString::fromStdString(text));
    };
    vantaro::TMain main;
    main.show();
    return app.exec();
}
