/*
 * Shows the pages recorded by a TPrinterPreview in a window and prints or exports them.
 * TPreviewBox is a scroll area on a gray canvas; it sizes the white TDrawPanel (with a shadow) for
 * ten zoom choices, and the panel repaints the current page through a QtCanvas. Keys, the wheel,
 * clicks and drags scroll, zoom or turn pages. TPreviewFormEh holds the box, a toolbar, a page
 * spin box and a zoom menu. It hooks the printer's callbacks so that recording updates the page
 * count and opens the window, and UpdateState recomputes every control after each change. One
 * window per process is reached through Shared(). Printing goes through the process-wide
 * PrinterSource, and closing during a recording aborts it and waits.
 */
#include "gridprint/PreviewFormEh.h"

#include "base/Error.h"
#include "gridprint/PreviewPdf.h"
#include "platform/qt/WrittenNotice.h"
#include "gridprint/PreviewPrint.h"
#include "gridprint/PrintDBGridEh.h"
#include "platform/Printers.h"
#include "platform/qt/QtCanvas.h"
#include "platform/qt/QtDialogs.h"

#include <QActionGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <atomic>

namespace vantaro {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
// Entries 0–7 match the first eight kZoomNames; indexes 8 and 9 are fit-to-width and whole page,
// handled apart in Relayout.
constexpr int kZoomPercents[8] = {500, 200, 150, 100, 75, 50, 25, 10};
// The program's printers, set by the main window from its report printer: one per process, as the
// shared preview window that offers them.
std::atomic<PrinterSource*> printerSource{nullptr};

// Names of the platform's printers (the virtual printer cannot take pages).
std::vector<std::string> PlatformPrinters(PrinterSource* source, int& defaultIndex) {
    // defaultIndex is the default printer's position among the kept names, or 0 when none is
    // marked. Any std::exception from the source yields an empty list, which the window treats as
    // no printer.
    std::vector<std::string> names;
    defaultIndex = 0;
    if (!source) return names;
    try {
        for (const PrinterDescription& d : source->Printers()) {
            if (d.isVirtual) continue;
            if (d.isDefault) defaultIndex = static_cast<int>(names.size());
            names.push_back(d.name);
        }
    } catch (const std::exception&) {
        names.clear();
    }
    return names;
}
} // namespace

// The atomic lets the main window set the source while the preview reads it.
void TPreviewFormEh::SetPrinterSource(PrinterSource* source) { printerSource.store(source); }
PrinterSource* TPreviewFormEh::GetPrinterSource() { return printerSource.load(); }

// The last two names stand for zoom indexes 8 and 9, which have no percentage.
const char* const TPreviewBox::kZoomNames[10] = {"500%", "200%", "150%", "100%", "75%",
                                                 "50%",  "25%",  "10%",  "页宽", "整页"};

