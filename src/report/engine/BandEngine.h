// The band engine: turns a report's design pages into prepared pages by walking the report datasets
// band by band (master/detail/sub-detail, groups, headers and footers, columns, page breaks), with the
// report as the value source of expressions and the host of scripts while it prepares.
#pragma once

#include "report/engine/Dataset.h"
#include "report/engine/EngineHooks.h"
#include "report/engine/Report.h"
#include "report/script/Aggregates.h"
#include "report/script/LookupContext.h"
#include "report/script/ReportInterpreter.h"
#include "report/script/ValueLookup.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantaro {

class TfrBandView;
class TfrSession;

// A band as preparation sees it: the band object's geometry, flags and objects, its dataset and the
// links to the bands printed with it.
class TfrBand : public TfrAggregateBand {
public:
    TfrPage* Page = nullptr;
    TfrView* View = nullptr;  // none for a placeholder
    int Flags = 0;
    TfrBand* Next = nullptr;
    TfrBand* Prev = nullptr;
    TfrBand* NextGroup = nullptr;
    TfrBand* PrevGroup = nullptr;
    TfrBand* FirstGroup = nullptr;
    TfrBand* LastGroup = nullptr;
    TfrBand* ChildBand = nullptr;
    TfrBand* Header = nullptr;
    TfrBand* Footer = nullptr;
    TfrBand* LinkedData = nullptr;
    TfrBand* Last = nullptr;
    TfrBand* GroupMaster = nullptr;  // group header: the data band whose records it groups
    bool Completed = false;
    int LocalCounter = 0, GlobalCounter = 0;
    Variant LastGroupValue;
    bool NoReset = false;
    int CalculatedHeight = -1;
    int ColumnCounter = 1;
    int ColumnStartX = 0;
    bool SkipScript = false;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int MaxHeight = 0;  // the height a split band took on its last page or column
    // Sub-reports of the band while they print: the pages and whether each is done.
    std::vector<TfrPage*> SubPages;
    std::vector<char> SubReportDone;
    int MaxY = 0;  // the lowest end position of the sub-reports
    int Kind = btNone;
    std::string BandName;
    bool PrintIfSubsetEmpty = false, NewPageAfter = false, Stretched = false, PageBreak = false,
         PrintChildIfInvisible = false;
    std::vector<TfrView*> Objects;
    std::vector<std::string> Script;  // compiled "OnBeforePrint" text (the band object's memo)
    // The band object's own script, compiled; it runs after the memo script whenever the band prints.
    std::vector<std::string> ObjectScript;
    TfrBandDataset Data;
    // Datasets the band owned before a script gave it another data source.
    std::vector<std::unique_ptr<TfrDataset>> RetiredData;
    // Cross-tab: the dataset that gives the columns while this band prints, whether the band holds
    // cells of cross bands, and (cross-data band) the most columns a row had and the band whose row
    // is printing.
    TfrBandDataset CrossData;
    bool HasCrossObjects = false;
    int CrossMaxColumns = 0;
    TfrBand* AggregateOwner = nullptr;
    std::string GroupCondition;
    int NewPageCount = 0, NewColumnCount = 0;

    TfrDataset* DataSet() const { return Data.Dataset; }
    bool IsValid() const { return View != nullptr || (Kind == btNone && !Objects.empty()); }

    std::string Name() const override { return BandName; }
    int Typ() const override { return Kind; }
    bool Visible() const override;
    bool HoldsCrossObjects() const override { return HasCrossObjects; }
};

// The lookup context outside a preparation (the designer's field lists): the owner's queries by name
// and their field names, the report data sources by name; no current dataset and no counters.
class TfrDesignContext : public TfrLookupContext {
public:
    // Over the components of a session (the report's, ReportSession); they must outlive the context.
    explicit TfrDesignContext(const TfrComponents& components);
    ~TfrDesignContext() override;
    TfrFieldSource* CurrentDataset() override { return nullptr; }
    TfrFieldSource* FindDataset(const std::vector<std::string>& path) override;
    std::vector<std::string> DatasetNames() override;
    std::vector<std::string> ReportDataSourceNames() override;

private:
    const TfrComponents& components_;
    std::vector<std::unique_ptr<TfrFieldSource>> sources_;
};

class TfrBandEngine : public TfrLookupContext, public TfrScriptHost {
public:
    // Prepares in `session`, which the caller has bound to this thread.
    TfrBandEngine(TfrReport& report, TfrSession& session);
    ~TfrBandEngine() override;

    // Prepares the report into its prepared pages; false when cancelled.
    bool Prepare();

