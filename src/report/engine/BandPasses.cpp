// The band engine's preparation: the passes over the report, its dialog pages, releasing the bands.
#include "report/engine/BandEngine.h"

#include "base/Error.h"
#include "base/FileError.h"
#include "base/TextOps.h"
#include "report/engine/BandEngineParts.h"
#include "report/engine/MemoLayout.h"
#include "report/engine/Session.h"
#include "report/script/FunctionLibrary.h"

#include <algorithm>

namespace vantaro {

using namespace bandengine;

// Runs the report's passes with the lookup, interpreter and memo hooks wired to this engine.
// Afterwards it restores the design and reports errors. It returns false after a cancelled dialog,
// after an error while a progress window was shown, or after a cancel from that window.
bool TfrBandEngine::Prepare()
{
    if (!report_.PrinterName.empty()) report_.SelectPrinter(report_.PrinterName);
    TfrEngineState& state = session_.Engine;
    // Keeps a copy of the engine state as it was before printing mode and Preparing are set.
    savedState_ = std::make_unique<TfrEngineState>(state);
    state.DocMode = TfrDocMode::dmPrinting;
    state.Preparing = true;

    lookup_.Context = this;
    lookup_.Dictionary = &report_.Dictionary;
    lookup_.Script = &session_.Script;
    lookup_.Parser = &session_.Script.Parser;
    if (report_.OnGetValue) lookup_.OnGetValue = report_.OnGetValue;
    lookup_.StartPreparation();
    session_.Memo.Lookup = &lookup_;
    session_.Memo.RunScript = [this](TfrView& v) { RunViewScript(v); };
    // Views bound by BindBlobFields get the field's text split into lines; returning false leaves
    // the view's own text in use.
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
    // Polls the progress window while scripts run; a cancel there sets Terminated, which stops the
    // page loop in OnePass.
    interp.OnCheckCancel = [this] {
        if (progress_ && progress_->ProcessMessages()) {
            cancelledByWindow_ = true;
            report_.Terminated = true;
        }
        return report_.Terminated;
    };
    interp.Install();
    // A string value is taken as a variable name and looked up; any other value passes through
    // unchanged.
    state.Evaluate = [this](const Variant& v) {
        return v.IsString() ? lookup_.GetVariableValue(v.ToString()) : v;
    };

    // Scripts may change the objects while they print; the design comes back from this copy.
    const std::string design = report_.SaveToStream();
    if (report_.OnBeginDoc) report_.OnBeginDoc();
    // A progress window is made only when the report has no OnProgress handler of its own.
    if (session_.Hooks.MakeProgress && report_.ShowProgress && !report_.OnProgress) {
        progress_ = session_.Hooks.MakeProgress();
        if (progress_) {
            std::string caption = "正在准备报表";
            if (!report_.Title.empty()) caption += " - " + report_.Title;
            progress_->Start(caption);
        }
    }
    // Errors from the passes are recorded rather than rethrown, so the bands are still released,
    // OnEndDoc still fires and the design is still reloaded.
    try {
        RunPasses();
    } catch (const TFileError& e) {
        RecordFileError(e.what());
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
        // On error the prepared pages are discarded before the error box is shown.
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

// A double-pass report runs one pass to count the pages, so expressions see TotalPages on the
// final pass. A single-pass report, or one inside a composite, runs a single final pass.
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
    // A cancel during the first pass discards its pages and counts as a window cancel unless an
    // error was recorded.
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
    // With five pages already in a composite and compositeAppend_ set, pageNo_ becomes 4 and
    // output continues on the last existing page.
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
                // Only bands with a Link have their aggregates reset; every band restarts its
                // record and column counters.
                if (b->Link) ResetAggregates(*b);
                b->RecordCount = 0;
                b->ColumnCounter = 1;
            }
    }
    if (setup) {
        hooks_.clear();
        // Skip is reset and then recomputed for every page before any InitPage runs. InitPage
        // reads page.Skip to suppress page breaks, so a sub-report page listed before its host
        // would otherwise be initialised as a normal page.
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
        // All report pages are initialised before any page's objects are prepared.
        for (const auto& p : report_.Pages)
            if (p->PageType == ptReport) InitPage(*p);
        for (const auto& p : report_.Pages)
            if (p->PageType == ptReport) PrepareObjects(*p);
    }

    const std::size_t count = report_.Pages.Count();
    // With a multiple-type report the pages repeat once per dataset record; otherwise the loop
    // body runs once.
    do {
        Progress(pageNo_ + 1);
        for (std::size_t j = 0; j < count && !report_.Terminated; ++j) {
            TfrPage& page = report_.Pages[j];
            report_.CurrentPage = &page;
            page.PageNumber = static_cast<int>(j) + 1;
            try {
                // An invisible page still runs its script, though it forms no output.
                if (!page.Visible && !page.Script.empty()) {
                    page_ = &page;
                    pb_ = &pages_[&page];
                    std::vector<std::string> compiled;
                    CompileScript(page.Script, compiled, page.Name, {});
                    RunScript(compiled);
                }
                if (!page.Skip && page.PageType == ptReport && page.Visible) FormPage(page);
            } catch (const TFileError& e) {
                RecordFileError(e.what());
                break;
            } catch (const std::exception& e) {
                RecordError(e.what());
                break;
            }
            // When the next page prints onto the previous one, pageNo_ steps back and appendPage_
            // is set; otherwise pageNo_ follows the number of pages produced.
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

    // After the first of two passes the bands stay for the final pass.
    if (!(report_.DoublePass && firstPass_)) ReleaseBands();
    if (multi) multi->Exit();
}

// Runs each visible dialog page's script and then shows the dialog. A missing ShowDialog hook
// counts as OK, and the first other result sets Terminated and stops at once.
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
            // A script is not run if an earlier step already terminated the report.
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

// Destroys every page's bands and the maps keyed on them, and resets the pointers into them.
// OnePass and Prepare both call this, and the second call finds everything already empty.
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

} // namespace vantaro