// The white sheet: the recorded page drawn with the sheet mapped onto the panel.
class TDrawPanel : public QWidget {
public:
    // Holds a reference to the box; it is a child of the box's canvas, so Qt deletes it with the
    // box.
    explicit TDrawPanel(TPreviewBox& box, QWidget* parent) : QWidget(parent), box_(box) {
        setObjectName(QStringLiteral("TDrawPanel"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(Qt::black);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        TPrinterPreview& p = box_.printer_;
        // page_ is 1-based. Nothing is drawn without pages or when the page is not recorded yet.
        if (box_.pageCount_ < 1 || box_.page_ > p.PageCount()) return;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Scaling first makes the translation below count in page units. Page coordinates start at
        // the printable area, so the offset moves them onto the full sheet.
        painter.scale(static_cast<double>(width()) / p.FullPageWidth(), static_cast<double>(height()) / p.FullPageHeight());
        painter.translate(p.OffsetX(), p.OffsetY());
        QtCanvas canvas(&painter);
        p.DrawPage(box_.page_ - 1, canvas);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        // Global positions stay steady while the panel moves under the scrolling, so the deltas
        // are not distorted.
        pressed_ = e->globalPosition().toPoint();
        last_ = pressed_;
        dragged_ = false;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        const QPoint now = e->globalPosition().toPoint();
        // A movement under 4 pixels still counts as a click, which zooms on release.
        if (!dragged_ && (now - pressed_).manhattanLength() < 4) return;
        dragged_ = true;
        setCursor(Qt::ClosedHandCursor);
        // Scrolling against the movement makes the sheet follow the hand.
        box_.horizontalScrollBar()->setValue(box_.horizontalScrollBar()->value() - (now - last_).x());
        box_.verticalScrollBar()->setValue(box_.verticalScrollBar()->value() - (now - last_).y());
        last_ = now;
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        setCursor(Qt::PointingHandCursor);
        if (!dragged_) box_.ClickZoom(e->position().toPoint());
    }

private:
    TPreviewBox& box_;
    QPoint pressed_, last_;
    bool dragged_ = false;
};

TPreviewBox::TPreviewBox(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("PreviewEh1"));
    setWidgetResizable(false);
    // The canvas is not resized by the scroll area (widgetResizable is false); Relayout sets its
    // size.
    auto* canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("PreviewArea"));
    canvas->setAutoFillBackground(true);
    QPalette pal = canvas->palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    canvas->setPalette(pal);
    // Created before the panel, so the panel, the later sibling, is drawn over it.
    shadow_ = new QWidget(canvas);
    shadow_->setAutoFillBackground(true);
    QPalette sp = shadow_->palette();
    sp.setColor(QPalette::Window, QColor(64, 64, 64));
    shadow_->setPalette(sp);
    panel_ = new TDrawPanel(*this, canvas);
    panel_->move(8, 8);
    shadow_->move(12, 12);
    setWidget(canvas);
    setFocusPolicy(Qt::StrongFocus);
}

TPreviewBox::~TPreviewBox() = default;

// Keeps page_ within 1..n. It does not fire OnPrinterPreviewChanged; the form's sync calls
// UpdateState itself.
void TPreviewBox::SetPageCount(int n) {
    pageCount_ = n;
    if (page_ > n) page_ = std::max(n, 1);
    panel_->update();
}

void TPreviewBox::SetPage(int n) {
    // Going to the current page does nothing: no repaint and no notice.
    n = std::clamp(n, 1, std::max(pageCount_, 1));
    if (n == page_) return;
    page_ = n;
    panel_->update();
    if (OnPrinterPreviewChanged) OnPrinterPreviewChanged();
}

void TPreviewBox::SetZoomIndex(int index) {
    zoom_ = std::clamp(index, 0, 9);
    Relayout();
    if (OnPrinterPreviewChanged) OnPrinterPreviewChanged();
}

QRect TPreviewBox::PanelGeometry() const { return panel_->geometry(); }

// Sizes the canvas and places the panel for the zoom. For example, a 50% zoom of an 800×1100 page
// gives a 400×550 panel. It is centered when the window has 8 pixels to spare on each side;
// otherwise it sits 8 pixels in and the canvas grows to w + 16.
void TPreviewBox::Relayout() {
    const int fullW = printer_.FullPageWidth(), fullH = printer_.FullPageHeight();
    const QSize client = viewport()->size();
    int w = 0, h = 0, x = 8, y = 8, areaW = 0, areaH = 0;
    if (zoom_ < 8) {
        percent_ = kZoomPercents[zoom_];
        w = percent_ * fullW / 100;
        h = w * fullH / fullW;
        areaW = std::max(w + 16, client.width());
        areaH = std::max(h + 16, client.height());
        if (w + 16 <= client.width()) x = (client.width() - w) / 2;
        if (h + 16 <= client.height()) y = (client.height() - h) / 2;
    } else if (zoom_ == 8) {
        // Fit-to-width leaves room for the vertical scroll bar and 20 pixels, so a tall page
        // scrolls only vertically; percent_ follows from the width.
        w = std::max(client.width() - verticalScrollBar()->sizeHint().width() - 20, 16);
        h = w * fullH / fullW;
        percent_ = w * 100 / fullW;
        areaW = client.width();
        areaH = std::max(h + 16, client.height());
    } else {
        // Whole page fits the height, or the width if that is narrower. The canvas equals the
        // window, so nothing scrolls.
        h = std::max(client.height() - 16, 16);
        w = h * fullW / fullH;
        if (w > client.width() - 16) {
            w = std::max(client.width() - 16, 16);
            h = w * fullH / fullW;
        }
        x = (client.width() - w) / 2;
        y = (client.height() - h) / 2;
        areaW = client.width();
        areaH = client.height();
        percent_ = 100;
    }
    widget()->resize(areaW, areaH);
    panel_->setGeometry(x, y, w, h);
    shadow_->setGeometry(x + 4, y + 4, w, h);
    panel_->update();
}

