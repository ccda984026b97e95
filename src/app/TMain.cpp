// TMain: building the main window (panels, tree, tabs, menus), its placement and closing.
#include "app/TMain.h"
#include "app/Tdbgrideh_print.h"
#include "report/engine/BandEngine.h"
#include "report/engine/Printer.h"
#include "app/OpenFile.h"
#include "gridprint/PreviewFormEh.h"

#include "app/ColumnFit.h"
#include "app/ErrorReport.h"
#include "app/FooterSums.h"
#include "app/ParamLogic.h"
#include "app/TDictEdit.h"
#include "app/ExcelTransfer.h"
#include "app/GridSettings.h"
#include "app/TSELECTFIELDS.h"
#include "app/TSetDialog.h"
#include "app/TcustomParam.h"
#include "app/WindowPlacement.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/IniFile.h"
#include "base/TextOps.h"
#include "db/DataSource.h"
#include "db/Query.h"
#include "grid/ColumnSetFile.h"
#include "grid/DBGridEhWidget.h"
#include "gridprint/export/ExportXLS.h"
#include "gridprint/export/GridClipboard.h"
#include "platform/Desktop.h"
#include "report/designer/TfrDesigner.h"
#include "report/engine/Report.h"
#include "report/engine/ui/TfrPreview.h"
#include "report/engine/ui/TfrPreviewForm.h"
#include "platform/qt/WrittenNotice.h"
#include "platform/qt/RecentFilesMenu.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QKeyEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QStyle>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <optional>

namespace vantaro {

namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

QFont PixelFont(const char* face, int pixels)
{
    QFont f(QString::fromUtf8(face));
    f.setPixelSize(pixels);
    return f;
}

QWidget* Panel(const char* name, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

template <class Layout>
Layout* Tight(Layout* layout)
{
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// Milliseconds since system start, wrapping like the 32-bit tick count it stands for.
std::uint32_t TickCount()
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(QDeadlineTimer::current().deadline()) & 0xFFFFFFFFu);
}

} // namespace

namespace {
// Reports a left press after the bar has handled it, so the tab it switched to is already active.
class TTabBar : public QTabBar {
public:
    TTabBar(QWidget* parent, std::function<void()> onLeftPress) : QTabBar(parent), onLeftPress_(std::move(onLeftPress)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        QTabBar::mousePressEvent(event);
        if (event->button() == Qt::LeftButton)
            onLeftPress_();
    }

private:
    std::function<void()> onLeftPress_;
};
} // namespace

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent)
{
    setTabBar(new TTabBar(this, [this] { emit leftPressed(); }));
}

namespace {
std::string FolderOrExecutables(const std::string& programFolder)
{
    return programFolder.empty() ? QCoreApplication::applicationDirPath().toStdString() : programFolder;
}
} // namespace

TMain::TMain(const std::string& programFolder, QWidget* parent)
    : QMainWindow(parent), workflow_(FolderOrExecutables(programFolder)), tracker_(TickCount),
      resultLoad_(workflow_.Query1())
{
    setObjectName(QStringLiteral("Main"));
    BuildWidgets();
    BuildMenus();

    // Start-up order: tree, parameter controls, database, configuration.
    Guarded([&] { FillTree(); });
    for (int i = 0; i < kSlotCount; ++i) {
        auto* control = new TcustomParam(scrollBox2_->widget());
        control->setObjectName(QStringLiteral("Param%1").arg(i));
        control->hide();
        params_[static_cast<std::size_t>(i)] = control;
        workflow_.Slots()[static_cast<std::size_t>(i)].Control = control;
    }
    dataSource1_ = std::make_unique<TDataSource>();
    // The grid shows the first rows of a result at once and the rest as they are read.
    workflow_.Query1().LoadInSlices = true;
    loadTimer_ = new QTimer(this);
    loadTimer_->setInterval(0);
    connect(loadTimer_, &QTimer::timeout, this, [this] { LoadTick(); });
    // A drag changes the widths many times a second: the file is written once it has stopped.
    layoutSaveTimer_ = new QTimer(this);
    layoutSaveTimer_->setSingleShot(true);
    layoutSaveTimer_->setInterval(300);
    connect(layoutSaveTimer_, &QTimer::timeout, this, [this] { Guarded([&] { AutoSaveLayout(); }); });
    dataSource1_->SetDataSet(&workflow_.Query1());
    grid_->SetDataSource(dataSource1_.get());
    TfrReport& report = workflow_.frReport1();
    report.Preview = static_cast<TfrPreview*>(preview_);
    report.PreviewButtons = pbZoom | pbLoad | pbSave | pbPrint | pbFind | pbExit | pbPageSetup;
    report.ShowProgress = false;
    // Thousands of pages take seconds: the status bar counts them meanwhile.
    report.OnProgress = [this](int page) { ReportProgress(page); };
    // 页面设置 on the automatic report lays it out again for the paper, every column on it.
    static_cast<TfrPreview*>(preview_)->Window().RelayOut = [this](TfrReport& r, int orientation, const Rect& margins) {
        return &r == &workflow_.frReport1() && workflow_.RelayOutHeldReport(orientation, margins);
    };
    report.ModifyPrepared = false;
    if (!frEngineHooks().ShowPrepared)
        InstallPreviewHooks();
    // The designer component is one per application and outlives the windows that use it.
    static TfrDesigner* designer = TfrDesigner::Instance() ? TfrDesigner::Instance() : new TfrDesigner;
    designer->OpenDir = designer->SaveDir = workflow_.LibraryPath();
    designer->AppTitle = "vantaro";
    try {
        workflow_.Start();
    } catch (const std::exception& e) {
        // The window opens all the same; the flags read after the failing step stay false.
        ShowError(e.what());
    }
    Guarded([&] { RestorePlacement(); });
}

