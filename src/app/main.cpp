// Program entry: create the main window and run the message loop.
#include "app/ErrorReport.h"
#include "app/ScriptDialogs.h"
#include "app/TMain.h"
#include "platform/qt/QtPlatform.h"

int main(int argc, char** argv)
{
    vantaro::TApplication app(argc, argv);
    vantaro::InstallFontSubstitutions();
    vantaro::InstallScriptDialogs();
    vantaro::TMain main;
    main.show();
    return app.exec();
}