// A click on a whole page zooms to 150% (index 2) and scrolls so that the clicked point lands near
// its old place in the window. Any other zoom returns to the whole page. For example, a 300-pixel
// panel at left 50 clicked at x 150 and grown to 1200 scrolls to 600 − 50 − 150 + 16 = 416.
void TPreviewBox::ClickZoom(QPoint p) {
    if (zoom_ == 9) {
        const QRect old = panel_->geometry();
        SetZoomIndex(2);
        const QRect now = panel_->geometry();
        horizontalScrollBar()->setValue(p.x() * now.width() / std::max(old.width(), 1) - old.left() - p.x() + 16);
        verticalScrollBar()->setValue(p.y() * now.height() / std::max(old.height(), 1) - old.top() - p.y() + 16);
    } else {
        SetZoomIndex(9);
    }
}

void TPreviewBox::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    // Fit-to-width and whole page follow the window's size.
    Relayout();
}

// Returns true for every key it owns, even when nothing could move (PageUp on page 1), so the key
// does not go elsewhere. Ctrl with PageUp/PageDown turns pages at once; with the arrows it steps
// by a page of scroll.
bool TPreviewBox::NavigationKey(QKeyEvent* e) {
    QScrollBar* v = verticalScrollBar();
    QScrollBar* hb = horizontalScrollBar();
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    // Scrolled to one end of the page, the next step in that direction turns the page; a page that
    // shows whole turns at once.
    auto nextPage = [&] {
        if (page_ >= pageCount_) return;
        SetPage(page_ + 1);
        // A page reached going forward shows from its top, one reached going back from its bottom.
        // The pages share one size, so the range is unchanged.
        v->setValue(0);
    };
    auto previousPage = [&] {
        if (page_ <= 1) return;
        SetPage(page_ - 1);
        v->setValue(v->maximum());
    };
    switch (e->key()) {
    case Qt::Key_PageDown:
        if (ctrl || v->value() >= v->maximum()) nextPage();
        else v->setValue(v->value() + v->pageStep());
        return true;
    case Qt::Key_PageUp:
        if (ctrl || v->value() <= 0) previousPage();
        else v->setValue(v->value() - v->pageStep());
        return true;
    case Qt::Key_Down:
        if (v->maximum() == 0) nextPage();
        else v->setValue(v->value() + (ctrl ? v->pageStep() : v->singleStep()));
        return true;
    case Qt::Key_Up:
        if (v->maximum() == 0) previousPage();
        else v->setValue(v->value() - (ctrl ? v->pageStep() : v->singleStep()));
        return true;
    case Qt::Key_Right:
        if (hb->maximum() == 0) nextPage();
        else hb->setValue(hb->value() + (ctrl ? hb->pageStep() : hb->singleStep()));
        return true;
    case Qt::Key_Left:
        if (hb->maximum() == 0) previousPage();
        else hb->setValue(hb->value() - (ctrl ? hb->pageStep() : hb->singleStep()));
        return true;
    case Qt::Key_Home:
        // Across a page wider than the window first; otherwise (and always with Ctrl) the first page.
        if (!ctrl && hb->maximum() > 0) {
            hb->setValue(0);
            return true;
        }
        SetPage(1);
        hb->setValue(0);
        v->setValue(0);
        return true;
    case Qt::Key_End:
        // The last page from its foot, where the totals are.
        if (!ctrl && hb->maximum() > 0) {
            hb->setValue(hb->maximum());
            return true;
        }
        SetPage(pageCount_);
        v->setValue(v->maximum());
        return true;
    default: return false;
    }
}

void TPreviewBox::keyPressEvent(QKeyEvent* e) {
    // Keys not used for navigation get the scroll area's own handling.
    if (!NavigationKey(e)) QScrollArea::keyPressEvent(e);
}

