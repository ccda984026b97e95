#include "report/engine/ui/TfrPreview.h"

#include "report/engine/ui/TfrDialogForm.h"

#include "report/engine/Report.h"
#include "report/engine/ui/TfrPreviewForm.h"
#include "report/engine/ui/TfrProgressForm.h"

#include <QVBoxLayout>

#include <memory>

namespace vantaro {

TfrPreview::TfrPreview(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window itself stays hidden; its toolbar and page area live in this control.
    window_ = new TfrPreviewForm(this);
    window_->setWindowFlags(Qt::Widget);
    window_->hide();
    window_->SetHosted(true);
    window_->PageChanged = [this](int page) {
        if (OnPageChanged) OnPageChanged(this, page);
    };
    layout->addWidget(window_->Toolbar());
    layout->addWidget(window_->PreviewPanel(), 1);
    setFocusProxy(window_->PageBox());
    // The host decides the size (a tab, a splitter pane); the toolbar and panels may be cut off.
    setMinimumSize(1, 1);
    Arrange();
}

// The pages go with the window; the report may be gone already, so nothing is handed back here.
TfrPreview::~TfrPreview() = default;

void TfrPreview::Arrange() {
    window_->Toolbar()->setVisible(showToolbar_);
    window_->RightPanel()->setVisible(scrollBars_ == ssVertical || scrollBars_ == ssBoth);
    window_->BottomPanel()->setVisible(scrollBars_ == ssHorizontal || scrollBars_ == ssBoth);
}

void TfrPreview::SetScrollBars(TScrollStyle style) {
    scrollBars_ = style;
    Arrange();
}

void TfrPreview::SetShowToolbar(bool show) {
    showToolbar_ = show;
    Arrange();
}

void TfrPreview::Connect(TfrReport* report) { window_->Connect(report); }

void TfrPreview::Clear() { window_->Disconnect(); }

int TfrPreview::CurrentPage() const { return window_->CurrentPage(); }

void InstallPreviewHooks() {
    InstallDialogPages();
    if (!frEngineHooks().MakeProgress)
        frEngineHooks().MakeProgress = [] { return std::make_unique<TfrProgressForm>(); };
    frEngineHooks().ShowPrepared = [](TfrReport& report) {
        if (report.EMFPages.Count() == 0) return;
        if (report.Preview) {
            report.Preview->Connect(&report);
            return;
        }
        auto* window = new TfrPreviewForm;
        window->Connect(&report);
        window->ShowPreviewWindow();
        if (report.ModalPreview) delete window;
    };
}

} // namespace vantaro