void TMain::RestorePlacement()
{
    TScreenArea area{0, 0, kMainDesignWidth, kMainDesignHeight};
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        area = {r.left(), r.top(), r.width(), r.height()};
    }
    const std::optional<TWindowPlacement> remembered = ReadWindowPlacement(UserSettings(UserSettings::DefaultPath()));
    const int treeContent = static_cast<const QAbstractItemView*>(tree_)->sizeHintForColumn(0) + tree_->indentation() + 2 * tree_->frameWidth() + 8;
    const TWindowPlacement p = remembered ? FitOnScreen(*remembered, area) : FirstPlacement(area, treeContent);
    setGeometry(p.Left, p.Top, p.Width, p.Height);
    if (p.TreeSplit.size() == 2)
        splitter1_->setSizes({p.TreeSplit[0], p.TreeSplit[1]});
    if (p.Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TMain::SavePlacement() const
{
    TWindowPlacement p;
    const QRect r = isMaximized() ? normalGeometry() : geometry();
    p.Left = r.left();
    p.Top = r.top();
    p.Width = r.width();
    p.Height = r.height();
    p.Maximized = isMaximized();
    for (int size : splitter1_->sizes())
        p.TreeSplit.push_back(size);
    UserSettings settings(UserSettings::DefaultPath());
    WriteWindowPlacement(settings, p);
}

void TMain::closeEvent(QCloseEvent* event)
{
    Guarded([&] { SavePlacement(); });
    QMainWindow::closeEvent(event);
}

TMain::~TMain()
{
    qApp->removeEventFilter(this);
    for (TcustomParam*& control : params_) {
        delete control;
        control = nullptr;
    }
    for (TQryPack& slot : workflow_.Slots())
        slot.Control = nullptr;
    // The grid is a child widget and outlives these members: unbind it first.
    grid_->SetDataSource(nullptr);
    dataSource1_->SetDataSet(nullptr);
    // The preview holds the report's prepared pages: they go back before the report goes.
    static_cast<TfrPreview*>(preview_)->Clear();
}

void TMain::BuildWidgets()
{
    UpdateCaption({});
    resize(688, 420);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto* central = Panel("Central", this);
    setCentralWidget(central);
    clientLayout_ = Tight(new QVBoxLayout(central));

    // Top bar: the two command buttons, then the title of the selected query.
    auto* panel12 = Panel("Panel12", central);
    panel12->setFixedHeight(32);
    auto* topLayout = Tight(new QHBoxLayout(panel12));
    auto* panel14 = Panel("Panel14", panel12);
    panel14->setFixedWidth(160);
    auto* buttonsLayout = Tight(new QHBoxLayout(panel14));
    bExecute_ = new QPushButton(Q("查询(F5)"), panel14);
    bExecute_->setObjectName(QStringLiteral("B_Execute"));
    bReport_ = new QPushButton(Q("报表(&F8)"), panel14);
    bReport_->setObjectName(QStringLiteral("B_Report"));
    for (QPushButton* b : {bExecute_, bReport_}) {
        b->setFlat(true);
        b->setFixedSize(80, 31);
        b->setFont(PixelFont("黑体", 12));
        QPalette p = b->palette();
        p.setColor(QPalette::ButtonText, Qt::blue);
        b->setPalette(p);
        b->setFocusPolicy(Qt::NoFocus);
        buttonsLayout->addWidget(b);
    }
    buttonsLayout->addStretch();
    topLayout->addWidget(panel14);
    panel13_ = new QLabel(Q(kNoQuery), panel12);
    panel13_->setObjectName(QStringLiteral("Panel13"));
    panel13_->setAlignment(Qt::AlignCenter);
    panel13_->setAutoFillBackground(true);
    panel13_->setFont(PixelFont("楷体_GB2312", 27));
    {
        QPalette p = panel13_->palette();
        p.setColor(QPalette::Window, QColor(0x00, 0x80, 0x80));
        p.setColor(QPalette::WindowText, Qt::white);
        panel13_->setPalette(p);
    }
    topLayout->addWidget(panel13_, 1);
    clientLayout_->addWidget(panel12);

    // Client area: tree | splitter | parameters, query text and result tabs.
    panel1_ = Panel("Panel1", central);
    auto* panel1Layout = Tight(new QHBoxLayout(panel1_));
    splitter1_ = new QSplitter(Qt::Horizontal, panel1_);
    splitter1_->setObjectName(QStringLiteral("Splitter1"));
    splitter1_->setHandleWidth(8);
    splitter1_->setChildrenCollapsible(false);
    panel1Layout->addWidget(splitter1_);

    auto* panel4 = Panel("Panel4", splitter1_);
    auto* panel4Layout = Tight(new QVBoxLayout(panel4));
    tree_ = new QTreeWidget(panel4);
    tree_->setObjectName(QStringLiteral("TreeView1"));
    tree_->setHeaderHidden(true);
    tree_->setIndentation(19);
    tree_->setIconSize(QSize(16, 16));
    tree_->setMouseTracking(true);
    tree_->setAllColumnsShowFocus(true);
    tree_->setAutoExpandDelay(0);
    panel4Layout->addWidget(tree_);
    splitter1_->addWidget(panel4);

    auto* panel2 = Panel("Panel2", splitter1_);
    auto* panel2Layout = Tight(new QVBoxLayout(panel2));
    splitter2_ = new QSplitter(Qt::Vertical, panel2);
    splitter2_->setObjectName(QStringLiteral("Splitter2"));
    splitter2_->setHandleWidth(7);
    splitter2_->setChildrenCollapsible(false);
    panel2Layout->addWidget(splitter2_);
    splitter1_->addWidget(panel2);
    splitter1_->setStretchFactor(0, 0);
    splitter1_->setStretchFactor(1, 1);
    splitter1_->setSizes({161, 688 - 161 - 8});

    panel5_ = Panel("Panel5", splitter2_);
    panel5_->setMinimumHeight(28);
    auto* panel5Layout = Tight(new QHBoxLayout(panel5_));
    auto* panel9 = Panel("Panel9", panel5_);
    panel9->setFixedWidth(300);
    auto* panel9Layout = Tight(new QVBoxLayout(panel9));
    auto* panel11 = new QLabel(Q("请输入查询的参数"), panel9);
    panel11->setObjectName(QStringLiteral("Panel11"));
    panel11->setFixedHeight(20);
    panel11->setAlignment(Qt::AlignCenter);
    panel11->setFrameShape(QFrame::Panel);
    panel11->setFrameShadow(QFrame::Raised);
    panel9Layout->addWidget(panel11);
    scrollBox2_ = new QScrollArea(panel9);
    scrollBox2_->setObjectName(QStringLiteral("ScrollBox2"));
    scrollBox2_->setFrameShape(QFrame::NoFrame);
    auto* scrollContent = new QWidget;
    scrollContent->setObjectName(QStringLiteral("ScrollBox2Content"));
    scrollContent->resize(293, 0);
    scrollBox2_->setWidget(scrollContent);
    panel9Layout->addWidget(scrollBox2_, 1);
    panel5Layout->addWidget(panel9);
    auto* panel10 = Panel("Panel10", panel5_);
    auto* panel10Layout = Tight(new QVBoxLayout(panel10));
    memo1_ = new QPlainTextEdit(panel10);
    memo1_->setObjectName(QStringLiteral("Memo1"));
    memo1_->setLineWrapMode(QPlainTextEdit::NoWrap);
    panel10Layout->addWidget(memo1_);
    panel5Layout->addWidget(panel10, 1);
    splitter2_->addWidget(panel5_);

    auto* panel6 = Panel("Panel6", splitter2_);
    auto* panel6Layout = Tight(new QVBoxLayout(panel6));
    pageControl_ = new TPageControl(panel6);
    pageControl_->setObjectName(QStringLiteral("PageControl1"));
    panel6Layout->addWidget(pageControl_);
    splitter2_->addWidget(panel6);
    splitter2_->setStretchFactor(0, 0);
    splitter2_->setStretchFactor(1, 1);

    tabSheet1_ = Panel("TabSheet1", pageControl_);
    Tight(new QVBoxLayout(tabSheet1_));
    grid_ = new TDBGridEhWidget(tabSheet1_);
    grid_->setObjectName(QStringLiteral("DBGridEh1"));
    ApplyResultGridSettings(grid_->Grid());
    // Fitted columns are often narrower than their amounts: a cut-off number would read as another
    // number, so texts that do not fit end in "..." instead.
    grid_->Grid().ColumnDefValues().EndEllipsis = true;
    // A click on a column title sorts the rows by it (again: the other way round; Ctrl adds columns).
    grid_->Grid().ColumnDefValues().Title.TitleButton = true;
    // What the user sets by dragging survives the next fit, Esc, a resize and F5.
    grid_->Grid().OnColWidthsChanged = [this] { KeepUserLayout(); };
    grid_->Grid().OnColumnMoved = [this](int, int) { KeepUserLayout(); };
    tabSheet1_->layout()->addWidget(grid_);
    pageControl_->addTab(tabSheet1_, Q("网格"));

    tabSheet2_ = Panel("TabSheet2", pageControl_);
    Tight(new QVBoxLayout(tabSheet2_));
    auto* preview = new TfrPreview(tabSheet2_);
    preview->setObjectName(QStringLiteral("frPreview1"));
    preview->SetShowToolbar(true);
    preview->SetScrollBars(ssBoth);
    preview_ = preview;
    tabSheet2_->layout()->addWidget(preview_);
    pageControl_->addTab(tabSheet2_, Q("预览"));

    auto* tabSheet3 = Panel("TabSheet3", pageControl_);
    auto* sheet3Layout = Tight(new QVBoxLayout(tabSheet3));
    memo2_ = new QPlainTextEdit(tabSheet3);
    memo2_->setObjectName(QStringLiteral("Memo2"));
    sheet3Layout->addWidget(memo2_);
    pageControl_->addTab(tabSheet3, QStringLiteral("SQL"));

    clientLayout_->addWidget(panel1_, 1);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    // The rows of the result, then how long the query took.
    loadStatus_ = new QLabel(status);
    loadStatus_->setObjectName(QStringLiteral("StatusPanel1"));
    status->addWidget(loadStatus_);
    statusPanel_ = new QLabel(status);
    statusPanel_->setObjectName(QStringLiteral("StatusPanel0"));
    statusPanel_->setMinimumWidth(50);
    status->addWidget(statusPanel_, 1);
    setStatusBar(status);

    SetPanel5Height(ParamPanelHeight(0));

    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { Guarded([&] { SelectNode(item); }); });
    connect(pageControl_, &TPageControl::leftPressed, this, [this] { Guarded([&] { TabPressed(tracker_.Now()); }); });
    connect(splitter1_, &QSplitter::splitterMoved, this, [this] { Guarded([&] { GridColumnFit(); }); });
    connect(bExecute_, &QPushButton::clicked, this, [this] { Guarded([&] { RunQuery(); }); });
    connect(bReport_, &QPushButton::clicked, this, [this] { Guarded([&] { ReportAction(); }); });
}

