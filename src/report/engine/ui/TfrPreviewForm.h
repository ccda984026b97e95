// The preview window: shows a report's prepared pages with zoom, scrolling, paging, text search, load,
// save, print and page setup. The preview control hosts its toolbar and page area inside another window.
#pragma once

#include "report/engine/ui/PreviewLayout.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QActionGroup;
class QLabel;
class QMenu;
class QScrollBar;
class QToolButton;
class QFrame;

namespace vantaro {

struct TfrExportFilterClass;
struct TfrExportOptions;

class TfrEMFPages;
class TfrPrintForm;
class TfrReport;
struct TfrPrintChoice;
class TfrPreviewForm;

// The page area ("ScrollBox1"): paints the laid-out pages and takes mouse, wheel and keys.
class TfrPageBox : public QWidget {
public:
    explicit TfrPageBox(TfrPreviewForm* form, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TfrPreviewForm* form_;
    bool dragging_ = false;
    QPoint last_;
};

// The designer's editor of one prepared page (parent window, report, pages, 0-based page index; true
// when the page was changed). Installed by the designer component while it exists, like the report's
// design operation; empty without a designer, and then the preview offers no page editing.
using TfrPageEditor = std::function<bool(QWidget* parent, TfrReport& report, TfrEMFPages& pages, std::size_t index)>;
TfrPageEditor& frPageEditor();

class TfrPreviewForm : public QDialog {
    Q_OBJECT
public:
    explicit TfrPreviewForm(QWidget* parent = nullptr);
    ~TfrPreviewForm() override;

    // Takes over the report's prepared pages and shows them from page 1. Pages held for an earlier
    // report go back to it; pages held for the same report are replaced by its new ones.
    void Connect(TfrReport* report);
    // Gives the shown pages back to the report.
    void Disconnect();
    // Shows this window maximised: modally when the report asks for it (returns after closing).
    void ShowPreviewWindow();

    TfrReport* Report() const { return report_; }
    TfrEMFPages* ShownPages() const { return shown_.get(); }
    std::size_t PageCount() const;
    int CurrentPage() const { return currentPage_; }
    // Makes a page current (clamped) and scrolls to it.
    void GoToPage(int page);
    double Zoom() const { return zoom_; }
    int ZoomMode() const { return zoomMode_; }
    // As a zoom menu item with this tag (1-3 fitting modes, else percent).
    void ChooseZoom(int tag);
    int ScrollX() const;
    int ScrollY() const;
    const TfrPreviewLayout& Layout() const { return layout_; }
    bool Hosted() const { return hosted_; }
    void SetHosted(bool hosted);

    // Keys of the preview; false when the key means nothing here.
    bool KeyDown(int key, Qt::KeyboardModifiers modifiers);

    // The search: remembers the text, starts at page 1 or at the current page. True on a match.
    bool Find(const std::string& text, bool caseSensitive, bool fromFirstPage);
    bool FindNext();
    bool Found() const { return found_; }
    Rect FoundRect() const { return foundRect_; }  // in page pixels of the current page

    void LoadFrom(const std::string& fileName);
    void SaveTo(const std::string& fileName);
    // Writes the shown pages to a PDF file with the progress window preparation uses; Cancel there
    // stops the writing and leaves no file. Tells the operator when the file is written.
    void PrintToPdf(const std::string& fileName);
    // The same through a registered export filter (Excel, CSV, web page, text).
    void ExportTo(const std::string& fileName, const TfrExportFilterClass& filter, const TfrExportOptions& options);
    // The window of the filter's choices ("导出选项"), one check box each; false when cancelled. Filters
    // without choices ask nothing.
    bool AskExportOptions(const TfrExportFilterClass& filter, TfrExportOptions& options);
    // The save dialog's filter list: "报表文件 (*.frp)", then one entry per registered export filter.
    static std::string SaveFilters();
    // Prints the shown pages on the selected printer (the pages go back to the report meanwhile).
    void PrintPages(const TfrPrintChoice& choice);

    // The commands behind the buttons (dialogs first).
    void LoadCommand();
    void SaveCommand();
    // The print dialog, then printing; only when the platform has a printer.
    void PrintCommand();
    // Writes the shown pages to a PDF file chosen in a save dialog ("导出PDF").
    void ExportPdfCommand();
    void FindCommand();
    void PageSetupCommand();
    void ExitCommand();
    // Page editing ("编辑页", "增加页", "删除页"): only with a designer and a report whose prepared
    // pages may be modified.
    bool PageEditingAvailable() const;
    void EditPageCommand();
    void AddPageCommand();
    void DeletePageCommand();
    // Off for a preview opened from the designer, which is editing the report already.
    bool AllowPageEditing = true;

