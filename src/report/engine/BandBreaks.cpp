// The band engine's page flow: what fits, new columns and pages, repeated headers, prepared pages.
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

} // namespace vantaro
