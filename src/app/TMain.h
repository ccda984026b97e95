// The main window: query tree, parameter panel, query text, result tabs, menus, actions and keys, and
// the state the query workflow keeps between commands.
#pragma once

#include "app/ColumnFit.h"
#include "app/QueryReader.h"
#include "app/QueryWorkflow.h"
#include "app/ResultLoad.h"
#include "app/SqlAssembly.h"
#include "app/TabPressTracker.h"
#include "platform/RecentFiles.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTabWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStatusBar;
class QTreeWidget;
class QTimer;
class QTreeWidgetItem;
class QVBoxLayout;

namespace vantaro {

class TcustomParam;
class TDictEdit;
class TSetDialog;
class TSELECTFIELDS;
class Tdbgrideh_print;
class TDatabase;
class TDataSource;
class TfrReport;
class TfrDBDataSet;
class TDBGridEhWidget;
class TQuery;

// The result tabs; reports left presses on the tab row after the tab has changed.
class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* parent);
signals:
    void leftPressed();
};

class TMain : public QMainWindow {
    Q_OBJECT
public:
    // `programFolder` empty: the folder of the executable.
    explicit TMain(const std::string& programFolder = {}, QWidget* parent = nullptr);
    ~TMain() override;

    // Query tree and queries.
    void FillTree();
    void SelectNode(QTreeWidgetItem* node);
    void NewQuery();
    void SaveQuery();
    // A file named on the command line: a template in the designer, prepared pages in the preview
    // tab, a query chosen in the tree (its own folder becomes the library when it lies outside the
    // program folder's). A damaged file or one of another kind raises the reader's Error.
    void OpenFile(const std::string& path);
    // "打开": asks for a template, prepared report or query, then OpenFile.
    void AskAndOpenFile();
    // The files this user opened or ran here last, newest first (the "文件" menu).
    TRecentFiles RecentFiles() const;

    // The result tabs' double press and its undoing.
    void TabPressed(std::uint32_t nowMs);
    // Times the presses on the tab row; its clock is replaceable for tests.
    TTabPressTracker& TabPresses() { return tracker_; }
    void Restore();

    // F5: assembles the statement, opens Query1 with it, fits the grid and shows the grid tab.
    void RunQuery();
    // F8: the query's template when configured and present, else the automatic report; then shown.
    void ReportAction();
    // "设计报表": the designer on the query's template when it has one, else on the report held (the
    // one F8 made); saving from the designer writes the query's template.
    void DesignQueryReport();
    // "保存报表": frReport1 as the query's template.
    void SaveQueryReport();
    // "设计" (design1): the designer on whatever frReport1 holds (the report F8 made); saving from the
    // designer writes the query's template.
    void DesignHeldReport();
    // Sizes the result grid's columns to its width (when AutoFitWidth is on); never raises.
    void GridColumnFit();
    void OpenSettings();
    void OpenDictionary();
    // "全选": selects every row when the grid is the focused control and allows it.
    void SelectAllRows();
    // "复制": the grid's selection onto the clipboard (text, RTF and VCLDBIF), when the grid is the
    // focused control, allows copying, is bound and has a selection.
    void CopyGrid();
    // "设置": the grid settings dialog on the result grid.
    void OpenGridSettings();
    // "传输到EXCEL": the selection to temp.xls (or temp.xlsx) in the program folder, then opened with
    // the desktop's default application; when nothing opens it, the window says where it is.
    void TransferGridToExcel();
    // "保存网格设置" / "载入网络设置": the grid's columns to and from the current query's ".gs" file.
    void SaveGridSettings();
    void LoadGridSettings();

    // Lazily created dialogs, kept until the window goes.
    TDictEdit* DictEdit();
    TSetDialog* SetDialog();
    TSELECTFIELDS* SelectFields();
    Tdbgrideh_print* PrintDialog();
    // "打印网格": the print setup dialog on the result grid, titled by the query.
    void PrintGrid();

