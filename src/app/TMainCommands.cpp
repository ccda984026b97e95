// TMain's commands: query tree and files, parameter panel, result tabs, running queries, reports, dialogs.
#include "app/TMain.h"
#include "app/Tdbgrideh_print.h"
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
#include "app/Tfr.h"
#include "app/TcustomParam.h"
#include "app/WindowPlacement.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/IniFile.h"
#include "base/OutputText.h"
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
#include "platform/qt/WrittenNotice.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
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

const char* const kRestoreCaption = "恢复(ESC)";
const char* const kRootText = "所有报表";

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }

// The three tree icons: library root, query, selected query.
QIcon TreeIcon(int which)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (which == 0) {
        p.setBrush(QColor(0xE8, 0xB8, 0x40));
        p.setPen(QColor(0x90, 0x68, 0x10));
        p.drawRect(1, 4, 14, 10);
        p.drawRect(1, 2, 6, 3);
    } else {
        p.setBrush(which == 2 ? QColor(0xFF, 0xF0, 0x90) : QColor(Qt::white));
        p.setPen(QColor(0x30, 0x50, 0x90));
        p.drawRect(3, 1, 10, 14);
        for (int y = 4; y <= 11; y += 3)
            p.drawLine(5, y, 11, y);
    }
    return QIcon(pm);
}

} // namespace

// ---- query tree and query files ----

void TMain::FillTree()
{
    tree_->clear();
    auto* root = new QTreeWidgetItem(tree_, QStringList(Q(kRootText)));
    root->setIcon(0, TreeIcon(0));
    QIcon query = TreeIcon(1);
    query.addPixmap(TreeIcon(2).pixmap(16, 16), QIcon::Selected);
    for (const std::string& n : workflow_.QueryNames()) {
        auto* item = new QTreeWidgetItem(root, QStringList(Q(n)));
        item->setIcon(0, query);
    }
    root->setExpanded(true);
}

void TMain::SelectNode(QTreeWidgetItem* node)
{
    if (!node)
        return;
    const std::string text = node->text(0).toStdString();
    panel13_->setText(Q(kNoQuery));
    UpdateCaption({});
    const bool found = workflow_.SelectQuery(text, [&] {
        panel13_->setText(Q(text));
        UpdateCaption(text);
        memo1_->setPlainText(Q(ReplaceAll(workflow_.QueryFileText(), "\r\n", "\n")));
        ResetPanel();
    });
    ShowResultOrigin();
    if (!found)
        return;
    FillPanel();
    SetPanel5Height(ParamPanelHeight(workflow_.ParameterCount()));
    // Another query, another layout: its own column-set file when the layout is saved automatically.
    userLayout_.clear();
    const std::string gs = GridSettingsPath(workflow_.CurrentQueryPath());
    if (workflow_.ReadConfigBool("AutoSaveGrid") && FileExists(gs))
        userLayout_ = ReadFileBytes(gs);
}

void TMain::KeepUserLayout()
{
    // Every width as the user sees it goes into the layout: a column set leaves out a width equal to
    // the column's default, and a default column's default follows the widths given to it.
    TDBGridColumnsEh& columns = grid_->Grid().Columns();
    TDBGridColumnsEh copy(nullptr);
    ReadColumnSet(WriteColumnSet(columns), copy);
    // The least widths belong to this result's figures: the next result's are measured afresh.
    for (int i = 0; i < copy.Count() && i < columns.Count(); ++i) {
        copy[i].StoreWidthRaw(columns[i].Width());
        copy[i].SetMinWidth(0);
    }
    userLayout_ = WriteColumnSet(copy);
    if (workflow_.ReadConfigBool("AutoSaveGrid") && !workflow_.CurrentQueryPath().empty())
        layoutSaveTimer_->start();
}

void TMain::AutoSaveLayout()
{
    if (!userLayout_.empty() && !workflow_.CurrentQueryPath().empty())
        WriteFileAtomic(GridSettingsPath(workflow_.CurrentQueryPath()), userLayout_);
}

