/*
 * Builds the modal window for a dialog page. A surface widget paints the page's objects through a
 * Qt canvas, above an OK/Cancel button row, and the window's size, colour and placement come from
 * the page's settings. ShowModal turns QDialog's accepted or rejected result into the engine's
 * mrOk or mrCancel. InstallDialogPages registers a hook that builds the form on the stack and runs
 * it, but only when no hook is set yet.
 */
#include "report/engine/ui/TfrDialogForm.h"

#include "platform/qt/QtCanvas.h"
#include "report/engine/BandEngine.h"
#include "report/engine/Page.h"
#include "report/engine/Report.h"
#include "platform/qt/QtDialogs.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vantaro {

namespace {

// The page's objects drawn at their design places.
class DialogSurface : public QWidget {
public:
    explicit DialogSurface(TfrPage& page, QWidget* parent) : QWidget(parent), page_(page)
    {
        setObjectName(QStringLiteral("DialogSurface"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QtCanvas canvas(&painter);
        // Objects paint in the order of the Objects vector, so a later object overdraws an earlier
        // one where they overlap.
        for (const auto& o : page_.Objects) o->Paint(canvas);
    }

private:
    TfrPage& page_;
};

} // namespace

TfrDialogForm::TfrDialogForm(TfrPage& page, QWidget* parent) : QDialog(parent), page_(page)
{
    setObjectName(QStringLiteral("frDialogForm"));
    setWindowTitle(QString::fromStdString(page.Caption));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    auto* surface = new DialogSurface(page, this);
    layout->addWidget(surface, 1);
    layout->addWidget(OkCancelButtons(this, {"B_Ok", "B_Cancel"}));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(page.DialogColor));
    setPalette(pal);
    setAutoFillBackground(true);
    // The 120 by 80 floor keeps a page with a zero or tiny designed size large enough to show the
    // buttons.
    resize(std::max(page.DialogWidth, 120), std::max(page.DialogHeight, 80));
    // Designed pages go to their stored coordinates; otherwise the window is centred on the
    // primary screen's free area, and with no screen Qt's default placement stays.
    if (page.Position == poDesigned) {
        move(page.DialogLeft, page.DialogTop);
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    // The fixed size is taken after the resize above, so a dialog-style border locks the clamped
    // size.
    if (page.BorderStyle == bsDialog) setFixedSize(size());
}

int TfrDialogForm::ShowModal() { return exec() == QDialog::Accepted ? mrOk : mrCancel; }

void InstallDialogPages()
{
    // An existing ShowDialog hook is kept, so a host can show dialog pages its own way.
    if (!frEngineHooks().ShowDialog)
        frEngineHooks().ShowDialog = [](TfrPage& page) {
            TfrDialogForm form(page);
            return form.ShowModal();
        };
}

} // namespace vantaro
