// The grid's recorded pages on the private CUPS scheduler's test printer (scripts/with-cups.sh): the
// same pages as the PDF, and the preview's page range and copies. Skipped without the scheduler.
#include "AppFixture.h"

#include "../platform/TestPrinter.h"

#include "app/HeadlessReport.h"
#include "app/PrintProject.h"
#include "base/Error.h"
#include "db/DataSource.h"
#include "db/Database.h"
#include "db/Query.h"
#include "grid/DBGridEh.h"
#include "gridprint/PreviewFormEh.h"
#include "gridprint/PrintDBGridEh.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtPrinters.h"
#include "report/engine/Printer.h"

#include <QCoreApplication>

#include <algorithm>
#include <sstream>

using namespace vantaro;
using vantaro::test::DemoFolder;
using vantaro::test::DemoFolderBuilt;
using vantaro::test::ShellOutput;
using vantaro::test::TestPrinter;

namespace {

// The Chinese text of each page in reading order: the job comes back through PostScript, whose
// digit glyphs poppler cannot always name, while the Chinese ones carry their codes.
std::vector<std::string> Chinese(std::vector<std::string> pages)
{
    for (std::string& p : pages)
        p.erase(std::remove_if(p.begin(), p.end(), [](unsigned char c) { return c < 0x80; }), p.end());
    return pages;
}

std::vector<std::string> PdfPages(const std::string& pdf)
{
    std::vector<std::string> pages;
    const std::string all = ShellOutput("pdftotext -layout '" + pdf + "' - 2>/dev/null");
    std::size_t start = 0;
    for (std::size_t ff = all.find('\f'); ff != std::string::npos; start = ff + 1, ff = all.find('\f', start))
        pages.push_back(all.substr(start, ff - start));
    return pages;
}

class GridCupsPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::App();
        InstallFontSubstitutions();
        folder = DemoFolder();
        if (!DemoFolderBuilt())
            GTEST_SKIP() << "demo program folder not built (ninja program_folder)";
        if (!printer.Available())
            GTEST_SKIP() << "no test printer (run under scripts/with-cups.sh)";
        frPrinter().Initialize(&source);
        TPreviewFormEh::SetPrinterSource(&source);
        active = true;
    }
    void TearDown() override
    {
        if (!active)
            return;
        TPreviewFormEh::SetPrinterSource(nullptr);
        frPrinter().Initialize(nullptr);
    }

    std::filesystem::path folder;
    TestPrinter printer;
    QtPrinterSource source;
    bool active = false;
};

} // namespace

TEST_F(GridCupsPrint, CommandPrintsTheSamePagesAsItsPdf)
{
    THeadlessRequest request;
    request.Command = THeadlessCommand::GridPrint;
    request.Query = "门诊日报";
    const std::string pdf = (std::filesystem::temp_directory_path() /
                             ("vantaro-grid-" + std::to_string(::getpid()) + ".pdf")).string();
    request.PdfFile = pdf;
    std::ostringstream log;
    const THeadlessGridResult viaPdf = RunHeadlessGridPrint(folder.string(), request, log);
    request.PdfFile.clear();
    request.Printer = printer.Name();
    const THeadlessGridResult viaPrinter = RunHeadlessGridPrint(folder.string(), request, log);
    EXPECT_EQ(viaPdf.Pages, viaPrinter.Pages);
    ASSERT_TRUE(printer.ReadJob()) << log.str();
    const std::vector<std::string> printed = Chinese(printer.PageTexts());
    const std::vector<std::string> written = Chinese(PdfPages(pdf));
    ASSERT_EQ(printed.size(), static_cast<std::size_t>(viaPdf.Pages));
    // The same characters on each page; the order a text extractor reads titles set on two lines in
    // differs between the printer's PostScript and the PDF.
    auto sorted = [](std::vector<std::string> pages) {
        for (std::string& page : pages) {
            std::u32string chars = QString::fromStdString(page).toStdU32String();
            std::sort(chars.begin(), chars.end());
            page = QString::fromStdU32String(chars).toStdString();
        }
        return pages;
    };
    EXPECT_EQ(sorted(printed), sorted(written));
    EXPECT_NE(printed[0].find("门诊日报"), std::string::npos) << printed[0];
    const std::vector<std::string> raw = printer.PageTexts();
    for (std::size_t i = 0; i < raw.size(); ++i)
        EXPECT_NE(raw[i].find("第" + std::to_string(i + 1) + "页"), std::string::npos) << i;
    std::filesystem::remove(pdf);

    // A printer that is not there stops the run before the query.
    request.Printer = "VantaroNoSuchPrinter";
    EXPECT_THROW(RunHeadlessGridPrint(folder.string(), request, log), Error);
}

TEST_F(GridCupsPrint, PreviewPrintsThePageRangeWithCopies)
{
    TDatabase db;
    db.AliasName = "OVRA";
    db.DatabaseName = "his";
    db.IniFileName = (folder / "vantaro.ini").string();
    TQuery query(&db);
    query.SQL().Add("select 1 as n union all select 2");
    query.Open();
    TDataSource data;
    data.SetDataSet(&query);
    TDBGridEh grid;
    grid.SetDataSource(&data);
    TPrintDBGridEh print;
    print.SetDBGridEh(&grid);
    print.PageFooter.CenterText = "第&[Page]页";
    print.BeforeGridText = std::string(400, '\n').replace(0, 1, "x");  // several pages of text first
    for (int i = 0; i < 200; ++i) print.BeforeGridText += "行" + std::to_string(i) + "\n";
    TPreviewFormEh form;
    print.PrintTo(form.Printer());
    ASSERT_GE(form.Printer().PageCount(), 3);
    form.PrintPages(printer.Name(), 2, 3, 2);
    ASSERT_TRUE(printer.ReadJob());
    std::vector<int> numbers;
    for (const std::string& text : printer.PageTexts()) {
        const std::size_t at = text.rfind("第");
        numbers.push_back(at == std::string::npos ? 0 : std::atoi(text.c_str() + at + std::string("第").size()));
    }
    EXPECT_EQ(numbers, (std::vector<int>{2, 3, 2, 3}));
}
