#include "report/engine/BandEngine.h"

#include "base/Error.h"
#include "base/TextOps.h"
#include "report/engine/MemoLayout.h"
#include "report/engine/Session.h"
#include "report/script/FunctionLibrary.h"

#include <algorithm>

namespace vantaro {

namespace {

bool IsDataKind(int k) { return k == btMasterData || k == btDetailData || k == btSubDetailData; }
// A group header's condition as stored, without the brackets it may be written in.
std::string GroupConditionText(const std::string& stored)
{
    std::string c = Trim(stored);
    if (c.size() >= 2 && c.front() == '[' && c.back() == ']') c = c.substr(1, c.size() - 2);
    return c;
}
constexpr int kHeaderKind[3] = {btMasterHeader, btDetailHeader, btSubDetailHeader};
constexpr int kDataKind[3] = {btMasterData, btDetailData, btSubDetailData};
constexpr int kFooterKind[3] = {btMasterFooter, btDetailFooter, btSubDetailFooter};
constexpr std::size_t kMaxPending = 100;

// A query's current record as expressions read it.
class QuerySource : public TfrFieldSource {
public:
    explicit QuerySource(TQuery& q) : q_(q) {}
    TQuery& Query() const { return q_; }
    bool Active() const override { return q_.Active(); }
    void Open() override { q_.Open(); }
    std::vector<std::string> FieldNames() const override
    {
        std::vector<std::string> names;
        for (int i = 0; i < q_.FieldCount(); ++i) names.push_back(q_.Fields(i).FieldName);
        return names;
    }
    bool HasField(std::string_view field) const override { return q_.FindField(field) != nullptr; }
    bool ReadField(std::string_view field, TfrFieldData& out) override
    {
        TField* f = q_.FindField(field);
        if (!f) return false;
        switch (f->DataType()) {
        case ftString: out.kind = TfrFieldKind::String; break;
        case ftWideString: out.kind = TfrFieldKind::WideString; break;
        case ftBoolean: out.kind = TfrFieldKind::Boolean; break;
        case ftLargeint: out.kind = TfrFieldKind::LargeInt; break;
        default: out.kind = TfrFieldKind::Other; break;
        }
        out.hasTextHandler = false;
        out.value = f->IsNull() ? Variant::Null() : f->AsVariant();
        if (out.kind == TfrFieldKind::LargeInt) out.text = f->DisplayText();
        return true;
    }

private:
    TQuery& q_;
};

// A report object's published properties, for scripts and expressions.
class ObjectProps : public TfrPropertySource {
public:
    explicit ObjectProps(TfrObject& o) : o_(o) {}
    bool HasProperty(std::string_view p) const override
    {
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
    BandProps(TfrBandView& view, BandOf band, Rebind rebind)
        : ObjectProps(view), view_(view), band_(std::move(band)), rebind_(std::move(rebind)) {}

    Variant GetProperty(std::string_view p) override
    {
        TfrBand* b = band_();
        if (!b) return ObjectProps::GetProperty(p);
        const std::string n = UpperCase(std::string(p));
        if (int* field = Geometry(*b, n)) return *field;
        if (n == "EOF") return b->DataSet() ? b->DataSet()->Eof() : true;
        return ObjectProps::GetProperty(p);
    }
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
        if (n == "BREAKED") b->PageBreak = !b->Page->Skip && (view_.Flags & flBandBreaked);
        else if (n == "CONDITION" && b->Kind == btGroupHeader) b->GroupCondition = GroupConditionText(view_.FormatString);
        else if (n == "DATASOURCE" && IsDataKind(b->Kind)) rebind_(*b, view_.FormatString);
    }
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

bool IsStretchable(TfrView* v) { return dynamic_cast<TfrStretcheable*>(v) != nullptr; }

} // namespace

bool TfrBand::Visible() const { return View ? View->Visible : true; }

void TfrComponents::Remove(const void* c)
{
    std::erase_if(Queries, [c](TQuery* q) { return q == c; });
    std::erase_if(Datasets, [c](TfrDataset* d) { return d == c; });
}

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
    TfrSession& caller = CurrentSession();
    std::unique_ptr<TfrSession> own = TfrSession::SettingsOf(caller);
    report.Session = own.get();
    bool ok = false;
    try {
        ok = frPrepareReport(report, *own);
    } catch (...) {
        report.Session = nullptr;
        throw;
    }
    report.Session = nullptr;
    caller.LastPrepareError = own->LastPrepareError;
    caller.LastUnprinted = own->LastUnprinted;
    caller.Printer = own->Printer;
    return ok;
}

bool frPrepareReport(TfrReport& report, TfrSession& session)
{
    // What painting and text layout look up while the report prepares is this session's.
    TfrSessionScope bind(session);
    if (auto* composite = dynamic_cast<TfrCompositeReport*>(&report)) return frPrepareComposite(*composite, session);
    TfrBandEngine engine(report, session);
    bool ok = engine.Prepare();
    session.LastPrepareError = engine.ErrorText();
    session.LastUnprinted = engine.UnprintedText();
    return ok;
}

void InstallBandEngine()
{
    TfrReport::PrepareHook = [](TfrReport& report) { return frPrepareReport(report); };
}

TfrBandEngine::TfrBandEngine(TfrReport& report, TfrSession& session) : report_(report), session_(session) {}

TfrBandEngine::~TfrBandEngine()
{
    // Nothing may keep pointing at this engine once it is gone.
    if (session_.Memo.Lookup == &lookup_) {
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
    if (report_.Dictionary.Context == this) report_.Dictionary.Context = nullptr;
    session_.Script.Aggregates = TfrAggregateState{};
    if (savedState_) {
        session_.Engine.Preparing = false;
        session_.Engine.FirstPassActive = false;
        session_.Engine.DocMode = savedState_->DocMode;
        session_.Engine.Evaluate = savedState_->Evaluate;
    }
}

// ---------------------------------------------------------------------------------------------------
// Preparation and passes

bool TfrBandEngine::Prepare()
{
    if (!report_.PrinterName.empty()) report_.SelectPrinter(report_.PrinterName);
    TfrEngineState& state = session_.Engine;
    savedState_ = std::make_unique<TfrEngineState>(state);
    state.DocMode = TfrDocMode::dmPrinting;
    state.Preparing = true;

    lookup_.Context = this;
    lookup_.Dictionary = &report_.Dictionary;
    lookup_.Parser = &session_.Script.Parser;
    report_.Dictionary.Context = this;
    if (report_.OnGetValue) lookup_.OnGetValue = report_.OnGetValue;
    lookup_.StartPreparation();
    session_.Memo.Lookup = &lookup_;
    session_.Memo.RunScript = [this](TfrView& v) { RunViewScript(v); };
    session_.Memo.LoadBoundField = [this](TfrView& v, std::vector<std::string>& text) {
        auto it = blobs_.find(&v);
        if (it == blobs_.end()) return false;
        text = SplitLines(it->second->AsString());
        return true;
    };
    TInterpretator& interp = session_.Script.Interpreter;
    interp.Lookup = &lookup_;
    interp.Host = this;
    if (report_.OnUserFunction) interp.OnUserFunction = report_.OnUserFunction;
    else interp.OnUserFunction = nullptr;
    interp.OnCheckCancel = [this] {
        if (progress_ && progress_->ProcessMessages()) {
            cancelledByWindow_ = true;
            report_.Terminated = true;
        }
        return report_.Terminated;
    };
    interp.Install();
    state.Evaluate = [this](const Variant& v) {
        return v.IsString() ? lookup_.GetVariableValue(v.ToString()) : v;
    };

    // Scripts may change the objects while they print; the design comes back from this copy.
    const std::string design = report_.SaveToStream();
    if (report_.OnBeginDoc) report_.OnBeginDoc();
    if (session_.Hooks.MakeProgress && report_.ShowProgress && !report_.OnProgress) {
        progress_ = session_.Hooks.MakeProgress();
        if (progress_) {
            std::string caption = "正在准备报表";
            if (!report_.Title.empty()) caption += " - " + report_.Title;
            progress_->Start(caption);
        }
    }
    try {
        RunPasses();
    } catch (const std::exception& e) {
        RecordError(e.what());
    }
    if (progress_) progress_->Finish();
    ReleaseBands();
    if (report_.OnEndDoc) report_.OnEndDoc();
    // The snapshot was saved from objects that exist, so it names no unknown class.
    report_.LoadFromStream(design);
    report_.CurrentPage = nullptr;

    if (error_) {
        report_.EMFPages.Clear();
        if (session_.Hooks.ErrorBox) session_.Hooks.ErrorBox("错误", errorText_);
    } else {
        TellUnprinted();
    }
    if (dialogCancelled_) {
        report_.EMFPages.Clear();
        return false;
    }
    if (error_ && progress_) return false;
    return !cancelledByWindow_;
}

void TfrBandEngine::RunPasses()
{
    // Inside a composite report the pages of the reports before stay: one pass writes after them.
    if (!report_.DoublePass || composite_) {
        firstPass_ = false;
        finalPass_ = true;
        OnePass();
        return;
    }
    firstPass_ = true;
    finalPass_ = false;
    session_.Engine.FirstPassActive = true;
    OnePass();
    session_.Engine.FirstPassActive = false;
    totalPages_ = static_cast<int>(report_.EMFPages.Count());
    lookup_.TotalPages = totalPages_;
    if (report_.Terminated) {
        report_.EMFPages.Clear();
        if (!error_) cancelledByWindow_ = true;
        return;
    }
    firstPass_ = false;
    finalPass_ = true;
    OnePass();
}

void TfrBandEngine::OnePass()
{
    report_.Terminated = false;
    appendPage_ = false;
    if (composite_) {
        pageNo_ = static_cast<int>(report_.EMFPages.Count());
        if (compositeAppend_ && pageNo_ > 0) {
            appendPage_ = true;
            --pageNo_;
        }
    } else {
        report_.EMFPages.Clear();
        pageNo_ = 0;
    }
    report_.CanRebuild = true;
    lookup_.Install();
    session_.Script.Interpreter.Install();
    report_.Dictionary.ClearCache();

    TfrDataset* multi = report_.ReportType == rtMultiple ? report_.Dataset : nullptr;
    if (multi) {
        multi->Init();
        multi->First();
    }
    const bool setup = !(report_.DoublePass && finalPass_);
    recordIndex_ = 1;
    lastBand_ = nullptr;
    if (!setup) {
        // The final pass reuses the first pass's bands: their running totals start again.
        for (auto& [page, pb] : pages_)
            for (const auto& b : pb.Owned) {
                if (b->Link) ResetAggregates(*b);
                b->RecordCount = 0;
                b->ColumnCounter = 1;
            }
    }
    if (setup) {
        hooks_.clear();
        for (const auto& p : report_.Pages) p->Skip = false;
        // Known before any page is initialised, whatever the order of the pages.
        for (const auto& p : report_.Pages)
            for (const auto& v : p->Objects)
                if (auto* sub = dynamic_cast<TfrSubReportView*>(v.get());
                    sub && sub->SubPage >= 0 && static_cast<std::size_t>(sub->SubPage) < report_.Pages.Count())
                    report_.Pages[static_cast<std::size_t>(sub->SubPage)].Skip = true;
        // Dialogs come first; a cancelled one stops everything else.
        if (!ShowDialogPages()) {
            if (multi) multi->Exit();
            return;
        }
        for (const auto& p : report_.Pages)
            if (p->PageType == ptReport) InitPage(*p);
        for (const auto& p : report_.Pages)
            if (p->PageType == ptReport) PrepareObjects(*p);
    }

    const std::size_t count = report_.Pages.Count();
    do {
        Progress(pageNo_ + 1);
        for (std::size_t j = 0; j < count && !report_.Terminated; ++j) {
            TfrPage& page = report_.Pages[j];
            report_.CurrentPage = &page;
            page.PageNumber = static_cast<int>(j) + 1;
            try {
                if (!page.Visible && !page.Script.empty()) {
                    page_ = &page;
                    pb_ = &pages_[&page];
                    std::vector<std::string> compiled;
                    CompileScript(page.Script, compiled, page.Name, {});
                    RunScript(compiled);
                }
                if (!page.Skip && page.PageType == ptReport && page.Visible) FormPage(page);
            } catch (const std::exception& e) {
                RecordError(e.what());
                break;
            }
            if (j + 1 < count && report_.Pages[j + 1].PrintToPrevPage) {
                appendPage_ = true;
                --pageNo_;
            } else {
                pageNo_ = static_cast<int>(report_.EMFPages.Count());
                Progress(pageNo_);
            }
        }
        Progress(pageNo_);
        if (multi) multi->Next();
    } while (multi && !multi->Eof() && !report_.Terminated);

    if (!(report_.DoublePass && firstPass_)) ReleaseBands();
    if (multi) multi->Exit();
}

bool TfrBandEngine::ShowDialogPages()
{
    dialogCancelled_ = false;
    for (const auto& p : report_.Pages) {
        if (p->PageType != ptDialog || !p->Visible) continue;
        // The page script ("OnActivate") runs as the dialog opens.
        if (!p->Script.empty()) {
            page_ = p.get();
            pb_ = &pages_[p.get()];
            std::vector<std::string> compiled;
            CompileScript(p->Script, compiled, p->Name, {});
            if (!report_.Terminated) RunScript(compiled);
            page_ = nullptr;
            pb_ = nullptr;
        }
        const int result = session_.Hooks.ShowDialog ? session_.Hooks.ShowDialog(*p) : mrOk;
        if (result != mrOk) {
            dialogCancelled_ = true;
            report_.Terminated = true;
            return false;
        }
    }
    return true;
}

void TfrBandEngine::ReleaseBands()
{
    pages_.clear();
    bandOfView_.clear();
    blobs_.clear();
    pb_ = nullptr;
    currentBand_ = lastBand_ = nullptr;
    currentView_ = nullptr;
    pending_.clear();
    props_.clear();
    propOf_.clear();
    session_.Script.Aggregates.CurrentBand = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// The band graph of a page

void TfrBandEngine::InitPage(TfrPage& page)
{
    PageBands& pb = pages_[&page];
    pb.Owned.clear();
    for (const auto& v : page.Objects) {
        v->WriteMode = 1;
        if (v->Flags & flWantHook) hooks_.push_back(v.get());
        v->Unplaced = v->TypeCode != gtBand;
        v->Parent = nullptr;
        if (!v->Script.empty()) CompileScript(v->Script, v->Script, v->Name, v->Memo);
        if (auto* sub = dynamic_cast<TfrSubReportView*>(v.get());
            sub && sub->SubPage >= 0 && static_cast<std::size_t>(sub->SubPage) < report_.Pages.Count())
            report_.Pages[static_cast<std::size_t>(sub->SubPage)].Skip = true;
    }
    for (int k = 0; k < kBandKindCount; ++k) {
        pb.Owned.push_back(std::make_unique<TfrBand>());
        TfrBand* b = pb.Owned.back().get();
        b->Page = &page;
        b->Kind = k;
        pb.Bands[static_cast<std::size_t>(k)] = b;
    }

    // Bands of each kind in the order found, then sorted by Top.
    std::array<std::vector<TfrBand*>, kBandKindCount> found;
    // The cross bands take the objects of their vertical strips first; the rows take them as cells.
    std::vector<TfrView*> crossCells = PlaceCrossBands(page, pb);
    for (int k = 0; k < btNone; ++k) {
        if (IsVerticalBand(k)) continue;
        for (const auto& vp : page.Objects) {
            auto* bv = dynamic_cast<TfrBandView*>(vp.get());
            if (!bv || bv->BandType() != k) continue;
            TfrBand* b;
            if (found[static_cast<std::size_t>(k)].empty()) {
                b = pb.Bands[static_cast<std::size_t>(k)];
            } else {
                pb.Owned.push_back(std::make_unique<TfrBand>());
                b = pb.Owned.back().get();
                b->Page = &page;
                b->Kind = k;
            }
            found[static_cast<std::size_t>(k)].push_back(b);
            bandOfView_[bv] = b;
            b->Left = bv->Left;
            b->Top = bv->Top;
            b->Width = bv->Width;
            b->Height = bv->Height;
            b->View = bv;
            b->Flags = bv->Flags;
            b->BandName = bv->Name;
            b->LocalCounter = 1;
            b->Stretched = bv->Flags & flStretched;
            b->PrintIfSubsetEmpty = bv->Flags & flBandPrintifSubsetEmpty;
            b->PrintChildIfInvisible = bv->Flags & flBandPrintChildIfInvisible;
            // A sub-report page prints inside another page's band: it neither breaks nor splits pages.
            b->NewPageAfter = !page.Skip && (bv->Flags & flBandNewPageAfter);
            b->PageBreak = !page.Skip && (bv->Flags & flBandBreaked);
            if (!bv->Memo.empty()) CompileScript(bv->Memo, b->Script, bv->Name, bv->Memo);
            // Compiled in place above, like every object's script.
            b->ObjectScript = bv->Script;
            if (k == btGroupHeader) b->GroupCondition = GroupConditionText(bv->FormatString);
            else if (IsDataKind(k)) BindData(*b, bv->FormatString);
            const int top = b->Top, bottom = b->Top + b->Height;
            auto take = [&](bool subreports) {
                for (const auto& op : page.Objects) {
                    TfrView* o = op.get();
                    if (!o->Unplaced || (o->TypeCode == gtSubReport) != subreports) continue;
                    if (o->Top < top || o->Top > bottom) continue;
                    o->Top -= top;
                    o->Unplaced = 0;
                    o->Parent = b;
                    b->Objects.push_back(o);
                }
            };
            take(false);
            for (TfrView*& o : crossCells) {
                if (!o || o->Top < top || o->Top > bottom) continue;
                o->Top -= top;
                b->Objects.push_back(o);
                b->HasCrossObjects = true;
                o = nullptr;  // a cell joins the first band that takes it
            }
            take(true);
        }
    }
    for (int k = 0; k < btNone; ++k) {
        auto& list = found[static_cast<std::size_t>(k)];
        if (list.empty()) continue;
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::size_t m = i;
            for (std::size_t j = i + 1; j < list.size(); ++j)
                if (list[j]->Top < list[m]->Top) m = j;
            std::swap(list[i], list[m]);
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            list[i]->Prev = i > 0 ? list[i - 1] : nullptr;
            list[i]->Next = i + 1 < list.size() ? list[i + 1] : nullptr;
        }
        pb.Bands[static_cast<std::size_t>(k)] = list.front();
        list.front()->Last = list.back();
    }
    TfrBand* none = pb.Bands[btNone];
    none->Top = 0;
    for (const auto& op : page.Objects) {
        TfrView* o = op.get();
        if (!o->Unplaced) continue;
        o->Unplaced = 0;
        o->Parent = none;
        none->Objects.push_back(o);
    }

    // The first band of a kind that has band objects, else null.
    auto head = [&](int kind) -> TfrBand* {
        const auto k = static_cast<std::size_t>(kind);
        return found[k].empty() ? nullptr : pb.Bands[k];
    };
    // Headers and footers of the three data levels.
    for (int l = 0; l < 3; ++l) {
        TfrBand* firstData = head(kDataKind[l]);
        if (!firstData) continue;
        for (TfrBand* h = head(kHeaderKind[l]); h; h = h->Next) {
            for (TfrBand* d = firstData; d; d = d->Next)
                if (d->Top > h->Top + h->Height) {
                    if (!d->Header) {
                        d->Header = h;
                        h->LinkedData = d;
                    }
                    break;
                }
        }
        for (TfrBand* f = head(kFooterKind[l]); f; f = f->Next) {
            TfrBand* chosen = nullptr;
            TfrBand* d = firstData;
            for (; d; d = d->Next)
                if (d->Top + d->Height > f->Top) break;
            if (!d) chosen = firstData->Last;
            else chosen = d->Prev;
            if (chosen && !chosen->Footer) {
                chosen->Footer = f;
                f->LinkedData = chosen;
            }
        }
    }
    // Group headers with group footers, innermost first.
    {
        auto& hs = found[btGroupHeader];
        auto& fs = found[btGroupFooter];
        for (std::size_t i = 0; i < hs.size() && i < fs.size(); ++i) hs[hs.size() - 1 - i]->Footer = fs[i];
    }
    BindCrossDataSets(page, pb);
    // Child bands.
    for (const auto& owned : pb.Owned) {
        auto* bv = dynamic_cast<TfrBandView*>(owned->View);
        if (!bv || bv->ChildBand.empty()) continue;
        TfrView* o = page.FindObject(bv->ChildBand);
        auto it = bandOfView_.find(o);
        if (o && it != bandOfView_.end() && it->second != owned.get()) owned->ChildBand = it->second;
    }
    // Groups hang from a master-data band.
    if (!found[btMasterData].empty()) {
        for (TfrBand* g = head(btGroupHeader); g; g = g->Next) {
            auto* bv = static_cast<TfrBandView*>(g->View);
            TfrBand* d = nullptr;
            if (Trim(bv->Master).empty()) {
                d = pb.Bands[btMasterData];
            } else if (TfrView* o = page.FindObject(Trim(bv->Master))) {
                auto it = bandOfView_.find(o);
                if (it != bandOfView_.end()) d = it->second;
            }
            if (!d) continue;
            g->GroupMaster = d;
            if (!d->FirstGroup) {
                d->FirstGroup = d->LastGroup = g;
            } else {
                d->LastGroup->NextGroup = g;
                g->PrevGroup = d->LastGroup;
                d->LastGroup = g;
            }
        }
    }
    pb.ColumnCount = std::max(1, page.ColumnCount);
    pb.ColumnWidth = page.ColumnWidth();
    recordIndex_ = 1;
    page.Initialized = true;
}

void TfrBandEngine::BindBlobFields(TfrPage& page)
{
    for (const auto& vp : page.Objects) {
        TfrView* v = vp.get();
        if (v->TypeCode == gtBand || v->Memo.empty()) continue;
        auto* memo = dynamic_cast<TfrMemoView*>(v);
        if (memo && (memo->Flags & flTextOnly)) continue;
        if (!memo && !dynamic_cast<TfrPictureView*>(v)) continue;
        const std::string text = JoinLines(v->Memo);
        if (text.size() <= 2 || text[0] != '[') continue;
        const std::size_t close = text.rfind(']');
        if (close == std::string::npos || close < 1) continue;
        const std::string inner = text.substr(1, close - 1);
        TfrBand* section = BandOfSection(v->Parent);
        if (!section) section = Band(btMasterData);
        TfrFieldSource* defaultSource = section && section->DataSet() ? SourceOf(section->DataSet()) : nullptr;
        TfrCacheItem item;
        try {
            item = report_.Dictionary.ResolveFieldRef(inner, defaultSource);
        } catch (const Error&) {
            continue;  // not a field reference: the text is expanded as usual
        }
        auto* qs = dynamic_cast<QuerySource*>(item.dataset);
        if (!qs || item.field.empty()) continue;
        if (!qs->Query().Active()) qs->Query().Open();
        TField* f = qs->Query().FindField(item.field);
        if (!f || f->DataType() < ftBlob || f->DataType() > ftTypedBinary) continue;
        v->BoundField = item.field;
        blobs_[v] = f;
    }
}

void TfrBandEngine::PrepareObjects(TfrPage& page)
{
    PageBands& pb = pages_[&page];
    pb_ = &pb;
    page_ = &page;
    BindBlobFields(page);
    std::vector<std::string> none;
    for (int l = 0; l < 3; ++l) {
        for (TfrBand* d = pb.Bands[static_cast<std::size_t>(kDataKind[l])]; d; d = d->Next) {
            if (!d->View) continue;
            for (int fk : AggregateFooterKinds(d->Kind)) {
                for (TfrBand* f = pb.Bands[static_cast<std::size_t>(fk)]; f; f = f->Next) {
                    if (!f->View) continue;
                    std::vector<std::string> calls;
                    TAggregateFunctionsSplitter split(calls, &report_.Dictionary.VarList);
                    for (TfrView* o : f->Objects) {
                        if (o->Parent != f && !(o->Parent && IsVerticalBand(o->Parent->Kind))) continue;
                        if (dynamic_cast<TfrMemoView*>(o) && !(o->Flags & flTextOnly)) split.SplitText(o->Memo);
                        split.SplitScript(o->Script);
                    }
                    split.SplitScript(f->Script);
                    split.SplitScript(f->ObjectScript);
                    if (calls.empty()) continue;
                    currentBand_ = f;
                    RegisterAggregates(*d, *f, calls, session_.Script.Parser, &lookup_);
                }
            }
        }
    }
    // A cross footer totals the columns of its row.
    TfrBand* cd = pb.Bands[btCrossData];
    TfrBand* cf = pb.Bands[btCrossFooter];
    if (cd->View && cf->View) {
        std::vector<std::string> calls;
        TAggregateFunctionsSplitter split(calls, &report_.Dictionary.VarList);
        for (TfrView* o : cf->Objects) {
            if (dynamic_cast<TfrMemoView*>(o) && !(o->Flags & flTextOnly)) split.SplitText(o->Memo);
            split.SplitScript(o->Script);
        }
        if (!calls.empty()) {
            currentBand_ = cf;
            RegisterAggregates(*cd, *cf, calls, session_.Script.Parser, &lookup_);
        }
    }
    currentBand_ = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Forming a page

void TfrBandEngine::FormPage(TfrPage& page)
{
    page_ = &page;
    pb_ = &pages_[&page];
    if (!report_.PrintIfEmpty) {
        bool empty = true;
        TfrBand* d = Band(btMasterData);
        if (d && d->DataSet()) {
            try {
                d->DataSet()->First();
                empty = d->DataSet()->Eof();
            } catch (const std::exception&) {
                empty = true;
            }
        }
        if (empty) {
            if (appendPage_) ++pageNo_;
            return;
        }
    }
    repeatHeadersOff_ = false;
    if (!page.Script.empty()) {
        std::vector<std::string> compiled;
        CompileScript(page.Script, compiled, page.Name, {});
        RunScript(compiled);
    }
    if (appendPage_ && prevEndY_ == prevBottomY_) {
        appendPage_ = false;
        appendFooterShown_ = false;
        pageNo_ = static_cast<int>(report_.EMFPages.Count());
    }
    TfrBand* pf = Band(btPageFooter);
    const int footerHeight = pf && pf->View ? pf->Height : 0;
    page.CurBottomY = appendPage_ && appendFooterShown_ ? prevBottomY_ : page.BottomEdge() - footerHeight;
    page.CurrentColumn = 0;
    page.ColumnOffsetX = page.LeftEdge();
    breakPage_ = -1;
    if (appendPage_) {
        page.CurY = prevEndY_;
    } else {
        AddPreparedPage();
        page.CurY = page.TopEdge();
        MarkBreak();
        PrintBand(Band(btOverlay));
        PrintBand(Band(btNone));
    }
    if (!report_.OnManualBuild) {
        const int before = pageNo_;
        PrintBand(Band(btReportTitle));
        if (pageNo_ == before) {
            TfrBand* ph = Band(btPageHeader);
            if (ph && (ph->Flags & flBandOnFirstPage)) PrintBand(ph);
            // Columns start below the page header even on a page without a column header.
            page.ColumnStartY = page.CurY;
            PrintBand(Band(btColumnHeader));
        }
        if (Band(btMasterData)->View) DataLoop(1);
    }
    if (report_.OnManualBuild) {
        report_.OnManualBuild(&page);
    } else {
        repeatHeadersOff_ = true;
        PrintBand(Band(btColumnFooter));
        columnFooterHeight_ = 0;
        PrintBand(Band(btReportSummary));
        columnFooterHeight_ = -1;
        repeatHeadersOff_ = false;
    }
    prevEndY_ = page.CurrentColumn > 0 ? page.CurBottomY : page.CurY;
    prevBottomY_ = page.CurBottomY;
    page.CurrentColumn = 0;
    page.ColumnOffsetX = page.LeftEdge();
    const int before = pageNo_;
    if (!report_.OnManualBuild && pf && pf->View &&
        ((pf->Flags & flBandOnLastPage) || (pageNo_ == 0 && (pf->Flags & flBandOnFirstPage)))) {
        ClosePages(true);
        appendFooterShown_ = true;
    }
    if (report_.OnEndPage) report_.OnEndPage(before);
    pageNo_ = before + 1;
    lastBand_ = nullptr;
}

void TfrBandEngine::DataLoop(int level)
{
    const int maxLevel = Band(btSubDetailData)->View ? 3 : Band(btDetailData)->View ? 2 : 1;
    for (TfrBand* d = Band(kDataKind[level - 1]); d; d = d->Next) {
        TfrDataset* ds = d->DataSet();
        if (!ds) continue;
        auto clearLastText = [](TfrBand* b) {
            for (TfrView* o : b->Objects)
                if (auto* m = dynamic_cast<TfrMemoView*>(o)) m->LastText.clear();
        };
        ds->First();
        if (page_->BuildMode == 1) {
            page_->PlayList.push_back({d, TfrPlayAction::First});
        } else {
            d->LocalCounter = 1;
            d->GlobalCounter = 1;
            clearLastText(d);
        }
        for (TfrBand* g = d->FirstGroup; g; g = g->NextGroup) {
            g->LocalCounter = g->GlobalCounter = 0;
            g->LastGroupValue = Variant();
            clearLastText(g);
        }
        if (!ds->Eof()) {
            for (TfrBand* g = d->FirstGroup; g; g = g->NextGroup) {
                ++g->LocalCounter;
                ++g->GlobalCounter;
                PushPending(g);
            }
            PushPending(d->Header);
            if (d->Footer) ResetAggregates(*d->Footer);
        }
        while (!ds->Eof() && !report_.Terminated) {
            PushPending(d);
            if (d->PrintIfSubsetEmpty) PrintPending();
            bool counted = true;
            if (level < maxLevel) {
                // The deeper loop may already have dropped this record's band from the pending list
                // when it found no records, so "nothing printed" is what tells an empty subset.
                const long long drawn = bandsDrawn_;
                DataLoop(level + 1);
                if (bandsDrawn_ == drawn && !d->PrintIfSubsetEmpty) {
                    std::erase(pending_, d);
                    counted = false;
                } else if (!pending_.empty()) {
                    PrintPending();
                }
            } else {
                PrintPending();
            }
            ds->Next();
            for (TfrBand* g = d->FirstGroup; g; g = g->NextGroup) {
                const bool eof = ds->Eof();
                bool breaks = eof || g->LastGroupValue.IsEmpty();
                if (!breaks) breaks = !(EvalCondition(g->GroupCondition) == g->LastGroupValue);
                if (!breaks) continue;
                bool stepped = false;
                if (!eof) {
                    ds->Prior();
                    stepped = true;
                }
                for (TfrBand* x = d->LastGroup; x && x != g; x = x->PrevGroup) {
                    PushPending(x->Footer);
                    x->LocalCounter = x->GlobalCounter = 0;
                    if (x->Footer) x->Footer->LocalCounter = x->Footer->GlobalCounter = 0;
                }
                PushPending(g->Footer);
                PrintPending();
                if (eof) break;
                if (stepped) ds->Next();
                if (g->NewPageAfter && g->Visible()) DoNewPage();
                for (TfrBand* x = g; x; x = x->NextGroup) {
                    ++x->LocalCounter;
                    ++x->GlobalCounter;
                    PushPending(x);
                }
                d->LocalCounter = 0;
                clearLastText(d);
                break;
            }
            if (page_->BuildMode == 1) {
                page_->PlayList.push_back({d, TfrPlayAction::Next});
            } else if (counted) {
                ++recordIndex_;
                ++d->LocalCounter;
                ++d->GlobalCounter;
                if (!ds->Eof() && d->NewPageAfter && d->Visible()) DoNewPage();
            }
        }
        if (!pending_.empty()) pending_.pop_back();
        else PrintBand(d->Footer);
    }
}

void TfrBandEngine::PushPending(TfrBand* band)
{
    // The list is bounded like the page's own; further bands wait for the next print.
    if (pending_.size() < kMaxPending) pending_.push_back(band);
}

void TfrBandEngine::PrintPending()
{
    std::vector<TfrBand*> list;
    list.swap(pending_);
    for (TfrBand* b : list)
        if (b && b->IsValid()) PrintBand(b);
}

// ---------------------------------------------------------------------------------------------------
// Printing bands

bool TfrBandEngine::PrintBand(TfrBand* band)
{
    if (!band || !band->IsValid() || report_.Terminated) return false;
    TfrPage& page = *page_;
    if (page.BuildMode == 1) {
        page.PlayList.push_back({band, TfrPlayAction::Print});
        ++bandsDrawn_;
        // The data loop that records goes by the groups' values: a header notes them as it would printing.
        if (band->Kind == btGroupHeader) ResetValues(band);
        return false;
    }
    currentView_ = band->View;
    currentBand_ = band;
    session_.Script.Aggregates.CurrentBand = band;
    band->CalculatedHeight = -1;
    band->NewPageCount = band->NewColumnCount = 0;
    SyncLookup();
    if (report_.OnBeginBand) report_.OnBeginBand(band);

    if (lastBand_ && lastBand_ != band && lastBand_->View && IsDataKind(lastBand_->Kind) &&
        lastBand_->ColumnCounter != 1) {
        auto* lv = static_cast<TfrBandView*>(lastBand_->View);
        if (lv->Columns > 1 && lv->NewColumnAfter == 1) {
            page.ColumnOffsetX = lastBand_->ColumnStartX;
            page.CurY += lastBand_->Height;
            lastBand_->ColumnCounter = 1;
        }
    }
    if (!band->SkipScript && (!band->Script.empty() || !band->ObjectScript.empty())) {
        inBandScript_ = true;
        try {
            RunScript(band->Script);
            if (!report_.Terminated) RunScript(band->ObjectScript);
        } catch (...) {
            inBandScript_ = false;
            throw;
        }
        inBandScript_ = false;
    }
    band->SkipScript = false;
    if (report_.Terminated) return false;
    currentBand_ = band;
    session_.Script.Aggregates.CurrentBand = band;
    for (int i = 0; i < band->NewPageCount; ++i) {
        page.CurrentColumn = pb_->ColumnCount - 1;
        DoNewColumn(band);
    }
    for (int i = 0; i < band->NewColumnCount; ++i) DoNewColumn(band);
    currentBand_ = band;
    session_.Script.Aggregates.CurrentBand = band;

    bool broke = false;
    const int k = band->Kind;
    if (band->Visible()) {
        if (k == btColumnHeader) page.ColumnStartY = page.CurY;
        if (k == btPageFooter) band->Top = page.CurBottomY;
        band->CalculatedHeight = band->Height;
        if (k != btPageFooter && k != btOverlay && k != btColumnFooter && k != btNone) {
            const int h = NeededHeight(band);
            // A chain of data bands measured each of its bands itself; h is their sum.
            if (!(IsDataKind(k) && band->DataSet() && band->Next && !band->Next->DataSet())) band->CalculatedHeight = h;
            if (page.CurY + h > page.CurBottomY && !band->PageBreak) {
                if (page.Skip) {
                    // A sub-report page breaks no page: its player prints the band again on the next one.
                    if (!subReportForce_) {
                        if (report_.OnEndBand) report_.OnEndBand(band);
                        return true;
                    }
                } else if (Breakable()) {
                    NewColumnOrPage(band);
                    broke = true;
                }
            }
        }
        band->Completed = true;
        if (IsDataKind(k) && band->DataSet() && band->Next && !band->Next->DataSet()) {
            for (TfrBand* b = band; b; b = b->Next) DrawBand(b);
        } else {
            DrawBand(band);
            PrintBand(band->ChildBand);
            currentBand_ = band;
            session_.Script.Aggregates.CurrentBand = band;
        }
        if (!IsDataKind(k) && k != btGroupHeader && band->NewPageAfter) DoNewPage();
    } else {
        if (band->PrintChildIfInvisible) PrintBand(band->ChildBand);
        if (IsDataKind(k)) AccumulateAggregates(*band, session_.Script.Parser);
    }
    currentBand_ = band;
    session_.Script.Aggregates.CurrentBand = band;
    if (!band->NoReset) ResetValues(band);
    if (report_.OnEndBand) report_.OnEndBand(band);
    return broke;
}

void TfrBandEngine::ResetValues(TfrBand* band)
{
    if (band->Kind == btGroupHeader) {
        for (TfrBand* g = band; g; g = g->NextGroup) g->LastGroupValue = EvalCondition(g->GroupCondition);
        return;
    }
    if (band->Kind == btPageFooter && pageNo_ != static_cast<int>(report_.EMFPages.Count()) - 1) return;
    ResetAggregates(*band);
}

int TfrBandEngine::MeasuredHeight(TfrBand* band)
{
    int h = band->Height;
    for (TfrView* o : band->Objects) {
        if (o->Parent != band || !IsStretchable(o)) continue;
        o->SavedHeight = o->Height;
        currentView_ = o;
        auto* st = static_cast<TfrStretcheable*>(o);
        h = std::max(h, o->Top + st->CalcHeight());
        // The text is written as measured: its script and expansion do not run a second time.
        if (dynamic_cast<TfrMemoView*>(o)) st->PaintMode = 1;
    }
    currentView_ = band->View;
    // Cells of cross bands: the tallest over all columns.
    if (band->HasCrossObjects) h = std::max(h, CrossHeight(band));
    return h;
}

int TfrBandEngine::NeededHeight(TfrBand* band)
{
    if (IsDataKind(band->Kind) && band->DataSet() && band->Next && !band->Next->DataSet()) {
        int sum = 0;
        for (TfrBand* b = band; b; b = b->Next) {
            b->CalculatedHeight = b->Stretched ? MeasuredHeight(b) : b->Height;
            sum += b->CalculatedHeight;
        }
        return sum;
    }
    return band->Stretched ? MeasuredHeight(band) : band->Height;
}

void TfrBandEngine::DrawBand(TfrBand* band)
{
    TfrPage& page = *page_;
    const int k = band->Kind;
    const bool fixed = k == btPageFooter || k == btOverlay || k == btNone;
    if (band->CalculatedHeight < 0) band->CalculatedHeight = band->Height;
    const int h = band->Stretched ? band->CalculatedHeight : band->Height;
    if (fixed) {
        DrawObjects(band);
        if (band->HasCrossObjects && k != btPageFooter) DrawCross(band, h);
    } else {
        if (band->Stretched) {
            for (TfrView* o : band->Objects) {
                if (o->Parent != band || !IsStretchable(o)) continue;
                o->SavedHeight = o->Height;
                if ((o->Flags & flStretched) && o->Height > 0) o->Height = std::max(o->Height, h - o->Top);
            }
        }
        // The column footer is never checked: it has its room kept free below every other band,
        // and breaking for it would print it again in the break.
        if (k != btColumnFooter && !band->PageBreak && !Fits(h) && !page.Skip && Breakable()) NewColumnOrPage(band);
        if (k != btColumnFooter && !band->PageBreak && page.CurY + h > page.CurBottomY)
            NoteUnprinted("带区 " + band->BandName + "（" + BandKindName(k) + "）：比页面可用的高度还高，超出页面的部分打印不出来");
        band->Top = page.CurY;
        if (band->PageBreak) {
            DrawPageBreak(band, h);
        } else {
            const bool moved = DrawObjects(band);
            if (band->HasCrossObjects) DrawCross(band, h);
            if (!moved) page.CurY += h;
        }
        if (band->Stretched)
            for (TfrView* o : band->Objects)
                if (o->Parent == band && IsStretchable(o)) o->Height = o->SavedHeight;
    }
    ++bandsDrawn_;
    if (lastBand_ != band) band->ColumnCounter = 1;
    lastBand_ = band;
    if (IsDataKind(k)) {
        auto* bv = static_cast<TfrBandView*>(band->View);
        if (bv && bv->Columns > 1 && bv->NewColumnAfter == 1) {
            if (band->ColumnCounter == 1) band->ColumnStartX = page.ColumnOffsetX;
            ++band->ColumnCounter;
            if (band->ColumnCounter > bv->Columns) {
                page.ColumnOffsetX = band->ColumnStartX;
                band->ColumnCounter = 1;
            } else {
                page.ColumnOffsetX = SaturateToInt((static_cast<long long>(bv->ColumnWidth) + bv->ColumnGap) *
                                                       (band->ColumnCounter - 1) + band->ColumnStartX);
                page.CurY -= h;
            }
        }
        AccumulateAggregates(*band, session_.Script.Parser);
    }
}

bool TfrBandEngine::DrawObjects(TfrBand* band)
{
    for (std::size_t i = 0; i < band->Objects.size(); ++i) {
        TfrView* o = band->Objects[i];
        if (report_.Terminated) break;
        if (o->Parent != band) continue;
        // Sub-report objects come last in a band; the first visible one hands over to their player.
        if (o->TypeCode == gtSubReport) {
            if (!o->Visible) continue;
            DrawSubReports(band, i);
            currentView_ = band->View;
            return true;
        }
        DrawObject(band, o, false);
    }
    currentView_ = band->View;
    return false;
}

void TfrBandEngine::DrawObject(TfrBand* band, TfrView* o, bool always)
{
    TfrPage& page = *page_;
    currentView_ = o;
    SyncLookup();
    const int sl = o->Left, st = o->Top;
    o->Left += page.ColumnOffsetX - page.LeftEdge();
    o->Top += band->Top;
    auto* memo = dynamic_cast<TfrMemoView*>(o);
    const bool part = memo && memo->PaintMode >= 2;
    const bool write = always || !firstPass_;
    if (!memo && write)
        if (auto it = blobs_.find(o); it != blobs_.end())
            o->LoadFromBlob(it->second->IsNull() ? Variant::Null() : it->second->AsVariant());
    if (!write) {
        // Counting pages: only the scripts' side effects matter; a measured text already ran it.
        if (!(memo && band->Stretched)) RunViewScript(*o);
    } else {
        if (!memo) RunViewScript(*o);
        report_.EMFPages.AddObject(static_cast<std::size_t>(pageNo_), *o);
        // A picture that cannot be drawn leaves an empty spot: the user is told which one and why.
        if (auto* pic = dynamic_cast<TfrPictureView*>(o); pic && pic->Visible && !pic->Picture.IsEmpty() &&
                                                            !pic->Picture.DecodeError().empty())
            NoteUnprinted("图片 " + o->Name + "：无法显示（" + pic->Picture.DecodeError() + "）");
    }
    o->Left = sl;
    o->Top = st;
    if (memo && !part)
        for (TfrView* hv : hooks_) hv->HookNotify(o);
}

// ---------------------------------------------------------------------------------------------------
// Breaks

int TfrBandEngine::ColumnFooterHeight()
{
    if (columnFooterHeight_ >= 0) return columnFooterHeight_;
    TfrBand* f = Band(btColumnFooter);
    return f && f->View && f->Visible() ? f->Height : 0;
}

bool TfrBandEngine::Fits(int height)
{
    const TfrPage& page = *page_;
    return page.CurBottomY >= page.CurY + height + ColumnFooterHeight();
}

bool TfrBandEngine::Breakable()
{
    const TfrPage& page = *page_;
    return !(breakPage_ == pageNo_ && breakY_ == page.CurY && breakColumn_ == page.CurrentColumn);
}

void TfrBandEngine::MarkBreak()
{
    breakPage_ = pageNo_;
    breakY_ = page_->CurY;
    breakColumn_ = page_->CurrentColumn;
}

void TfrBandEngine::NewColumnOrPage(TfrBand* band)
{
    // A band printed while a column or page is being started (an overlay, a header, a repeated group
    // header) found no room on it: the next column or page is no roomier, so breaking again would
    // only start page after page. Nothing of the report can be placed; the preparation stops.
    if (breaking_ && band)
        throw Error("带区 " + band->BandName + "（" + BandKindName(band->Kind) + "）高 " +
                    std::to_string(band->CalculatedHeight > 0 ? band->CalculatedHeight : band->Height) +
                    " 像素，在一个新页上也放不下：页面的上下边距、页眉和页脚没有给它留出空间");
    TfrBand* savedBand = currentBand_;
    TfrView* savedView = currentView_;
    breaking_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{breaking_};
    DoNewColumn(band);
    MarkBreak();
    currentBand_ = savedBand;
    currentView_ = savedView;
    session_.Script.Aggregates.CurrentBand = savedBand;
}

void TfrBandEngine::DoNewColumn(TfrBand* band)
{
    TfrPage& page = *page_;
    if (page.CurrentColumn < pb_->ColumnCount - 1) {
        PrintBand(Band(btColumnFooter));
        ++page.CurrentColumn;
        page.ColumnOffsetX += pb_->ColumnWidth + page.ColumnGap;
        page.CurY = page.ColumnStartY;
        PrintBand(Band(btColumnHeader));
    } else {
        DoNewPage();
    }
    RepeatHeaders(band);
}

void TfrBandEngine::RepeatHeaders(TfrBand* band)
{
    if (repeatHeadersOff_) return;
    for (TfrBand* g = Band(btGroupHeader); g && g != band; g = g->Next) {
        if (!g->View || !(g->Flags & flBandRepeatHeader)) continue;
        // Only groups already started repeat; a header still waiting to print does not.
        if (g->LastGroupValue.IsEmpty()) continue;
        g->NoReset = true;
        PrintBand(g);
        g->NoReset = false;
    }
    if (band && IsDataKind(band->Kind) && band->Header && (band->Header->Flags & flBandRepeatHeader)) {
        band->Header->NoReset = true;
        PrintBand(band->Header);
        band->Header->NoReset = false;
    }
}

void TfrBandEngine::DoNewPage()
{
    TfrPage& page = *page_;
    Progress(pageNo_ + 1);
    if (!repeatHeadersOff_) PrintBand(Band(btColumnFooter));
    ClosePages(false);
    TfrBand* pf = Band(btPageFooter);
    page.CurBottomY = page.BottomEdge() - (pf && pf->View ? pf->Height : 0);
    AddPreparedPage();
    appendPage_ = false;
    PrintBand(Band(btOverlay));
    page.CurY = page.TopEdge();
    PrintBand(Band(btPageHeader));
    page.ColumnStartY = page.CurY;
    PrintBand(Band(btColumnHeader));
}

void TfrBandEngine::ClosePages(bool forceFirst)
{
    TfrPage& page = *page_;
    page.CurrentColumn = 0;
    page.ColumnOffsetX = page.LeftEdge();
    TfrBand* pf = Band(btPageFooter);
    if (pageNo_ > 0 || forceFirst || (pf && (pf->Flags & flBandOnFirstPage))) {
        const int count = static_cast<int>(report_.EMFPages.Count());
        for (int p = pageNo_; p < count; ++p) {
            pageNo_ = p;
            SyncLookup();
            if (report_.OnEndPage) report_.OnEndPage(p);
            if (!(appendPage_ && appendFooterShown_)) PrintBand(pf);
        }
    } else if (pf && pf->View) {
        // A first page closed without its footer: the next page's footer totals that page alone.
        ResetAggregates(*pf);
    }
    pageNo_ = static_cast<int>(report_.EMFPages.Count());
}

void TfrBandEngine::AddPreparedPage()
{
    // The pages so far have their footers and nothing goes back to them once another page starts: they
    // are final, unless they are the first pass's count or a composite report's next part may add to them.
    if (finalPass_ && !composite_) report_.EMFPages.PagesFinal(report_.EMFPages.Count());
    pageNo_ = static_cast<int>(report_.EMFPages.Count());
    SyncLookup();
    report_.EMFPages.Add(*page_);
}

// ---------------------------------------------------------------------------------------------------
// Scripts, values and progress

void TfrBandEngine::RunScript(const std::vector<std::string>& compiled)
{
    if (compiled.empty()) return;
    SyncLookup();
    if (!session_.Script.Interpreter.DoScript(compiled)) report_.Terminated = true;
}

void TfrBandEngine::RunViewScript(TfrView& view)
{
    if (view.Script.empty()) return;
    TfrView* saved = currentView_;
    currentView_ = &view;
    RunScript(view.Script);
    currentView_ = saved;
}

Variant TfrBandEngine::EvalCondition(const std::string& condition)
{
    if (Trim(condition).empty()) return Variant(0);
    lookup_.Guard.clear();
    return session_.Script.Parser.Evaluate(condition);
}

void TfrBandEngine::SyncLookup()
{
    lookup_.PageNo = pageNo_;
    lookup_.TotalPages = totalPages_;
}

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
    if (currentView_) RecordError(message, currentView_->Name, currentView_->Memo);
    else RecordError(message, std::string(), {});
}

void TfrBandEngine::RecordError(const std::string& message, const std::string& object,
                                const std::vector<std::string>& memo)
{
    if (error_) return;
    error_ = true;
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
    if (std::find(unprinted_.begin(), unprinted_.end(), item) == unprinted_.end()) unprinted_.push_back(item);
}

std::string TfrBandEngine::UnprintedText() const
{
    if (unprinted_.empty()) return {};
    std::string text = "报表中有以下内容没有打印出来：";
    for (const std::string& item : unprinted_) text += "\r" + item;
    return text;
}

void TfrBandEngine::TellUnprinted()
{
    if (unprinted_.empty()) return;
    const std::string text = UnprintedText();
    if (session_.Hooks.Unprinted) session_.Hooks.Unprinted(text);
    else if (session_.Hooks.ErrorBox) session_.Hooks.ErrorBox("错误", text);
}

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
    TQuery* q = db->DataSource() || db->DataSet() ? &db->GetDataSet() : nullptr;
    return SourceOf(q);
}

TfrDesignContext::TfrDesignContext() = default;
TfrDesignContext::~TfrDesignContext() = default;

TfrFieldSource* TfrDesignContext::FindDataset(const std::vector<std::string>& path)
{
    if (path.empty()) return nullptr;
    TQuery* q = frComponents().FindQuery(path.back());
    if (!q) return nullptr;
    for (const auto& s : sources_)
        if (&static_cast<QuerySource&>(*s).Query() == q) return s.get();
    sources_.push_back(std::make_unique<QuerySource>(*q));
    return sources_.back().get();
}

std::vector<std::string> TfrDesignContext::DatasetNames()
{
    std::vector<std::string> names;
    for (TQuery* q : frComponents().Queries)
        if (q && !q->Name.empty()) names.push_back(q->Name);
    return names;
}

std::vector<std::string> TfrDesignContext::ReportDataSourceNames()
{
    std::vector<std::string> names;
    for (TfrDataset* d : frComponents().Datasets)
        if (d && !d->Name.empty()) names.push_back(d->Name);
    return names;
}

TfrFieldSource* TfrBandEngine::CurrentDataset()
{
    TfrBand* d = BandOfSection(currentBand_);
    if (!d) d = Band(btMasterData);
    if (d && d->DataSet()) return SourceOf(d->DataSet());
    return SourceOf(report_.Dataset);
}

TfrFieldSource* TfrBandEngine::FindDataset(const std::vector<std::string>& path)
{
    if (path.empty()) return nullptr;
    const std::string& name = path.back();
    if (TQuery* q = session_.Components.FindQuery(name)) return SourceOf(q);
    if (TfrDataset* d = session_.Components.FindDataset(name)) return SourceOf(d);
    if (report_.Dataset && SameText(report_.Dataset->Name, name)) return SourceOf(report_.Dataset);
    return nullptr;
}

int TfrBandEngine::LineNo()
{
    TfrBand* b = currentBand_;
    if (!b) return 0;
    if (!IsDataKind(b->Kind) && b->Kind != btGroupHeader && b->LinkedData) b = b->LinkedData;
    return b->LocalCounter;
}

int TfrBandEngine::LineThroughNo()
{
    TfrBand* b = currentBand_;
    if (!b) return 0;
    if (!IsDataKind(b->Kind) && b->LinkedData) b = b->LinkedData;
    return b->GlobalCounter;
}

int TfrBandEngine::ColumnNo() { return page_ ? page_->CurrentColumn + 1 : 0; }
int TfrBandEngine::CurrentNo() { return recordIndex_; }
int TfrBandEngine::CurY() { return page_ ? page_->CurY : 0; }
int TfrBandEngine::PageHeight() { return page_ ? page_->CurBottomY : 0; }
int TfrBandEngine::PageWidth() { return page_ ? page_->RightEdge() - page_->LeftEdge() : 0; }

void TfrBandEngine::BindData(TfrBand& band, const std::string& source)
{
    // The data loop may still be walking the dataset the band had: it stays alive until the bands go.
    if (band.Data.Owned) band.RetiredData.push_back(std::move(band.Data.Owned));
    band.Data = BindBandDataset(source, [this](const std::string& name) -> TfrDataset* {
        if (report_.Dataset && SameText(report_.Dataset->Name, name)) return report_.Dataset;
        return session_.Components.FindDataset(name);
    });
    if (!band.Data.Dataset && band.Kind == btMasterData && Trim(source).empty() && report_.ReportType == rtSimple)
        band.Data.Dataset = report_.Dataset;
}

TfrPropertySource* TfrBandEngine::PropOf(TfrObject* object)
{
    if (!object) return nullptr;
    auto it = propOf_.find(object);
    if (it != propOf_.end()) return it->second;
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
    if (page_)
        if (TfrView* v = page_->FindObject(n)) return PropOf(v);
    return PropOf(report_.FindObject(n));
}

TfrPropertySource* TfrBandEngine::DesignPage(int number)
{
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
