#include "app/ErrorReport.h"

#include <QMessageBox>

namespace vantaro {

namespace {
std::function<void(const std::string&)>& Sink()
{
    static std::function<void(const std::string&)> sink;
    return sink;
}
} // namespace

void ShowError(const std::string& text)
{
    if (Sink()) {
        Sink()(text);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QString::fromUtf8("错误"), QString::fromStdString(text));
}

void SetErrorSink(std::function<void(const std::string&)> sink) { Sink() = std::move(sink); }

namespace {
std::function<void(const std::string&, const std::string&)>& WarningSink()
{
    static std::function<void(const std::string&, const std::string&)> sink;
    return sink;
}
} // namespace

std::unique_ptr<QMessageBox> MakeWarningBox(const std::string& text, const std::string& detail, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QString(), QString::fromStdString(text),
                                             QMessageBox::Ok, parent);
    // The engine's message is what the operator needs to read: in the box, under the title line.
    box->setInformativeText(QString::fromStdString(detail));
    return box;
}

void ShowWarning(const std::string& text, const std::string& detail, QWidget* parent)
{
    if (WarningSink()) {
        WarningSink()(text, detail);
        return;
    }
    MakeWarningBox(text, detail, parent ? parent : QApplication::activeWindow())->exec();
}

void SetWarningSink(std::function<void(const std::string&, const std::string&)> sink)
{
    WarningSink() = std::move(sink);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    return false;
}

} // namespace vantaro