    // Inside a composite report: the pages already prepared stay, this report's pages follow them, on
    // the last sheet (below `endY`) when `append` is set.
    void ContinueComposite(bool append, int endY, int bottomY, bool footerShown);
    // Where the last page ended, for a following report of a composite report.
    int EndY() const { return prevEndY_; }
    int BottomY() const { return prevBottomY_; }
    bool FooterShown() const { return appendFooterShown_; }

    // The error text of the last preparation ("" when none).
    const std::string& ErrorText() const { return errorText_; }
    // What the last preparation could not print, one item a line ("" when it printed everything).
    std::string UnprintedText() const;

    // TfrLookupContext
    TfrFieldSource* CurrentDataset() override;
    TfrFieldSource* FindDataset(const std::vector<std::string>& path) override;
    int LineNo() override;
    int LineThroughNo() override;
    int ColumnNo() override;
    int CurrentNo() override;
    int CurY() override;
    int PageHeight() override;
    int PageWidth() override;
    bool FinalPass() override { return finalPass_; }
    TfrPropertySource* CurrentObject() override;
    TfrPropertySource* FindObject(std::string_view name) override;
    TfrPropertySource* DesignPage(int number) override;

    // TfrScriptHost
    void SetCurY(int y) override;
    void ShowProgress(const std::string& text) override;
    void StopReport() override;
    void NewPage() override;
    void NewColumn() override;
    void ShowBand(const std::string& name) override;

private:
    struct PageBands {
        std::vector<std::unique_ptr<TfrBand>> Owned;
        std::array<TfrBand*, kBandKindCount> Bands{};
        int ColumnCount = 1;
        int ColumnWidth = 0;
    };

    void RunPasses();
    void OnePass();
    void InitPage(TfrPage& page);
    void PrepareObjects(TfrPage& page);
    void BindBlobFields(TfrPage& page);
    void FormPage(TfrPage& page);
    void DataLoop(int level);
    bool PrintBand(TfrBand* band);
    int NeededHeight(TfrBand* band);
    int MeasuredHeight(TfrBand* band);
    void DrawBand(TfrBand* band);
    // Writes the band's objects; true when sub-reports printed and set CurY themselves.
    bool DrawObjects(TfrBand* band);
    // Sub-reports: records each sub-report page's band actions, then plays them back side by side in
    // rounds, starting new pages until all are done.
    void DrawSubReports(TfrBand* band, std::size_t first);
    void RecordSubPage(TfrPage& sub);
    // One round of the band's sub-report pages; true when all are done. `endY` gets where the pages
    // that finished in this round ended (at least the outer CurY).
    bool SubReportRound(TfrBand* band, int& endY);
    // Plays a sub-report page's list from its position; true at the end of the list.
    bool PlaySubPage(TfrPage& sub);
    // Writes one object of the band at the band's print position; `always` writes it in a first pass too.
    void DrawObject(TfrBand* band, TfrView* object, bool always);
    // Draws a "Breaked" band, cutting its stretchable objects at the page end and continuing them on
    // the next columns or pages; moves CurY below what the band took on the last one.
    void DrawPageBreak(TfrBand* band, int height);
    int ColumnFooterHeight();
    // Cross bands: placement of their objects, the bindings of the rows' cross datasets, the cells
    // of a row printed column after column (continuing on the next prepared pages), and the height
    // the cells of a row need.
    std::vector<TfrView*> PlaceCrossBands(TfrPage& page, PageBands& pb);
    void BindCrossDataSets(TfrPage& page, PageBands& pb);
    TfrDataset* FindReportDataset(const std::string& name);
    void DrawCross(TfrBand* band, int height);
    int CrossHeight(TfrBand* band);
    void CrossColumnFits(TfrBand* band, int& x, int width, int startPage);
    void DrawCrossCells(TfrBand* band, TfrBand* cross, int x, int height);
    void ResetValues(TfrBand* band);
    bool Fits(int height);
    bool Breakable();
    void MarkBreak();
    void NewColumnOrPage(TfrBand* band);
    void DoNewPage();
    void DoNewColumn(TfrBand* band);
    void RepeatHeaders(TfrBand* band);
    void ClosePages(bool forceFirst);
    void AddPreparedPage();
    void PushPending(TfrBand* band);
    void PrintPending();
    void RunScript(const std::vector<std::string>& compiled);
    void RunViewScript(TfrView& view);
    void Progress(int pageNo);
    void RecordError(const std::string& message);
    // A file that could not be written (TFileError): told as it is, not as the current object's fault.
    void RecordFileError(const std::string& message);
    // The error text names the object (empty: none) and lists its memo lines.
    void RecordError(const std::string& message, const std::string& object, const std::vector<std::string>& memo);
    // Compiles a script of an object, band or page; a syntax error is recorded against `owner`.
    void CompileScript(const std::vector<std::string>& source, std::vector<std::string>& compiled,
                       const std::string& owner, const std::vector<std::string>& memo);
    // Names content that cannot be printed; each item is told once per preparation.
    void NoteUnprinted(const std::string& item);
    void TellUnprinted();
    Variant EvalCondition(const std::string& condition);
    void SyncLookup();
    TfrBand* Band(int kind) const { return pb_ ? pb_->Bands[static_cast<std::size_t>(kind)] : nullptr; }
    TfrBand* BandOfSection(TfrBand* band) const;
    TfrFieldSource* SourceOf(TfrDataset* ds);
    TfrFieldSource* SourceOf(TQuery* q);
    void ReleaseBands();
    // Binds a data band's data-source text (a script may bind it again while the report prepares).
    void BindData(TfrBand& band, const std::string& source);