void TPreviewBox::wheelEvent(QWheelEvent* e) {
    QScrollBar* v = verticalScrollBar();
    const int dy = e->angleDelta().y();
    // A purely horizontal wheel is left to the scroll area.
    if (dy == 0) {
        QScrollArea::wheelEvent(e);
        return;
    }
    // A page shown whole turns with the wheel; a taller one scrolls, and turns at its ends.
    if (dy < 0 && v->value() >= v->maximum() && page_ < pageCount_) {
        SetPage(page_ + 1);
        v->setValue(0);
    } else if (dy > 0 && v->value() <= 0 && page_ > 1) {
        SetPage(page_ - 1);
        v->setValue(v->maximum());
    } else if (v->maximum() > 0) {
        QScrollArea::wheelEvent(e);
        return;
    }
    // Accepted, so the wheel does not reach the parent even when the page fits and cannot turn.
    e->accept();
}

// ---- the window --------------------------------------------------------------------------------------

TPreviewFormEh::TPreviewFormEh(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("TPreviewFormEh"));
    // Opened from a modal dialog, it must take input itself.
    setWindowModality(Qt::ApplicationModal);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(bar);
    // Makes a named toolbar button with the given UTF-8 caption.
    auto button = [&](const char* name, const char* caption) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(caption));
        b->setMinimumSize(39, 38);
        bar->addWidget(b);
        return b;
    };
    tbtPrint_ = button("tbtPrint", "打印");
    tbtPrinterSetupDialog_ = button("tbtPrinterSetupDialog", "打印设置");
    tbtExportPdf_ = button("tbtExportPdf", "导出PDF");
    tbtScale_ = button("tbtScale", "缩放");
    tbtFirstPage_ = button("tbtFirstPage", "首页");
    tbtPrevPage_ = button("tbtPrevPage", "上一页");
    // The page to go to, typed (Enter) or stepped.
    sePage_ = new QSpinBox(bar);
    sePage_->setObjectName(QStringLiteral("sePage"));
    sePage_->setPrefix(QStringLiteral("第 "));
    sePage_->setSuffix(QStringLiteral(" 页"));
    // The value is reported only on Enter, focus loss or a step, so typing 12 does not first jump
    // to page 1.
    sePage_->setKeyboardTracking(false);
    sePage_->setAccelerated(true);
    sePage_->setToolTip(QStringLiteral("输入页码后按回车"));
    bar->addWidget(sePage_);
    tbtNextPage_ = button("tbtNextPage", "下一页");
    tbtLastPage_ = button("tbtLastPage", "末页");
    tbStop_ = button("tbStop", "停止");
    tbClose_ = button("tbClose", "关闭");
    // Held down, these repeat after 400 ms, then every 100 ms.
    for (QToolButton* b : {tbtPrevPage_, tbtNextPage_}) {
        b->setAutoRepeat(true);
        b->setAutoRepeatDelay(400);
        b->setAutoRepeatInterval(100);
    }
    pmnScale_ = new QMenu(this);
    pmnScale_->setObjectName(QStringLiteral("pmnScale"));
    auto* group = new QActionGroup(this);
    box_ = new TPreviewBox(this);
    for (int i = 0; i < 10; ++i) {
        QAction* a = pmnScale_->addAction(QString::fromUtf8(TPreviewBox::kZoomNames[i]));
        a->setCheckable(true);
        // The zoom index kept on the action lets UpdateState check the current zoom.
        a->setData(i);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { box_->SetZoomIndex(i); });
    }
    tbtScale_->setMenu(pmnScale_);
    tbtScale_->setPopupMode(QToolButton::InstantPopup);
    setCentralWidget(box_);
    stbMain_ = new QLabel(this);
    stbMain_->setObjectName(QStringLiteral("stbMain"));
    statusBar()->addWidget(stbMain_, 1);


    connect(tbtPrevPage_, &QToolButton::clicked, this, [this] { box_->SetPage(box_->Page() - 1); });
    connect(tbtNextPage_, &QToolButton::clicked, this, [this] { box_->SetPage(box_->Page() + 1); });
    connect(tbtFirstPage_, &QToolButton::clicked, this, [this] { box_->SetPage(1); });
    connect(tbtLastPage_, &QToolButton::clicked, this, [this] { box_->SetPage(box_->PageCount()); });
    // UpdateState sets this value under a QSignalBlocker, so its own updates do not come back
    // here.
    connect(sePage_, &QSpinBox::valueChanged, this, [this](int n) { box_->SetPage(n); });
    // The page reached, the keys page on from there.
    connect(sePage_, &QSpinBox::editingFinished, this, [this] {
        if (sePage_->hasFocus()) box_->setFocus(Qt::OtherFocusReason);
    });
    connect(tbStop_, &QToolButton::clicked, this, [this] { Stop(); });
    connect(tbClose_, &QToolButton::clicked, this, [this] { close(); });
    connect(tbtExportPdf_, &QToolButton::clicked, this, [this] { ExportPdf(); });
    connect(tbtPrint_, &QToolButton::clicked, this, [this] { PrintCommand(); });
    connect(tbtPrinterSetupDialog_, &QToolButton::clicked, this, [this] { PrinterSetup(); });

    TPrinterPreview& p = box_->Printer();
    // Page and zoom changes in the box refresh the toolbar and status.
    box_->OnPrinterPreviewChanged = [this] { UpdateState(); };
    auto sync = [this] {
        TPrinterPreview& pr = box_->Printer();
        // While recording, the page being drawn is not shown yet.
        box_->SetPageCount(pr.Printing() ? pr.PageCount() - 1 : pr.PageCount());
        // A new recording starts on its first page.
        if (pr.Printing() && pr.PageNumber() == 1) box_->SetPage(1);
        UpdateState();
    };
    p.OnPrinterPreviewChanged = sync;
    // Runs sync, then brings the window up: restored if minimized, and maximized and laid out on
    // its first showing.
    p.OnOpenPreviewer = [this, sync] {
        sync();
        if (isMinimized()) showNormal();
        if (!isVisible()) {
            showMaximized();
            box_->Relayout();
            // The keys page from the start.
            box_->setFocus(Qt::OtherFocusReason);
        }
        raise();
        activateWindow();
    };
    // Lets queued events (Stop clicks, repaints) run whenever the printer calls it.
    p.OnProcessMessages = [] { QCoreApplication::processEvents(); };
    resize(900, 700);
    UpdateState();
}

