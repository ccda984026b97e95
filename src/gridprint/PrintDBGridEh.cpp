// TPrintDBGridEh: the text macros, the component's settings and its print, preview and setup commands.
#include "gridprint/PrintDBGridEh.h"

#include "base/DateTime.h"
#include "base/Error.h"
#include "base/Locale.h"
#include "base/Rounding.h"
#include "base/TextOps.h"
#include "db/Query.h"
#include "grid/DBGridEh.h"
#include "gridprint/GridPrintJob.h"
#include "gridprint/PreviewFormEh.h"
#include "gridprint/PrinterPreview.h"
#include "gridprint/PrnDBGridEhSetupDialog.h"

namespace vantaro {

// ---- text macros --------------------------------------------------------------------------------------

std::string ApplyPrintMacros(const std::string& text, int page, const TPrintMacroValues& v) {
    // Each macro is replaced in turn over the whole text, with the match made case-insensitively.
    // For page 3 of 12, "Page &[page] of &[Pages]" becomes "Page 3 of 12".
    const std::pair<const char*, std::string> macros[] = {
        {"&[PAGE]", std::to_string(page)}, {"&[SHORTDATE]", v.ShortDate}, {"&[DATE]", v.ShortDate},
        {"&[LONGDATE]", v.LongDate},       {"&[TIME]", v.Time},           {"&[PAGES]", std::to_string(v.Pages)},
    };
    std::string s = text;
    for (const auto& [macro, value] : macros) {
        const std::string m = macro;
        std::string out;
        // The uppercase copy is rebuilt for each macro because s has changed after the previous
        // replacement.
        std::string upper = UpperCase(s);
        std::size_t from = 0;
        for (;;) {
            std::size_t at = upper.find(m, from);
            if (at == std::string::npos) break;
            // A doubled "&" writes the macro itself.
            if (at > 0 && s[at - 1] == '&') {
                // The text is copied unchanged, both ampersands and the macro included, and the
                // scan continues after it.
                out.append(s, from, at + m.size() - from);
            } else {
                out.append(s, from, at - from);
                out += value;
            }
            from = at + m.size();
        }
        out.append(s, from, std::string::npos);
        s = std::move(out);
    }
    return s;
}

TPrintMacroValues CurrentMacroValues(int pages) {
    // Date and time come from one reading of the clock, so they always agree.
    const DateTime now = Now();
    TPrintMacroValues v;
    v.ShortDate = DateToStr(now);
    v.LongDate = FormatDateTime(Locale().LongDateFormat, now);
    v.Time = TimeToStr(now);
    v.Pages = pages;
    return v;
}

std::int64_t ParseMargin(const std::string& text) {
    double v = 0;
    // The text is trimmed before parsing. A value that does not parse throws, and the margin is
    // stored as a fixed-point integer rounded to kFixedPointOne steps.
    if (!TryStrToFloat(Trim(text), v)) throw Error("'" + text + "' is not a valid floating point value");
    return RoundToInt64(v * static_cast<double>(kFixedPointOne));
}

std::string MarginText(std::int64_t value) {
    // This is the inverse of ParseMargin, turning the fixed-point margin back into its decimal
    // text.
    return FloatToStr(static_cast<double>(value) / static_cast<double>(kFixedPointOne));
}

// ---- the component --------------------------------------------------------------------------------------

TPrintDBGridEh::TPrintDBGridEh() {
    PageHeader.Font.name = "MS Sans Serif";
    PageFooter.Font.name = "MS Sans Serif";
}

void TPrintDBGridEh::SetUnits(TMeasureUnits units) {
    // Returning early on the same units keeps the margins from being scaled twice.
    if (units == units_) return;
    // Switching to inches multiplies by 0.3937 and switching away multiplies by 2.54. A margin of
    // 1.0 in inches becomes 2.54, and 2.54 going back becomes 0.99998, rounded to a fixed-point
    // step.
    const std::int64_t factor = units == TMeasureUnits::Inches ? 3937 : 25400;
    for (std::int64_t* m : {&Page.BottomMargin, &Page.LeftMargin, &Page.RightMargin, &Page.TopMargin})
        *m = RoundToInt64(static_cast<double>(*m) * static_cast<double>(factor) / 10000.0);
    units_ = units;
}

void TPrintDBGridEh::PrintTo(TVirtualPrinter& target) {
    // OnBeforePrint fires even when nothing is printed. With no grid, or with an inactive dataset,
    // the method returns without OnAfterPrint and leaves lastPageCount_ as it was.
    if (OnBeforePrint) OnBeforePrint();
    TQuery* ds = grid_ ? grid_->DataSet() : nullptr;
    if (!ds || !ds->Active()) return;
    GridPrintJob job(*this, *grid_, *ds, target);
    lastPageCount_ = job.Run();
    if (OnAfterPrint) OnAfterPrint();
}

// ---- the component's preview and setup dialog ------------------------------------------------------------

void TPrintDBGridEh::Preview() {
    TPreviewFormEh& form = TPreviewFormEh::Shared();
    TPrinterPreview& p = form.Printer();
    // By default the setup action reruns Preview after an accepted dialog, so the recorder is
    // refilled with the new settings; a handler given to the component replaces this.
    p.PrinterSetupAction = OnPrinterSetupDialog ? OnPrinterSetupDialog : std::function<void()>([this] {
        if (PrinterSetupDialog()) Preview();
    });
    p.Source = this;
    // A negative Orientation keeps the recorder's current paper and orientation.
    if (Orientation >= 0) p.SetPaper(p.PaperWidth(), p.PaperHeight(), Orientation);
    PrintTo(p);
    // This runs after the recording so the window's commands, page count and status reflect the
    // new pages.
    form.UpdateState();
}

bool TPrintDBGridEh::PrinterSetupDialog() {
    TfPrnDBGridEhSetupDialog dialog;
    dialog.Load(*this);
    // On cancel nothing is stored, and the component's settings stay as they were.
    if (dialog.exec() != QDialog::Accepted) return false;
    dialog.Store(*this);
    return true;
}

} // namespace vantaro
