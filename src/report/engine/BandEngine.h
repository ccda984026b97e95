// The band engine: turns a report's design pages into prepared pages by walking the report datasets
// band by band (master/detail/sub-detail, groups, headers and footers, columns, page breaks), with the
// report as the value source of expressions and the host of scripts while it prepares.
#pragma once

#include "report/engine/Dataset.h"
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
    int Kind = btNone;
    std::string BandName;
    bool PrintIfSubsetEmpty = false, NewPageAfter = false, Stretched = false, PageBreak = false,
         PrintChildIfInvisible = false;
    std::vector<TfrView*> Objects;
    std::vector<std::string> Script;  // compiled "OnBeforePrint" text (the band object's memo)
    // The band object's own script, compiled; it runs after the memo script whenever the band prints.
    std::vector<std::string> ObjectScript;
    TfrBandDataset Data;
    std::string GroupCondition;
    int NewPageCount = 0, NewColumnCount = 0;

    TfrDataset* DataSet() const { return Data.Dataset; }
    bool IsValid() const { return View != nullptr || (Kind == btNone && !Objects.empty()); }

    std::string Name() const override { return BandName; }
    int Typ() const override { return Kind; }
    bool Visible() const override;
};

// The progress window of a preparation (the widget lives in the preview unit). ProcessMessages keeps
// the window alive between pages and while long scripts run.
class TfrProgress {
public:
    virtual ~TfrProgress() = default;
    virtual void Start(const std::string& caption) = 0;
    virtual void SetLine(const std::string& text) = 0;
    // The second line, written by scripts through PROGRESS.
    virtual void SetSecondLine(const std::string& /*text*/) {}
    // Pumps pending window messages; true once Cancel was pressed.
    virtual bool ProcessMessages() = 0;
    virtual void Finish() = 0;
};

// Components of the report's owner that band data sources and field references name.
struct TfrComponents {
    std::vector<TQuery*> Queries;
    std::vector<TfrDataset*> Datasets;
    void Add(TQuery* q) { Queries.push_back(q); }
    void Add(TfrDataset* d) { Datasets.push_back(d); }
    void Remove(const void* component);
    TQuery* FindQuery(const std::string& name) const;
    TfrDataset* FindDataset(const std::string& name) const;
};
TfrComponents& frComponents();

// The lookup context outside a preparation (the designer's field lists): the owner's queries by name
// and their field names; no current dataset and no counters.
class TfrDesignContext : public TfrLookupContext {
public:
    TfrDesignContext();
    ~TfrDesignContext() override;
    TfrFieldSource* CurrentDataset() override { return nullptr; }
    TfrFieldSource* FindDataset(const std::vector<std::string>& path) override;
    std::vector<std::string> DatasetNames() override;

private:
    std::vector<std::unique_ptr<TfrFieldSource>> sources_;
};

// Hooks the program installs: the progress window and the error box ("错误").
struct TfrEngineHooks {
    std::function<std::unique_ptr<TfrProgress>()> MakeProgress;
    std::function<void(const std::string& title, const std::string& text)> ErrorBox;
    // The report component's name shown in error texts.
    std::string ReportName = "frReport1";
};
TfrEngineHooks& frEngineHooks();

class TfrBandEngine : public TfrLookupContext, public TfrScriptHost {
public:
    explicit TfrBandEngine(TfrReport& report);
    ~TfrBandEngine() override;

    // Prepares the report into its prepared pages; false when cancelled.
    bool Prepare();

    // The error text of the last preparation ("" when none).
    const std::string& ErrorText() const { return errorText_; }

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
    void DrawObjects(TfrBand* band);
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
    Variant EvalCondition(const std::string& condition);
    void SyncLookup();
    TfrBand* Band(int kind) const { return pb_ ? pb_->Bands[static_cast<std::size_t>(kind)] : nullptr; }
    TfrBand* BandOfSection(TfrBand* band) const;
    TfrFieldSource* SourceOf(TfrDataset* ds);
    TfrFieldSource* SourceOf(TQuery* q);
    void ReleaseBands();

    TfrReport& report_;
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
    int columnFooterHeight_ = -1;  // -1: the column footer's own height
    int recordIndex_ = 1;
    long long bandsDrawn_ = 0;
    bool inBandScript_ = false;
    // Where the last break left the print position: a band that does not fit there would not fit on
    // any fresh page either, so it prints instead of breaking again.
    int breakY_ = -1, breakPage_ = -1, breakColumn_ = -1;
    bool error_ = false;
    std::string errorText_;
    std::unique_ptr<TfrProgress> progress_;
    std::unique_ptr<TfrEngineState> savedState_;  // what painting saw before preparation
    bool cancelledByWindow_ = false;
    std::vector<std::unique_ptr<TfrFieldSource>> sources_;
    std::map<const void*, TfrFieldSource*> sourceOf_;
    std::vector<std::unique_ptr<TfrPropertySource>> props_;
    std::map<const void*, TfrPropertySource*> propOf_;
    TfrPropertySource* PropOf(TfrObject* object);
};

// The band engine's PrepareReport; installed as TfrReport::PrepareHook by InstallBandEngine.
bool frPrepareReport(TfrReport& report);
void InstallBandEngine();
// The error text of the last preparation.
const std::string& frLastPrepareError();

} // namespace vantaro