void TMain::ApplyUserLayout()
{
    TDBGridEh& grid = grid_->Grid();
    TQuery* ds = grid.DataSet();
    if (userLayout_.empty() || !ds || !ds->Active())
        return;
    // A layout of other fields (the result of another query, or the text changed since) leaves the
    // fit's columns; the layout waits for a result it fits.
    bool fits = false;
    try {
        ReadColumnSet(userLayout_, grid.Columns());
        fits = true;
        for (int i = 0; fits && i < grid.Columns().Count(); ++i)
            fits = grid.Columns()[i].Field() != nullptr;
    } catch (const std::exception&) {
        fits = false;
    }
    if (!fits) {
        grid.Columns().Clear();
        FitResultGridNow();
        return;
    }
    ConfigureFooterSums(grid, workflow_.ReadConfigBool("FooterSums"),
                        ReadIniString(workflow_.IniPath(), "system", "FloatMask"));
    // The user's widths were made for other figures: a column too narrow for this result's is widened.
    KeepFiguresWhole(grid);
}

TRecentFiles TMain::RecentFiles() const
{
    return TRecentFiles(UserSettings::DefaultPath(), "Software\\Tarvo\\Vantaro\\RecentFiles");
}

void TMain::AskAndOpenFile()
{
    const QString chosen = QFileDialog::getOpenFileName(
        this, Q("打开"), Q(workflow_.LibraryPath()),
        Q("报表文件 (*.frf *.frp *.qry);;报表模板 (*.frf);;准备好的报表 (*.frp);;查询 (*.qry)"));
    if (!chosen.isEmpty())
        OpenFile(chosen.toStdString());
}

void TMain::OpenFile(const std::string& path)
{
    OpenFileOfKind(path);
    RecentFiles().Add(std::filesystem::absolute(path).lexically_normal().string());
}

void TMain::OpenFileOfKind(const std::string& path)
{
    const std::optional<TFileKind> kind = FileKindOf(path);
    if (!kind)
        throw Error("不能打开“" + path + "”：只打开报表模板 (.frf)、准备好的报表 (.frp) 和查询 (.qry)");
    std::error_code missing;
    if (!std::filesystem::is_regular_file(path, missing))
        throw Error("文件 " + path + " 不存在");
    switch (*kind) {
    case TFileKind::Template: {
        TfrReport& report = workflow_.frReport1();
        report.LoadFromFile(path);
        report.DesignReport();
        return;
    }
    case TFileKind::Prepared: {
        // The preview hands its pages back first; a file that fails to read leaves them as they were,
        // so they go back on show.
        static_cast<TfrPreview*>(preview_)->Clear();
        try {
            workflow_.frReport1().LoadPreparedReport(path);
        } catch (...) {
            workflow_.frReport1().ShowPreparedReport();
            throw;
        }
        workflow_.frReport1().ShowPreparedReport();
        pageControl_->setCurrentIndex(1);
        // The banner names what is on show: the file's pages, not a query.
        const std::string name = std::filesystem::path(path).filename().string();
        panel13_->setText(Q(name));
        UpdateCaption(name);
        return;
    }
    case TFileKind::Query: {
        const std::filesystem::path file(path);
        const std::string folder = file.parent_path().string();
        if (std::filesystem::path(folder).lexically_normal() != std::filesystem::path(workflow_.LibraryPath()).lexically_normal()) {
            workflow_.SetLibraryPath(folder);
            FillTree();
        }
        const QString name = Q(file.stem().string());
        QTreeWidgetItem* root = tree_->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->text(0) == name) {
                tree_->setCurrentItem(root->child(i));
                SelectNode(root->child(i));
                return;
            }
        throw Error("查询 " + path + " 不在查询库中");
    }
    }
}

void TMain::NewQuery()
{
    std::optional<std::string> path;
    if (AskNewQueryPath) {
        path = AskNewQueryPath();
    } else {
        const QString chosen = QFileDialog::getSaveFileName(this, QString(), Q(workflow_.LibraryPath()), Q("OVRA查询 (*.qry)"));
        if (!chosen.isEmpty())
            path = chosen.toStdString();
    }
    // Cancel leaves the query, its file and the editor as they were.
    if (!path)
        return;
    std::filesystem::path p(*path);
    p.replace_extension(".qry");
    // The new query is the current one, with an empty text and no parameters until it is saved.
    workflow_.SetNewQueryPath(p.string());
    ShowResultOrigin();
    memo1_->clear();
    tree_->setCurrentItem(nullptr);
    tree_->clearSelection();
    panel13_->setText(Q(p.stem().string()));
    UpdateCaption(p.stem().string());
    ResetPanel();
    SetPanel5Height(ParamPanelHeight(0));
}

