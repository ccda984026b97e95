// The automatic report as the operator gets it: built by Tfr over a real SQLite query, prepared by the
// band engine, and checked on the prepared pages for the three layouts (two columns, portrait,
// landscape). With VANTARO_SNAPSHOTS set the first and last page of each are written to /tmp/layouts/.
#include "AppFixture.h"

#include "app/Tfr.h"
#include "base/Colors.h"
#include "base/Rounding.h"
#include "db/Database.h"
#include "db/Query.h"
#include "platform/qt/QtCanvas.h"
#include "report/engine/BandEngine.h"
#include "report/engine/Dataset.h"
#include "report/engine/EMFPages.h"
#include "report/engine/MemoLayout.h"
#include "report/engine/Page.h"
#include "report/engine/PdfExport.h"
#include "report/engine/Report.h"
#include "report/engine/Session.h"
#include "report/engine/Views.h"
#include "support/PreparedText.h"

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace vantaro;
using namespace vantaro::test;

namespace {

const std::string kHospital = "示范人民医院";

// A text object as it stands on a prepared page.
struct Cell {
    int left, top, width, height;
    std::string text;
    int frame;
    Color fill;
    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
};

struct PreparedPage {
    bool landscape;
    int paperWidth, paperHeight;
    std::vector<Cell> cells;

    std::vector<const Cell*> With(const std::string& text) const
    {
        std::vector<const Cell*> out;
        for (const Cell& c : cells)
            if (c.text == text)
                out.push_back(&c);
        return out;
    }
};

// One layout to build: a table, a query over it and what the builder should make of it.
struct Layout {
    const char* name;
    const char* create;
    std::function<std::string(int row)> values; // one row of the insert, without parentheses
    const char* select;
    int rows;
    std::function<std::string(int row)> key; // the shown text that identifies a row
    std::vector<std::string> params = {"开始时间:2003-10-01 00:00:00", "结束时间:2003-10-31 23:59:59"};
};

class AutoReportLayout : public ProgramFolder {
protected:
    void SetUp() override
    {
        ProgramFolder::SetUp();
        savedPrepare_ = frEngineHooks().Prepare;
        InstallBandEngine();
        db_ = std::make_unique<TDatabase>();
        db_->AliasName = "OVRA";
        db_->DatabaseName = "his";
        db_->IniFileName = (folder / "vantaro.ini").string();
        query_ = std::make_unique<TQuery>(db_.get());
        query_->Name = "Query1";
        dataSet_ = std::make_unique<TfrDBDataSet>();
        dataSet_->Name = "frDBDataSet1";
        dataSet_->SetDataSet(query_.get());
        session_.Components.Add(query_.get());
        session_.Components.Add(dataSet_.get());
        report_ = std::make_unique<TfrReport>();
        report_->Dataset = dataSet_.get();
        report_->ShowProgress = false;
        report_->OnGetValue = [](const std::string& name, Variant& value) {
            GetReportValue(name, value, true, kHospital, TSlots{}, TRunState{});
        };
    }

    void TearDown() override
    {
        report_.reset();
        dataSet_.reset();
        query_.reset();
        db_.reset();
        frEngineHooks().Prepare = savedPrepare_;
        ProgramFolder::TearDown();
    }

    static TfrSettings Settings()
    {
        TfrSettings s;
        s.DateMask = "yyyy-mm-dd";
        s.FloatMask = "#,##0.00";
        s.AutoSetPageOrientation = s.AutoSetPageColumn = s.AutoSetFontSize = s.AutoSetDeltailHeigh =
            s.AutoAddSpaceGrid = true;
        s.Left = s.Top = s.Right = s.Bottom = "20";
        s.Backcolor = "clSilver";
        return s;
    }

    // Fills the table, runs the query, builds the automatic report and prepares it.
    void Prepare(const Layout& l, Tfr& builder)
    {
        std::string sql = std::string(l.create) + ";begin;";
        for (int r = 1; r <= l.rows; ++r)
            sql += "insert into t values (" + l.values(r) + ");";
        db_->ExecSQL(sql + "commit;");
        query_->SQL().SetText(l.select);
        query_->Open();
        TfrQuerySource source(*query_);
        builder.SetReport(report_.get());
        builder.SetDataSet(&source);
        builder.SetSettings(Settings());
        builder.SetTitle(std::string(l.name) + "统计表");
        std::string params;
        for (const std::string& line : l.params)
            params += (params.empty() ? "" : "\r\n") + line;
        builder.SetParams(params);
        builder.Measure();
        builder.Build();
        ASSERT_TRUE(report_->PrepareReport()) << frLastPrepareError();
        ASSERT_EQ(frLastPrepareError(), "");
    }

