// Printing prepared pages: the page-range text, collation, odd/even pages, a new job at each change
// of paper, cancel and the refusals, on a recording printer; the printer wrapper's list and metrics.
#include "ReportFixtures.h"

#include "base/Error.h"
#include "platform/Metafile.h"
#include "report/engine/BandEngine.h"
#include "report/engine/EMFPages.h"
#include "report/engine/Printer.h"
#include "report/engine/Report.h"
#include "report/engine/ReportPrint.h"
#include "report/engine/Session.h"
#include "report/engine/ui/TfrPrintForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <memory>

using namespace vantaro;
using namespace vantaro::test;

// Each case pairs a range text with a page count. The expected list is ascending and holds each
// page once: with 5 pages, "2-3,3,12" gives 2 and 3, since 3 is already chosen and 12 is past the
// end. An empty text gives every page, and "8-" runs from 8 to the count.
TEST(PageRange, SelectsPagesInDocumentOrder) {
    struct Case { const char* text; int count; std::vector<int> pages; };
    const Case cases[] = {
        {"", 4, {1, 2, 3, 4}},
        {"1,3,5-7", 10, {1, 3, 5, 6, 7}},
        {"8-", 10, {8, 9, 10}},
        {"3-2", 10, {}},
        {" 7 , 2 - 3 ", 10, {2, 3, 7}},   // spaces ignored, document order
        {"1,3-", 4, {1, 3, 4}},
        {"2-3,3,12", 5, {2, 3}},          // overlaps once, past the end nothing
        {"1,,2,", 3, {1, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParsePageRange(c.text, c.count), c.pages) << c.text;
    // Letters, a semicolon, a second dash and bare dashes must each throw Error rather than yield
    // an empty selection.
    for (const char* bad : {"a", "1-b", "1;2", "1-2-3", "--"}) EXPECT_THROW(ParsePageRange(bad, 5), Error) << bad;
}

namespace {

// A printer that keeps what each job received: its options and, per sheet, the texts drawn.
struct RecordingPrinter : PrinterSource {
    // One entry per StartJob call, filled in by the FakeJob that holds its index.
    struct Job {
        PrintJobOptions options;
        std::vector<std::string> sheets;  // the texts of each sheet, joined
        bool ended = false, aborted = false;
    };
    // FakeJob reaches its entry by index, which stays valid when a later StartJob grows the vector
    // and moves its elements.
    std::vector<Job> jobs;
    std::vector<std::string> names{"Office"};
    bool refuse = false;
    // Drops A5 from every printer's paper list, so a test can take a paper away and call
    // Initialize again.
    bool onlyA4 = false;
    // Runs on each NewPage, after the previous sheet is recorded and before the canvas is
    // returned.
    std::function<void()> onPage;

    // One description per name, all alike: 300 dpi, A4 as paper 9 and A5 as paper 11 in tenths of
    // a millimetre, and one bin numbered 257.
    std::vector<PrinterDescription> Printers() override {
        std::vector<PrinterDescription> out;
        for (const auto& n : names) {
            PrinterDescription d;
            d.name = n;
            d.dpiX = d.dpiY = 300;
            d.papers = {{9, "A4", 2100, 2970}, {11, "A5", 1480, 2100}};
            if (onlyA4) d.papers.pop_back();
            d.bins = {{257, "tray-1"}};
            out.push_back(d);
        }
        return out;
    }
    // Tenths of a millimetre become 300 dpi pixels, rounded: A4's 2100 gives 2100*300/254 =
    // 2480.3, so 2480. The printable area leaves a 50 pixel margin on each side.
    SheetMetrics Metrics(const std::string&, const PrinterSheet& s) override {
        SheetMetrics m;
        m.dpiX = m.dpiY = 300;
        m.paperWidth = static_cast<int>(s.width * 300 / 254.0 + 0.5);
        m.paperHeight = static_cast<int>(s.height * 300 / 254.0 + 0.5);
        m.offsetX = m.offsetY = 50;
        m.printableWidth = m.paperWidth - 100;
        m.printableHeight = m.paperHeight - 100;
        return m;
    }
    // Draws every sheet into one reused Metafile and, when the sheet closes, stores its text
    // commands joined with "|" in the owner's job.
    struct FakeJob : PrintJob {
        RecordingPrinter& owner;
        std::size_t index;
        SheetMetrics metrics;
        Metafile page;
        bool open = false;
        FakeJob(RecordingPrinter& o, std::size_t i, SheetMetrics m) : owner(o), index(i), metrics(m) {}
        // A sheet still open when the job is destroyed is recorded too.
        ~FakeJob() override { Flush(); }
        // Returns at once when no sheet is open, so the calls from NewPage, End and the destructor
        // never add an empty sheet.
        void Flush() {
            if (!open) return;
            std::string texts;
            for (const auto& c : page.Commands())
                if (auto* t = std::get_if<Metafile::TextCmd>(&c)) texts += t->text + "|";
            owner.jobs[index].sheets.push_back(texts);
            page.Clear();
            open = false;
        }
        const SheetMetrics& Metrics() const override { return metrics; }
        // The previous sheet is recorded before the next opens, so sheets are kept in drawing
        // order.
        Canvas& NewPage() override {
            Flush();
            open = true;
            if (owner.onPage) owner.onPage();
            return page;
        }
        // The last sheet is recorded before a refusal throws, so a refused job keeps its sheets
        // but ended stays false.
        void End() override {
            Flush();
            if (owner.refuse) throw Error("打印机“Office”没有接受打印任务：refused");
            owner.jobs[index].ended = true;
        }
        // The open sheet is dropped unrecorded; later Flush calls then do nothing.
        void Abort() override {
            open = false;
            owner.jobs[index].aborted = true;
        }
    };
    // Throws when the chosen printer is no longer in names. Otherwise it records the job's options
    // and measures the job by the chosen sheet.
    std::unique_ptr<PrintJob> StartJob(const PrintJobOptions& options) override {
        if (std::find(names.begin(), names.end(), options.printer) == names.end())
            throw Error("打印机“" + options.printer + "”已不存在");
        jobs.push_back({options, {}, false, false});
        return std::make_unique<FakeJob>(*this, jobs.size() - 1, Metrics(options.printer, options.sheet));
    }
    // Always reports the properties dialog as not accepted, leaving the sheet as it was.
    bool PropertiesDialog(const std::string&, PrinterSheet&) override { return false; }
};

class ReportPrint : public ::testing::Test {
protected:
    // The printer wrapper is pointed at the recording source before any test reads its list.
    void SetUp() override {
        EnsureGuiApp();
        frPrinter().Initialize(&source);
    }

    // Prepared pages named "P1".."Pn"; landscape pages where asked.
    void Prepare(int count, const std::vector<int>& landscape = {}) {
        // Later calls reuse the first design page, so every prepared page comes from the same
        // design.
        TfrPage& design = report.Pages.Count() ? report.Pages[0] : report.Pages.Add();
        for (int i = 1; i <= count; ++i) {
            const bool turned = std::find(landscape.begin(), landscape.end(), i) != landscape.end();
            // Paper 9 is A4. Pages named in `landscape` swap width and height and take orientation
            // 1, and each prepared page copies the paper set just before it is added.
            design.ChangePaper(9, turned ? 2970 : 2100, turned ? 2100 : 2970, turned ? 1 : 0, -1);
            report.EMFPages.Add(design);
            TfrMemoView memo;
            memo.SetBounds(40, 40, 200, 30);
            memo.Memo = {"P" + std::to_string(i)};
            // The memo goes on the page just added; its "Pn" text is what Sheets finds on each
            // sheet.
            report.EMFPages.AddObject(report.EMFPages.Count() - 1, memo);
        }
    }
    // Each job's sheets by the page they show.
    std::vector<std::vector<std::string>> Sheets() const {
        // Each sheet keeps the text from its first 'P' up to the following '|': "P3|" gives "P3".
        // A sheet with no 'P' gives "?".
        std::vector<std::vector<std::string>> out;
        for (const auto& j : source.jobs) {
            out.emplace_back();
            for (const auto& s : j.sheets) {
                auto p = s.find('P');
                out.back().push_back(p == std::string::npos ? "?" : s.substr(p, s.find('|', p) - p));
            }
        }
        return out;
    }

    // The printer, hooks and state of one test: gone with it, whatever it left set.
    TfrScopedSession session_;
    // Members are destroyed in reverse order: report first, then source, then session_.
    RecordingPrinter source;
    TfrReport report;
};

using Jobs = std::vector<std::vector<std::string>>;

} // namespace

TEST_F(ReportPrint, WrapperListsThePlatformPrintersThenTheVirtualOneAndMeasuresTheSheet) {
    TfrPrinter& p = frPrinter();
    EXPECT_EQ(p.Printers, (std::vector<std::string>{"Office", "虚拟打印机"}));
    EXPECT_EQ(p.PrinterIndex, 0);  // no default: the first platform printer
    EXPECT_EQ(p.BinNames, (std::vector<std::string>{"缺省", "tray-1"}));
    EXPECT_EQ(p.Bins, (std::vector<int>{-1, 257}));
    EXPECT_EQ(p.PaperSizes.back(), kCustomPaper);
    PrnInfo info;
    p.FillPrnInfo(info);
    EXPECT_EQ(info.PPgw, 2480);
    EXPECT_EQ(info.POfx, 50);
    // POfx keeps the printer's 50 pixel offset. Ofx rescales it from 300 dpi to
    // kPrinterPixelsPerInch and rounds to the nearest integer.
    EXPECT_EQ(info.Ofx, static_cast<int>(std::nearbyint(50 * kPrinterPixelsPerInch / 300)));
    // A paper the printer does not offer falls back to a custom size on a page.
    TfrPage& page = report.Pages.Add();
    // The printer offers only papers 9 and 11, so paper 8 becomes kCustomPaper and keeps its
    // width.
    page.ChangePaper(8, 2970, 4200, 0, -1);  // A3
    EXPECT_EQ(page.Size, kCustomPaper);
    EXPECT_EQ(page.PaperWidth, 2970);
    // The selection survives reading the list again; a printer that went away does not.
    p.SetPrinterIndex(1);
    p.Initialize();
    EXPECT_TRUE(p.IsVirtual());
    p.SetPrinterIndex(0);
    // "Office" disappears, so index 0 now names "Other".
    source.names = {"Other"};
    p.Initialize();
    EXPECT_EQ(p.PrinterName(), "Other");
    // A paper the printer stops offering gives way to its default, not to the virtual printer.
    p.SetPrinterInfo(11, 1480, 2100, 0, -1, true);
    source.onlyA4 = true;
    p.Initialize();
    EXPECT_EQ(p.PrinterName(), "Other");
    EXPECT_EQ(p.PaperSize, 9);
}

// With collation, 2 copies send the range twice and the platform is asked for 1 copy. Without it,
// the pages go once and the platform is asked for 2.
TEST_F(ReportPrint, RangeCopiesAndCollationDecideTheSheetsSent) {
    Prepare(5);
    struct Case { std::string range; int copies; bool collate; int oddEven; Jobs jobs; int platformCopies; };
    const Case cases[] = {
        {"2-3", 2, true, oeAll, {{"P2", "P3", "P2", "P3"}}, 1},
        {"2-3", 2, false, oeAll, {{"P2", "P3"}}, 2},
        {"1,3-", 1, true, oeAll, {{"P1", "P3", "P4", "P5"}}, 1},
        {"", 0, false, oeOdd, {{"P1", "P3", "P5"}}, 1},   // copies below 1 print once
        {"", 1, false, oeEven, {{"P2", "P4"}}, 1},
        {"5,1", 1, false, oeAll, {{"P1", "P5"}}, 1},      // document order
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range + " x" + std::to_string(c.copies));
        // Each case counts only its own job.
        source.jobs.clear();
        report.PrintPreparedReport(c.range, c.copies, c.collate, c.oddEven);
        EXPECT_EQ(Sheets(), c.jobs);
        ASSERT_EQ(source.jobs.size(), 1u);
        EXPECT_EQ(source.jobs[0].options.copies, c.platformCopies);
        EXPECT_EQ(source.jobs[0].options.printer, "Office");
        EXPECT_EQ(source.jobs[0].options.title, "Untitled");
        EXPECT_TRUE(source.jobs[0].ended);
    }
}

// Pages 2 and 3 are landscape, so the run P1, P2–P3, P4 gives three jobs. OnPrintReport still
// fires once for the whole print.
TEST_F(ReportPrint, EachChangeOfPaperStartsANewJob) {
    Prepare(4, {2, 3});
    report.Title = "日报";
    int printReport = 0;
    report.OnPrintReport = [&] { ++printReport; };
    report.PrintPreparedReport("", 1, true, oeAll);
    EXPECT_EQ(Sheets(), (Jobs{{"P1"}, {"P2", "P3"}, {"P4"}}));
    ASSERT_EQ(source.jobs.size(), 3u);
    EXPECT_EQ(source.jobs[1].options.sheet.orientation, 1);
    EXPECT_EQ(source.jobs[1].options.sheet.width, 2970);
    EXPECT_EQ(source.jobs[0].options.sheet.orientation, 0);
    EXPECT_EQ(source.jobs[2].options.title, "日报");
    EXPECT_EQ(printReport, 1);
    // The page takes the printer's metrics: the whole sheet from the printable corner back.
    EXPECT_EQ(report.EMFPages[1].PrintAreaInfo.PPgw, 3508);
}

TEST_F(ReportPrint, NothingIsPrintedForABadRangeAGonePrinterOrAVirtualOne) {
    Prepare(3);
    // Passes only when PrintPreparedReport throws an Error whose text contains `says` and no job
    // was started.
    auto fails = [&](const std::string& range, int oddEven, const std::string& says) {
        try {
            report.PrintPreparedReport(range, 1, true, oddEven);
            ADD_FAILURE() << range << " printed";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
        }
        EXPECT_TRUE(source.jobs.empty());
    };
    // Pages 5 to 9 do not exist in a 3 page report, and "2" under odd-only keeps nothing, so
    // neither has pages to print.
    fails("5-9", oeAll, "没有可打印的页");
    fails("3-2", oeAll, "没有可打印的页");
    fails("2", oeOdd, "奇数页");
    fails("x", oeAll, "不是页号");
    // "Office" is still selected but no longer listed, so StartJob's refusal is what surfaces.
    source.names = {"Other"};
    fails("", oeAll, "“Office”已不存在");
    // The message expected after this selection names the virtual printer, which is refused before
    // any job starts.
    frPrinter().SetPrinterIndex(frPrinter().DefaultPrinter);
    fails("", oeAll, "虚拟打印机");
}

TEST_F(ReportPrint, RefusedJobIsAnErrorAndCancelAbortsTheJob) {
    Prepare(3);
    source.refuse = true;
    EXPECT_THROW(report.PrintPreparedReport("", 1, true, oeAll), Error);
    // A job refused at End still leaves the wrapper not printing.
    EXPECT_FALSE(frPrinter().Printing);
    source.refuse = false;
    source.jobs.clear();

    // Cancel from the progress window after the second sheet.
    struct Progress : TfrProgress {
        int* lines;
        std::vector<std::string>* seen;
        void Start(const std::string& c) override { seen->push_back(c); }
        void SetLine(const std::string& t) override { seen->push_back(t); ++*lines; }
        bool ProcessMessages() override { return *lines == 2; }
        void Finish() override {}
    };
    int lines = 0;
    std::vector<std::string> seen;
    // Each print builds its progress window through this hook, which shares the test's counters.
    frEngineHooks().MakeProgress = [&] {
        auto p = std::make_unique<Progress>();
        p->lines = &lines;
        p->seen = &seen;
        return p;
    };
    report.Title = "日报";
    report.PrintPreparedReport("", 1, true, oeAll);
    EXPECT_TRUE(report.Terminated);
    ASSERT_EQ(source.jobs.size(), 1u);
    EXPECT_TRUE(source.jobs[0].aborted);
    EXPECT_FALSE(source.jobs[0].ended);
    // The start caption carries the title, then one line per page until the cancel after page 2.
    EXPECT_EQ(seen, (std::vector<std::string>{"正在准备报表 - 日报", "正在打印页:  1", "正在打印页:  2"}));
}

TEST_F(ReportPrint, DialogSelectsThePrinterAtOnceRestoresItOnCancelAndChecksTypedPages) {
    std::vector<std::string> boxes;
    frEngineHooks().ErrorBox = [&](const std::string& title, const std::string& text) { boxes.push_back(title + ": " + text); };
    {
        TfrPrintForm form;
        // Three copies with collation off appear in E1 and CollateCB.
        form.SetUp(3, false);
        auto* cb1 = form.findChild<QComboBox*>("CB1");
        ASSERT_EQ(cb1->count(), 2);
        EXPECT_EQ(cb1->itemText(0), QString("Office"));
        EXPECT_EQ(cb1->itemText(1), QString::fromUtf8("虚拟打印机"));
        EXPECT_EQ(form.findChild<QSpinBox*>("E1")->value(), 3);
        EXPECT_FALSE(form.findChild<QCheckBox*>("CollateCB")->isChecked());
        // Choosing an entry selects that printer in the wrapper at once; the virtual one disables
        // the properties button.
        cb1->setCurrentIndex(1);
        EXPECT_TRUE(frPrinter().IsVirtual());
        EXPECT_FALSE(form.findChild<QPushButton*>("PropButton")->isEnabled());
        // Cancelling with Button2 restores the printer selected when the form opened.
        form.findChild<QPushButton*>("Button2")->click();
        EXPECT_EQ(frPrinter().PrinterIndex, 0);
    }
    TfrPrintForm form;
    form.SetUp(1, true);
    auto* e2 = form.findChild<QLineEdit*>("E2");
    auto* ok = form.findChild<QPushButton*>("Button1");
    // Emitting the edit signal directly stands for typing, which switches the choice to RB3.
    emit e2->textEdited(QString());  // typing in the field chooses typed pages
    EXPECT_TRUE(form.findChild<QRadioButton*>("RB3")->isChecked());
    // An empty field and a non-number are both rejected with an error box, and the form is not
    // accepted.
    for (const char* typed : {"", "1,x"}) {
        e2->setText(QString::fromUtf8(typed));
        ok->click();
        EXPECT_NE(form.result(), QDialog::Accepted) << typed;
    }
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("错误: 请输入要打印的页号或页范围"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[1].find("“x”不是页号"), std::string::npos) << boxes[1];
    e2->setText("2-3");
    form.findChild<QComboBox*>("CB2")->setCurrentIndex(oeEven);
    ok->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Pages is the typed range, Copies comes from E1, and OddEven from CB2's index.
    const TfrPrintChoice c = form.Choice(5);
    EXPECT_EQ(c.Pages, "2-3");
    EXPECT_EQ(c.Copies, 1);
    EXPECT_TRUE(c.Collate);
    EXPECT_EQ(c.OddEven, oeEven);
    // With RB2 checked, Pages becomes the number passed to Choice, here "5".
    form.findChild<QRadioButton*>("RB2")->setChecked(true);
    EXPECT_EQ(form.Choice(5).Pages, "5");
}
