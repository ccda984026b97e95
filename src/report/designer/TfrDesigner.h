// The designer component: at most one per application; its folders, the events that replace the file
// dialogs, and the report's design operation it installs. Also the designer's message boxes, which
// tests answer through a hook.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace vantaro {

class TfrReport;
class TfrDesignerForm;

// Buttons of a designer question, and the answers.
enum TfrAskButtons { abOk, abYesNo, abYesNoCancel };
enum TfrAnswer { anOk = 1, anCancel = 2, anYes = 6, anNo = 7 };

// Shows a message box (text, title, buttons) and returns the answer; the hook, when set, answers instead.
int frDesignerAsk(QWidget* parent, const std::string& text, const std::string& title, TfrAskButtons buttons);
std::function<int(const std::string& text, const std::string& title, TfrAskButtons buttons)>& frDesignerAskHook();

class TfrDesigner {
public:
    // Raises "You already have one TfrDesigner component" when one exists; installs the design operation.
    TfrDesigner();
    ~TfrDesigner();
    TfrDesigner(const TfrDesigner&) = delete;
    TfrDesigner& operator=(const TfrDesigner&) = delete;

    // The one designer component, or null.
    static TfrDesigner* Instance();

    bool CloseQuery = true;
    bool HideDisabledButtons = false;
    std::string OpenDir, SaveDir, TemplateDir;
    // The application title the per-user settings are kept under.
    std::string AppTitle = "vantaro";
    // Where the per-user settings are stored (the user's default store when empty).
    std::string SettingsPath;
    // Replace the open and save dialogs when set.
    std::function<void(TfrReport& report, std::string& reportName, bool& opened)> OnLoadReport;
    std::function<void(TfrReport& report, std::string& reportName, bool saveAs, bool& saved)> OnSaveReport;
    // Called when the designer window has been shown (and is running modally).
    std::function<void(TfrDesignerForm& form)> OnShow;

    // The template folder with its trailing separator, or the program's folder when none is set.
    std::string TemplateFolder() const;
};

} // namespace vantaro