    TfrReport& report_;
    TfrSession& session_;
    TfrValueLookup lookup_;
    TfrPage* page_ = nullptr;
    PageBands* pb_ = nullptr;
    std::map<TfrPage*, PageBands> pages_;
    std::map<TfrView*, TfrBand*> bandOfView_;
    std::map<TfrView*, TField*> blobs_;  // objects that show a blob field of the current record
    TfrBand* currentBand_ = nullptr;
    TfrBand* lastBand_ = nullptr;
    TfrView* currentView_ = nullptr;
    std::vector<TfrBand*> pending_;
    std::vector<TfrView*> hooks_;
    int pageNo_ = 0;
    int totalPages_ = 0;
    bool firstPass_ = false;
    bool finalPass_ = true;
    bool appendPage_ = false;
    bool appendFooterShown_ = false;
    int prevEndY_ = 0, prevBottomY_ = 0;
    bool repeatHeadersOff_ = false;
    std::uint8_t pageBand_ = frpbBody;  // what the band printing now is to the page (frpb*)
    int columnFooterHeight_ = -1;  // -1: the column footer's own height
    int recordIndex_ = 1;
    long long bandsDrawn_ = 0;
    bool inBandScript_ = false;
    // A sub-report band that starts a round on a fresh page prints even when it does not fit there.
    bool subReportForce_ = false;
    bool composite_ = false, compositeAppend_ = false;
    bool dialogCancelled_ = false;
    // Shows the report's dialog pages in page order; false when one was cancelled.
    bool ShowDialogPages();
    int columnIndex_ = 1;  // the cross column being printed (1-based)
    bool addingCrossPage_ = false;  // a row's columns go on to a sheet being made for them
    // Where the last break left the print position: a band that does not fit there would not fit on
    // any fresh page either, so it prints instead of breaking again.
    int breakY_ = -1, breakPage_ = -1, breakColumn_ = -1;
    bool breaking_ = false; // inside NewColumnOrPage: the next column or page is being started
    bool error_ = false;
    std::string errorText_;
    std::vector<std::string> unprinted_;
    std::unique_ptr<TfrProgress> progress_;
    std::unique_ptr<TfrEngineState> savedState_;  // what painting saw before preparation
    bool cancelledByWindow_ = false;
    std::vector<std::unique_ptr<TfrFieldSource>> sources_;
    std::map<const void*, TfrFieldSource*> sourceOf_;
    std::vector<std::unique_ptr<TfrPropertySource>> props_;
    std::map<const void*, TfrPropertySource*> propOf_;
    TfrPropertySource* PropOf(TfrObject* object);
};

// The band engine's PrepareReport; installed as the session's Prepare hook by InstallBandEngine. It
// prepares in the given session, bound to the calling thread meanwhile; without one, in a fresh session
// with the settings of the report's session (ReportSession, TfrSession::SettingsOf), which gets the
// error text, what could not be printed and the printer back. A composite report prepares its
// reports in turn.
bool frPrepareReport(TfrReport& report);
bool frPrepareReport(TfrReport& report, TfrSession& session);
bool frPrepareComposite(TfrCompositeReport& composite, TfrSession& session);
void InstallBandEngine(TfrSession& session);
// Into the calling thread's session (the program's on the main thread).
void InstallBandEngine();
// The error text of the last preparation in the calling thread's session.
const std::string& frLastPrepareError();
// What the last preparation in the calling thread's session could not print ("" when nothing was
// left out).
const std::string& frLastUnprinted();

} // namespace vantaro