// One window, made on first use. It needs a QApplication to exist, since it connects to qApp.
TPreviewFormEh& TPreviewFormEh::Shared() {
    static TPreviewFormEh* form = nullptr;
    if (!form) {
        form = new TPreviewFormEh;
        // Owned by the application: goes when it goes.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { delete form; form = nullptr; });
    }
    return *form;
}

// Finishes a close deferred by closeEvent once the job has ended. It then enables each control
// from the job state, the printers and the page position, and refreshes the spin box, status text,
// zoom check and title.
void TPreviewFormEh::UpdateState() {
    TPrinterPreview& p = box_->Printer();
    const bool job = p.Printing();
    if (!job && pendingClose_) {
        pendingClose_ = false;
        close();
    }
    tbStop_->setEnabled(job);
    tbClose_->setEnabled(!job);
    int defaultPrinter = 0;
    // The printer list is read again each time, so Print follows printers installed or removed.
    const bool havePrinter = !PlatformPrinters(printerSource.load(), defaultPrinter).empty();
    tbtPrint_->setEnabled(!job && havePrinter && p.PageCount() > 0);
    tbtPrint_->setToolTip(havePrinter ? QString() : QStringLiteral("没有安装打印机：可用“导出PDF”"));
    tbtExportPdf_->setEnabled(!job && p.PageCount() > 0);
    // Setup needs both a source and a setup action on the printer.
    tbtPrinterSetupDialog_->setEnabled(!job && p.Source && p.PrinterSetupAction);
    tbtPrevPage_->setEnabled(box_->Page() > 1);
    tbtFirstPage_->setEnabled(box_->Page() > 1);
    tbtNextPage_->setEnabled(box_->Page() < box_->PageCount());
    tbtLastPage_->setEnabled(box_->Page() < box_->PageCount());
    {
        const QSignalBlocker quiet(sePage_);
        sePage_->setRange(1, std::max(box_->PageCount(), 1));
        sePage_->setValue(box_->Page());
    }
    sePage_->setEnabled(box_->PageCount() > 1);
    stbMain_->setText(QStringLiteral("第 %1 页 共 %2 页").arg(box_->Page()).arg(box_->PageCount()));
    for (QAction* a : pmnScale_->actions()) a->setChecked(a->data().toInt() == box_->ZoomIndex());
    setWindowTitle(QStringLiteral("打印预览 - ") + Q(p.Title()));
}