    // Dialog replacements for tests; unset means the standard dialogs.
    std::function<std::optional<std::string>()> AskOpenName, AskSaveName, AskPdfName;
    // The save dialog's answer: the file and the entry of the filter list chosen.
    std::function<std::optional<std::pair<std::string, std::string>>()> AskSaveNameAndFilter;
    // Tells that a PDF or export file was written (text of the message); unset means a message box.
    std::function<void(const std::string& text)> TellDone;
    // Runs the print dialog in place of its modal loop; true for OK.
    std::function<bool(TfrPrintForm&)> RunPrintDialog;

    // A page setup chosen for a report its owner lays out itself (the automatic report): the owner
    // lays the design out anew for the orientation and margins (design pixels) and says true; the
    // pages are then prepared again. False, or unset: the pages take the paper as they are.
    std::function<bool(TfrReport& report, int orientation, const Rect& margins)> RelayOut;
    // Tells what the page setup made fall off the paper (text of the message); unset: a message box.
    std::function<void(const std::string& text)> TellCut;

    // Fired whenever the page indicator changes.
    std::function<void(int pageNo)> PageChanged;

    // The last chosen zoom and zoom mode, reused by the next preview.
    static double LastZoom;
    static int LastZoomMode;

    // Parts the control takes over when it hosts the view.
    QWidget* Toolbar() const { return panel1_; }
    QWidget* PreviewPanel() const { return previewPanel_; }
    QWidget* RightPanel() const { return rPanel_; }
    QWidget* BottomPanel() const { return bPanel_; }
    TfrPageBox* PageBox() const { return box_; }
    QMenu* Menu() const { return procMenu_; }
    int WheelStep() const { return hosted_ ? 3 : 1; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class TfrPageBox;
    void BuildWidgets();
    void SetupButtons();
    void Relayout(bool reset);
    void ScrollToCurrent();
    void UpdateIndicator();
    void Paint(QPainter& painter, const QRect& area);
    void OnVScroll(int value);
    void MousePress(QPoint pos, bool& startDrag);
    void DoubleClick(QPoint pos);
    std::optional<std::size_t> PageAt(QPoint pos) const;
    bool SearchFrom(std::size_t page);
    void ShowMatch();
    void FreeAllObjects();
    // The popup menu, with the page-editing items when they are available (right button) or not.
    void PopupMenu(const QPoint& global, bool pageItems);
    template <class F> void Guard(F&& action);

    TfrReport* report_ = nullptr;
    std::unique_ptr<TfrEMFPages> shown_;
    int currentPage_ = 1;
    double zoom_ = 1.0;
    int zoomMode_ = 0;
    TfrPreviewLayout layout_;
    bool ready_ = false;
    bool hosted_ = false;
    bool positioning_ = false;

    std::string searchText_;
    bool caseSensitive_ = false;
    int searchPage_ = 0;
    int searchRecord_ = 0;
    bool found_ = false;
    int foundPage_ = -1;
    Rect foundRect_;

    QWidget* panel1_ = nullptr;
    QToolButton* zoomBtn_ = nullptr;
    QToolButton* loadBtn_ = nullptr;
    QToolButton* saveBtn_ = nullptr;
    QToolButton* pdfBtn_ = nullptr;
    QToolButton* printBtn_ = nullptr;
    QToolButton* pageSetupBtn_ = nullptr;
    QToolButton* findBtn_ = nullptr;
    QToolButton* helpBtn_ = nullptr;
    QToolButton* exitBtn_ = nullptr;
    QFrame* sep1_ = nullptr;
    QFrame* sep2_ = nullptr;
    QFrame* sep3_ = nullptr;
    QWidget* previewPanel_ = nullptr;
    TfrPageBox* box_ = nullptr;
    QWidget* rPanel_ = nullptr;
    QWidget* bPanel_ = nullptr;
    QToolButton* pgUp_ = nullptr;
    QToolButton* pgDown_ = nullptr;
    QScrollBar* vBar_ = nullptr;
    QScrollBar* hBar_ = nullptr;
    QLabel* label1_ = nullptr;
    QMenu* procMenu_ = nullptr;
    QActionGroup* zoomGroup_ = nullptr;
};

// Applies a page setup to every report page (dialog pages excepted) and prepares the report again:
// margins in hundredths of a millimetre, paper as code, width and height in tenths of a millimetre.
// Without a bin each page keeps its own paper source (the page setup dialog offers none).
void ApplyPageSetup(TfrReport& report, int paperCode, int width, int height, int orientation, std::optional<int> bin,
                    const Rect& marginsHundredthMm);
// What of the report's design pages lies beyond the right edge of their paper, as a message for the
// operator; empty when everything fits.
std::string CutByPaper(const TfrReport& report);

} // namespace vantaro