    std::vector<PreparedPage> Pages()
    {
        std::vector<PreparedPage> out;
        TfrEMFPages& pages = report_->EMFPages;
        for (std::size_t i = 0; i < pages.Count(); ++i)
            out.push_back({pages[i].Orientation == poLandscape, pages[i].PaperWidth, pages[i].PaperHeight, {}});
        for (const ShownText& s : PreparedTexts(pages))
            out[static_cast<std::size_t>(s.page)].cells.push_back(
                {s.left, s.top, s.width, s.height, s.text, s.frame, s.fill});
        return out;
    }

    // The page as the preview paints it, 1.5 output pixels per page pixel, into /tmp/layouts/.
    void Snapshot(const std::string& name)
    {
        if (!std::getenv("VANTARO_SNAPSHOTS"))
            return;
        const std::filesystem::path dir = "/tmp/layouts";
        std::filesystem::create_directories(dir);
        TfrEMFPages& pages = report_->EMFPages;
        std::set<std::size_t> which{0, pages.Count() - 1};
        for (std::size_t i : which) {
            TfrEMFPage& p = pages[i];
            const double zoom = 1.5;
            const int w = static_cast<int>(p.PrintAreaInfo.Pgw * zoom), h = static_cast<int>(p.PrintAreaInfo.Pgh * zoom);
            QImage img(w, h, QImage::Format_ARGB32);
            img.fill(Qt::white);
            {
                QtCanvas canvas(&img);
                p.Loaded = 1;
                pages.Draw(i, canvas, PreparedPageTarget(p, Rect{0, 0, w, h}, zoom));
                p.Loaded = 0;
                pages.FreeObjects(i);
            }
            const std::string file = (dir / (name + "-p" + std::to_string(i + 1) + ".png")).string();
            ASSERT_TRUE(img.save(QString::fromStdString(file), "PNG")) << file;
        }
        ExportReportPdf(*report_, (dir / (name + ".pdf")).string());
    }

    std::function<bool(TfrReport&)> savedPrepare_;
    TfrScopedSession session_;
    std::unique_ptr<TDatabase> db_;
    std::unique_ptr<TQuery> query_;
    std::unique_ptr<TfrDBDataSet> dataSet_;
    std::unique_ptr<TfrReport> report_;
};

std::string N(int v) { return std::to_string(v); }

const Layout kNarrow{
    "narrow", "create table t (编号 integer, 姓名 varchar(20))",
    [](int r) { return N(r) + ", '病人" + N(r) + "'"; }, "select 编号, 姓名 from t order by 编号", 130,
    [](int r) { return "病人" + N(r); }};

const Layout kNormal{
    "normal",
    "create table t (编号 integer, 日期 datetime, 科室 varchar(10), 姓名 varchar(20), 金额 float, 备注 varchar(20))",
    [](int r) {
        return N(r) + ", '2003-10-" + (r % 28 < 9 ? "0" : "") + N(r % 28 + 1) + " 08:30:00', '" +
               (r % 2 ? "内科" : "外科") + "', '病人" + N(r) + "', " + N(r * 7) + ".5, '门诊复查'";
    },
    "select 编号, 日期, 科室, 姓名, 金额, 备注 from t order by 编号", 70, [](int r) { return "病人" + N(r); },
    {"开始时间:2003-10-01 00:00:00", "结束时间:2003-10-31 23:59:59", "科室:内科", "类型:门诊", "医生:张三"}};

const Layout kWide{
    "wide",
    "create table t (姓名 varchar(20), 项目一 varchar(10), 项目二 varchar(10), 项目三 varchar(10), 项目四 varchar(10),"
    " 项目五 varchar(10), 项目六 varchar(10), 项目七 varchar(10), 项目八 varchar(10), 项目九 varchar(10),"
    " 项目十 varchar(10), 项目十一 varchar(10), 项目十二 varchar(10), 项目十三 varchar(10), 合计 float)",
    [](int r) {
        std::string s = "'病人" + N(r) + "'";
        for (int c = 1; c <= 13; ++c)
            s += ", '检查" + N(c) + "-" + N(r % 10) + "'";
        return s + ", " + N(r * 11) + ".25";
    },
    "select * from t order by 姓名", 45, [](int r) { return "病人" + N(r); }};

// What every layout must show: each row once, the page number centred in the footer and the hospital
// name at its left on every page, the header above every page's table, the shading on every second
// row inside the table, and the last page ruled down to the footer.
void CheckCommon(const std::vector<PreparedPage>& pages, const Layout& l, const Tfr& builder)
{
    ASSERT_GE(pages.size(), 2u) << l.name;
    std::map<std::string, int> seen;
    for (const PreparedPage& p : pages)
        for (const Cell& c : p.cells)
            ++seen[c.text];
    for (int r = 1; r <= l.rows; ++r)
        EXPECT_EQ(seen[l.key(r)], 1) << l.name << ": row " << r;

    const int margin = 20;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PreparedPage& p = pages[i];
        SCOPED_TRACE(std::string(l.name) + " page " + N(static_cast<int>(i + 1)));
        const auto number = p.With("第" + N(static_cast<int>(i + 1)) + "页");
        ASSERT_EQ(number.size(), 1u);
        const auto hospital = p.With(kHospital);
        ASSERT_EQ(hospital.size(), 1u);
        EXPECT_EQ(hospital[0]->left, margin);
        EXPECT_EQ(number[0]->top, hospital[0]->top);
        // Centred on the page between the margins.
        const int pageWidth = builder.Landscape() ? kTfrLandscapeWidth : kTfrPortraitWidth;
        EXPECT_EQ(number[0]->left, margin);
        EXPECT_EQ(number[0]->width, pageWidth - 2 * margin);

        // Everything of the table lies between the page header and the footer.
        const int footerTop = number[0]->top;
        int tableTop = 1 << 30, tableBottom = 0;
        for (const Cell& c : p.cells)
            if (c.frame == 15) {
                tableTop = std::min(tableTop, c.top);
                tableBottom = std::max(tableBottom, c.Bottom());
                EXPECT_LE(c.Right(), pageWidth - margin + 2) << c.text;
            }
        EXPECT_LE(tableBottom, footerTop);
        const auto header = p.With(builder.FieldPacks()[0].Name);
        ASSERT_FALSE(header.empty());
        EXPECT_EQ(header[0]->top, tableTop);

        // The parameter lines, in order, on the sheet and above the table, on every page.
        int previousTop = margin + 4 - 12;
        for (const std::string& line : l.params) {
            const auto shown = p.With(line);
            ASSERT_EQ(shown.size(), 1u) << line;
            EXPECT_GE(shown[0]->top, margin) << line;
            EXPECT_EQ(shown[0]->top, previousTop + 12) << line;
            EXPECT_LE(shown[0]->Bottom(), tableTop) << line;
            previousTop = shown[0]->top;
        }

        // Shading: filled cells start where a data row starts and are as wide as the table column.
        for (const Cell& c : p.cells)
            if (c.fill == clSilver) {
                EXPECT_EQ(c.frame, 0);
                EXPECT_GE(c.top, tableTop + 30);
            }
    }

