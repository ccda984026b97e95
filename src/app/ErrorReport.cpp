#include "app/ErrorReport.h"

#include <QMessageBox>

#include <mutex>

namespace vantaro {

namespace {
// One per process, as the message boxes they stand in for: the operator's screen. Set by tests from
// any thread, so each is read and replaced under its lock and called outside it.
template <class Function>
class TSink {
public:
    Function Get()
    {
        const std::lock_guard<std::mutex> hold(lock_);
        return sink_;
    }
    void Set(Function sink)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        sink_ = std::move(sink);
    }

private:
    std::mutex lock_;
    Function sink_;
};

TSink<std::function<void(const std::string&)>>& ErrorSink()
{
    static TSink<std::function<void(const std::string&)>> sink;
    return sink;
}

TSink<std::function<void(const std::string&, const std::string&)>>& WarningSink()
{
    static TSink<std::function<void(const std::string&, const std::string&)>> sink;
    return sink;
}
} // namespace

void ShowError(const std::string& text)
{
    if (const auto sink = ErrorSink().Get()) {
        sink(text);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QString::fromUtf8("错误"), QString::fromStdString(text));
}

void SetErrorSink(std::function<void(const std::string&)> sink) { ErrorSink().Set(std::move(sink)); }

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
    if (const auto sink = WarningSink().Get()) {
        sink(text, detail);
        return;
    }
    MakeWarningBox(text, detail, parent ? parent : QApplication::activeWindow())->exec();
}

void SetWarningSink(std::function<void(const std::string&, const std::string&)> sink)
{
    WarningSink().Set(std::move(sink));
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
