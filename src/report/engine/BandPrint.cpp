// The band engine's band drawing: the height a band needs, its objects, what prints along with it.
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
    // The objects of a page header or footer, or of a header printed again on a new page, are marked
    // so on the prepared page (exports keep them once); bands printed inside one stay part of it.
    struct PageBandScope {
        std::uint8_t& now;
        std::uint8_t outer;
        ~PageBandScope() { now = outer; }
    } pageBandScope{pageBand_, pageBand_};
    if (pageBand_ == frpbBody) {
        const int kind = band->Kind;
        if (kind == btPageHeader || kind == btColumnHeader || kind == btOverlay || band->NoReset) pageBand_ = frpbHeader;
        else if (kind == btPageFooter || kind == btColumnFooter) pageBand_ = frpbFooter;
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
        } else if (h <= 0) {
            // A band a script shrank to nothing takes no room, and its objects do not print.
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
        o->PageBand = pageBand_;
        report_.EMFPages.AddObject(static_cast<std::size_t>(pageNo_), *o);
        // A picture that cannot be drawn leaves an empty spot: the user is told which one and why.
        // (A text object is no picture: asked for every object of every row, the cast would compare
        // the type names all the way up.)
        if (auto* pic = memo ? nullptr : dynamic_cast<TfrPictureView*>(o); pic && pic->Visible && !pic->Picture.IsEmpty() &&
                                                            !pic->Picture.DecodeError().empty())
            NoteUnprinted("图片 " + o->Name + "：无法显示（" + pic->Picture.DecodeError() + "）");
    }
    o->Left = sl;
    o->Top = st;
    if (memo && !part)
        for (TfrView* hv : hooks_) hv->HookNotify(o);
}

} // namespace vantaro
