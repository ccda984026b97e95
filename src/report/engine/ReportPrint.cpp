/*
 * Prints a report's prepared pages through the platform source of its session's printer.
 * PrintPreparedReport reloads the printer list and checks the chosen printer is still there. It
 * turns the page-range text into zero-based page indices with ParsePageRange and the odd/even
 * filter, and sets the paper from the first prepared page. It then opens a print job and draws
 * each selected page onto a new sheet, ending the job and starting another whenever the next
 * page's paper differs. Collated copies repeat the whole sequence, uncollated copies go to the
 * job, and cancel goes through Terminated and the progress window.
 */
#include "report/engine/ReportPrint.h"
#include "report/engine/Session.h"

#include "base/Error.h"
#include "report/engine/BandEngine.h"
#include "report/engine/EMFPages.h"
#include "report/engine/Printer.h"
#include "report/engine/Report.h"

#include <charconv>
#include <cmath>
#include <memory>

namespace vantaro {

namespace {

// Only a whole decimal number is accepted: an empty part, a non-number, or trailing characters
// such as "3a" or "2-3" raise an Error that quotes the full range text.
int PageNumber(const std::string& part, const std::string& text) {
    int value = 0;
    const char* end = part.data() + part.size();
    auto [ptr, ec] = std::from_chars(part.data(), end, value);
    if (part.empty() || ec != std::errc() || ptr != end)
        throw Error("页范围“" + text + "”中的“" + part + "”不是页号");
    return value;
}

struct PageSheet {
    int size, width, height, orientation, bin;
};

PageSheet SheetOf(const TfrEMFPage& p) {
    return {p.Size, p.PaperWidth, p.PaperHeight, p.Orientation, p.Bin == 0xFFFF ? -1 : p.Bin};
}

// Sets the printer to a page's paper; a paper the printer refuses becomes a custom size.
void UsePaper(TfrPrinter& printer, const PageSheet& s) {
    // Only an Error is caught, and only once: if the custom size is refused too, that Error
    // reaches the caller.
    try {
        printer.SetPrinterInfo(s.size, s.width, s.height, s.orientation, s.bin, true);
    } catch (const Error&) {
        printer.SetPrinterInfo(kCustomPaper, s.width, s.height, s.orientation, -1, true);
    }
}

// Rounds through double to the nearest integer, e.g. Scaled(10, 300, 96) = 31.25 → 31. A zero
// denominator gives 0 instead of dividing by zero.
int Scaled(int value, int num, int den) {
    return den ? static_cast<int>(std::lround(static_cast<double>(value) * num / den)) : 0;
}

// Where a page goes on the sheet, in printer dots from the printable area's corner.
Rect PrintTarget(const TfrEMFPage& p, const PrnInfo& pi) {
    // With UseMargins the target is shifted by -POfx/-POfy, so drawing starts at the sheet edge
    // rather than the printable corner. Otherwise the Margins are scaled by PPw/Pw and PPh/Ph,
    // e.g. a left margin of 96 with PPw 2400 and Pw 800 gives 288.
    if (p.UseMargins) return Rect{-pi.POfx, -pi.POfy, pi.PPgw - pi.POfx, pi.PPgh - pi.POfy};
    const Rect& m = p.Margins;
    return Rect{Scaled(m.left, pi.PPw, pi.Pw), Scaled(m.top, pi.PPh, pi.Ph), pi.PPw - Scaled(m.right, pi.PPw, pi.Pw),
                pi.PPh - Scaled(m.bottom, pi.PPh, pi.Ph)};
}

} // namespace

std::vector<int> ParsePageRange(const std::string& text, int count) {
    std::string s;
    for (char c : text)
        if (c != ' ') s += c;
    std::vector<int> pages;
    if (s.empty()) {
        for (int i = 1; i <= count; ++i) pages.push_back(i);
        return pages;
    }
    // Only the last part may be open-ended: "5-" with count 10 becomes "5-10", while "2-,5" fails
    // because its empty upper bound is not a number. The appended comma lets the loop handle the
    // last part like the others.
    if (s.back() == '-') s += std::to_string(count);
    s += ',';
    std::vector<bool> chosen(static_cast<std::size_t>(count) + 1, false);
    std::size_t start = 0;
    for (std::size_t comma = s.find(','); comma != std::string::npos; start = comma + 1, comma = s.find(',', start)) {
        const std::string part = s.substr(start, comma - start);
        if (part.empty()) continue;
        const std::size_t dash = part.find('-');
        int from, to;
        if (dash == std::string::npos) {
            from = to = PageNumber(part, text);
        } else {
            from = PageNumber(part.substr(0, dash), text);
            to = PageNumber(part.substr(dash + 1), text);
        }
        // Bounds are clipped to 1..count, so "8-12" of 10 pages selects 8 to 10. The chosen flags
        // remove duplicates and restore order, e.g. "3,1-2,2" gives 1,2,3.
        for (int p = std::max(from, 1); p <= std::min(to, count); ++p) chosen[static_cast<std::size_t>(p)] = true;
    }
    for (int i = 1; i <= count; ++i)
        if (chosen[static_cast<std::size_t>(i)]) pages.push_back(i);
    return pages;
}

void TfrReport::PrintPreparedReport(const std::string& pageText, int copies, bool collate, int oddEven) {
    TfrPrinter& printer = ReportSession(this).Printer;
    // The list is read again: the printer chosen may have gone since.
    const std::string wanted = printer.PrinterName();
    printer.Initialize();
    if (printer.PrinterName() != wanted) throw Error("打印机“" + wanted + "”已不存在，请重新选择打印机");
    if (printer.IsVirtual() || !printer.Source())
        throw Error("虚拟打印机不能打印，请选择一台打印机");
    PrinterSource& source = *printer.Source();

    const int count = static_cast<int>(EMFPages.Count());
    if (count == 0) throw Error("报表没有可打印的页");
    std::vector<std::size_t> order;
    // The filter uses document page numbers, not positions in the selection: "2-5" with oeOdd
    // keeps pages 3 and 5, which are indices 2 and 4.
    for (int page : ParsePageRange(pageText, count))
        if (oddEven == oeAll || (oddEven == oeOdd) == (page % 2 == 1))
            order.push_back(static_cast<std::size_t>(page - 1));
    if (order.empty()) {
        std::string what = pageText.empty() ? "全部页" : "页范围“" + pageText + "”";
        if (oddEven != oeAll) what += oddEven == oeOdd ? "的奇数页" : "的偶数页";
        throw Error(what + "中没有可打印的页（共 " + std::to_string(count) + " 页）");
    }
    if (copies < 1) copies = 1;

    // Page 0 sets the starting paper and PrintAreaInfo even when it is not selected. Each printed
    // page's PrintAreaInfo is overwritten later from the job's metrics.
    UsePaper(printer, SheetOf(EMFPages[0]));
    printer.FillPrnInfo(EMFPages[0].PrintAreaInfo);
    const std::string title = Title.empty() ? "Untitled" : Title;
    if (OnPrintReport) OnPrintReport();

    // Collated copies are sent as repeated sequences; otherwise the printer makes the copies.
    const int platformCopies = collate ? 1 : copies;
    const int passes = collate ? copies : 1;

    std::unique_ptr<TfrProgress> progress;
    // A progress window is made only when no OnProgress handler takes the page numbers instead.
    if (ShowProgress && !OnProgress && ReportSession(this).Hooks.MakeProgress) {
        progress = ReportSession(this).Hooks.MakeProgress();
        if (progress) progress->Start("正在准备报表" + (Title.empty() ? std::string() : " - " + Title));
    }
    // Printing without the window keeps the pointer from asking for objects meanwhile.
    auto mouseOver = std::move(OnMouseOverObject);
    OnMouseOverObject = nullptr;
    std::unique_ptr<PrintJob> job;
    auto open = [&] {
        PrintJobOptions options;
        options.printer = printer.PrinterName();
        options.title = title;
        options.copies = platformCopies;
        options.collate = collate;
        options.sheet = printer.Sheet();
        job = source.StartJob(options);
        printer.Printing = true;
    };
    // The job is moved out before End, so if End throws, the catch sees no job and does not abort
    // one that has already ended.
    auto close = [&] {
        printer.Printing = false;
        std::unique_ptr<PrintJob> finished = std::move(job);
        if (finished) finished->End();
    };
    auto finish = [&] {
        printer.Printing = false;
        if (progress) progress->Finish();
        OnMouseOverObject = std::move(mouseOver);
    };

    // Cleared here so that a cancel from an earlier run does not stop this one.
    Terminated = false;
    try {
        open();
        for (int pass = 0; pass < passes && !Terminated; ++pass) {
            for (std::size_t i : order) {
                TfrEMFPage& page = EMFPages[i];
                const PageSheet sheet = SheetOf(page);
                // A report with mixed papers therefore prints as several jobs, one per run of
                // equal paper, including across collated passes.
                if (!printer.IsEqual(sheet.size, sheet.width, sheet.height, sheet.orientation, sheet.bin)) {
                    close();
                    UsePaper(printer, sheet);
                    open();
                }
                Canvas& canvas = job->NewPage();
                // Refreshed before PrintTarget reads it, so the target uses the metrics of the
                // sheet actually in the job.
                page.PrintAreaInfo = PrnInfoOf(job->Metrics());
                TfrLoadedPage(EMFPages, i).Draw(canvas, PrintTarget(page, page.PrintAreaInfo), true);
                const int number = static_cast<int>(i) + 1;
                if (OnProgress) OnProgress(number);
                if (progress) {
                    progress->SetLine("正在打印页:  " + std::to_string(number));
                    // A cancel breaks out of this page loop, and the pass loop's condition stops
                    // the remaining copies.
                    if (progress->ProcessMessages()) Terminated = true;
                }
                if (Terminated) break;
            }
        }
        if (Terminated) {
            // A cancelled job is aborted rather than ended, and finish below restores the handler
            // and closes the progress window.
            if (job) job->Abort();
            job.reset();
        } else {
            close();
        }
    } catch (...) {
        // On any exception the open job is aborted and state is restored before the exception is
        // rethrown.
        if (job) job->Abort();
        finish();
        throw;
    }
    finish();
}

} // namespace vantaro