void TMain::SaveQuery()
{
    std::string text;
    const QStringList lines = memo1_->toPlainText().split(QLatin1Char('\n'));
    for (const QString& line : lines)
        text += line.toStdString() + "\r\n";
    workflow_.SaveQueryText(text);
    const std::string path = workflow_.CurrentQueryPath();
    ShowWrittenNotice(statusBar(), path);
    // A query new to the library appears in the tree, chosen, with the panel of what was saved.
    const std::filesystem::path saved(path);
    std::error_code ec;
    if (!std::filesystem::equivalent(saved.parent_path(), std::filesystem::path(workflow_.LibraryPath()), ec))
        return;
    const QString name = Q(saved.stem().string());
    if (!tree_->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).isEmpty())
        return;
    FillTree();
    const QList<QTreeWidgetItem*> found = tree_->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty())
        return;
    tree_->setCurrentItem(found.first());
    SelectNode(found.first());
}

void TMain::UpdateCaption(const std::string& title)
{
    setWindowTitle(title.empty() ? Q("报表") : Q("报表 - " + title));
}

// ---- parameter panel ----

void TMain::ResetPanel()
{
    for (TcustomParam* control : params_) {
        control->hide();
        control->SetEditString({});
    }
}

void TMain::FillPanel()
{
    for (int i = 0; i < kSlotCount; ++i) {
        const TQryPack& slot = workflow_.Slots()[static_cast<std::size_t>(i)];
        if (!slot.Used)
            continue;
        TcustomParam* control = params_[static_cast<std::size_t>(i)];
        control->SetStyle(slot.Style);
        if (slot.Style == TEditStyle::esCombobox || slot.Style == TEditStyle::esStringList)
            control->SetComboboxString(slot.DisplayList);
        control->SetEditString(workflow_.InitialValue(i));
        control->SetTip(slot.Tip);
    }
    const auto tops = LayoutTops(workflow_.Slots());
    int bottom = 0;
    for (int i = 0; i < kSlotCount; ++i) {
        const int top = tops[static_cast<std::size_t>(i)];
        if (top < 0)
            continue;
        TcustomParam* control = params_[static_cast<std::size_t>(i)];
        control->move(0, top);
        control->show();
        bottom = top + control->height();
    }
    scrollBox2_->widget()->resize(293, bottom);
}

void TMain::SetPanel5Height(int height)
{
    panel5Height_ = height;
    const int total = splitter2_->height();
    splitter2_->setSizes({height, std::max(1, total - height - splitter2_->handleWidth())});
}

void TMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    SetPanel5Height(panel5Height_);
    Guarded([&] { GridColumnFit(); });
}

// ---- result tabs ----

void TMain::TabPressed(std::uint32_t nowMs)
{
    const TTabPress press = tracker_.Press(nowMs, pageControl_->currentIndex());
    if (press.What != TTabPress::Kind::Maximise)
        return;
    if (press.Tab > 1)
        return;
    if (workflow_.ReadConfigBool("DblClickMaxSize"))
        Maximise(press.Tab);
    if (press.Tab == 0) {
        bExecute_->setText(Q(kRestoreCaption));
        GridColumnFit();
    } else {
        bReport_->setText(Q(kRestoreCaption));
    }
}

void TMain::Maximise(int tab)
{
    QWidget* content = tab == 0 ? static_cast<QWidget*>(grid_) : preview_;
    if (content->parentWidget() == centralWidget())
        return;
    // Covers everything between the top bar and the status bar.
    panel1_->hide();
    content->setParent(centralWidget());
    clientLayout_->insertWidget(1, content, 1);
    content->show();
}

void TMain::Restore()
{
    bExecute_->setText(Q("查询(F5)"));
    bReport_->setText(Q("报表(F8)"));
    for (auto [content, sheet] : {std::pair<QWidget*, QWidget*>{grid_, tabSheet1_}, std::pair<QWidget*, QWidget*>{preview_, tabSheet2_}}) {
        if (content->parentWidget() == sheet)
            continue;
        clientLayout_->removeWidget(content);
        content->setParent(sheet);
        sheet->layout()->addWidget(content);
        content->show();
    }
    panel1_->show();
    if (tracker_.RememberedTab() == 0)
        GridColumnFit();
}

