// A report written to PDF while it is prepared, its pages drawn and compressed on a second thread: the
// same file as on one thread, and a page that cannot be written stops the preparation.
#include "ReportFixtures.h"
#include "base/File.h"
#include "report/engine/BandEngine.h"
#include "report/engine/Dataset.h"
#include "report/engine/PdfExport.h"
#include "report/engine/Session.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>

using namespace vantaro;
using namespace vantaro::test;

namespace {

// Many pages, each with a picture, a thick rule, a heading in a bold face, wrapped and framed text in
// two more faces, text sized to fit when drawn, and the page count of the first pass.
void BuildLongList(TfrReport& r, TfrDataset& rows) {
    r.Clear();
    r.Dataset = &rows;
    r.DoublePass = true;
    TfrPage& page = r.Pages.Add();
    AddBand(page, btPageHeader, 10, 90);
    auto* title = Text(page, 20, 20, 300, 30, "门诊清单 第 [Page#] 页 / 共 [TotalPages] 页");
    title->MemoFont.name = "黑体";
    title->MemoFont.size = 16;
    title->MemoFont.bold = true;
    auto* pic = AddView<TfrPictureView>(page, 420, 15, 120, 70);
    pic->Picture.SetJpeg(Gradient(64, 48), 85);
    pic->Flags = flStretched | flPictRatio | flPictCenter;
    auto* rule = AddView<TfrLineView>(page, 20, 90, 520, 3);
    rule->FrameWidth = 6;
    rule->FrameColor = 0x800000;
    auto* data = AddBand(page, btMasterData, 110, 36);
    data->Flags |= flStretched;
    auto* line = Text(page, 20, 110, 60, 18, "[Line#]");
    line->FrameTyp = 15;
    line->Alignment = frtaRight;
    auto* wrapped = Text(page, 90, 110, 200, 18, "记录 [Line#]: a line long enough to wrap inside its cell");
    wrapped->Flags |= flStretched | flWordWrap;
    wrapped->MemoFont.name = "宋体";
    wrapped->MemoFont.size = 11;
    wrapped->FrameTyp = 15;
    auto* amount = Text(page, 300, 110, 120, 18, "[FormatFloat('#,##0.00', [Line#] * 7.25)]");
    amount->MemoFont.italic = true;
    amount->FillColor = 0xE0E0E0;
    // Sized to its text when the page is drawn, measured there.
    auto* sized = Text(page, 430, 110, 40, 18, "第 [Line#] 条");
    sized->Flags |= flAutoSize;
    sized->FrameTyp = 15;
}

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Written {
    std::size_t pages = 0;       // in the report
    std::size_t handed = 0;      // pages handed to the writer
    std::size_t handedEarly = 0; // of them, while the report was still preparing
    std::optional<std::string> error;
    std::string pdf;
};

// Prepares the long list, writing its pages as they are final. `fail` runs on the file before
// anything is written.
Written Stream(const std::filesystem::path& file, bool background, int rows,
               const std::function<void(AtomicFile&)>& fail = {}) {
    TfrScopedSession session;
    TfrUserDataset data;
    data.RangeEnd = reCount;
    data.RangeEndCount = rows;
    TfrReport r;
    BuildLongList(r, data);
    Written out;
    {
        AtomicFile pdf(file.string());
        if (fail) fail(pdf);
        TPdfPageWriter writer(pdf, background);
        bool preparing = true;
        r.EMFPages.SetPageSink([&](TfrEMFPages& pages, std::size_t index) {
            try {
                writer.Write(pages, index);
            } catch (const std::exception& e) {
                out.error = e.what();
                throw;
            }
            ++out.handed;
            if (preparing) ++out.handedEarly;
        });
        try {
            frPrepareReport(r, session);
            preparing = false;
            if (!out.error) {
                r.EMFPages.PagesFinal(r.EMFPages.Count());
                writer.Finish();
                pdf.Commit();
            }
        } catch (const std::exception& e) {
            if (!out.error) out.error = e.what();
        }
        r.EMFPages.SetPageSink({});
        out.pages = r.EMFPages.Count();
    }
    out.pdf = ReadAll(file);
    return out;
}

class PdfPipeline : public ::testing::Test {
protected:
    void SetUp() override {
        QtApp<QGuiApplication>();
        // The second thread is what is tested here, whatever the environment asks of the program.
        threads_.Unset();
    }
    ScopedEnv threads_{"VANTARO_THREADS"};
};

} // namespace

// Written as the pages are final, on one thread or two, the file is byte for byte the one written from
// the whole prepared report.
TEST_F(PdfPipeline, PagesDrawnOnASecondThreadGiveTheSameFileAsOnOne) {
    const TempFolder dir;
    constexpr int kRows = 400;
    std::string whole;
    {
        TfrScopedSession session;
        TfrUserDataset data;
        data.RangeEnd = reCount;
        data.RangeEndCount = kRows;
        TfrReport r;
        BuildLongList(r, data);
        ASSERT_TRUE(frPrepareReport(r, session)) << session.LastPrepareError;
        ASSERT_GT(r.EMFPages.Count(), 20u) << "more pages than wait between the threads";
        ExportReportPdf(r, dir / "whole.pdf");
        whole = ReadAll(dir / "whole.pdf");
    }
    for (const bool background : {false, true}) {
        const Written w = Stream(dir.Path() / "streamed.pdf", background, kRows);
        ASSERT_FALSE(w.error) << *w.error;
        EXPECT_EQ(w.handedEarly, w.pages - 1) << background;
        EXPECT_TRUE(w.pdf == whole) << background << ": " << w.pdf.size() << " bytes, not " << whole.size();
    }
}

// A disk that fills while the second thread writes stops the preparation with the same message as on
// one thread, and leaves neither the file nor its temporary.
TEST_F(PdfPipeline, AFullDiskOnTheSecondThreadStopsThePreparationAndLeavesNoFile) {
    const TempFolder dir;
    const std::filesystem::path file = dir.Path() / "out.pdf";
    const auto fillsUp = [](AtomicFile& pdf) {
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0);
        ASSERT_GE(::dup2(full, pdf.Descriptor()), 0);
        ::close(full);
    };
    std::optional<Written> oneThread;
    for (const bool background : {false, true}) {
        const Written w = Stream(file, background, 4000, fillsUp);
        ASSERT_TRUE(w.error) << background;
        EXPECT_NE(w.error->find(file.string()), std::string::npos) << *w.error;
        EXPECT_NE(w.error->find("No space left on device"), std::string::npos) << *w.error;
        EXPECT_LT(w.handed, 60u) << background << ": the preparation went on";
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << background;
        if (oneThread) {
            EXPECT_EQ(*w.error, *oneThread->error);
            // The page that failed was drawn while the next ones were prepared and handed over.
            EXPECT_GT(w.handed, oneThread->handed);
        }
        oneThread = w;
    }
}
