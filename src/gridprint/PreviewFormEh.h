// The grid print preview: TPreviewBox shows the recorded pages at a zoom from the zoom table and
// pans and pages with mouse and keys; TPreviewFormEh is the window around it (tool bar, status line),
// one per process, whose recorder is what TPrintDBGridEh::Preview prints into.
#pragma once

#include "gridprint/PrinterPreview.h"

#include <QMainWindow>
#include <QScrollArea>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QSpinBox;
class QToolButton;

namespace vantaro { class PrinterSource; }

namespace vantaro {

class TDrawPanel;

class TPreviewBox : public QScrollArea {
    Q_OBJECT
public:
    explicit TPreviewBox(QWidget* parent = nullptr);
    ~TPreviewBox() override;

    TPrinterPreview& Printer() { return printer_; }
    // Pages the box shows: the finished ones while a job runs.
    int PageCount() const { return pageCount_; }
    void SetPageCount(int n);
    int Page() const { return page_; }
    // Clamped to 1..PageCount; repaints and reports a change.
    void SetPage(int n);
    // 0 "500%" ... 7 "10%", 8 "页宽" (page width), 9 "整页" (whole page).
    int ZoomIndex() const { return zoom_; }
    void SetZoomIndex(int index);
    int ZoomPercent() const { return percent_; }
    void Relayout();
    // Geometry of the page panel (for tests and the click zoom).
    QRect PanelGeometry() const;
    // A click on the page at panel point p: Whole Page <-> 150 %, keeping the point near the mouse.
    void ClickZoom(QPoint p);
    // The paging and scrolling keys (PgUp/PgDn, Home/End, arrows, with or without Ctrl); false for a
    // key that is not one of them. The window hands them over from wherever its focus is.
    bool NavigationKey(QKeyEvent* e);

    static const char* const kZoomNames[10];

    std::function<void()> OnPrinterPreviewChanged;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    friend class TDrawPanel;
    TPrinterPreview printer_;
    QWidget* shadow_ = nullptr;
    TDrawPanel* panel_ = nullptr;
    int pageCount_ = 0;
    int page_ = 1;
    int zoom_ = 9;
    int percent_ = 100;
};

class TPreviewFormEh : public QMainWindow {
    Q_OBJECT
public:
    explicit TPreviewFormEh(QWidget* parent = nullptr);

    // The window of the process, created on first use.
    static TPreviewFormEh& Shared();

    TPreviewBox& PreviewEh1() { return *box_; }
    TPrinterPreview& Printer() { return box_->Printer(); }
    // Enables the commands and writes the status line and caption after the present state.
    void UpdateState();
    // "导出PDF": asks for a file and writes the recorded pages.
    void ExportPdf();
    // The component's setup dialog (or the action it handed over), then a new recording.
    void PrinterSetup();
    void Stop();
    // Prints recorded pages from..to on a printer of the platform; vantaro::Error when it cannot.
    void PrintPages(const std::string& printer, int from, int to, int copies);

    // The platform's printers, for Print (none: Print stays disabled and says why).
    static void SetPrinterSource(PrinterSource* source);
    static PrinterSource* GetPrinterSource();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    TPreviewBox* box_ = nullptr;
    QToolButton* tbtPrint_ = nullptr;
    QToolButton* tbtPrinterSetupDialog_ = nullptr;
    QToolButton* tbtScale_ = nullptr;
    QToolButton* tbtPrevPage_ = nullptr;
    QToolButton* tbtNextPage_ = nullptr;
    QToolButton* tbtFirstPage_ = nullptr;
    QToolButton* tbtLastPage_ = nullptr;
    QSpinBox* sePage_ = nullptr;
    QToolButton* tbtExportPdf_ = nullptr;
    QToolButton* tbStop_ = nullptr;
    QToolButton* tbClose_ = nullptr;
    QMenu* pmnScale_ = nullptr;
    QLabel* stbMain_ = nullptr;
    bool pendingClose_ = false;
    void PrintCommand();
};

} // namespace vantaro
