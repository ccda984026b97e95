// The band engine's data loop: a design page formed record by record, from master to sub-detail.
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

// Sets this design page and its bands as current, may skip the page when the master dataset is
// empty, runs the page script, then either continues on the last sheet or starts a new one. It
// prints the title and headers, runs the data loop from level 1, then the column footer and
// summary, and closes the page with its footer while noting where it ended for the page that
// follows.
void TfrBandEngine::FormPage(TfrPage& page)
{
    page_ = &page;
    // pages_ is a map, so operator[] creates an empty PageBands for a page not yet set up, and
    // Band() then finds no bands on it.
    pb_ = &pages_[&page];
    // With PrintIfEmpty off, no page is produced when the master dataset is missing, fails while
    // opening or has no records.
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
            // When appending, the page number still moves on by one even though no page is
            // produced.
            if (appendPage_) ++pageNo_;
            return;
        }
    }
    // Headers repeat again on this page, even if the previous page switched them off to print its
    // summary.
    repeatHeadersOff_ = false;
    if (!page.Script.empty()) {
        std::vector<std::string> compiled;
        CompileScript(page.Script, compiled, page.Name, {});
        RunScript(compiled);
    }
    // The previous page ended exactly at its bottom limit, so nothing fits below it. Append mode
    // is dropped, and the page starts a fresh sheet numbered after the prepared pages so far.
    if (appendPage_ && prevEndY_ == prevBottomY_) {
        appendPage_ = false;
        appendFooterShown_ = false;
        pageNo_ = static_cast<int>(report_.EMFPages.Count());
    }
    TfrBand* pf = Band(btPageFooter);
    const int footerHeight = pf && pf->View ? pf->Height : 0;
    // After a shown footer, an appended page may only use the space above where that footer began.
    // Otherwise the limit is the bottom edge less the footer height: a bottom edge of 1000 and a
    // 60-pixel footer give CurBottomY 940.
    page.CurBottomY = appendPage_ && appendFooterShown_ ? prevBottomY_ : page.BottomEdge() - footerHeight;
    page.CurrentColumn = 0;
    page.ColumnOffsetX = page.LeftEdge();
    // Clearing the last break makes Breakable() true for the first band on this page.
    breakPage_ = -1;
    if (appendPage_) {
        page.CurY = prevEndY_;
    } else {
        // A fresh sheet is added, and its top is marked as a break, so a band that cannot fit even
        // there prints instead of starting page after page.
        AddPreparedPage();
        page.CurY = page.TopEdge();
        MarkBreak();
        PrintBand(Band(btOverlay));
        PrintBand(Band(btNone));
    }
    if (!report_.OnManualBuild) {
        const int before = pageNo_;
        PrintBand(Band(btReportTitle));
        // When the title broke onto a new page, DoNewPage has already printed the page header and
        // column header there, so they are not printed again.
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
        // No headers repeat while the closing bands print. A zero column footer height lets the
        // summary use the space kept for the column footer, and -1 restores the footer's own
        // height.
        repeatHeadersOff_ = true;
        PrintBand(Band(btColumnFooter));
        columnFooterHeight_ = 0;
        PrintBand(Band(btReportSummary));
        columnFooterHeight_ = -1;
        repeatHeadersOff_ = false;
    }
    // A page that ended in a later column counts as ending at its bottom. prevEndY_ then equals
    // prevBottomY_, which makes the next appended page start a fresh sheet.
    prevEndY_ = page.CurrentColumn > 0 ? page.CurBottomY : page.CurY;
    prevBottomY_ = page.CurBottomY;
    page.CurrentColumn = 0;
    page.ColumnOffsetX = page.LeftEdge();
    const int before = pageNo_;
    // The footer is printed from pageNo_ on when it belongs on the last page, or on the first page
    // when this is page 0. appendFooterShown_ then keeps a following appended page above it.
    if (!report_.OnManualBuild && pf && pf->View &&
        ((pf->Flags & flBandOnLastPage) || (pageNo_ == 0 && (pf->Flags & flBandOnFirstPage)))) {
        ClosePages(true);
        appendFooterShown_ = true;
    }
    // OnEndPage gets the page number from before ClosePages moved pageNo_ to the count of prepared
    // pages.
    if (report_.OnEndPage) report_.OnEndPage(before);
    pageNo_ = before + 1;
    lastBand_ = nullptr;
}

// Walks the data bands of one level (1 master, 2 detail, 3 sub-detail) record by record. It queues
// group headers, the data header and each record's band as pending, recurses into the next level
// for each record, and on a group break queues the footers and the new group headers.
void TfrBandEngine::DataLoop(int level)
{
    // The deepest level is that of the lowest data kind whose band has an object.
    const int maxLevel = Band(btSubDetailData)->View ? 3 : Band(btDetailData)->View ? 2 : 1;
    for (TfrBand* d = Band(kDataKind[level - 1]); d; d = d->Next) {
        TfrDataset* ds = d->DataSet();
        if (!ds) continue;
        auto clearLastText = [](TfrBand* b) {
            for (TfrView* o : b->Objects)
                if (auto* m = dynamic_cast<TfrMemoView*>(o)) m->LastText.clear();
        };
        ds->First();
        // In build mode 1, dataset moves are recorded in the page's play list instead of resetting
        // the counters.
        if (page_->BuildMode == 1) {
            page_->PlayList.push_back({d, TfrPlayAction::First});
        } else {
            d->LocalCounter = 1;
            d->GlobalCounter = 1;
            clearLastText(d);
        }
        // An empty LastGroupValue marks a group as not yet started, which RepeatHeaders relies on.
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
            // Printing the pending bands before the deeper levels run puts such a band above its
            // details.
            if (d->PrintIfSubsetEmpty) PrintPending();
            bool counted = true;
            if (level < maxLevel) {
                // The deeper loop may already have dropped this record's band from the pending list
                // when it found no records, so "nothing printed" is what tells an empty subset.
                const long long drawn = bandsDrawn_;
                DataLoop(level + 1);
                // When the deeper levels drew nothing, the record's band leaves the pending list
                // and the record is not counted, so LineNo does not include it.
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
                // The end of data, or a group with no value yet, always breaks. Otherwise the
                // group breaks when its condition's value differs from LastGroupValue, for example
                // "A" changing to "B".
                bool breaks = eof || g->LastGroupValue.IsEmpty();
                if (!breaks) breaks = !(EvalCondition(g->GroupCondition) == g->LastGroupValue);
                if (!breaks) continue;
                bool stepped = false;
                // The dataset steps back to the group's last record so that the footers see it,
                // and steps forward again after they print.
                if (!eof) {
                    ds->Prior();
                    stepped = true;
                }
                // Footers are queued from the innermost group out to this one, and the inner
                // groups' counters reset.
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
                // The broken group and every group inside it start again with their headers
                // queued. The record counter drops to 0 and becomes 1 when the record is counted
                // below.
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
                // A new page follows each record except the last one.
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

// The list is swapped out first, so bands queued while these print go into a fresh pending list
// instead of the one being walked.
void TfrBandEngine::PrintPending()
{
    std::vector<TfrBand*> list;
    list.swap(pending_);
    for (TfrBand* b : list)
        if (b && b->IsValid()) PrintBand(b);
}

} // namespace vantaro