void TPreviewFormEh::ExportPdf() {
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("导出PDF"), QString(),
                                                      QStringLiteral("PDF (*.pdf)"));
    if (file.isEmpty()) return;
    QString name = file;
    // The suffix is added unless present in any letter case.
    if (!name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) name += QStringLiteral(".pdf");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ExportPreviewPdf(box_->Printer(), name.toStdString());
    } catch (const std::exception& e) {
        // The wait cursor is restored on failure before the message box, and after success below.
        QApplication::restoreOverrideCursor();
        QMessageBox::critical(this, QStringLiteral("导出PDF"), QString::fromUtf8(e.what()));
        return;
    }
    QApplication::restoreOverrideCursor();
    // The notice names the file and the page count written.
    ShowWrittenNotice(statusBar(), name.toStdString(), static_cast<std::size_t>(box_->Printer().PageCount()));
}

void TPreviewFormEh::PrintPages(const std::string& printer, int from, int to, int copies) {
    PrinterSource* source = printerSource.load();
    if (!source) throw Error("没有安装打印机");
    std::vector<int> pages;
    // The range is clamped to 1..PageCount; a From past To gives an empty list.
    for (int i = std::max(from, 1); i <= std::min(to, box_->Printer().PageCount()); ++i) pages.push_back(i);
    PrintPreviewPages(box_->Printer(), *source, printer, pages, copies);
}

// The print dialog: printer, page range (1 to the page count) and copies.
void TPreviewFormEh::PrintCommand() {
    int defaultIndex = 0;
    const std::vector<std::string> printers = PlatformPrinters(printerSource.load(), defaultIndex);
    const int count = box_->Printer().PageCount();
    // The same states in which UpdateState disables the Print button.
    if (printers.empty() || count == 0 || box_->Printer().Printing()) return;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setWindowTitle(QStringLiteral("打印"));
    auto* form = new QFormLayout(&dialog);
    auto* printer = new QComboBox(&dialog);
    printer->setObjectName(QStringLiteral("Printer"));
    for (const std::string& n : printers) printer->addItem(Q(n));
    printer->setCurrentIndex(defaultIndex);
    auto spin = [&](const char* name, int max, int value) {
        auto* s = new QSpinBox(&dialog);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(1, max);
        s->setValue(value);
        return s;
    };
    // Each spin box allows 1..count on its own; To starts at the last page.
    QSpinBox* from = spin("From", count, 1);
    QSpinBox* to = spin("To", count, count);
    QSpinBox* copies = spin("Copies", 999, 1);
    form->addRow(QStringLiteral("打印机"), printer);
    form->addRow(QStringLiteral("从"), from);
    form->addRow(QStringLiteral("到"), to);
    form->addRow(QStringLiteral("份数"), copies);
    form->addRow(OkCancelButtons(&dialog));
    if (dialog.exec() != QDialog::Accepted) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        PrintPages(printer->currentText().toStdString(), from->value(), to->value(), copies->value());
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        QMessageBox::critical(this, QStringLiteral("打印"), QString::fromUtf8(e.what()));
        return;
    }
    QApplication::restoreOverrideCursor();
}

void TPreviewFormEh::PrinterSetup() {
    TPrinterPreview& p = box_->Printer();
    if (p.Printing() || !p.PrinterSetupAction) return;
    // A copy is called, so the action stays alive even if the call replaces PrinterSetupAction.
    const std::function<void()> action = p.PrinterSetupAction;
    action();
}

void TPreviewFormEh::Stop() {
    // Abort is only called while a recording runs.
    if (box_->Printer().Printing()) box_->Printer().Abort();
}

void TPreviewFormEh::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // Escape stops a running job first and closes only when none runs.
        if (box_->Printer().Printing()) Stop();
        else close();
        return;
    }
    // Paging keys that the focused control (a tool button) left alone page the preview.
    if (box_->NavigationKey(e)) return;
    QMainWindow::keyPressEvent(e);
}

void TPreviewFormEh::closeEvent(QCloseEvent* e) {
    // During a job the close is refused and remembered; UpdateState closes the window when
    // Printing() turns false.
    if (box_->Printer().Printing()) {
        // Closing during a job stops it; the window goes when the job has ended.
        Stop();
        pendingClose_ = true;
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
}

} // namespace vantaro
