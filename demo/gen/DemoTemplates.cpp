/*
 * Builds six report templates through the report object model and saves each as a ".frf" named
 * after its query. Each template function makes one Builder per page it needs. Every Builder
 * appends a page, sets margins of 30 and places bands and views on it, naming each view by its
 * prefix and a count shared across the whole report. Templates() pairs query names with build
 * functions, and Plain adapts the ones that need no logo folder. DemoTemplateNames lists those
 * names in order; WriteDemoTemplates builds a fresh report for each one and saves it.
 */
#include "DemoTemplates.h"

#include "report/engine/Page.h"
#include "report/engine/Report.h"
#include "report/engine/Views.h"

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>

namespace vantaro::demo {

namespace {

// The four frame sides combined into one box, used for framed cells, the logos and the diagnosis
// text.
constexpr int kAllFrames = frftLeft | frftTop | frftRight | frftBottom;
constexpr std::int32_t kNumberFormat = 0x0104002E;  // user-defined number pattern, "." decimals
// Thousands separators and two decimals: 1234.5 shows as 1,234.50.
const char* const kMoney = "#,##0.00";

// Objects are named as the designer names them, so the templates open and edit like any other.
class Builder {
public:
    // page_ is declared before next_, so Pages.Add runs before Names(r). The first Builder of a
    // report therefore sees one page and resets the name counters; if the order were reversed, the
    // count would still be zero and no reset would happen.
    explicit Builder(TfrReport& r, bool landscape = false) : page_(r.Pages.Add()), next_(Names(r))
    {
        page_.Margins = Rect{30, 30, 30, 30};
        if (landscape) page_.SetProperty("Orientation", poLandscape);
    }
    TfrPage& Page() { return page_; }
    // The page width less the two side margins of 30, so a view at left 30 with this width spans
    // the printable line.
    int Width() const { return page_.PixelWidth() - 60; }

