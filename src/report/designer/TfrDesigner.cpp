/*
 * Allows one designer component per process, kept in a function-local static slot. While the
 * component lives it installs the engine's design hook, which runs a modal designer form, and the
 * prepared-page editor; the destructor removes both. Also shows the designer's message boxes,
 * which a settable hook can answer instead, and resolves the template folder.
 */
#include "report/designer/TfrDesigner.h"

#include "base/Error.h"
#include "report/designer/TfrDesignerForm.h"
#include "report/engine/BandEngine.h"
#include "report/engine/Report.h"
#include "report/engine/ui/TfrPreviewForm.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace vantaro {

namespace {

TfrDesigner*& Current()
{
    static TfrDesigner* designer = nullptr;
    return designer;
}

} // namespace

std::function<int(const std::string&, const std::string&, TfrAskButtons)>& frDesignerAskHook()
{
    static std::function<int(const std::string&, const std::string&, TfrAskButtons)> hook;
    return hook;
}

int frDesignerAsk(QWidget* parent, const std::string& text, const std::string& title, TfrAskButtons buttons)
{
    if (frDesignerAskHook()) return frDesignerAskHook()(text, title, buttons);
    // Plain notices get a warning icon and questions get a question icon.
    QMessageBox box(buttons == abOk ? QMessageBox::Warning : QMessageBox::Question, QString::fromStdString(title),
                    QString::fromStdString(text), QMessageBox::NoButton, parent);
    if (buttons == abOk) {
        box.addButton(QMessageBox::Ok);
        box.exec();
        // An OK box reports anOk however it was closed.
        return anOk;
    }
    box.addButton(QMessageBox::Yes);
    box.addButton(QMessageBox::No);
    if (buttons == abYesNoCancel) box.addButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes: return anYes;
    case QMessageBox::No: return anNo;
    // Cancel, or closing a question box in any other way, reports anCancel.
    default: return anCancel;
    }
}

TfrDesigner::TfrDesigner()
{
    // The check runs before registration, so a second construction throws and leaves the existing
    // component and hooks in place.
    if (Current()) throw Error("You already have one TfrDesigner component");
    Current() = this;
    frEngineHooks().Design = [](TfrReport& report) {
        TfrDesignerForm form(report);
        return form.ShowModal();
    };
    frPageEditor() = frEditPreparedPage;
}

TfrDesigner::~TfrDesigner()
{
    Current() = nullptr;
    frEngineHooks().Design = nullptr;
    frPageEditor() = nullptr;
}

TfrDesigner* TfrDesigner::Instance() { return Current(); }

std::string TfrDesigner::TemplateFolder() const
{
    if (TemplateDir.empty()) return QCoreApplication::applicationDirPath().toStdString() + "/";
    std::string dir = TemplateDir;
    // TemplateDir is non-empty here, so back() is valid. A '/' is appended unless the path already
    // ends in either separator: "tpl" becomes "tpl/", while "tpl\" is kept as it is.
    if (dir.back() != '/' && dir.back() != '\\') dir += '/';
    return dir;
}

} // namespace vantaro
