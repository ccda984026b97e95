// A composite report: its reports are prepared one after another into its own prepared pages. Each
// report is prepared by its own band engine on the composite's pages, lent to it for the time; a
// report whose first page continues the previous sheet writes below where the report before ended.
#include "report/engine/BandEngine.h"

namespace vantaro {

void TfrBandEngine::ContinueComposite(bool append, int endY, int bottomY, bool footerShown)
{
    composite_ = true;
    compositeAppend_ = append;
    prevEndY_ = endY;
    prevBottomY_ = bottomY;
    appendFooterShown_ = footerShown;
}

namespace {

// Whether the report's first page continues the last sheet prepared so far.
bool ContinuesLastSheet(const TfrCompositeReport& composite, const TfrReport& report)
{
    if (report.Pages.Count() == 0 || !report.Pages[0].PrintToPrevPage) return false;
    if (composite.EMFPages.Count() == 0) return false;
    const TfrEMFPage& last = composite.EMFPages[composite.EMFPages.Count() - 1];
    const TfrPage& first = report.Pages[0];
    return last.Orientation == first.Orientation && last.Size == first.Size;
}

} // namespace

bool frPrepareComposite(TfrCompositeReport& composite, TfrSession& session)
{
    composite.EMFPages.Clear();
    composite.Terminated = false;
    TfrDataset* multi = composite.Dataset;
    if (multi) {
        multi->Init();
        multi->First();
    }
    bool ok = true;
    int endY = 0, bottomY = 0;
    bool footerShown = false;
    std::string error;
    do {
        for (TfrReport* report : composite.Reports) {
            if (!report || report == &composite) continue;
            const bool append = ContinuesLastSheet(composite, *report);
            report->EMFPages.Swap(composite.EMFPages);
            TfrBandEngine engine(*report, session);
            engine.ContinueComposite(append, endY, bottomY, footerShown);
            bool done = false;
            try {
                done = engine.Prepare();
            } catch (...) {
                report->EMFPages.Swap(composite.EMFPages);
                throw;
            }
            report->EMFPages.Swap(composite.EMFPages);
            endY = engine.EndY();
            bottomY = engine.BottomY();
            footerShown = engine.FooterShown();
            if (!engine.ErrorText().empty()) error = engine.ErrorText();
            if (!done || report->Terminated || !error.empty()) {
                ok = ok && done;
                composite.Terminated = true;
                break;
            }
        }
        if (multi) multi->Next();
    } while (multi && !multi->Eof() && !composite.Terminated);
    if (multi) multi->Exit();
    if (!error.empty()) composite.EMFPages.Clear();
    return ok;
}

} // namespace vantaro
