// The one place where errors that no handler caught are shown to the operator: a message box with the
// error's text, the window left as it was.
#pragma once

#include <QApplication>

#include <exception>
#include <functional>
#include <memory>
#include <string>

class QMessageBox;
class QWidget;

namespace vantaro {

// Shows the text in a message box, or hands it to the sink installed by tests.
void ShowError(const std::string& text);

// Replaces the message box (tests record the texts instead); an empty function restores it.
void SetErrorSink(std::function<void(const std::string&)> sink);

// The warning box of a failed run: warning icon, `text` as its title line, the engine's message
// under it, one OK button.
std::unique_ptr<QMessageBox> MakeWarningBox(const std::string& text, const std::string& detail, QWidget* parent);

// Shows MakeWarningBox modally, or hands text and detail to the sink installed by tests.
void ShowWarning(const std::string& text, const std::string& detail, QWidget* parent = nullptr);
void SetWarningSink(std::function<void(const std::string& text, const std::string& detail)> sink);

// Runs `action`, showing any error it raises instead of letting it unwind into the event loop.
template <class F>
void Guarded(F&& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

// The application object: errors escaping an event handler end up here, not in std::terminate.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace vantaro
