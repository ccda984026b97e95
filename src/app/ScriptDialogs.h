// The windows behind the report scripts' INPUT and MESSAGEBOX: a modal input box and a message box
// that takes the platform's "mb_" button and icon flags and answers with the platform's button codes.
#pragma once

#include "report/script/FunctionLibrary.h"

#include <memory>
#include <string>

class QInputDialog;
class QMessageBox;

namespace vantaro {

// Button codes a message box answers with.
inline constexpr int idOk = 1;
inline constexpr int idCancel = 2;
inline constexpr int idAbort = 3;
inline constexpr int idRetry = 4;
inline constexpr int idIgnore = 5;
inline constexpr int idYes = 6;
inline constexpr int idNo = 7;

class TScriptDialogs : public TfrScriptDialogs {
public:
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
    int MessageBox(const std::string& text, const std::string& title, int flags) override;

    // The boxes as they are shown, built apart so their look can be checked without running them.
    static std::unique_ptr<QInputDialog> MakeInputBox(const std::string& caption, const std::string& prompt,
                                                      const std::string& value);
    static std::unique_ptr<QMessageBox> MakeMessageBox(const std::string& text, const std::string& title, int flags);
    // The code of the button that closed a box made by MakeMessageBox (`clicked` null: closed by Esc).
    static int ButtonCode(const QMessageBox& box);
};

// Installs the windows for the report scripts for the rest of the run.
void InstallScriptDialogs();

} // namespace vantaro