    // Horizontal bands take only a top and a height, with left and width left at 0. FormatString
    // receives what the templates pass: a dataset name, a count such as "1", or, for group
    // headers, the field expression set afterwards.
    TfrBandView* Band(int kind, int top, int height, const std::string& source = {})
    {
        auto* b = page_.Add<TfrBandView>();
        b->SetBandType(kind);
        b->SetBounds(0, top, 0, height);
        b->FormatString = source;
        Name(*b);
        return b;
    }
    // The vertical counterpart of Band: only left and width are given, with top and height at 0.
    TfrBandView* Cross(int kind, int left, int width, const std::string& source = {})
    {
        auto* b = page_.Add<TfrBandView>();
        b->SetBandType(kind);
        b->SetBounds(left, 0, width, 0);
        b->FormatString = source;
        Name(*b);
        return b;
    }
    // Vertical centring is always added to the requested alignment, and Flags is replaced by word
    // wrap alone. Callers that want other flags or pure left alignment must overwrite these fields
    // whole, as DiagnosesSplit does.
    TfrMemoView* Text(int left, int top, int width, int height, const std::string& text, int align = frtaLeft,
                      bool frame = false, int size = 9)
    {
        auto* m = page_.Add<TfrMemoView>();
        m->SetBounds(left, top, width, height);
        m->Memo = {text};
        m->MemoFont.name = "宋体";
        m->MemoFont.size = size;
        m->Alignment = align | frtaMiddle;
        m->Flags = flWordWrap;
        if (frame) m->FrameTyp = kAllFrames;
        Name(*m);
        return m;
    }
    // Right-aligned and framed unless told otherwise, with the money pattern applied to the
    // expression's value.
    TfrMemoView* Money(int left, int top, int width, int height, const std::string& text, bool frame = true)
    {
        auto* m = Text(left, top, width, height, text, frtaRight, frame);
        m->Format = kNumberFormat;
        m->FormatString = kMoney;
        return m;
    }
    // A picture read from a file, drawn whole and in proportion inside its box.
    TfrPictureView* Picture(int left, int top, int width, int height, const std::filesystem::path& file)
    {
        auto* v = page_.Add<TfrPictureView>();
        v->SetBounds(left, top, width, height);
        // A picture that cannot be read throws, which ends WriteDemoTemplates. DailyWithLogos is
        // last in Templates(), so by then the other five files are already saved.
        if (!v->Picture.LoadFromFile(file.string())) throw std::runtime_error("cannot read the picture " + file.string());
        v->Flags = flStretched | flPictRatio | flPictCenter;
        Name(*v);
        return v;
    }
    // `page` is the index of the report page the sub-report prints. SideBySide passes 1 and 2 for
    // the second and third pages it adds, so the index counts from zero.
    TfrSubReportView* SubReport(int left, int top, int width, int height, int page)
    {
        auto* v = page_.Add<TfrSubReportView>();
        v->SetBounds(left, top, width, height);
        v->SubPage = page;
        Name(*v);
        return v;
    }
    TfrMemoView* Title(const std::string& text, int top = 30)
    {
        // Sixteen-point bold and centred across the printable width; the default top of 30 matches
        // the report title bands the templates place at 30.
        auto* m = Text(30, top, Width(), 36, text, frtaCenter, false, 16);
        m->MemoFont.bold = true;
        return m;
    }
    void PageFooter(int top)
    {
        Band(btPageFooter, top, 24);
        Text(30, top + 4, 300, 18, "[单位名称]");
        // Both texts sit 4 below the top of the 24-high band. The unit name is left-aligned in 300
        // and the page number is centred across the full width, so they share the line without
        // meeting.
        Text(30, top + 4, Width(), 18, "第[PAGE#]页", frtaCenter);
    }

private:
    void Name(TfrView& v)
    {
        // Indexing inserts 0 for a new prefix, so the first view of a kind gets its prefix
        // followed by 1, the next 2, and so on, across every Builder of the same report.
        int& n = next_[v.NamePrefix];
        v.Name = v.NamePrefix + std::to_string(++n);
    }
    // Names are unique in the whole report, whichever page holds the object.
    static std::map<std::string, int>& Names(TfrReport& r)
    {
        // Keyed by the report's address and kept for the life of the program. Clearing on the
        // first page means a new report that reuses an earlier one's address starts again from 1.
        static std::map<const TfrReport*, std::map<std::string, int>> names;
        if (r.Pages.Count() == 1) names[&r].clear();
        return names[&r];
    }
    TfrPage& page_;
    std::map<std::string, int>& next_;
};

// Field("科室") gives [Query1."科室"], the bracketed field reference the report expressions read.
std::string Field(const std::string& name) { return "[Query1.\"" + name + "\"]"; }

// 科室收入日报: one row per department and day, a group per department with its sums, a grand total.
void DailyByDepartment(TfrReport& r)
{
    Builder b(r);
    b.Band(btReportTitle, 30, 50);
    b.Title("科室收入日报");
    b.Text(30, 66, 400, 14, "[开始时间] 至 [结束时间]", frtaLeft, false, 8);
    // Each column starts where the one before ends: 30 + 220 = 250, 250 + 120 = 370, and so on up
    // to 610 + 120 = 730.
    const int cols[] = {30, 250, 370, 490, 610};
    const int widths[] = {220, 120, 120, 120, 120};
    const char* heads[] = {"日期", "就诊人次", "初诊人次", "药品费", "总金额"};
    auto* header = b.Band(btPageHeader, 90, 24);
    (void)header;
    for (int i = 0; i < 5; ++i) b.Text(cols[i], 90, widths[i], 24, heads[i], frtaCenter, true)->FillColor = 0xE0E0E0;
    // The group header breaks on the department field; the group footer at 190 sums each
    // department's rows and the summary at 230 sums all of them.
    auto* group = b.Band(btGroupHeader, 130, 22);
    group->FormatString = Field("科室");
    b.Text(30, 130, 700, 22, "科室：" + Field("科室"))->MemoFont.bold = true;
    b.Band(btMasterData, 160, 20, "frDBDataSet1");
    b.Text(cols[0], 160, widths[0], 20, Field("日期"), frtaCenter, true);
    b.Text(cols[1], 160, widths[1], 20, Field("就诊人次"), frtaRight, true);
    b.Text(cols[2], 160, widths[2], 20, Field("初诊人次"), frtaRight, true);
    b.Money(cols[3], 160, widths[3], 20, Field("药品费"));
    b.Money(cols[4], 160, widths[4], 20, Field("总金额"));
    b.Band(btGroupFooter, 190, 22);
    b.Text(cols[0], 190, widths[0], 22, Field("科室") + " 小计", frtaRight, true);
    b.Text(cols[1], 190, widths[1], 22, "[SUM(" + Field("就诊人次") + ")]", frtaRight, true);
    b.Text(cols[2], 190, widths[2], 22, "[SUM(" + Field("初诊人次") + ")]", frtaRight, true);
    b.Money(cols[3], 190, widths[3], 22, "[SUM(" + Field("药品费") + ")]");
    b.Money(cols[4], 190, widths[4], 22, "[SUM(" + Field("总金额") + ")]");
    b.Band(btReportSummary, 230, 26);
    b.Text(cols[0], 230, widths[0], 26, "总计", frtaRight, true)->MemoFont.bold = true;
    b.Text(cols[1], 230, widths[1], 26, "[SUM(" + Field("就诊人次") + ")]", frtaRight, true);
    b.Text(cols[2], 230, widths[2], 26, "[SUM(" + Field("初诊人次") + ")]", frtaRight, true);
    b.Money(cols[3], 230, widths[3], 26, "[SUM(" + Field("药品费") + ")]");
    b.Money(cols[4], 230, widths[4], 26, "[SUM(" + Field("总金额") + ")]");
    b.PageFooter(300);
}

// 科室医生就诊明细: departments, then their doctors, then each doctor's visits, with sums at both levels.
void DepartmentsDoctorsVisits(TfrReport& r)
{
    Builder b(r);
    b.Band(btReportTitle, 30, 50);
    b.Title("科室医生就诊明细");
    b.Text(30, 66, 400, 14, "[开始时间] 至 [结束时间]", frtaLeft, false, 8);
    const int cols[] = {50, 130, 230, 330, 600};
    const int widths[] = {80, 100, 100, 270, 110};
    const char* heads[] = {"就诊号", "就诊时间", "病人", "诊断", "总金额"};
    b.Band(btPageHeader, 90, 24);
    for (int i = 0; i < 5; ++i) b.Text(cols[i], 90, widths[i], 24, heads[i], frtaCenter, true)->FillColor = 0xE0E0E0;
    // Two nested groups, department outside and doctor inside. The footers are placed in reverse
    // order, doctor at 220 and department at 250, so each doctor's count and sum print before the
    // department's.
    b.Band(btGroupHeader, 130, 24)->FormatString = Field("科室");
    b.Text(30, 130, 700, 24, "科室：" + Field("科室"), frtaLeft, false, 11)->MemoFont.bold = true;
    b.Band(btGroupHeader, 160, 20)->FormatString = Field("医生");
    b.Text(40, 160, 600, 20, "医生：" + Field("医生") + "（" + Field("职称") + "）")->MemoFont.bold = true;
    b.Band(btMasterData, 190, 20, "frDBDataSet1");
    b.Text(cols[0], 190, widths[0], 20, Field("就诊号"), frtaRight, true);
    auto* when = b.Text(cols[1], 190, widths[1], 20, Field("就诊时间"), frtaCenter, true);
    when->Format = 0x0204002C;
    // Shows month-day and hour:minute of the visit time.
    when->FormatString = "mm-dd hh:nn";
    b.Text(cols[2], 190, widths[2], 20, Field("病人"), frtaLeft, true);
    b.Text(cols[3], 190, widths[3], 20, Field("诊断"), frtaLeft, true);
    b.Money(cols[4], 190, widths[4], 20, Field("总金额"));
    b.Band(btGroupFooter, 220, 20);
    b.Text(cols[3], 220, widths[3], 20, Field("医生") + " 共 [COUNT()] 人次", frtaRight);
    b.Money(cols[4], 220, widths[4], 20, "[SUM(" + Field("总金额") + ")]");
    b.Band(btGroupFooter, 250, 22);
    b.Text(cols[3], 250, widths[3], 22, Field("科室") + " 共 [COUNT()] 人次", frtaRight)->MemoFont.bold = true;
    b.Money(cols[4], 250, widths[4], 22, "[SUM(" + Field("总金额") + ")]");
    b.Band(btReportSummary, 290, 26);
    b.Text(cols[3], 290, widths[3], 26, "总计 [COUNT()] 人次", frtaRight)->MemoFont.bold = true;
    b.Money(cols[4], 290, widths[4], 26, "[SUM(" + Field("总金额") + ")]");
    b.PageFooter(340);
}

// 科室月收入横表: a cross band of the twelve months; each row a department, each column a month.
void MonthsAcross(TfrReport& r)
{
    // Landscape, for the wide row of twelve month columns.
    Builder b(r, true);
    b.Band(btReportTitle, 30, 50);
    b.Title("科室月收入横表");
    b.Text(30, 66, 400, 14, "[开始时间] 至 [结束时间]", frtaLeft, false, 8);
    // The month of the column picks the field of the row.
    std::string month = "0";
    // Built from 12 down to 1, so the outermost test is month 1. The result reads IF([LINE#] = 1,
    // [Query1."月1"], IF([LINE#] = 2, … , IF([LINE#] = 12, [Query1."月12"], 0)…)). Column 3 thus
    // reads 月3, and any other column number falls through to 0.
    for (int m = 12; m >= 1; --m)
        month = "IF([LINE#] = " + std::to_string(m) + ", " + Field("月" + std::to_string(m)) + ", " + month + ")";
    const int head = 80, col = 68, foot = 90;  // 12 months and the year across a landscape sheet
    // The three cross bands sit edge to edge: header 30–110, month data 110–178, year footer
    // 178–268. The data band repeats 12 times, so the row reaches 30 + 80 + 12 × 68 + 90 = 1016.
    b.Cross(btCrossHeader, 30, head)->SetProperty("RepeatHeader", true);
    b.Cross(btCrossData, 30 + head, col, "12");
    b.Cross(btCrossFooter, 30 + head + col, foot);
    const int x1 = 30 + head, x2 = 30 + head + col;
    b.Band(btPageHeader, 90, 24);
    b.Text(30, 90, head, 24, "科室", frtaCenter, true)->FillColor = 0xE0E0E0;
    b.Text(x1, 90, col, 24, "[LINE#]月", frtaCenter, true)->FillColor = 0xE0E0E0;
    b.Text(x2, 90, foot, 24, "全年", frtaCenter, true)->FillColor = 0xE0E0E0;
    b.Band(btMasterData, 130, 20, "frDBDataSet1");
    b.Text(30, 130, head, 20, Field("科室"), frtaLeft, true);
    b.Money(x1, 130, col, 20, "[" + month + "]")->MemoFont.size = 8;
    b.Money(x2, 130, foot, 20, Field("全年"));
    // The footer under the rows totals each month; its aggregates go by column.
    b.Band(btMasterFooter, 160, 22);
    b.Text(30, 160, head, 22, "合计", frtaCenter, true)->MemoFont.bold = true;
    // The same month expression inside SUM, so each column's footer totals its own month.
    b.Money(x1, 160, col, 22, "[SUM(" + month + ")]")->MemoFont.size = 7;
    b.Band(btReportSummary, 190, 30);
    b.Text(30, 196, 500, 20, "全年合计：[SUM(" + Field("全年") + ") #N#,##0.00]")->MemoFont.bold = true;
    b.PageFooter(400);
}

// 科室诊断汇总: each department's visits and diagnoses as one long text, in a band that splits
// across pages ("Breaked").
void DiagnosesSplit(TfrReport& r)
{
    Builder b(r);
    b.Band(btReportTitle, 30, 50);
    b.Title("科室诊断汇总");
    b.Text(30, 66, 400, 14, "[开始时间] 至 [结束时间]", frtaLeft, false, 8);
    // Breaked and Stretched let a department's band grow with its diagnoses and carry the rest
    // onto the next page.
    auto* data = b.Band(btMasterData, 90, 60, "frDBDataSet1");
    data->SetProperty("Breaked", true);
    data->SetProperty("Stretched", true);
    b.Text(30, 90, 300, 22, "科室：" + Field("科室"), frtaLeft, false, 11)->MemoFont.bold = true;
    b.Text(330, 90, 200, 22, "就诊 " + Field("就诊人次") + " 人次", frtaRight);
    b.Money(530, 90, 200, 22, "金额 " + Field("总金额"), false);
    auto* text = b.Text(30, 114, 700, 36, Field("诊断"));
    // Replaces the left-and-middle alignment Text set with left alone, and the flags with stretch
    // plus wrap, so the framed box grows to fit the whole text.
    text->Alignment = frtaLeft;
    text->Flags = flStretched | flWordWrap;
    text->FrameTyp = kAllFrames;
    b.Band(btReportSummary, 170, 26);
    b.Text(330, 170, 200, 26, "共 [SUM(" + Field("就诊人次") + ")] 人次", frtaRight)->MemoFont.bold = true;
    b.Money(530, 170, 200, 26, "[SUM(" + Field("总金额") + ")]", false)->MemoFont.bold = true;
    b.PageFooter(300);
}

// 科室收入对照: two sub-reports side by side in one band, the departments' totals on the left and the
// daily rows on the right; the band goes on over the next pages until the longer one is done.
void SideBySide(TfrReport& r)
{
    Builder main(r);
    main.Band(btReportTitle, 30, 50);
    main.Title("科室收入对照");
    main.Text(30, 66, 400, 14, "[开始时间] 至 [结束时间]", frtaLeft, false, 8);
    // A source of "1", so the band holding both sub-reports prints once.
    main.Band(btMasterData, 90, 40, "1");
    main.Text(30, 90, 300, 18, "各科室合计", frtaCenter)->MemoFont.bold = true;
    main.Text(350, 90, 380, 18, "逐日明细", frtaCenter)->MemoFont.bold = true;
    main.SubReport(30, 110, 300, 20, 1);
    main.SubReport(350, 110, 380, 20, 2);
    main.Band(btReportSummary, 150, 30);
    main.Text(30, 156, 700, 20, "（完）", frtaCenter);
    main.PageFooter(300);

    // Page 2: one line per department, its rows summed by an invisible data band.
    Builder totals(r);
    totals.Page().Name = "Totals";
    totals.Band(btMasterHeader, 10, 22);
    totals.Text(0, 10, 120, 22, "科室", frtaCenter, true)->FillColor = 0xE0E0E0;
    totals.Text(120, 10, 60, 22, "人次", frtaCenter, true)->FillColor = 0xE0E0E0;
    totals.Text(180, 10, 120, 22, "总金额", frtaCenter, true)->FillColor = 0xE0E0E0;
    // A group header and a data band with no height: they print nothing but count their rows.
    totals.Band(btGroupHeader, 40, 0)->FormatString = Field("科室");
    // Zero height as well, so each record only feeds the department sums shown in the group footer
    // below.
    totals.Band(btMasterData, 50, 0, "frDBDataSet1");
    totals.Band(btGroupFooter, 60, 20);
    totals.Text(0, 60, 120, 20, Field("科室"), frtaLeft, true);
    totals.Text(120, 60, 60, 20, "[SUM(" + Field("就诊人次") + ")]", frtaRight, true);
    totals.Money(180, 60, 120, 20, "[SUM(" + Field("总金额") + ")]");
    totals.Band(btMasterFooter, 90, 22);
    totals.Text(0, 90, 120, 22, "合计", frtaCenter, true)->MemoFont.bold = true;
    totals.Text(120, 90, 60, 22, "[SUM(" + Field("就诊人次") + ")]", frtaRight, true);
    totals.Money(180, 90, 120, 22, "[SUM(" + Field("总金额") + ")]");

    // Page 3: every row of the result.
    Builder days(r);
    days.Page().Name = "Days";
    days.Band(btMasterHeader, 10, 22);
    days.Text(0, 10, 120, 22, "科室", frtaCenter, true)->FillColor = 0xE0E0E0;
    days.Text(120, 10, 100, 22, "日期", frtaCenter, true)->FillColor = 0xE0E0E0;
    days.Text(220, 10, 50, 22, "人次", frtaCenter, true)->FillColor = 0xE0E0E0;
    days.Text(270, 10, 110, 22, "总金额", frtaCenter, true)->FillColor = 0xE0E0E0;
    days.Band(btMasterData, 40, 20, "frDBDataSet1");
    days.Text(0, 40, 120, 20, Field("科室"), frtaLeft, true);
    days.Text(120, 40, 100, 20, Field("日期"), frtaCenter, true);
    days.Text(220, 40, 50, 20, Field("就诊人次"), frtaRight, true);
    days.Money(270, 40, 110, 20, Field("总金额"));
    days.Band(btMasterFooter, 70, 22);
    days.Text(0, 70, 220, 22, "合计", frtaCenter, true)->MemoFont.bold = true;
    days.Text(220, 70, 50, 22, "[SUM(" + Field("就诊人次") + ")]", frtaRight, true);
    days.Money(270, 70, 110, 22, "[SUM(" + Field("总金额") + ")]");
}

// 门诊日报: the clinic's logo in every picture kind a template may hold above one row per day.
void DailyWithLogos(TfrReport& r, const std::filesystem::path& logos)
{
    Builder b(r);
    // 170 tall to hold the title, the row of logos with their labels, and the date range at 176.
    b.Band(btReportTitle, 30, 170);
    b.Title("门诊日报");
    const std::pair<const char*, const char*> kinds[] = {
        {"logo.bmp", "位图（RLE8）"}, {"logo.ico", "图标"},           {"logo-png.ico", "PNG 图标"},
        {"logo.jpg", "JPEG"},         {"logo.emf", "增强型图元文件"}, {"logo.wmf", "Windows图元文件"},
    };
    int left = 30;
    for (const auto& [file, label] : kinds) {
        b.Picture(left, 72, 100, 66, logos / file)->FrameTyp = kAllFrames;
        b.Text(left, 140, 100, 16, label, frtaCenter, false, 8);
        // Logos start at 30, 148, 266, 384, 502 and 620, each 100 wide, with labels just below at
        // 140, since 72 + 66 = 138.
        left += 118;
    }
    b.Text(30, 176, 400, 14, "[开始时间] 至 [结束时间]", frtaLeft, false, 8);
    b.Band(btMasterHeader, 210, 22);
    const char* heads[] = {"日期", "就诊人次", "初诊人次", "总金额"};
    for (int i = 0; i < 4; ++i) b.Text(30 + i * 150, 210, 150, 22, heads[i], frtaCenter, true)->FillColor = 0xE0E0E0;
    b.Band(btMasterData, 240, 20, "frDBDataSet1");
    // The date is joined from separate year, month and day fields with "-" between them.
    b.Text(30, 240, 150, 20, Field("年") + "-" + Field("月") + "-" + Field("日"), frtaCenter, true);
    b.Text(180, 240, 150, 20, Field("就诊人次"), frtaRight, true);
    b.Text(330, 240, 150, 20, Field("初诊人次"), frtaRight, true);
    b.Money(480, 240, 150, 20, Field("总金额"));
    b.Band(btMasterFooter, 270, 22);
    b.Text(30, 270, 150, 22, "合计", frtaCenter, true)->MemoFont.bold = true;
    b.Text(180, 270, 150, 22, "[SUM(" + Field("就诊人次") + ")]", frtaRight, true);
    b.Text(330, 270, 150, 22, "[SUM(" + Field("初诊人次") + ")]", frtaRight, true);
    b.Money(480, 270, 150, 22, "[SUM(" + Field("总金额") + ")]");
    b.PageFooter(310);
}

using Build = std::function<void(TfrReport&, const std::filesystem::path& logos)>;

// A template that needs no pictures.
Build Plain(void (*build)(TfrReport&))
{
    // Captures the function pointer and ignores the logo folder.
    return [build](TfrReport& r, const std::filesystem::path&) { build(r); };
}

const std::vector<std::pair<std::string, Build>>& Templates()
{
    // Built once on first use. Its order is the order of the names listed and the files written.
    static const std::vector<std::pair<std::string, Build>> list{
        {"科室收入日报", Plain(DailyByDepartment)},
        {"科室医生就诊明细", Plain(DepartmentsDoctorsVisits)},
        {"科室月收入横表", Plain(MonthsAcross)},
        {"科室诊断汇总", Plain(DiagnosesSplit)},
        {"科室收入对照", Plain(SideBySide)},
        {"门诊日报", DailyWithLogos},
    };
    return list;
}

} // namespace

std::vector<std::string> DemoTemplateNames()
{
    std::vector<std::string> names;
    for (const auto& [name, build] : Templates()) names.push_back(name);
    return names;
}

std::vector<std::string> WriteDemoTemplates(const std::string& libraryFolder, const std::string& logoFolder)
{
    std::vector<std::string> files;
    for (const auto& [name, build] : Templates()) {
        // A fresh report per template, so its first Builder finds one page and the name counters
        // start at 1.
        TfrReport report;
        build(report, logoFolder);
        // Saved as the query name plus ".frf" inside the library folder, overwriting any file of
        // that name.
        const std::string file = (std::filesystem::path(libraryFolder) / (name + ".frf")).string();
        report.SaveToFile(file);
        files.push_back(file);
    }
    return files;
}

} // namespace vantaro::demo