// ---- running queries ----

void TMain::RunQuery()
{
    if (bExecute_->text() == Q(kRestoreCaption)) {
        Restore();
        return;
    }
    Restore();
    runClock_.start();
    statusPanel_->clear();
    const TRunOutcome run =
        workflow_.Run([this](int slot) { return params_[static_cast<std::size_t>(slot)]->EditString(); },
                      panel13_->text().toStdString());
    ShowResultOrigin();
    if (!run.Executed)
        return;
    memo2_->setPlainText(Q(ReplaceAll(run.Memo2Text, "\r\n", "\n")));
    if (workflow_.ResultIsOfCurrentQuery())
        Guarded([&] { RecentFiles().Add(workflow_.CurrentQueryPath()); });
    if (run.Failure)
        ShowWarning(run.Failure->Text, run.Failure->Detail, this);
    GridColumnFit();
    pageControl_->setCurrentIndex(0);

    // The first screen shows now; the rest of the rows follow between events.
    resultLoad_.Began();
    loadStatus_->setText(Q(resultLoad_.StatusText()));
    if (workflow_.Query1().Loading())
        loadTimer_->start();
    else
        ShowQueryTime();
}

void TMain::ShowQueryTime()
{
    char text[64];
    std::snprintf(text, sizeof text, "用时 %.2f 秒", static_cast<double>(runClock_.elapsed()) / 1000.0);
    statusPanel_->setText(Q(text));
}

void TMain::LoadTick()
{
    bool more = false;
    // A failure of the engine half-way ends the reading with the rows read so far, and says so. The
    // reading may also have ended elsewhere (something needed the whole result) or been stopped.
    Guarded([&] { more = workflow_.Query1().FetchMore(std::chrono::milliseconds(30)); });
    loadStatus_->setText(Q(resultLoad_.StatusText()));
    if (more)
        return;
    loadTimer_->stop();
    ShowQueryTime();
    // Every row is there now, and the totals: the widths are measured again on all of them.
    GridColumnFit();
}

void TMain::GridColumnFit()
{
    if (!grid_)
        return;
    FitResultGridNow();
    Guarded([&] { ApplyUserLayout(); });
}

void TMain::FitResultGridNow()
{
    TColumnFit fit;
    // Whatever goes wrong here leaves the columns as they are; the fit is a convenience.
    try {
        fit.AutoFitWidth = workflow_.ReadConfigBool("AutoFitWidth");
        // Just moved between the tab and the window: the layout gives it its width first.
        if (QLayout* layout = grid_->parentWidget() ? grid_->parentWidget()->layout() : nullptr)
            layout->activate();
        fit.GridWidth = grid_->width();
        fit.AutoFitWidthAtStart = workflow_.AutoFitWidthAtStart();
        fit.DateMask = ReadIniString(workflow_.IniPath(), "system", "DateMask");
        fit.FloatMask = ReadIniString(workflow_.IniPath(), "system", "FloatMask");
        const TColumnFitResult result = FitResultGrid(grid_->Grid(), fit, workflow_.ReadConfigBool("FooterSums"), &fitMeasures_);
        if (!result.Applied)
            return;
    } catch (const std::exception&) {
    }
}

void TMain::SelectAllRows()
{
    // Only for the grid as the window's focused control, and as far as the grid allows it.
    if (focusWidget() != grid_)
        return;
    TDBGridEh& grid = grid_->Grid();
    if (grid.EditActions().Contains(geaSelectAllEh))
        grid.SelectAllIfPossible();
}

