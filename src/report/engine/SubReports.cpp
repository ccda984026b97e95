// Sub-reports: each sub-report object of a band prints another design page inside the band. The
// pages are first formed in record mode, which notes their band actions (print a band, first record,
// next record) in a play list; the lists are then played back together, round by round, so the pages
// print side by side and continue together on new pages until the longest one is done.
#include "report/engine/BandEngine.h"
#include "report/engine/Session.h"

#include "report/engine/MemoLayout.h"

#include <algorithm>

namespace vantaro {

void TfrBandEngine::RecordSubPage(TfrPage& sub)
{
    TfrPage* outer = page_;
    PageBands* outerBands = pb_;
    TfrBand* outerLast = lastBand_;
    page_ = &sub;
    pb_ = &pages_[&sub];
    pb_->ColumnCount = 1;
    lastBand_ = nullptr;
    sub.PlayList.clear();
    sub.PlayPosition = 0;
    sub.PendingBand = nullptr;
    sub.BuildMode = 1;
    try {
        // Page script, title, page and column headers and summary belong to a page of its own.
        if (Band(btMasterData) && Band(btMasterData)->View) DataLoop(1);
    } catch (...) {
        sub.BuildMode = 0;
        page_ = outer;
        pb_ = outerBands;
        lastBand_ = outerLast;
        throw;
    }
    sub.BuildMode = 0;
    page_ = outer;
    pb_ = outerBands;
    lastBand_ = outerLast;
}

bool TfrBandEngine::PlaySubPage(TfrPage& sub)
{
    TfrPage* outer = page_;
    PageBands* outerBands = pb_;
    TfrBand* outerLast = lastBand_;
    TfrBand* outerBand = currentBand_;
    page_ = &sub;
    pb_ = &pages_[&sub];
    lastBand_ = nullptr;
    auto restore = [&] {
        page_ = outer;
        pb_ = outerBands;
        lastBand_ = outerLast;
        currentBand_ = outerBand;
        session_.Script.Aggregates.CurrentBand = outerBand;
    };
    bool done = false;
    try {
        // A band of this page whose own sub-reports did not finish goes on first.
        if (TfrBand* pending = sub.PendingBand) {
            for (TfrPage* inner : pending->SubPages) {
                inner->CurY = sub.CurY;
                inner->CurBottomY = sub.CurBottomY;
            }
            int endY = sub.CurY;
            if (!SubReportRound(pending, endY)) {
                restore();
                return false;
            }
            for (TfrPage* inner : pending->SubPages) {
                inner->PlayList.clear();
                inner->PlayPosition = 0;
            }
            sub.PendingBand = nullptr;
            sub.CurY = endY;
            ++sub.PlayPosition;
        }
        // On a fresh page the first band prints even when it is taller than the room there.
        bool first = sub.CurY == outer->CurY;
        const auto count = static_cast<int>(sub.PlayList.size());
        while (sub.PlayPosition < count && !report_.Terminated) {
            const TfrPlayAction& a = sub.PlayList[static_cast<std::size_t>(sub.PlayPosition)];
            TfrBand* b = a.Band;
            if (a.Action == TfrPlayAction::First) {
                if (b->DataSet()) b->DataSet()->First();
                b->LocalCounter = 1;
                b->GlobalCounter = 1;
                for (TfrView* o : b->Objects)
                    if (auto* m = dynamic_cast<TfrMemoView*>(o)) m->LastText.clear();
            } else if (a.Action == TfrPlayAction::Next) {
                if (b->DataSet()) b->DataSet()->Next();
                ++b->LocalCounter;
                ++b->GlobalCounter;
            } else {
                subReportForce_ = first;
                const bool broke = PrintBand(b);
                subReportForce_ = false;
                first = false;
                if (broke) break;              // printed again in the next round
                if (sub.PendingBand) break;    // its sub-reports go on in the next round
            }
            ++sub.PlayPosition;
        }
        done = sub.PlayPosition >= count && !sub.PendingBand;
    } catch (...) {
        subReportForce_ = false;
        restore();
        throw;
    }
    restore();
    return done;
}

bool TfrBandEngine::SubReportRound(TfrBand* band, int& endY)
{
    TfrPage& outer = *page_;
    endY = outer.CurY;
    bool all = true;
    for (std::size_t i = 0; i < band->SubPages.size() && !report_.Terminated; ++i) {
        if (band->SubReportDone[i]) continue;
        TfrPage& sub = *band->SubPages[i];
        if (PlaySubPage(sub)) {
            band->SubReportDone[i] = 1;
            endY = std::max(endY, sub.CurY);
        } else {
            all = false;
        }
    }
    band->MaxY = endY;
    return all;
}

void TfrBandEngine::DrawSubReports(TfrBand* band, std::size_t first)
{
    TfrPage& outer = *page_;
    band->SubPages.clear();
    band->SubReportDone.clear();
    for (std::size_t i = first; i < band->Objects.size(); ++i) {
        auto* o = dynamic_cast<TfrSubReportView*>(band->Objects[i]);
        if (!o || o->Parent != band || !o->Visible) continue;
        if (o->SubPage < 0 || static_cast<std::size_t>(o->SubPage) >= report_.Pages.Count()) {
            NoteUnprinted("子报表 " + o->Name + "：指向的页 " + std::to_string(o->SubPage + 1) + " 不存在");
            continue;
        }
        TfrPage& sub = report_.Pages[static_cast<std::size_t>(o->SubPage)];
        // A page cannot print inside itself, nor twice side by side (it has one play list).
        const bool nested = &sub == &outer || sub.PlayPosition < static_cast<int>(sub.PlayList.size()) ||
                            std::find(band->SubPages.begin(), band->SubPages.end(), &sub) != band->SubPages.end();
        if (sub.PageType != ptReport || nested) {
            NoteUnprinted("子报表 " + o->Name + "：页 " + sub.Name + " 不能在这里作为子报表打印");
            continue;
        }
        if (!sub.Visible) continue;
        sub.CurY = o->Top + band->Top;
        sub.CurBottomY = outer.CurBottomY;
        sub.UseMargins = outer.UseMargins;
        sub.Margins = outer.Margins;
        sub.ColumnOffsetX = outer.ColumnOffsetX + o->Left;
        sub.CurrentColumn = 0;
        RecordSubPage(sub);
        band->SubPages.push_back(&sub);
        band->SubReportDone.push_back(0);
    }

    const int height = band->Stretched ? band->CalculatedHeight : band->Height;
    const int top = band->Top;
    bool newPage = false;
    int endY = outer.CurY;
    for (int round = 0; !report_.Terminated; ++round) {
        if (round > 0)
            for (std::size_t i = 0; i < band->SubPages.size(); ++i) {
                band->SubPages[i]->CurY = outer.CurY;
                band->SubPages[i]->CurBottomY = outer.CurBottomY;
            }
        if (SubReportRound(band, endY)) break;
        if (outer.Skip) {
            // Inside a sub-report page itself: its player continues this band in its next round.
            outer.PendingBand = band;
            return;
        }
        const bool savedSkip = band->SkipScript;
        band->SkipScript = true;
        NewColumnOrPage(band);
        band->SkipScript = savedSkip;
        newPage = true;
    }
    for (TfrPage* sub : band->SubPages) {
        sub->PlayList.clear();
        sub->PlayPosition = 0;
    }
    outer.CurY = endY;
    if (!newPage) outer.CurY = std::max(outer.CurY, top + height);
}

} // namespace vantaro