    // The last page: empty ruled rows down to within 20 pixels of the footer.
    const PreparedPage& last = pages.back();
    const int footerTop = last.With("第" + N(static_cast<int>(pages.size())) + "页")[0]->top;
    int emptyRows = 0, bottom = 0;
    for (const Cell& c : last.cells)
        if (c.frame == 15) {
            bottom = std::max(bottom, c.Bottom());
            emptyRows += c.text.empty() && c.left == 20 ? 1 : 0;
        }
    EXPECT_GT(emptyRows, 0) << l.name;
    EXPECT_LE(footerTop - bottom, 20) << l.name;
    EXPECT_GE(footerTop - bottom, 0) << l.name;
    // The last page has rows of the result: no page of empty rows only.
    bool rows = false;
    for (int r = 1; r <= l.rows; ++r)
        rows = rows || !last.With(l.key(r)).empty();
    EXPECT_TRUE(rows) << l.name;
}

// Shading: every second printed row is filled, starting with the first, and a fill covers exactly the
// cells of one record: with two columns both records of a row share its shading.
void CheckShading(const std::vector<PreparedPage>& pages, const Tfr& builder, int tableWidth)
{
    std::vector<bool> rows;
    int records = 0, fills = 0, shadedRecords = 0;
    for (const PreparedPage& p : pages) {
        std::set<int> origins; // where the tables of the page start: under the first column's headers
        int headerTop = 0;
        for (const Cell* h : p.With(builder.FieldPacks()[0].Name)) {
            origins.insert(h->left);
            headerTop = h->top;
        }
        std::map<int, std::vector<bool>> byRow;
        for (const Cell& c : p.cells) {
            if (c.fill == clSilver)
                ++fills;
            if (c.frame != 15 || c.text.empty() || c.top <= headerTop || !origins.count(c.left))
                continue;
            ++records;
            bool shaded = false;
            for (const Cell& f : p.cells)
                shaded = shaded || (f.fill == clSilver && f.left == c.left && f.top == c.top &&
                                    f.width == tableWidth && f.height == c.height && f.frame == 0);
            shadedRecords += shaded ? 1 : 0;
            byRow[c.top].push_back(shaded);
        }
        for (const auto& [top, shading] : byRow) {
            for (bool s : shading)
                EXPECT_EQ(s, shading[0]) << "row at " << top;
            rows.push_back(shading[0]);
        }
    }
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], i % 2 == 0) << "printed row " << i + 1;
    // No fill anywhere but under a record.
    EXPECT_EQ(fills, shadedRecords);
    EXPECT_LT(fills, records);
}

