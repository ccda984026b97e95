// TfrPreviewForm: the preview window, its page box, layout, zoom, paging and painting.
#include "report/engine/ui/TfrPreviewForm.h"
#include "report/engine/Session.h"
#include "platform/qt/WrittenNotice.h"

#include "base/Error.h"
#include "platform/qt/QtCanvas.h"
#include "report/engine/BandEngine.h"
#include "report/engine/EMFPages.h"
#include "report/engine/ExportFilter.h"
#include "report/engine/PdfExport.h"
#include "report/engine/Printer.h"
#include "report/engine/ui/TfrPrintForm.h"
#include "report/engine/Report.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <utility>

namespace vantaro {

// One editor is shared for the whole program; PageEditingAvailable tests it as a bool, so page
// editing stays off until something is assigned here.
TfrPageEditor& frPageEditor() {
    static TfrPageEditor editor;
    return editor;
}

// Shared by all preview windows: a new window starts from the last chosen zoom, and ChooseZoom and
// SetupButtons update these.
double TfrPreviewForm::LastZoom = 1.0;
int TfrPreviewForm::LastZoomMode = 0;

namespace {

QString Q(const char* text) { return QString::fromUtf8(text); }
QString Q(const std::string& text) { return QString::fromStdString(text); }
// Rect holds edges and QRect holds a size, so the conversion goes through Width and Height.
QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

QFrame* Separator(const char* name, QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setObjectName(Q(name));
    f->setFrameShape(QFrame::VLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

QToolButton* Button(const char* name, const char* hint, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(Q(name));
    b->setText(Q(hint));
    b->setToolTip(Q(hint));
    b->setAutoRaise(true);
    // Toolbar buttons take no focus, so the keyboard stays with the page box, whose key handler
    // does the navigation.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

void ShowErrorBox(QWidget* parent, const std::string& text) {
    // The ErrorBox hook, when set, takes every error instead of the message box.
    if (frEngineHooks().ErrorBox) {
        frEngineHooks().ErrorBox("错误", text);
        return;
    }
    QMessageBox::critical(parent, Q("错误"), Q(text));
}

} // namespace

// ---- page box ----

TfrPageBox::TfrPageBox(TfrPreviewForm* form, QWidget* parent) : QWidget(parent), form_(form) {
    setObjectName(QStringLiteral("ScrollBox1"));
    setFocusPolicy(Qt::StrongFocus);
    // Mouse tracking makes moves arrive without a pressed button, which the hover callback needs.
    setMouseTracking(true);
    // Paint fills every pixel, with grey background or the button colour, so Qt need not erase
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TfrPageBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    form_->Paint(painter, event->rect());
}

void TfrPageBox::resizeEvent(QResizeEvent*) {
    // Relayout(false) keeps the current page and scroll, refitting only the zoom modes that depend
    // on the view size.
    if (form_->shown_) form_->Guard([&] { form_->Relayout(false); });
}

void TfrPageBox::mousePressEvent(QMouseEvent* event) {
    setFocus();
    if (event->button() == Qt::RightButton) {
        form_->PopupMenu(event->globalPosition().toPoint(), true);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    bool drag = false;
    // MousePress clears drag before any work, so a click handler that throws leaves no drag
    // started.
    form_->Guard([&] { form_->MousePress(event->position().toPoint(), drag); });
    dragging_ = drag;
    last_ = event->position().toPoint();
}

void TfrPageBox::mouseMoveEvent(QMouseEvent* event) {
    QPoint pos = event->position().toPoint();
    if (dragging_) {
        // Panning moves the bars against the mouse, so the page follows the pointer.
        QPoint d = pos - last_;
        last_ = pos;
        form_->hBar_->setValue(form_->hBar_->value() - d.x());
        form_->vBar_->setValue(form_->vBar_->value() - d.y());
        return;
    }
    TfrReport* report = form_->report_;
    if (!report || !report->OnMouseOverObject || !form_->shown_) return;
    form_->Guard([&] {
        if (auto page = form_->PageAt(pos)) {
            const Rect& r = form_->layout_.PageRects[*page];
            // Screen to page pixels: add the scroll, subtract the page origin, divide by zoom. For
            // example, x 100, scroll 50, page left 20 and zoom 2 give 65.
            Point p{static_cast<int>((pos.x() + form_->hBar_->value() - r.left) / form_->zoom_),
                    static_cast<int>((pos.y() + form_->vBar_->value() - r.top) / form_->zoom_)};
            form_->shown_->ObjectAt(*page, p, false);
        }
    });
}

void TfrPageBox::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

void TfrPageBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends no second press for a double click, so there is no press to ignore afterwards.
    form_->DoubleClick(event->position().toPoint());
}

void TfrPageBox::wheelEvent(QWheelEvent* event) {
    // A notch is 120 units; for example 240 gives 2 notches. Smaller deltas, as from fine-grained
    // wheels, count as one notch in their direction, so 40 gives 1.
    int notches = event->angleDelta().y() / 120;
    if (notches == 0) notches = event->angleDelta().y() > 0 ? 1 : event->angleDelta().y() < 0 ? -1 : 0;
    // The step is notches times WheelStep times the 10-pixel single step, upward for a positive
    // delta.
    form_->vBar_->setValue(form_->vBar_->value() - notches * form_->WheelStep() * form_->vBar_->singleStep());
    event->accept();
}

void TfrPageBox::keyPressEvent(QKeyEvent* event) {
    bool handled = false;
    form_->Guard([&] { handled = form_->KeyDown(event->key(), event->modifiers()); });
    if (!handled) QWidget::keyPressEvent(event);
}

// ---- the window ----

TfrPreviewForm::TfrPreviewForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frPreviewForm"));
    setWindowTitle(Q("预览"));
    // The zoom is remembered before the widgets exist, so the first Relayout uses it.
    zoom_ = LastZoom;
    zoomMode_ = LastZoomMode;
    BuildWidgets();
}

TfrPreviewForm::~TfrPreviewForm() = default;

template <class F>
void TfrPreviewForm::Guard(F&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
    }
}

void TfrPreviewForm::BuildWidgets() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    panel1_ = new QWidget(this);
    panel1_->setObjectName(QStringLiteral("Panel1"));
    auto* bar = new QHBoxLayout(panel1_);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(2);
    zoomBtn_ = Button("ZoomBtn", "放缩", panel1_);
    zoomBtn_->setText(QStringLiteral("100%"));
    zoomBtn_->setMinimumWidth(56);
    sep1_ = Separator("frTBSeparator1", panel1_);
    loadBtn_ = Button("LoadBtn", "打开报表", panel1_);
    saveBtn_ = Button("SaveBtn", "保存报表", panel1_);
    pdfBtn_ = Button("PdfBtn", "导出PDF", panel1_);
    printBtn_ = Button("PrintBtn", "打印报表", panel1_);
    pageSetupBtn_ = Button("PageSetupBtn", "页面设置", panel1_);
    sep2_ = Separator("frTBSeparator2", panel1_);
    findBtn_ = Button("FindBtn", "查找文本", panel1_);
    helpBtn_ = Button("HelpBtn", "显示帮助", panel1_);
    sep3_ = Separator("frTBSeparator3", panel1_);
    exitBtn_ = Button("ExitBtn", "关闭预览", panel1_);
    for (QWidget* w : std::initializer_list<QWidget*>{zoomBtn_, sep1_, loadBtn_, saveBtn_, pdfBtn_, printBtn_, pageSetupBtn_,
                                                      sep2_, findBtn_, helpBtn_, sep3_, exitBtn_})
        bar->addWidget(w);
    bar->addStretch(1);
    layout->addWidget(panel1_);

