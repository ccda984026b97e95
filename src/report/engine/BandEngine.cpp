// The band engine's entry points and script host: values, scripts, progress, errors for its report.
#include "report/engine/BandEngine.h"

#include "base/Error.h"
#include "base/TextOps.h"
#include "report/engine/BandEngineParts.h"
#include "report/engine/MemoLayout.h"
#include "report/engine/Session.h"
#include "report/script/FunctionLibrary.h"

#include <algorithm>

namespace vantaro {

using namespace bandengine;

namespace {

// A report object's published properties, for scripts and expressions.
class ObjectProps : public TfrPropertySource {
public:
    // Gives the script interpreter a report object, passing property and method names to it as
    // strings.
    explicit ObjectProps(TfrObject& o) : o_(o) {}
    bool HasProperty(std::string_view p) const override
    {
        // The property list is declared on first use, when a name is first checked.
        if (o_.PropertyList.empty()) o_.DeclareProperties();
        return o_.FindPropertyRec(std::string(p)) != nullptr;
    }
    Variant GetProperty(std::string_view p) override { return o_.GetProperty(std::string(p)); }
    void SetProperty(std::string_view p, const Variant& v) override { o_.SetProperty(std::string(p), v); }
    Variant CallMethod(std::string_view m, const Variant& p1, const Variant& p2, const Variant& p3) override
    {
        return o_.CallMethod(std::string(m), p1, p2, p3);
    }

private:
    TfrObject& o_;
};

// A band object while its report prepares: place and size, data, the "Breaked" flag and a group's
// condition are those of the preparation band, so a script that changes them steers how the band
// prints from then on. Before its page's bands are set up it is the plain object.
class BandProps : public ObjectProps {
public:
    using BandOf = std::function<TfrBand*()>;
    using Rebind = std::function<void(TfrBand&, const std::string&)>;
    // band_ looks up the view's preparation band at each call, so one wrapper serves both before
    // and after the page's bands exist.
    BandProps(TfrBandView& view, BandOf band, Rebind rebind)
        : ObjectProps(view), view_(view), band_(std::move(band)), rebind_(std::move(rebind)) {}

