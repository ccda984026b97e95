// The report document: design pages, data dictionary, published properties and events, and the
// operations on templates (load, save, find, printer selection). Preparation, preview and the designer
// are separate units that fail clearly until they exist.
#pragma once

#include "base/Variant.h"
#include "report/engine/EMFPages.h"
#include "report/engine/Page.h"
#include "report/script/DataDictionary.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantaro {

class TfrBand;
class TfrDataset;
class TfrPreview;
class TfrSession;

inline constexpr int kStreamVersion = 24;

enum TfrPreviewZoom { pzDefault, pzPageWidth, pzOnePage, pzTwoPages };
enum TfrReportType { rtSimple, rtMultiple };
enum TfrPreviewButton { pbZoom = 1, pbLoad = 2, pbSave = 4, pbPrint = 8, pbFind = 16, pbHelp = 32, pbExit = 64,
                        pbPageSetup = 128 };

// Modal results of DesignReport and of dialog pages.
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

class TfrReport {
public:
    TfrReport();
    virtual ~TfrReport();
    TfrReport(const TfrReport&) = delete;
    TfrReport& operator=(const TfrReport&) = delete;

    // Published properties.
    TfrDataset* Dataset = nullptr;
    int DefaultCopies = 1;
    bool DefaultCollate = true;
    bool GrayedButtons = false;
    TfrPreviewZoom InitialZoom = pzDefault;
    bool MDIPreview = false;
    bool ModalPreview = true;
    bool ModifyPrepared = true;
    TfrPreview* Preview = nullptr;
    int PreviewButtons = pbZoom | pbLoad | pbSave | pbPrint | pbFind | pbHelp | pbExit;
    bool PrintIfEmpty = true;
    TfrReportType ReportType = rtSimple;
    bool ShowPrintDialog = true;
    bool ShowProgress = true;
    bool StoreInDFM = false;
    std::string Title;

    // Published events.
    std::function<void()> OnBeginDoc, OnEndDoc;
    std::function<void(int pgNo)> OnBeginPage, OnEndPage;
    std::function<void(TfrBand* band)> OnBeginBand, OnEndBand;
    std::function<void(const std::string& parName, Variant& parValue)> OnGetValue;
    std::function<void(std::vector<std::string>& memo, TfrView* view)> OnBeforePrint;
    std::function<void(const std::string& name, const Variant& p1, const Variant& p2, const Variant& p3,
                       Variant& val)> OnUserFunction;
    std::function<void(int n)> OnProgress;
    std::function<void(TfrBand* band)> OnBeginColumn;
    std::function<void(int colNo, int& width)> OnPrintColumn;
    std::function<void(TfrPage* page)> OnManualBuild;
    std::function<void(TfrView* view)> OnObjectClick;
    std::function<void(TfrView* view, int& cursor)> OnMouseOverObject;
    std::function<void()> OnPrintReport;
    std::function<void(TfrReport* sender)> OnCustomizeObject;

    // Other fields.
    TfrPages Pages;
    TfrEMFPages EMFPages{this};  // the prepared pages
    TfrDataDictionary Dictionary;
    bool UseDefaultPrinter = false;
    bool DoublePass = false;
    bool CanRebuild = false;
    bool Terminated = false;
    std::string PrinterName;
    std::string FileName = "Untitled";
    TfrPage* CurrentPage = nullptr;
    // The session the report works in (ReportSession in Session.h): the one it prepares in while it
    // prepares (see frPrepareReport); otherwise the one its owner chose for it (the headless command's
    // for its run), or null for the calling thread's. Not owned.
    TfrSession* Session = nullptr;

    // Deletes all pages, clears the dictionary, resets DoublePass.
    void Clear();
    // The whole template stream (version byte and pages part).
    std::string SaveToStream() const;
    // Reads a template; on any failure the report is left as it was and an Error says why. Objects of
    // unregistered classes are the exception: the rest of the report is taken and the Error lists them.
    void LoadFromStream(std::string_view data);
    // False when nothing exists under the name; otherwise loads it (errors as LoadFromStream) and sets
    // FileName. Something that is not a regular file, or an empty file, raises an Error naming it.
    bool LoadFromFile(const std::string& fileName);
    // Writes beside the target and renames over it.
    void SaveToFile(const std::string& fileName) const;
    // Template files with a description (the designer's "new report" list).
    void SaveTemplate(const std::string& fileName, const std::vector<std::string>& description,
                      const TfrPicture* bitmap = nullptr) const;
    void LoadTemplate(const std::string& fileName, std::vector<std::string>* description = nullptr,
                      TfrPicture* bitmap = nullptr);
    // The form-resource property "ReportForm".
    std::string WriteReportForm() const;
    void ReadReportForm(std::string_view data);

    TfrView* FindObject(const std::string& name) const;
    void SelectPrinter(const std::string& name);
    bool ChangePrinter(int oldIndex, int newIndex);

    // Operations of the band engine, preview, printing and designer. Preparing, showing and designing
    // go through the hooks of the report's session (TfrEngineHooks: Prepare, ShowPrepared, Design);
    // preparing or showing without its hook raises an Error naming it, designing without one returns
    // mrCancel.
    bool PrepareReport();
    void ShowReport();
    void ShowPreparedReport();
    // Prints the prepared pages on the selected printer (ReportPrint.cpp): the page-range text, copies,
    // collation and the odd/even choice (0 all, 1 odd, 2 even). Error when nothing could be printed.
    void PrintPreparedReport(const std::string& pages, int copies, bool collate, int oddEven);
    void LoadPreparedReport(const std::string& fileName);
    void SavePreparedReport(const std::string& fileName);
    int DesignReport();

private:
    // Reads the pages into this report; the text naming the object classes that were skipped as
    // unknown, empty when there were none.
    std::string ReadPagesPart(FrReader& r, int version);
    void TakeContent(TfrReport& loaded);
    void WritePagesPart(FrWriter& w) const;
    friend class TfrTemplateReader;
};

// Several reports prepared one after another into this report's own prepared pages; a report whose
// first page has PrintToPrevPage (and the same paper and orientation) continues on the last sheet.
// The reports are referenced, not owned.
class TfrCompositeReport : public TfrReport {
public:
    std::vector<TfrReport*> Reports;
};

} // namespace vantaro