void TMain::BuildMenus()
{
    auto action = [this](const char* name, const char* caption, auto handler) {
        auto* a = new QAction(Q(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [handler] { Guarded(handler); });
        return a;
    };

    // The action list.
    aExec_ = action("A_Exec", "查询", [this] { RunQuery(); });
    aReport_ = action("A_report", "报表(&F8)", [this] { ReportAction(); });
    aNewQry_ = action("A_newQry", "新建查询(&N)", [this] { NewQuery(); });
    QAction* aSelAll = action("A_SelAll", "全选", [this] { SelectAllRows(); });
    aSelAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    addAction(aSelAll);
    QAction* aCopy = action("A_copy", "复制", [this] { CopyGrid(); });
    // Ctrl+C (and Ctrl+Insert, its older twin) copies the rows only where the grid has the focus;
    // elsewhere the keys stay the editors' own.
    aCopy->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    aCopy->setShortcutContext(Qt::WidgetShortcut);
    grid_->addAction(aCopy);
    QAction* aSet = action("A_set", "设置", [this] { OpenGridSettings(); });
    QAction* aPrint = action("A_print", "打印网格", [this] { PrintGrid(); });
    QAction* aSaveAsXls = action("A_saveAsXLS", "传输到EXCEL", [this] { TransferGridToExcel(); });

    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // The files this user opened here: templates, prepared reports and the queries run.
    QMenu* file = bar->addMenu(Q("文件(&F)"));
    file->setObjectName(QStringLiteral("FileMenu"));
    file->addAction(action("N_Open", "打开(&O)...", [this] { AskAndOpenFile(); }));
    AddRecentFilesMenu(file, RecentFiles(), [this](const std::string& path) { Guarded([&] { OpenFile(path); }); });
    QMenu* system = bar->addMenu(Q("系统(&S)"));
    system->addAction(action("N11", "设置", [this] { OpenSettings(); }));
    // Left free to the program; closing the window is what an operator expects of it.
    system->addAction(action("N3", "退出", [this] { close(); }));
    QMenu* operate = bar->addMenu(Q("操作(&A)"));
    operate->addAction(action("N19", "刷新列表", [this] { FillTree(); }));
    QMenu* dictionary = bar->addMenu(Q("字典"));
    dictionary->addAction(action("N6", "编辑字典", [this] { OpenDictionary(); }));
    QMenu* report = bar->addMenu(Q("动态报表"));
    report->addAction(action("report1", "报表(&F8)", [this] { aReport_->trigger(); }));
    report->addAction(action("design1", "设计", [this] { DesignHeldReport(); }));
    QMenu* query = bar->addMenu(Q("查询"));
    query->addAction(action("N20", "新建查询(&N)", [this] { aNewQry_->trigger(); }));
    query->addAction(action("N21", "保存查询", [this] { SaveQuery(); }));
    query->addAction(action("N23", "设计报表", [this] { DesignQueryReport(); }));
    query->addAction(action("N24", "保存报表", [this] { SaveQueryReport(); }));

    auto* popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("PopupMenu1"));
    popup->addAction(aSelAll);
    popup->addAction(aCopy);
    popup->addSeparator();
    popup->addAction(aSet);
    popup->addSeparator();
    popup->addAction(aPrint);
    popup->addSeparator();
    popup->addAction(aSaveAsXls);
    popup->addSeparator();
    popup->addAction(action("N8", "保存网格设置", [this] { SaveGridSettings(); }));
    popup->addAction(action("N9", "载入网络设置", [this] { LoadGridSettings(); }));
    // Tool tips of disabled commands show in the menu too.
    popup->setToolTipsVisible(true);
    grid_->SetPopupMenu(popup);

    // The window sees its keys before its controls.
    qApp->installEventFilter(this);
}

bool TMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != this)
        return QMainWindow::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_F5 && key != Qt::Key_F8 && key != Qt::Key_Escape)
        return false;
    // Taken here, so the key does not travel on to the parents (which would see it again).
    Guarded([&] {
        if (key == Qt::Key_F5)
            aExec_->trigger();
        if (key == Qt::Key_F8)
            aReport_->trigger();
        // Esc first stops a result still being read, then restores a maximised tab.
        if (key == Qt::Key_Escape && workflow_.Query1().Loading()) {
            workflow_.Query1().StopLoading();
            LoadTick();
        } else if (key == Qt::Key_Escape) {
            Restore();
        }
    });
    return true;
}

} // namespace vantaro
