// The readable fit of the printed columns: figures whole, text on one or two lines before it is ever
// shortened, the key columns and the whole table title on every sheet across.
#include "PrintFixture.h"

#include "db/Query.h"
#include "grid/ColumnFooterEh.h"
#include "gridprint/PreviewPdf.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

namespace vantaro {
namespace {

using test::PageText;
using test::TextsOf;

const char* const kDepartments[] = {"心血管内科", "消化内科", "呼吸与危重症医学科", "骨科"};
const char* const kDiagnoses[] = {"高血压", "急性上呼吸道感染伴发热及咳嗽", "冠状动脉粥样硬化性心脏病（稳定型心绞痛）",
                                  "腰椎间盘突出症", "慢性胃炎"};

class Readable : public test::PrintGrid {
protected:
    void SetUp() override {
        test::PrintApp();
        std::string sql = "create table v (科室 varchar(40), 医生 varchar(20), 诊断 varchar(200)";
        for (int k = 1; k <= kFees; ++k) sql += ", 费用" + std::to_string(k) + " float";
        data.Exec(sql + ")");
        data.Exec("begin");
        for (int i = 0; i < 60; ++i) {
            std::string row = std::string("insert into v values ('") + kDepartments[i % 4] + "', '医生" +
                              std::to_string(i % 7) + "', '" + kDiagnoses[i % 5] + "'";
            for (int k = 1; k <= kFees; ++k) row += ", " + std::to_string((i + 1) * 1234.5 * k);
            data.Exec(row + ")");
        }
        data.Exec("commit");
        grid.SetDataSource(&data.source);
        data.Open("select * from v order by rowid");
        grid.SetUseMultiTitle(true);
        grid.SetFooterRowCount(1);
        for (int i = 0; i < grid.Columns().Count(); ++i) {
            TColumnEh& c = grid.Columns()[i];
            // As the main window sets the result grid: amounts with thousands, a totals row.
            if (i >= 3) {
                c.SetDisplayFormat("#,##0.00");
                c.Footer().SetValueType(TFooterValueType::fvtSum);
                c.Footer().SetDisplayFormat("#,##0.00");
            }
            c.SetWidth(30);  // as narrow as a window may leave them
        }
        Column("科室").Footer().SetValueType(TFooterValueType::fvtStaticText);
        Column("科室").Footer().SetValue("合计");
        grid.SumList().SetActive(true);
        print.SetDBGridEh(&grid);
        print.Options.Include(pghReadableColWidths);
        print.PrintFontName = "宋体";
        print.Title = "门诊就诊明细（2026年全年，含全部临床科室）";
    }
    // As the print setup's "典型" does.
    void SetGridFontSizes(int points) {
        auto sized = [points](Font f) {
            f.size = points;
            f.height = 0;
            return f;
        };
        grid.SetFont(sized(grid.Font()));
        grid.SetTitleFont(sized(grid.TitleFont()));
        grid.SetFooterFont(sized(grid.FooterFont()));
    }
    // Texts of each page.
    std::vector<std::vector<PageText>> Pages() {
        std::vector<std::vector<PageText>> pages;
        for (int i = 0; i < target.PageCount(); ++i) pages.push_back(TextsOf(target.Page(i)));
        return pages;
    }
    static constexpr int kFees = 10;
};

TEST_F(Readable, FiguresWholeTextOnTwoLinesKeysAndTitleOnEverySheet) {
    SetGridFontSizes(12);
    print.PrintTo(target);
    const auto pages = Pages();
    ASSERT_GE(pages.size(), 2u);

    // Every amount and every total printed whole, somewhere.
    std::set<std::string> printed;
    for (const auto& page : pages)
        for (const PageText& t : page) printed.insert(t.text);
    TQuery& q = data.query;
    for (int r = 0; r < q.RecordCount(); ++r) {
        q.SetRecNo(r + 1);
        for (int k = 3; k < grid.Columns().Count(); ++k) {
            const std::string text = grid.Columns()[k].DisplayText();
            EXPECT_TRUE(printed.count(text)) << "row " << r << " column " << k << " \"" << text << "\"";
        }
    }
    for (const auto& page : pages)
        for (const PageText& t : page) EXPECT_EQ(t.text.find("..."), std::string::npos) << t.text;

    // The departments whole; a long diagnosis on two lines that read as the diagnosis.
    for (const char* d : kDepartments) EXPECT_TRUE(printed.count(d)) << d;
    for (const char* d : kDiagnoses) {
        bool whole = printed.count(d) > 0;
        for (const std::string& first : printed)
            if (!whole && !first.empty() && std::string(d).starts_with(first) && first.size() < std::strlen(d))
                whole = printed.count(std::string(d).substr(first.size())) > 0;
        EXPECT_TRUE(whole) << d;
    }

    // Every sheet: the whole title once, the key column's title and its departments beside the figures.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        int titles = 0, keys = 0, departments = 0;
        for (const PageText& t : pages[i]) {
            titles += t.text == print.Title;
            keys += t.text == "科室";
            departments += t.text == kDepartments[0];
        }
        EXPECT_EQ(titles, 1) << "page " << i + 1;
        EXPECT_EQ(keys, 1) << "page " << i + 1;
        EXPECT_GT(departments, 0) << "page " << i + 1;
    }
    // For the eye: the first two sheets as the PDF shows them.
    const QString snapshots = qEnvironmentVariable("VANTARO_SNAPSHOTS");
    if (!snapshots.isEmpty()) {
        const std::string file = data.folder / "readable.pdf";
        ExportPreviewPdf(target, file);
        const std::string png = QDir(snapshots).filePath("grid-print-readable").toStdString();
        EXPECT_EQ(std::system(("pdftoppm -r 60 -f 1 -l 2 -png '" + file + "' '" + png + "'").c_str()), 0);
    }
}

// "典型" prints the grid at 12 points, without it at 9: the printed text is larger, and takes more sheets.
TEST_F(Readable, TheFontSizeShowsOnPaper) {
    std::map<int, std::pair<int, int>> seen;  // points -> pages, text height of a department
    for (int points : {9, 12}) {
        SetGridFontSizes(points);
        print.PrintTo(target);
        int height = 0;
        for (const PageText& t : TextsOf(target.Page(0)))
            if (t.text == kDepartments[0]) height = t.fontHeight;
        seen[points] = {target.PageCount(), height};
    }
    EXPECT_GT(seen[12].second, seen[9].second);
    EXPECT_GT(seen[12].first, seen[9].first);
}

} // namespace
} // namespace vantaro