namespace {

// The hourglass while a large copy or export runs, put back however it ends.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

void TMain::CopyGrid()
{
    if (focusWidget() != grid_)
        return;
    TDBGridEh& grid = grid_->Grid();
    if (!grid.EditActions().Contains(geaCopyEh) || !grid.DataLinkActive())
        return;
    const std::unique_ptr<TExportRows> rows = ExportRowsOf(grid, false);
    if (!rows)
        return;
    const TGridExportFooters footers(grid);
    const TQuery* ds = grid.DataSet();
    const std::string count = ds ? std::to_string(rows->Count(*ds)) + " 行" : std::string("所选的行");
    // A large copy takes seconds: the window says what it is doing before it starts, and when done.
    statusBar()->showMessage(Q("正在复制 " + count + "到剪贴板…"));
    statusBar()->repaint();
    TWaitCursor wait;
    try {
        PlatformDesktop().SetClipboard(GridClipboardItems(grid, rows.get(), &footers));
    } catch (...) {
        statusBar()->clearMessage();
        throw;
    }
    statusBar()->showMessage(Q("已复制 " + count + "到剪贴板"), 10000);
}

TSELECTFIELDS* TMain::SelectFields()
{
    if (!selectFields_)
        selectFields_ = new TSELECTFIELDS(this);
    return selectFields_;
}

void TMain::OpenGridSettings()
{
    TSELECTFIELDS* dialog = SelectFields();
    dialog->SetGrid(&grid_->Grid());
    dialog->exec();
    KeepFiguresWhole(grid_->Grid());
    // What the dialog set (visible columns, fonts, colours) stays through the next fit.
    KeepUserLayout();
}

void TMain::TransferGridToExcel()
{
    std::optional<TWaitCursor> wait(std::in_place);
    const TExcelTransfer done =
        TransferToExcel(grid_->Grid(), workflow_.ProgramFolder(), workflow_.ReadConfigBool("ExportXlsx"),
                        ReadIniString(workflow_.IniPath(), "system", "DateMask"));
    wait.reset();
    // Said where it stays in view: how many characters became "?" and that the workbook keeps them.
    loadStatus_->setText(!done.Replaced ? QString()
                         : Q(done.Xlsx ? ReplacedTextNotice(done.Replaced) : ReplacedCharactersNotice(done.Replaced)));
    if (done.Path.empty()) {
        ShowWarning("没有选择任何行：请先全选（Ctrl+A）或选择要传输的行。", "", this);
        return;
    }
    bool opened = false;
    try {
        opened = PlatformDesktop().OpenDocument(done.Path);
    } catch (const std::exception&) {
    }
    // Beyond the worksheet's rows the workbook was written: say so, and where.
    const std::string why = done.Reason.empty() ? std::string() : done.Reason + "\n已改为写入 " + done.Path;
    if (!opened)
        ShowWarning("已写入 " + done.Path + "\n没有找到能打开它的程序，请用电子表格程序打开这个文件。", why, this);
    else if (!why.empty())
        ShowWarning(why, "", this);
}

void TMain::SaveGridSettings()
{
    if (workflow_.CurrentQueryPath().empty())
        throw Error("还没有选择查询，网格设置无处保存");
    grid_->Grid().Columns().SaveToFile(GridSettingsPath(workflow_.CurrentQueryPath()));
}

void TMain::LoadGridSettings()
{
    if (workflow_.CurrentQueryPath().empty())
        throw Error("还没有选择查询，没有网格设置可载入");
    grid_->Grid().Columns().LoadFromFile(GridSettingsPath(workflow_.CurrentQueryPath()));
    KeepFiguresWhole(grid_->Grid());
    // Loaded columns are the user's layout from now on: the next fit keeps them.
    KeepUserLayout();
}

// ---- reports ----

void TMain::ShowResultOrigin()
{
    const TResultOrigin* result = workflow_.Result();
    const bool movedOn = result && !workflow_.ResultIsOfCurrentQuery();
    pageControl_->setTabText(0, movedOn ? Q("网格：" + result->Title) : Q("网格"));
    pageControl_->setTabToolTip(0, movedOn ? Q("网格中是查询“" + result->Title + "”的结果；" + panel13_->text().toStdString() +
                                                 "还没有查询（F5）")
                                           : QString());
}

TMain::TResultChoice TMain::AskForResult(const char* command)
{
    const TResultOrigin* result = workflow_.Result();
    const std::string selected = panel13_->text().toStdString();
    QMessageBox box(QMessageBox::Question, Q("报表"), QString(), QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("AskRun"));
    box.setText(Q("查询“" + selected + "”还没有运行，网格中" +
                  (result ? "是查询“" + result->Title + "”的结果。" : "没有查询结果。")));
    box.setInformativeText(Q(std::string(command) + "要用哪个查询的结果？"));
    QPushButton* run = box.addButton(Q("先查询“" + selected + "”(&R)"), QMessageBox::AcceptRole);
    QPushButton* use = result ? box.addButton(Q("用网格中“" + result->Title + "”的结果(&G)"), QMessageBox::AcceptRole)
                              : nullptr;
    QPushButton* cancel = box.addButton(Q("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(run);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == run)
        return TResultChoice::RunSelected;
    if (use && box.clickedButton() == use)
        return TResultChoice::UseGrid;
    return TResultChoice::Cancel;
}

bool TMain::ResultReadyForReport(const char* command)
{
    // Nothing selected to run instead: the grid's result, whatever it is.
    if (workflow_.CurrentQueryPath().empty() || workflow_.ResultIsOfCurrentQuery())
        return true;
    switch (AskForResult(command)) {
    case TResultChoice::RunSelected:
        RunQuery();
        // A run that failed or ran nothing has no result of the selected query to report.
        return workflow_.ResultIsOfCurrentQuery();
    case TResultChoice::UseGrid:
        return workflow_.Result() != nullptr;
    case TResultChoice::Cancel:
        break;
    }
    return false;
}

void TMain::ReportAction()
{
    if (bReport_->text() == Q(kRestoreCaption)) {
        Restore();
        return;
    }
    Restore();
    if (!ResultReadyForReport("报表"))
        return;
    MakeReportNow();
}

void TMain::ReportProgress(int page)
{
    if (progressClock_.isValid() && progressClock_.elapsed() < 150)
        return;
    progressClock_.start();
    statusBar()->showMessage(Q("正在生成报表：第 " + std::to_string(page) + " 页…"));
    // Painted now: the preparation keeps the event loop until it ends.
    statusBar()->repaint();
}

void TMain::MakeReportNow()
{
    progressClock_.invalidate();
    struct Done {
        QStatusBar* bar;
        ~Done() { bar->clearMessage(); }
    } done{statusBar()};
    workflow_.MakeReport();
    // The report is on the preview tab: in front once it is ready, whether from the template or not.
    if (workflow_.ReportShown())
        pageControl_->setCurrentIndex(1);
}

void TMain::DesignQueryReport()
{
    // Without a template of its own, the query's report is the one F8 builds from its result.
    const std::string& query = workflow_.CurrentQueryPath();
    if (query.empty() || !FileExists(ReportTemplatePath(query))) {
        DesignHeldReport();
        return;
    }
    workflow_.OpenQueryTemplate();
    workflow_.frReport1().DesignReport();
}

void TMain::SaveQueryReport() { workflow_.SaveQueryTemplate(); }

void TMain::DesignHeldReport()
{
    // The held report is designed for the result it was made from; once the grid holds another
    // result, the report is made again from that one first, so its fields are the grid's.
    if (!ResultReadyForReport("设计报表"))
        return;
    if (workflow_.Result() && !workflow_.HeldReportIsOfResult()) {
        Restore();
        MakeReportNow();
    }
    workflow_.NameReportAfterQuery();
    workflow_.frReport1().DesignReport();
}


// ---- dialogs ----

TDictEdit* TMain::DictEdit()
{
    if (!dictEdit_)
        dictEdit_ = new TDictEdit(workflow_.ProgramFolder(), this);
    return dictEdit_;
}

TSetDialog* TMain::SetDialog()
{
    if (!setDialog_)
        setDialog_ = new TSetDialog(workflow_.IniPath(), this);
    return setDialog_;
}

Tdbgrideh_print* TMain::PrintDialog()
{
    if (!printDialog_) {
        printDialog_ = new Tdbgrideh_print(workflow_.ProgramFolder(), this);
        printDialog_->OnGridFontsChanged = [this] { GridColumnFit(); };
        // The grid preview prints on the printers the report engine knows.
        TPreviewFormEh::SetPrinterSource(frPrinter().Source());
    }
    return printDialog_;
}

void TMain::PrintGrid()
{
    // The grid is printed under the title of the query that filled it.
    const TResultOrigin* result = workflow_.Result();
    PrintDialog()->Open(&grid_->Grid(), result ? result->Title : panel13_->text().toStdString());
}

void TMain::OpenDictionary() { DictEdit()->exec(); }

void TMain::OpenSettings()
{
    if (SetDialog()->exec() == QDialog::Accepted)
        workflow_.ReloadShading();
}

} // namespace vantaro