    const std::string& ProgramFolder() const { return workflow_.ProgramFolder(); }
    const std::string& IniPath() const { return workflow_.IniPath(); }
    const std::string& CurrentQueryPath() const { return workflow_.CurrentQueryPath(); }
    const std::string& QueryText() const { return workflow_.QueryText(); }
    const std::string& WorkingSql() const { return workflow_.WorkingSql(); }
    const std::string& HospitalName() const { return workflow_.HospitalName(); }
    int ParameterCount() const { return workflow_.ParameterCount(); }
    const TSlots& Slots() const { return workflow_.Slots(); }
    TcustomParam* ParamControl(int slot) const { return params_[static_cast<std::size_t>(slot)]; }
    bool ShadingFlag() const { return workflow_.ShadingFlag(); }
    bool AutoFitWidthAtStart() const { return workflow_.AutoFitWidthAtStart(); }
    std::string RememberedStart() const { return workflow_.RunState().RememberedStart; }
    std::string RememberedEnd() const { return workflow_.RunState().RememberedEnd; }
    void SetRemembered(const std::string& start, const std::string& end) { workflow_.SetRemembered(start, end); }
    // Start/end values and report times the runs leave behind.
    const TRunState& RunState() const { return workflow_.RunState(); }
    TQuery& Query1() const { return workflow_.Query1(); }
    TDatabase& Database1() const { return workflow_.Database1(); }
    TDBGridEhWidget* Grid() const { return grid_; }
    TfrReport& frReport1() const { return workflow_.frReport1(); }
    TQueryWorkflow& Workflow() { return workflow_; }

    // The window's geometry and the tree's width: this user's last ones (kept on the screen), or a
    // sensible first size; saved when the window closes.
    void RestorePlacement();
    void SavePlacement() const;

    // Asks for the file name of a new query; nothing when cancelled. Replaceable for tests.
    std::function<std::optional<std::string>()> AskNewQueryPath;

    // What an output of the grid's result does when the query selected is not the one that made it
    // (or nothing has been run): run the selected query first, use the grid's result, or nothing.
    enum class TResultChoice { RunSelected, UseGrid, Cancel };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWidgets();
    void OpenFileOfKind(const std::string& path);
    // The caption: the program, and the query's title when one is chosen.
    void UpdateCaption(const std::string& title);
    void BuildMenus();
    void ResetPanel();
    void FillPanel();
    void SetPanel5Height(int height);
    void LoadTick();
    // How long the last query took, to the end of reading its rows, in the status bar.
    void ShowQueryTime();
    void Maximise(int tab);
    // The grid tab names the query whose result it holds once the selection has moved on.
    void ShowResultOrigin();
    // The page the report being prepared or printed has reached, in the status bar.
    void ReportProgress(int page);
    // Before the report or the designer works on the grid's result: when the selected query is not
    // the one that made it, asks whether to run it first. False when the command stops there.
    bool ResultReadyForReport(const char* command);
    TResultChoice AskForResult(const char* command);
    // The report of the grid's result, shown on the preview tab.
    void MakeReportNow();
    void FitResultGridNow();
    // The user's own layout (widths, order, what the settings dialog set) as a column set: taken at
    // each change, put back over every fit, and saved as the query's ".gs" file with AutoSaveGrid.
    void KeepUserLayout();
    void ApplyUserLayout();
    void AutoSaveLayout();

    TQueryWorkflow workflow_;
    std::array<TcustomParam*, kSlotCount> params_{};
    TTabPressTracker tracker_;
    int panel5Height_ = 28;

    std::unique_ptr<TDataSource> dataSource1_;
    // The rows of a result behind its first screen, read a slice per turn of the event loop.
    TResultLoad resultLoad_;
    QTimer* loadTimer_ = nullptr;
    QElapsedTimer runClock_;
    QElapsedTimer progressClock_;
    std::string userLayout_;
    TFitMeasures fitMeasures_;
    QTimer* layoutSaveTimer_ = nullptr;

    // Components.
    QVBoxLayout* clientLayout_ = nullptr;
    QWidget* panel1_ = nullptr;
    QPushButton* bExecute_ = nullptr;
    QPushButton* bReport_ = nullptr;
    QLabel* panel13_ = nullptr;
    QLabel* statusPanel_ = nullptr;
    QLabel* loadStatus_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QSplitter* splitter1_ = nullptr;
    QSplitter* splitter2_ = nullptr;
    QWidget* panel5_ = nullptr;
    QScrollArea* scrollBox2_ = nullptr;
    QPlainTextEdit* memo1_ = nullptr;
    QPlainTextEdit* memo2_ = nullptr;
    TPageControl* pageControl_ = nullptr;
    QWidget* tabSheet1_ = nullptr;
    QWidget* tabSheet2_ = nullptr;
    TDBGridEhWidget* grid_ = nullptr;
    QWidget* preview_ = nullptr;
    QAction* aExec_ = nullptr;
    QAction* aReport_ = nullptr;
    QAction* aNewQry_ = nullptr;

    TDictEdit* dictEdit_ = nullptr;
    TSetDialog* setDialog_ = nullptr;
    TSELECTFIELDS* selectFields_ = nullptr;
    Tdbgrideh_print* printDialog_ = nullptr;
};

} // namespace vantaro