int TableWidth(const Tfr& builder)
{
    int w = 0;
    for (const auto& p : builder.FieldPacks())
        w += static_cast<int>(RoundToInt64(p.Width * static_cast<double>(builder.Scale())));
    return w;
}

TEST_F(AutoReportLayout, NarrowResultPrintsInTwoColumns)
{
    Tfr builder;
    Prepare(kNarrow, builder);
    ASSERT_EQ(builder.Columns(), 2);
    const auto pages = Pages();
    Snapshot("narrow");
    CheckCommon(pages, kNarrow, builder);
    const int table = TableWidth(builder);
    CheckShading(pages, builder, table);
    for (const PreparedPage& p : pages) {
        EXPECT_FALSE(p.landscape);
        EXPECT_LT(p.paperWidth, p.paperHeight);
        // Both halves of the page hold rows, each half under its own header.
        int left = 0, right = 0;
        for (const Cell& c : p.cells)
            if (c.text.rfind("病人", 0) == 0)
                (c.left >= 20 + table ? right : left) += 1;
        EXPECT_GT(left, 0);
        EXPECT_GT(right, 0);
        const auto headers = p.With("姓名");
        ASSERT_EQ(headers.size(), 2u);
        EXPECT_GE(headers[1]->left, 20 + table);
        // The second column's rows stand under the second header.
        for (const Cell& c : p.cells) {
            if (c.text.rfind("病人", 0) == 0 && c.left >= 20 + table) {
                EXPECT_EQ(c.left, headers[1]->left);
            }
        }
        // Neither column runs into the other.
        EXPECT_GE(headers[1]->left, headers[0]->Right());
    }
    // Rows go across, then down: row 1 on the left, row 2 beside it.
    const auto r1 = pages[0].With("病人1"), r2 = pages[0].With("病人2");
    ASSERT_EQ(r1.size(), 1u);
    ASSERT_EQ(r2.size(), 1u);
    EXPECT_EQ(r1[0]->top, r2[0]->top);
    EXPECT_GT(r2[0]->left, r1[0]->left);
    // The last page's empty rows fill both columns.
    int emptyRight = 0;
    for (const Cell& c : pages.back().cells)
        emptyRight += c.frame == 15 && c.text.empty() && c.left >= 20 + table ? 1 : 0;
    EXPECT_GT(emptyRight, 0);
}

TEST_F(AutoReportLayout, NormalResultPrintsOneColumnPortrait)
{
    Tfr builder;
    Prepare(kNormal, builder);
    ASSERT_EQ(builder.Columns(), 0);
    ASSERT_FALSE(builder.Landscape());
    const auto pages = Pages();
    Snapshot("normal");
    CheckCommon(pages, kNormal, builder);
    CheckShading(pages, builder, TableWidth(builder));
    for (const PreparedPage& p : pages) {
        EXPECT_FALSE(p.landscape);
        EXPECT_EQ(p.With("姓名").size(), 1u);
    }
}

TEST_F(AutoReportLayout, WideResultTurnsTheSheet)
{
    Tfr builder;
    Prepare(kWide, builder);
    ASSERT_TRUE(builder.Landscape());
    const auto pages = Pages();
    Snapshot("wide");
    CheckCommon(pages, kWide, builder);
    CheckShading(pages, builder, TableWidth(builder));
    for (const PreparedPage& p : pages) {
        EXPECT_TRUE(p.landscape);
        EXPECT_GT(p.paperWidth, p.paperHeight);
        // The table fills the width of the turned sheet.
        int right = 0;
        for (const Cell& c : p.cells)
            if (c.frame == 15)
                right = std::max(right, c.Right());
        EXPECT_GE(right, kTfrLandscapeWidth - 20 - 8);
    }
}

// A query that finds nothing: one page with the whole titles and the line saying so.
TEST_F(AutoReportLayout, EmptyResultPrintsTheTitlesAndSaysThereIsNoData)
{
    const Layout empty{"empty", "create table t (病人姓名 varchar(20), 就诊科室名称 varchar(10), 金额 float)",
                       [](int) { return std::string(); }, "select * from t", 0, [](int) { return std::string(); }};
    Tfr builder;
    Prepare(empty, builder);
    const auto pages = Pages();
    Snapshot("empty");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].With("查询结果没有数据").size(), 1u);
    const int fontSize = builder.FontSize();
    for (const char* title : {"病人姓名", "就诊科室名称", "金额"}) {
        const auto headers = pages[0].With(title);
        ASSERT_FALSE(headers.empty()) << title;
        // A Chinese character of the title's font is about as wide as its point size in pixels.
        EXPECT_GE(headers[0]->width, static_cast<int>(GbLength(title)) / 2 * fontSize) << title;
    }
}

} // namespace