    previewPanel_ = new QWidget(this);
    previewPanel_->setObjectName(QStringLiteral("PreviewPanel"));
    auto* grid = new QGridLayout(previewPanel_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The page box fills cell 0,0, the vertical panel sits in column 1, and the bottom panel spans
    // both columns under them.
    box_ = new TfrPageBox(this, previewPanel_);
    grid->addWidget(box_, 0, 0);

    rPanel_ = new QWidget(previewPanel_);
    rPanel_->setObjectName(QStringLiteral("RPanel"));
    auto* right = new QVBoxLayout(rPanel_);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    pgUp_ = Button("PgUp", "上一页", rPanel_);
    pgUp_->setArrowType(Qt::UpArrow);
    pgDown_ = Button("PgDown", "下一页", rPanel_);
    pgDown_->setArrowType(Qt::DownArrow);
    vBar_ = new QScrollBar(Qt::Vertical, rPanel_);
    vBar_->setObjectName(QStringLiteral("VScrollBar"));
    right->addWidget(vBar_, 1);
    right->addWidget(pgUp_);
    right->addWidget(pgDown_);
    grid->addWidget(rPanel_, 0, 1);

    bPanel_ = new QWidget(previewPanel_);
    bPanel_->setObjectName(QStringLiteral("BPanel"));
    auto* bottom = new QHBoxLayout(bPanel_);
    bottom->setContentsMargins(4, 0, 0, 0);
    label1_ = new QLabel(bPanel_);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setMinimumWidth(90);
    hBar_ = new QScrollBar(Qt::Horizontal, bPanel_);
    hBar_->setObjectName(QStringLiteral("HScrollBar"));
    bottom->addWidget(label1_);
    bottom->addWidget(hBar_, 1);
    grid->addWidget(bPanel_, 1, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(0, 1);
    box_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(previewPanel_, 1);

    // The bars stay disabled with a placeholder maximum until Relayout sets the real ranges. The
    // 10 and 200 steps match the keyboard steps in KeyDown.
    for (QScrollBar* b : {vBar_, hBar_}) {
        b->setSingleStep(10);
        b->setPageStep(200);
        b->setMaximum(32000);
        b->setEnabled(false);
    }

    procMenu_ = new QMenu(this);
    procMenu_->setObjectName(QStringLiteral("ProcMenu"));
    zoomGroup_ = new QActionGroup(this);
    struct Item { const char* name; const char* caption; int tag; };
    // Tags 1 to 3 are the fitting zoom modes and the others are percentages; ChooseZoom tells them
    // apart by that range, so 10% is never taken as a mode.
    const Item items[] = {{"N2001", "200%", 200}, {"N1501", "150%", 150}, {"N1001", "100%", 100},
                          {"N751", "75%", 75},    {"N501", "50%", 50},    {"N251", "25%", 25},
                          {"N101", "10%", 10},    {"N1", "页宽(&P)", 1},  {"N2", "全页(&W)", 2},
                          {"N3", "双页(&T)", 3}};
    for (const Item& it : items) {
        QAction* a = procMenu_->addAction(Q(it.caption));
        a->setObjectName(Q(it.name));
        a->setData(it.tag);
        a->setCheckable(true);
        // 100% is checked until Relayout checks the item for the actual zoom.
        a->setChecked(it.tag == 100);
        zoomGroup_->addAction(a);
        connect(a, &QAction::triggered, this, [this, tag = it.tag] { Guard([&] { ChooseZoom(tag); }); });
    }
    QAction* n4 = procMenu_->addSeparator();
    n4->setObjectName(QStringLiteral("N4"));
    // Editing prepared pages: shown on the right button when a designer is there and the report allows it.
    const std::pair<const char*, void (TfrPreviewForm::*)()> editItems[] = {{"编辑页", &TfrPreviewForm::EditPageCommand},
                                                                          {"增加页", &TfrPreviewForm::AddPageCommand},
                                                                          {"删除页", &TfrPreviewForm::DeletePageCommand}};
    // PopupMenu finds the edit actions by these names to show, hide and enable them.
    const char* const editNames[] = {"N5", "N6", "N7"};
    for (std::size_t i = 0; i < 3; ++i) {
        QAction* a = procMenu_->addAction(Q(editItems[i].first));
        a->setObjectName(Q(editNames[i]));
        a->setVisible(false);
        connect(a, &QAction::triggered, this, [this, run = editItems[i].second] { Guard([&] { (this->*run)(); }); });
    }
    // The separator stays hidden until PopupMenu shows it together with the edit items.
    n4->setVisible(false);

    connect(zoomBtn_, &QToolButton::clicked, this,
            [this] { PopupMenu(zoomBtn_->mapToGlobal(QPoint(0, zoomBtn_->height())), false); });
    connect(loadBtn_, &QToolButton::clicked, this, [this] { Guard([&] { LoadCommand(); }); });
    connect(saveBtn_, &QToolButton::clicked, this, [this] { Guard([&] { SaveCommand(); }); });
    connect(pdfBtn_, &QToolButton::clicked, this, [this] { Guard([&] { ExportPdfCommand(); }); });
    connect(printBtn_, &QToolButton::clicked, this, [this] { Guard([&] { PrintCommand(); }); });
    connect(findBtn_, &QToolButton::clicked, this, [this] { Guard([&] { FindCommand(); }); });
    connect(pageSetupBtn_, &QToolButton::clicked, this, [this] { Guard([&] { PageSetupCommand(); }); });
    connect(exitBtn_, &QToolButton::clicked, this, [this] { ExitCommand(); });
    // GoToPage clamps, so the buttons do nothing past the first or last page.
    connect(pgUp_, &QToolButton::clicked, this, [this] { GoToPage(currentPage_ - 1); });
    connect(pgDown_, &QToolButton::clicked, this, [this] { GoToPage(currentPage_ + 1); });
    // Vertical scrolling may change the current page; horizontal scrolling only repaints.
    connect(vBar_, &QScrollBar::valueChanged, this, [this](int v) { OnVScroll(v); });
    connect(hBar_, &QScrollBar::valueChanged, this, [this](int) { box_->update(); });
    SetupButtons();
    UpdateIndicator();
}

void TfrPreviewForm::SetHosted(bool hosted) {
    hosted_ = hosted;
    SetupButtons();
}

void TfrPreviewForm::SetupButtons() {
    // Without a report, a default set is shown that leaves out page setup. The PDF button follows
    // pbSave, and sep3 follows pbFind.
    const int buttons = report_ ? report_->PreviewButtons : (pbZoom | pbLoad | pbSave | pbPrint | pbFind | pbExit);
    auto has = [&](int b) { return (buttons & b) != 0; };
    zoomBtn_->setVisible(has(pbZoom));
    sep1_->setVisible(has(pbZoom));
    loadBtn_->setVisible(has(pbLoad));
    saveBtn_->setVisible(has(pbSave));
    pdfBtn_->setVisible(has(pbSave));
    printBtn_->setVisible(has(pbPrint));
    findBtn_->setVisible(has(pbFind));
    // Help belongs to the platform's help system, which this program does not have.
    helpBtn_->setVisible(false);
    exitBtn_->setVisible(has(pbExit) && !hosted_);
    pageSetupBtn_->setVisible(has(pbPageSetup));
    sep3_->setVisible(has(pbFind));
    // Printing needs a printer of the platform (the virtual one cannot print); page setup needs the
    // band engine to prepare again.
    const bool printers = frPrinter().HasPlatformPrinters();
    printBtn_->setEnabled(printers);
    printBtn_->setToolTip(printers ? Q("打印报表") : Q("打印报表 (没有可用的打印机)"));
    const bool preparable = report_ != nullptr && static_cast<bool>(ReportSession(report_).Hooks.Prepare);
    pageSetupBtn_->setEnabled(preparable);
    pageSetupBtn_->setToolTip(preparable ? Q("页面设置") : Q("页面设置 (报表不能重新准备)"));
    if (report_) {
        // Only these InitialZoom values override the mode, and they also become the remembered
        // mode; any other value keeps the current one.
        switch (report_->InitialZoom) {
        case pzPageWidth: zoomMode_ = LastZoomMode = zmPageWidth; break;
        case pzOnePage: zoomMode_ = LastZoomMode = zmWholePage; break;
        case pzTwoPages: zoomMode_ = LastZoomMode = zmTwoPages; break;
        default: break;
        }
    }
}

std::size_t TfrPreviewForm::PageCount() const { return shown_ ? shown_->Count() : 0; }

// The scroll offsets are the negated bar values, added to content coordinates to get screen
// coordinates.
int TfrPreviewForm::ScrollX() const { return -hBar_->value(); }
int TfrPreviewForm::ScrollY() const { return -vBar_->value(); }

void TfrPreviewForm::Connect(TfrReport* report) {
    // Another report gets its pages back first. For the same report, the pages held so far are
    // dropped when shown_ is replaced.
    if (shown_ && report_ && report_ != report) Disconnect();
    report_ = report;
    auto taken = std::make_unique<TfrEMFPages>(report);
    // Swapping an empty container in leaves the report without prepared pages while the preview
    // holds them.
    std::swap(*taken, report->EMFPages);
    shown_ = std::move(taken);
    QString caption = Q("预览");
    if (!report->Title.empty()) caption += QStringLiteral(" - ") + Q(report->Title);
    setWindowTitle(caption);
    found_ = false;
    // A match on the previous pages is dropped.
    searchPage_ = searchRecord_ = 0;
    foundPage_ = -1;
    SetupButtons();
    Relayout(true);
}

void TfrPreviewForm::Disconnect() {
    // Without both pages and report there is nothing to hand back.
    if (!shown_ || !report_) return;
    // Objects are freed before the swap, so the pages return to the report unloaded.
    FreeAllObjects();
    std::swap(*shown_, report_->EMFPages);
    shown_.reset();
    ready_ = false;
    // An empty layout keeps Paint, PageAt and ShowMatch from using rectangles of pages that are
    // gone.
    layout_ = TfrPreviewLayout{};
    found_ = false;
    UpdateIndicator();
    box_->update();
}

void TfrPreviewForm::ShowPreviewWindow() {
    // A modeless window deletes itself on close. A modal one does not, because the ShowPrepared
    // hook deletes it after exec returns.
    setAttribute(Qt::WA_DeleteOnClose, !(report_ && report_->ModalPreview));
    setWindowState(windowState() | Qt::WindowMaximized);
    if (report_ && report_->ModalPreview) {
        exec();
    } else {
        setModal(false);
        show();
    }
}

void TfrPreviewForm::FreeAllObjects() {
    if (!shown_) return;
    for (std::size_t i = 0; i < shown_->Count(); ++i) {
        (*shown_)[i].Loaded = 0;
        shown_->FreeObjects(i);
    }
}

void TfrPreviewForm::Relayout(bool reset) {
    if (!shown_) return;
    if (reset) {
        // A reset returns to page 1 and frees loaded objects; the bars return to 0 below.
        currentPage_ = 1;
        FreeAllObjects();
    }
    const int count = static_cast<int>(shown_->Count());
    // With zero pages, currentPage_ stays 1.
    currentPage_ = std::clamp(currentPage_, 1, std::max(1, count));
    layout_ = LayoutPreview(*shown_, static_cast<std::size_t>(currentPage_ - 1), box_->width(), box_->height(),
                            zoomMode_, zoom_);
    // The fitting modes compute their zoom in LayoutPreview, and the computed value replaces
    // zoom_.
    zoom_ = layout_.Zoom;
    // Each page keeps its screen rectangle in content coordinates.
    for (std::size_t i = 0; i < layout_.PageRects.size(); ++i) (*shown_)[i].ScreenRect = layout_.PageRects[i];
    const int percent = static_cast<int>(std::lround(zoom_ * 100));
    for (QAction* a : zoomGroup_->actions()) {
        int tag = a->data().toInt();
        // In explicit mode the item for the rounded percentage is checked, so zoom 0.75 checks 75%
        // and 0.8 checks none. In a fitting mode the mode's own item is checked.
        a->setChecked(zoomMode_ == zmExplicit ? tag == percent : tag == zoomMode_);
    }
    zoomBtn_->setText(QString::number(percent) + QStringLiteral("%"));
    positioning_ = true;
    // positioning_ stops OnVScroll from choosing a page while changed ranges clamp the bar values.
    for (auto [bar, max] : {std::pair{vBar_, layout_.VMax}, std::pair{hBar_, layout_.HMax}}) {
        bar->setMaximum(max);
        bar->setEnabled(max > 0);
    }
    if (reset) {
        hBar_->setValue(0);
        vBar_->setValue(0);
    }
    positioning_ = false;
    ready_ = true;
    ScrollToCurrent();
    UpdateIndicator();
    box_->update();
}

void TfrPreviewForm::ScrollToCurrent() {
    if (!shown_ || layout_.PageRects.empty()) return;
    const Rect& r = layout_.PageRects[static_cast<std::size_t>(currentPage_ - 1)];
    // The current page stays current even where the bar stops short of its top.
    positioning_ = true;
    // r.top + ScrollY() is the page top on screen; setting the bar to r.top - 10 puts it 10 pixels
    // below the view top, so a page at 1210 gives value 1200.
    if (r.top + ScrollY() != 10) vBar_->setValue(r.top - 10);
    positioning_ = false;
    box_->update();
}

void TfrPreviewForm::UpdateIndicator() {
    label1_->setText(Q("页") + QStringLiteral(" ") + QString::number(currentPage_) + QStringLiteral("/") +
                     QString::number(PageCount()));
    // PageChanged fires on every indicator update, even when the page number is unchanged.
    if (PageChanged) PageChanged(currentPage_);
}

void TfrPreviewForm::OnVScroll(int value) {
    if (!positioning_ && ready_) {
        if (auto page = PageAtLine(layout_, 11 + value)) {
            int n = static_cast<int>(*page) + 1;
            if (n != currentPage_) {
                currentPage_ = n;
                UpdateIndicator();
            }
        }
    }
    box_->update();
}

void TfrPreviewForm::GoToPage(int page) {
    if (!shown_ || shown_->Count() == 0) return;
    currentPage_ = std::clamp(page, 1, static_cast<int>(shown_->Count()));
    ScrollToCurrent();
    UpdateIndicator();
}

void TfrPreviewForm::ChooseZoom(int tag) {
    // Tags 1 to 3 select a fitting mode and keep zoom_ for the layout; any other tag is a
    // percentage in explicit mode.
    if (tag >= 1 && tag <= 3) {
        zoomMode_ = tag;
    } else {
        zoomMode_ = zmExplicit;
        zoom_ = tag / 100.0;
    }
    positioning_ = true;
    // The horizontal scroll returns to 0 without changing the current page.
    hBar_->setValue(0);
    positioning_ = false;
    Relayout(false);
    // Remembered after Relayout, so a fitting mode stores the zoom it computed.
    LastZoom = zoom_;
    LastZoomMode = zoomMode_;
}

std::optional<std::size_t> TfrPreviewForm::PageAt(QPoint pos) const {
    // Hit testing is in content coordinates, with the scroll added to the widget position.
    QPoint content(pos.x() + hBar_->value(), pos.y() + vBar_->value());
    for (std::size_t i = 0; i < layout_.PageRects.size(); ++i)
        if (ToQRect(layout_.PageRects[i]).contains(content)) return i;
    return std::nullopt;
}

void TfrPreviewForm::MousePress(QPoint pos, bool& startDrag) {
    startDrag = false;
    if (!shown_) return;
    auto page = PageAt(pos);
    if (page && report_) {
        const Rect& r = layout_.PageRects[*page];
        Point p{static_cast<int>((pos.x() + hBar_->value() - r.left) / zoom_),
                static_cast<int>((pos.y() + vBar_->value() - r.top) / zoom_)};
        // A click an object handler takes consumes the press: no drag starts and the current page
        // stays.
        if (report_->OnObjectClick && shown_->ObjectAt(*page, p, true)) return;
    }
    // Any other left press starts panning, even outside the pages; over a page it also makes that
    // page current.
    startDrag = true;
    if (page) {
        currentPage_ = static_cast<int>(*page) + 1;
        UpdateIndicator();
    }
}

void TfrPreviewForm::DoubleClick(QPoint pos) {
    if (auto page = PageAt(pos)) {
        currentPage_ = static_cast<int>(*page) + 1;
        UpdateIndicator();
        // Editing opens only when available; otherwise the double click just selects the page.
        if (PageEditingAvailable()) Guard([&] { EditPageCommand(); });
    }
}

void TfrPreviewForm::PopupMenu(const QPoint& global, bool pageItems) {
    // The zoom button passes false, so its menu never shows the edit items.
    const bool edit = pageItems && PageEditingAvailable();
    for (const char* name : {"N4", "N5", "N6", "N7"})
        for (QAction* a : procMenu_->actions())
            if (a->objectName() == QLatin1String(name)) a->setVisible(edit);
    for (QAction* a : procMenu_->actions())
        if (a->objectName() == QLatin1String("N7")) a->setEnabled(PageCount() > 1);
    procMenu_->popup(global);
}

bool TfrPreviewForm::PageEditingAvailable() const {
    // Every condition is needed: the form's permission, a report that allows changes, at least one
    // page and an assigned editor.
    return AllowPageEditing && report_ && report_->ModifyPrepared && shown_ && shown_->Count() > 0 &&
           static_cast<bool>(frPageEditor());
}

void TfrPreviewForm::EditPageCommand() {
    if (!PageEditingAvailable()) return;
    const std::size_t index = static_cast<std::size_t>(currentPage_ - 1);
    // The editor takes the objects of the page being shown; the view lets go of them first.
    (*shown_)[index].Loaded = 0;
    shown_->FreeObjects(index);
    const TfrPageEditor editor = frPageEditor();
    editor(this, *report_, *shown_, index);
    // The editor may have changed the pages, so the layout is rebuilt around the same current
    // page.
    Relayout(false);
}

void TfrPreviewForm::AddPageCommand() {
    if (!PageEditingAvailable()) return;
    // An empty sheet with the paper of the report's first design page, where the current page stands.
    const std::size_t index = static_cast<std::size_t>(currentPage_ - 1);
    const TfrPage* design = nullptr;
    // The first non-dialog page is the report's first design page.
    for (const auto& p : report_->Pages)
        if (p->PageType != ptDialog) {
            design = p.get();
            break;
        }
    if (design) {
        shown_->Insert(index, *design);
    } else {
        // A report loaded from a prepared file may have no design: the current sheet's paper then.
        const TfrEMFPage& current = (*shown_)[index];
        TfrPage paper(report_, current.Size, current.PaperWidth, current.PaperHeight, current.Orientation, current.Bin);
        // The new sheet copies the current sheet's margins and their use as well as its paper.
        paper.Margins = current.Margins;
        paper.UseMargins = current.UseMargins != 0;
        shown_->Insert(index, paper);
    }
    Relayout(false);
}

void TfrPreviewForm::DeletePageCommand() {
    // The last remaining page is never deleted.
    if (!PageEditingAvailable() || PageCount() <= 1) return;
    QMessageBox box(QMessageBox::Question, Q("确认"), Q("删除该页吗?"), QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("DeletePageQuestion"));
    box.button(QMessageBox::Yes)->setText(Q("是(&Y)"));
    box.button(QMessageBox::No)->setText(Q("否(&N)"));
    if (box.exec() != QMessageBox::Yes) return;
    shown_->Delete(static_cast<std::size_t>(currentPage_ - 1));
    const int keep = currentPage_;
    // A reset frees objects and goes to page 1, then GoToPage returns to the old number, clamped:
    // deleting page 5 of 5 shows page 4.
    Relayout(true);
    GoToPage(keep);
}

void TfrPreviewForm::Paint(QPainter& painter, const QRect& area) {
    if (!ready_ || !shown_ || shown_->Count() == 0) {
        // Without pages or layout, the area is filled with the button colour.
        painter.fillRect(area, palette().color(QPalette::Button));
        return;
    }
    const QColor grey(0x80, 0x80, 0x80);
    const int dx = ScrollX(), dy = ScrollY();
    QRegion background(area);
    std::vector<std::size_t> visible;
    for (std::size_t i = 0; i < layout_.PageRects.size(); ++i) {
        QRect r = ToQRect(layout_.PageRects[i]).translated(dx, dy);
        // A page counts as visible when it overlaps the box vertically and the repaint area;
        // Loaded records that for each page.
        bool show = r.top() <= box_->height() && r.bottom() >= 0 && r.intersects(area);
        (*shown_)[i].Loaded = show ? 1 : 0;
        if (show) {
            visible.push_back(i);
            // The page rectangle grows by one pixel because the shadow lines drawn below sit just
            // outside it.
            background -= r.adjusted(0, 0, 1, 1);
        }
    }
    // Only the grey left over after removing the visible pages is filled, so pages are not painted
    // twice.
    for (const QRect& r : background) painter.fillRect(r, grey);
    QtCanvas canvas(&painter);
    for (std::size_t i = 0; i < shown_->Count(); ++i) {
        TfrEMFPage& p = (*shown_)[i];
        if (!p.Loaded) {
            // Pages not on screen still go through Draw, with Loaded 0 and an empty target
            // rectangle.
            shown_->Draw(i, canvas, Rect{});
            continue;
        }
        Rect r = layout_.PageRects[i];
        r = Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        painter.setPen(Qt::black);
        painter.setBrush(Qt::white);
        // QPainter's outline adds a pixel to width and height, hence the minus one to keep the
        // outline on the page. The two lines after it draw a one-pixel shadow at the right and
        // bottom edges.
        painter.drawRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
        painter.drawLine(r.left + 1, r.bottom, r.right, r.bottom);
        painter.drawLine(r.right, r.top + 1, r.right, r.bottom);
        canvas.Save();
        // The clip keeps the page's drawing inside its sheet.
        canvas.IntersectClip(r);
        shown_->Draw(i, canvas, PreparedPageTarget(p, r, zoom_));
        canvas.Restore();
        if (found_ && foundPage_ == static_cast<int>(i)) {
            QRect f(r.left + static_cast<int>(std::lround(foundRect_.left * zoom_)),
                    r.top + static_cast<int>(std::lround(foundRect_.top * zoom_)),
                    static_cast<int>(std::lround(foundRect_.Width() * zoom_)),
                    static_cast<int>(std::lround(foundRect_.Height() * zoom_)));
            painter.save();
            // XOR with white inverts the pixels under the match, marking it in reverse colours;
            // the next repaint redraws it from scratch.
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.fillRect(f, Qt::white);
            painter.restore();
        }
    }
}

bool TfrPreviewForm::KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // Without pages every key is unhandled and goes to the base widget handler.
    if (!shown_ || shown_->Count() == 0) return false;
    const bool ctrl = modifiers & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Up: vBar_->setValue(vBar_->value() - 10); return true;
    case Qt::Key_Down: vBar_->setValue(vBar_->value() + 10); return true;
    case Qt::Key_Left: hBar_->setValue(hBar_->value() - 10); return true;
    case Qt::Key_Right: hBar_->setValue(hBar_->value() + 10); return true;
    case Qt::Key_PageUp:
        // Ctrl turns PageUp and PageDown into whole-page moves; without it they scroll 200 pixels.
        if (ctrl) GoToPage(currentPage_ - 1);
        else vBar_->setValue(vBar_->value() - 200);
        return true;
    case Qt::Key_PageDown:
        if (ctrl) GoToPage(currentPage_ + 1);
        else vBar_->setValue(vBar_->value() + 200);
        return true;
    case Qt::Key_Home:
        if (!ctrl) return false;
        // Ctrl+Home only scrolls to the top, and OnVScroll then updates the current page.
        vBar_->setValue(0);
        return true;
    case Qt::Key_End:
        if (!ctrl) return false;
        GoToPage(static_cast<int>(shown_->Count()));
        return true;
    case Qt::Key_Space:
        // Space is consumed even when the zoom button is hidden.
        if (zoomBtn_->isVisible()) procMenu_->popup(zoomBtn_->mapToGlobal(QPoint(0, zoomBtn_->height())));
        return true;
    case Qt::Key_Escape:
        // In a hosted form Escape is left to the host.
        if (hosted_) return false;
        ExitCommand();
        return true;
    case Qt::Key_F3:
        if (!searchText_.empty()) FindNext();
        return true;
    default: break;
    }
    if (!ctrl) return false;
    switch (key) {
    // Ctrl shortcuts follow the toolbar: a hidden button, or a disabled print button, makes the
    // key do nothing, though it is still consumed.
    case Qt::Key_O: if (loadBtn_->isVisible()) LoadCommand(); return true;
    case Qt::Key_S: if (saveBtn_->isVisible()) SaveCommand(); return true;
    case Qt::Key_P: if (printBtn_->isVisible() && printBtn_->isEnabled()) PrintCommand(); return true;
    case Qt::Key_F: if (findBtn_->isVisible()) FindCommand(); return true;
    case Qt::Key_E:
        if (!PageEditingAvailable()) return false;
        EditPageCommand();
        return true;
    default: return false;
    }
}

void TfrPreviewForm::keyPressEvent(QKeyEvent* event) {
    bool handled = false;
    // The window handles keys like the page box, for when focus is elsewhere in it; unhandled keys
    // reach QDialog, which closes on Escape.
    Guard([&] { handled = KeyDown(event->key(), event->modifiers()); });
    if (!handled) QDialog::keyPressEvent(event);
}

void TfrPreviewForm::closeEvent(QCloseEvent* event) {
    // A report shown in its own window loses its pages with the window.
    if (!hosted_) {
        // Unlike Disconnect, the pages are destroyed instead of being swapped back to the report.
        FreeAllObjects();
        shown_.reset();
        ready_ = false;
    }
    QDialog::closeEvent(event);
}

} // namespace vantaro