    // Names are compared upper-cased. LEFT, TOP, WIDTH and HEIGHT read the band's own fields, and
    // EOF is the dataset's end flag (true without a dataset). Any other name reads the object's
    // property.
    Variant GetProperty(std::string_view p) override
    {
        TfrBand* b = band_();
        if (!b) return ObjectProps::GetProperty(p);
        const std::string n = UpperCase(std::string(p));
        if (int* field = Geometry(*b, n)) return *field;
        if (n == "EOF") return b->DataSet() ? b->DataSet()->Eof() : true;
        return ObjectProps::GetProperty(p);
    }
    // Geometry is written to the preparation band only. Any other property is set on the object
    // first, and then BREAKED, CONDITION and DATASOURCE are carried over to the band from the
    // object's updated flags or FormatString.
    void SetProperty(std::string_view p, const Variant& v) override
    {
        TfrBand* b = band_();
        const std::string n = UpperCase(std::string(p));
        if (b)
            if (int* field = Geometry(*b, n)) {
                *field = v.ToInt();
                return;
            }
        ObjectProps::SetProperty(p, v);
        if (!b) return;
        // A band on a page marked Skip never gets a page break this way.
        if (n == "BREAKED") b->PageBreak = !b->Page->Skip && (view_.Flags & flBandBreaked);
        else if (n == "CONDITION" && b->Kind == btGroupHeader) b->GroupCondition = GroupConditionText(view_.FormatString);
        else if (n == "DATASOURCE" && IsDataKind(b->Kind)) rebind_(*b, view_.FormatString);
    }
    // NEXT, PRIOR and FIRST move the band's dataset and return 0. Without a band or a dataset,
    // these calls go to the object.
    Variant CallMethod(std::string_view m, const Variant& p1, const Variant& p2, const Variant& p3) override
    {
        TfrBand* b = band_();
        TfrDataset* ds = b ? b->DataSet() : nullptr;
        const std::string n = UpperCase(std::string(m));
        if (ds && (n == "NEXT" || n == "PRIOR" || n == "FIRST")) {
            if (n == "NEXT") ds->Next();
            else if (n == "PRIOR") ds->Prior();
            else ds->First();
            return Variant(0);
        }
        return ObjectProps::CallMethod(m, p1, p2, p3);
    }

private:
    // Returns the address of the field so that a caller can read or write it in place.
    static int* Geometry(TfrBand& b, const std::string& n)
    {
        if (n == "LEFT") return &b.Left;
        if (n == "TOP") return &b.Top;
        if (n == "WIDTH") return &b.Width;
        if (n == "HEIGHT") return &b.Height;
        return nullptr;
    }
    TfrBandView& view_;
    BandOf band_;
    Rebind rebind_;
};

} // namespace

// A placeholder band without an object counts as visible.
bool TfrBand::Visible() const { return View ? View->Visible : true; }

// Removes the component by address from both lists; an address found in neither is ignored.
void TfrComponents::Remove(const void* c)
{
    std::erase_if(Queries, [c](TQuery* q) { return q == c; });
    std::erase_if(Datasets, [c](TfrDataset* d) { return d == c; });
}

// Names compare without regard to case, and the first match wins.
TQuery* TfrComponents::FindQuery(const std::string& name) const
{
    for (TQuery* q : Queries)
        if (SameText(q->Name, name)) return q;
    return nullptr;
}

TfrDataset* TfrComponents::FindDataset(const std::string& name) const
{
    for (TfrDataset* d : Datasets)
        if (SameText(d->Name, name)) return d;
    return nullptr;
}

bool frPrepareReport(TfrReport& report)
{
    // Every preparation in a session of its own, with the caller's windows, components and printer;
    // the caller learns how it ended and which paper the printer was left on.
    TfrSession& caller = ReportSession(&report);
    std::unique_ptr<TfrSession> own = TfrSession::SettingsOf(caller);
    const bool ok = frPrepareReport(report, *own);
    // Only the error text, the unprinted list and the printer go back to the caller's session.
    caller.LastPrepareError = own->LastPrepareError;
    caller.LastUnprinted = own->LastUnprinted;
    caller.Printer = own->Printer;
    return ok;
}

bool frPrepareReport(TfrReport& report, TfrSession& session)
{
    // What painting and text layout look up while the report prepares is this session's.
    TfrSessionScope bind(session);
    // The report names its session while it prepares.
    struct Named {
        TfrReport& report;
        TfrSession* before;
        ~Named() { report.Session = before; }
    } named{report, report.Session};
    report.Session = &session;
    // A composite report is handed over whole, and LastPrepareError and LastUnprinted are not set
    // here.
    if (auto* composite = dynamic_cast<TfrCompositeReport*>(&report)) return frPrepareComposite(*composite, session);
    TfrBandEngine engine(report, session);
    bool ok = engine.Prepare();
    session.LastPrepareError = engine.ErrorText();
    session.LastUnprinted = engine.UnprintedText();
    return ok;
}

void InstallBandEngine(TfrSession& session)
{
    // The hook prepares in the session made from the report's own, not in the session it is
    // installed in.
    session.Hooks.Prepare = [](TfrReport& report) { return frPrepareReport(report); };
}

TfrBandEngine::TfrBandEngine(TfrReport& report, TfrSession& session) : report_(report), session_(session) {}

TfrBandEngine::~TfrBandEngine()
{
    // Nothing may keep pointing at this engine once it is gone.
    if (session_.Memo.Lookup == &lookup_) {
        // These are cleared only while they still point at this engine, so hooks installed by
        // another engine are kept.
        session_.Memo.Lookup = nullptr;
        session_.Memo.RunScript = nullptr;
        session_.Memo.LoadBoundField = nullptr;
    }
    TInterpretator& interp = session_.Script.Interpreter;
    if (interp.Host == this) interp.Host = nullptr;
    if (interp.Lookup == &lookup_) {
        interp.Lookup = nullptr;
        interp.OnCheckCancel = nullptr;
        interp.OnUserFunction = nullptr;
    }
    session_.Script.Aggregates = TfrAggregateState{};
    // savedState_ exists only if preparation got far enough to save the painting state, and then
    // that state is restored.
    if (savedState_) {
        session_.Engine.Preparing = false;
        session_.Engine.FirstPassActive = false;
        session_.Engine.DocMode = savedState_->DocMode;
        session_.Engine.Evaluate = savedState_->Evaluate;
    }
}

// ---------------------------------------------------------------------------------------------------
// Scripts, values and progress

void TfrBandEngine::RunScript(const std::vector<std::string>& compiled)
{
    if (compiled.empty()) return;
    // Scripts see the current page number and total; a failed run terminates the report.
    SyncLookup();
    if (!session_.Script.Interpreter.DoScript(compiled)) report_.Terminated = true;
}

void TfrBandEngine::RunViewScript(TfrView& view)
{
    if (view.Script.empty()) return;
    TfrView* saved = currentView_;
    // During the script the view is current, so errors and CurrentObject name it.
    currentView_ = &view;
    RunScript(view.Script);
    currentView_ = saved;
}

Variant TfrBandEngine::EvalCondition(const std::string& condition)
{
    // A blank condition gives 0, so two blank conditions always compare equal.
    if (Trim(condition).empty()) return Variant(0);
    lookup_.Guard.clear();
    return session_.Script.Parser.Evaluate(condition);
}

void TfrBandEngine::SyncLookup()
{
    lookup_.PageNo = pageNo_;
    lookup_.TotalPages = totalPages_;
}

// Calls OnProgress first and then updates the progress window; on the second of two passes, the
// total from the first pass is shown. If the window reports cancelling, the report terminates and
// remembers that the window cancelled it.
void TfrBandEngine::Progress(int pageNo)
{
    if (report_.OnProgress) report_.OnProgress(pageNo);
    if (!progress_) return;
    std::string line = firstPass_ ? "进行第一次处理:" : "正在处理页:";
    line += "  " + std::to_string(pageNo);
    if (!firstPass_ && report_.DoublePass) line += " 从 " + std::to_string(totalPages_);
    progress_->SetLine(line);
    if (progress_->ProcessMessages()) {
        cancelledByWindow_ = true;
        report_.Terminated = true;
    }
}

void TfrBandEngine::RecordError(const std::string& message)
{
    // While an object is printing, the error names it and lists its memo lines.
    if (currentView_) RecordError(message, currentView_->Name, currentView_->Memo);
    else RecordError(message, std::string(), {});
}

void TfrBandEngine::RecordFileError(const std::string& message)
{
    // A full disk is no fault of the object that was printing when it filled: the message (which
    // names the file or folder) stands alone.
    if (error_) return;
    // Only the first error is kept, so the text describes what stopped the report; later errors
    // are dropped.
    error_ = true;
    errorText_ = message;
    report_.Terminated = true;
}

void TfrBandEngine::RecordError(const std::string& message, const std::string& object,
                                const std::vector<std::string>& memo)
{
    if (error_) return;
    error_ = true;
    // The text is a heading, then the memo lines, the report and object names, and finally the
    // message, with lines separated by "\r".
    std::string text = "计算时发生错误";
    if (!object.empty()) {
        for (const std::string& l : memo) text += "\r" + l;
        text += "\r\r报表: " + session_.Hooks.ReportName + "\r对象: " + object + "\r\r";
    } else {
        text += "\r\r报表: " + session_.Hooks.ReportName + "\r\r";
    }
    text += message;
    errorText_ = text;
    report_.Terminated = true;
}

void TfrBandEngine::CompileScript(const std::vector<std::string>& source, std::vector<std::string>& compiled,
                                  const std::string& owner, const std::vector<std::string>& memo)
{
    std::vector<std::string> errors;
    session_.Script.Interpreter.PrepareScript(source, compiled, errors);
    // A script that does not compile would run only its first part, or nothing, without a word:
    // the operator learns which object and which line instead, and the preparation stops.
    if (errors.empty()) return;
    std::string message;
    for (const std::string& e : errors) message += (message.empty() ? "" : "\r") + e;
    RecordError(message, owner, memo);
}

void TfrBandEngine::NoteUnprinted(const std::string& item)
{
    // Each item is kept once, in the order it was first noted.
    if (std::find(unprinted_.begin(), unprinted_.end(), item) == unprinted_.end()) unprinted_.push_back(item);
}

std::string TfrBandEngine::UnprintedText() const
{
    if (unprinted_.empty()) return {};
    std::string text = "报表中有以下内容没有打印出来：";
    for (const std::string& item : unprinted_) text += "\r" + item;
    return text;
}

// The text goes to the Unprinted hook if there is one, otherwise to an error box, and nowhere if
// neither exists.
void TfrBandEngine::TellUnprinted()
{
    if (unprinted_.empty()) return;
    const std::string text = UnprintedText();
    if (session_.Hooks.Unprinted) session_.Hooks.Unprinted(text);
    else if (session_.Hooks.ErrorBox) session_.Hooks.ErrorBox("错误", text);
}

// Finds the data band a band belongs to: the band itself if it is a data band, its linked data
// band, a group header's master, or, for a group footer, the master of the header that owns it.
TfrBand* TfrBandEngine::BandOfSection(TfrBand* band) const
{
    if (!band) return nullptr;
    if (IsDataKind(band->Kind)) return band;
    if (band->LinkedData) return band->LinkedData;
    if (band->Kind == btGroupHeader && band->GroupMaster) return band->GroupMaster;
    if (band->Kind == btGroupFooter) {
        for (TfrBand* g = Band(btGroupHeader); g; g = g->Next)
            if (g->Footer == band) return g->GroupMaster;
    }
    return nullptr;
}

// One QuerySource per query, cached by address and owned by the engine for its whole life.
TfrFieldSource* TfrBandEngine::SourceOf(TQuery* q)
{
    if (!q) return nullptr;
    auto it = sourceOf_.find(q);
    if (it != sourceOf_.end()) return it->second;
    sources_.push_back(std::make_unique<QuerySource>(*q));
    sourceOf_[q] = sources_.back().get();
    return sources_.back().get();
}

TfrFieldSource* TfrBandEngine::SourceOf(TfrDataset* ds)
{
    auto* db = dynamic_cast<TfrDBDataSet*>(ds);
    if (!db) return nullptr;
    // Only a DB dataset that has a data source or a dataset yields a source.
    TQuery* q = db->DataSource() || db->DataSet() ? &db->GetDataSet() : nullptr;
    return SourceOf(q);
}

TfrDesignContext::TfrDesignContext(const TfrComponents& components) : components_(components) {}
TfrDesignContext::~TfrDesignContext() = default;

TfrFieldSource* TfrDesignContext::FindDataset(const std::vector<std::string>& path)
{
    if (path.empty()) return nullptr;
    // Only the last element of the path is looked up, as a query name; sources are reused for the
    // same query.
    TQuery* q = components_.FindQuery(path.back());
    if (!q) return nullptr;
    for (const auto& s : sources_)
        if (&static_cast<QuerySource&>(*s).Query() == q) return s.get();
    sources_.push_back(std::make_unique<QuerySource>(*q));
    return sources_.back().get();
}

std::vector<std::string> TfrDesignContext::DatasetNames()
{
    std::vector<std::string> names;
    for (TQuery* q : components_.Queries)
        if (q && !q->Name.empty()) names.push_back(q->Name);
    return names;
}

std::vector<std::string> TfrDesignContext::ReportDataSourceNames()
{
    std::vector<std::string> names;
    for (TfrDataset* d : components_.Datasets)
        if (d && !d->Name.empty()) names.push_back(d->Name);
    return names;
}

TfrFieldSource* TfrBandEngine::CurrentDataset()
{
    // Falls back to the master band when the current band belongs to no data band, and then to the
    // report's own dataset.
    TfrBand* d = BandOfSection(currentBand_);
    if (!d) d = Band(btMasterData);
    if (d && d->DataSet()) return SourceOf(d->DataSet());
    return SourceOf(report_.Dataset);
}

TfrFieldSource* TfrBandEngine::FindDataset(const std::vector<std::string>& path)
{
    if (path.empty()) return nullptr;
    const std::string& name = path.back();
    // Session queries are searched first, then session datasets, then the report's own dataset by
    // name.
    if (TQuery* q = session_.Components.FindQuery(name)) return SourceOf(q);
    if (TfrDataset* d = session_.Components.FindDataset(name)) return SourceOf(d);
    if (report_.Dataset && SameText(report_.Dataset->Name, name)) return SourceOf(report_.Dataset);
    return nullptr;
}

int TfrBandEngine::LineNo()
{
    TfrBand* b = currentBand_;
    if (!b) return 0;
    // A header or footer with linked data counts that data band's records, while a group header
    // keeps its own count.
    if (!IsDataKind(b->Kind) && b->Kind != btGroupHeader && b->LinkedData) b = b->LinkedData;
    return b->LocalCounter;
}

int TfrBandEngine::LineThroughNo()
{
    TfrBand* b = currentBand_;
    if (!b) return 0;
    // Unlike LineNo, a group header with linked data also takes the data band's counter.
    if (!IsDataKind(b->Kind) && b->LinkedData) b = b->LinkedData;
    return b->GlobalCounter;
}

int TfrBandEngine::ColumnNo() { return page_ ? page_->CurrentColumn + 1 : 0; }
int TfrBandEngine::CurrentNo() { return recordIndex_; }
int TfrBandEngine::CurY() { return page_ ? page_->CurY : 0; }
// The current bottom limit above the page footer, not the sheet's height.
int TfrBandEngine::PageHeight() { return page_ ? page_->CurBottomY : 0; }
int TfrBandEngine::PageWidth() { return page_ ? page_->RightEdge() - page_->LeftEdge() : 0; }

void TfrBandEngine::BindData(TfrBand& band, const std::string& source)
{
    // The data loop may still be walking the dataset the band had: it stays alive until the bands go.
    if (band.Data.Owned) band.RetiredData.push_back(std::move(band.Data.Owned));
    // A name resolves to the report's own dataset first, then to the session's datasets.
    band.Data = BindBandDataset(source, [this](const std::string& name) -> TfrDataset* {
        if (report_.Dataset && SameText(report_.Dataset->Name, name)) return report_.Dataset;
        return session_.Components.FindDataset(name);
    });
    // In a simple report, a master band with a blank source falls back to the report's dataset.
    if (!band.Data.Dataset && band.Kind == btMasterData && Trim(source).empty() && report_.ReportType == rtSimple)
        band.Data.Dataset = report_.Dataset;
}

TfrPropertySource* TfrBandEngine::PropOf(TfrObject* object)
{
    if (!object) return nullptr;
    auto it = propOf_.find(object);
    if (it != propOf_.end()) return it->second;
    // Band objects get BandProps; every wrapper is cached by object address and kept for the
    // engine's life.
    if (auto* bv = dynamic_cast<TfrBandView*>(object))
        props_.push_back(std::make_unique<BandProps>(
            *bv,
            [this, bv]() -> TfrBand* {
                auto found = bandOfView_.find(bv);
                return found == bandOfView_.end() ? nullptr : found->second;
            },
            [this](TfrBand& band, const std::string& source) { BindData(band, source); }));
    else
        props_.push_back(std::make_unique<ObjectProps>(*object));
    propOf_[object] = props_.back().get();
    return props_.back().get();
}

TfrPropertySource* TfrBandEngine::CurrentObject() { return PropOf(currentView_); }

TfrPropertySource* TfrBandEngine::FindObject(std::string_view name)
{
    std::string n(name);
    // Objects of the current page are searched before the whole report.
    if (page_)
        if (TfrView* v = page_->FindObject(n)) return PropOf(v);
    return PropOf(report_.FindObject(n));
}

TfrPropertySource* TfrBandEngine::DesignPage(int number)
{
    // Page numbers are 1-based; a number out of range gives null.
    if (number < 1 || static_cast<std::size_t>(number) > report_.Pages.Count()) return nullptr;
    return PropOf(&report_.Pages[static_cast<std::size_t>(number - 1)]);
}

void TfrBandEngine::SetCurY(int y)
{
    if (page_) page_->CurY = y;
}

void TfrBandEngine::ShowProgress(const std::string& text)
{
    if (!progress_) return;
    progress_->SetSecondLine(text);
    if (progress_->ProcessMessages()) {
        cancelledByWindow_ = true;
        report_.Terminated = true;
    }
}

void TfrBandEngine::StopReport() { report_.Terminated = true; }

void TfrBandEngine::NewPage()
{
    // Inside a band's script, the request is only counted on the band. Elsewhere the column is set
    // to the last one, so DoNewColumn starts a new page.
    if (inBandScript_ && currentBand_) ++currentBand_->NewPageCount;
    else if (page_ && pb_) {
        page_->CurrentColumn = pb_->ColumnCount - 1;
        DoNewColumn(currentBand_);
    }
}

void TfrBandEngine::NewColumn()
{
    if (inBandScript_ && currentBand_) ++currentBand_->NewColumnCount;
    else if (page_ && pb_) DoNewColumn(currentBand_);
}

void TfrBandEngine::ShowBand(const std::string& name)
{
    if (!pb_) return;
    // Prints the first band of the current page that has an object and this name (case aside),
    // then restores the current band for scripts and aggregates.
    for (const auto& b : pb_->Owned)
        if (b->View && SameText(b->BandName, name)) {
            TfrBand* saved = currentBand_;
            PrintBand(b.get());
            currentBand_ = saved;
            session_.Script.Aggregates.CurrentBand = saved;
            return;
        }
}

} // namespace vantaro
