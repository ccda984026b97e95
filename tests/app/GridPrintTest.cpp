/*
 * Tests the grid print dialog and its print projects: settings saved to a ".ps" INI file in the
 * program folder and loaded back, damaged files that still load, project names that must stay
 * inside the folder, and deletion after a confirmation. The GridPrint fixture replaces the
 * dialog's AskText, Inform and Confirm hooks with lambdas. These record every prompt and message
 * and answer with the fixture's typed and confirm members, so a test sets those members before
 * calling SaveProject or DeleteProject. Later tests check how a project is transferred onto the
 * grid printer and what a preview draws. They also cover the headless argument parser and the
 * headless run that writes a PDF, which is read back with pdftotext and pdfinfo.
 */
#include "support/Shell.h"
#include "AppFixture.h"

#include "app/HeadlessReport.h"
#include "app/PrintProject.h"
#include "app/Tdbgrideh_print.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/IniFile.h"
#include "db/DataSource.h"
#include "db/Database.h"
#include "db/Query.h"
#include "grid/DBGridEh.h"
#include "gridprint/PrinterPreview.h"
#include "platform/Metafile.h"

#include <QCheckBox>
#include <QComboBox>

#include <cstdio>
#include <sstream>

using namespace vantaro;
using namespace vantaro::test;

namespace {


// Builds a font from a face, a point size and a colour, with height left at 0 so that the size
// field alone carries the size.
Font PointFont(const char* face, int points, Color color)
{
    Font f;
    f.name = face;
    f.size = points;
    f.height = 0;
    f.color = color;
    return f;
}

// Every setting different from the defaults and from each other.
TPrintProject Custom()
{
    // Label i gets faces[i], size 9 + i (9 to 16) and colors[i]. Its caption holds "[Page]", '='
    // and ';', so the round-trip check proves that such characters inside a value survive the
    // file.
    TPrintProject p = DefaultPrintProject();
    const char* faces[] = {"黑体", "楷体_GB2312", "Arial", "宋体", "MS Sans Serif", "Courier New", "黑体", "Arial"};
    const Color colors[] = {clRed, 0x00123456, clBlue, clWindowText, clGreen, 0x00ABCDEF, clMaroon, clNavy};
    for (int i = 0; i < 8; ++i) {
        p.Labels[static_cast<std::size_t>(i)].Caption = "文字" + std::to_string(i) + " [Page] x=1;y";
        p.Labels[static_cast<std::size_t>(i)].LabelFont = PointFont(faces[i], 9 + i, colors[i]);
    }
    p.Margins = {"1.5", "0.8", "2.25", "3"};
    p.UseColor = true;
    p.Landscape = true;
    return p;
}

// What a project file keeps: texts, font faces, sizes and colours, margins, the colour option.
void ExpectSameStored(const TPrintProject& a, const TPrintProject& b)
{
    // Only these fields are compared: a font's height, boldness and other attributes are not part
    // of the check.
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(a.Labels[i].Caption, b.Labels[i].Caption) << kPrintLabelNames[i];
        EXPECT_EQ(a.Labels[i].LabelFont.name, b.Labels[i].LabelFont.name) << kPrintLabelNames[i];
        EXPECT_EQ(a.Labels[i].LabelFont.size, b.Labels[i].LabelFont.size) << kPrintLabelNames[i];
        EXPECT_EQ(a.Labels[i].LabelFont.color, b.Labels[i].LabelFont.color) << kPrintLabelNames[i];
    }
    EXPECT_EQ(a.Margins, b.Margins);
    EXPECT_EQ(a.UseColor, b.UseColor);
    EXPECT_EQ(a.Landscape, b.Landscape);
}

// Each test gets a fresh program folder and a fresh dialog opened on it; the hooks route all user
// interaction through the members below.
class GridPrint : public ProgramFolder {
protected:
    void SetUp() override
    {
        ProgramFolder::SetUp();
        dialog = std::make_unique<Tdbgrideh_print>(folder.string());
        // The title and the prompt are recorded joined by "|", and the default text is ignored.
        // The answer is typed, where an empty optional acts as Cancel.
        dialog->AskText = [this](const std::string& title, const std::string& prompt, const std::string&) {
            asked.push_back(title + "|" + prompt);
            return typed;
        };
        dialog->Inform = [this](const std::string& text) { informed.push_back(text); };
        // Confirmation texts go into the same list as Inform messages, so a test sees every text
        // the dialog showed, in order.
        dialog->Confirm = [this](const std::string& text) {
            informed.push_back(text);
            return confirm;
        };
    }
    void TearDown() override
    {
        // The dialog is released before the folder fixture tears down.
        dialog.reset();
        ProgramFolder::TearDown();
    }
    // Both look up child widgets by object name and give null if the dialog has no such child.
    QComboBox* Projects() { return dialog->findChild<QComboBox*>("C_PROJECT"); }
    QCheckBox* Typical() { return dialog->findChild<QCheckBox*>("c_font"); }

    std::unique_ptr<Tdbgrideh_print> dialog;
    // Empty by default, so a save prompt is cancelled unless a test sets a name; confirm starts as
    // yes.
    std::optional<std::string> typed;
    bool confirm = true;
    std::vector<std::string> asked, informed;
};

TEST_F(GridPrint, SavedProjectLoadsBackEverySetting)
{
    const TPrintProject custom = Custom();
    dialog->SetSettings(custom);
    // The name typed at the prompt; the ".ps" extension is added by the project path rule tested
    // below.
    typed = "门诊方案";
    dialog->SaveProject();
    // A single save asks exactly once and reports completion exactly once.
    EXPECT_EQ(asked, (std::vector<std::string>{"保存打印方案|请输入要保存的方案名称："}));
    EXPECT_EQ(informed, (std::vector<std::string>{"保存完成!"}));
    ASSERT_TRUE(FileExists(Folder() + "门诊方案.ps"));
    // The new file is in the project combo straight after saving, without a separate refill.
    ASSERT_GE(Projects()->findText(QStringLiteral("门诊方案.ps")), 0);

    // The file: sections in the dialog's order, colours by name or as "$" hex, the option as 1.
    const std::vector<std::string> sections = IniFile(Folder() + "门诊方案.ps").Sections();
    // Fourteen sections: the eight labels, the four margins and the two check boxes, in this
    // order. The lower-case "l_grid_after" is expected exactly as written.
    const std::vector<std::string> expected{"L_TITLE_CENTER", "L_TITLE_LEFT", "L_TITLE_RIGHT", "L_FOOTS_CENTER",
                                            "L_FOOTS_LEFT", "L_FOOTS_RIGHT", "L_GRIDE_BEFOR", "l_grid_after",
                                            "E_LEFT", "E_RIGHT", "E_TOP", "E_BOTTOM", "c_usecolor", "c_landscape"};
    EXPECT_EQ(sections, expected);
    EXPECT_EQ(ReadIniString(Folder() + "门诊方案.ps", "L_TITLE_CENTER", "fontcolor"), "clRed");
    // clRed has a name and is written as "clRed". 0x00123456 has none and is written as "$" and
    // eight hex digits.
    EXPECT_EQ(ReadIniString(Folder() + "门诊方案.ps", "L_TITLE_LEFT", "fontcolor"), "$00123456");
    EXPECT_EQ(ReadIniString(Folder() + "门诊方案.ps", "E_LEFT", "text"), "1.5");
    EXPECT_EQ(ReadIniString(Folder() + "门诊方案.ps", "c_usecolor", "checked"), "1");
    EXPECT_EQ(ReadIniString(Folder() + "门诊方案.ps", "c_landscape", "checked"), "1");
    // GB2312 on disk, as the other files of the program folder.
    EXPECT_NE(ReadBytes(folder / "门诊方案.ps").find(EncodeText("文字0", TextEncoding::Gb)), std::string::npos);

    // Defaults are restored and the check box is cleared before loading, so everything compared
    // afterwards can only have come from the file.
    dialog->SetSettings(DefaultPrintProject());
    Typical()->setChecked(false);
    dialog->LoadProject("门诊方案.ps");
    ExpectSameStored(dialog->Settings(), custom);
    // "典型" is not part of a project.
    EXPECT_FALSE(Typical()->isChecked());
}

TEST_F(GridPrint, DamagedOrForeignFilesLoadWhatTheyCan)
{
    const TPrintProject current = Custom();
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string binary;
    // 4096 bytes of varying values with no INI structure at all.
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
    // An empty file, non-text bytes, values of the wrong kind, out-of-range font sizes, and a file
    // that ends in the middle of a line.
    const std::vector<Case> cases{
        {"empty", ""},
        {"binary", binary},
        {"foreign", "[L_TITLE_CENTER]\r\ncaption=中\r\nfontsize=abc\r\nfontname=\r\nfontcolor=nonsense\r\n"
                    "[E_LEFT]\r\ntext=3.5\r\n[c_usecolor]\r\nchecked=yes\r\n"},
        {"huge", "[L_FOOTS_CENTER]\r\nfontsize=999999999999\r\n[L_FOOTS_LEFT]\r\nfontsize=-5\r\n"},
        {"truncated", "[L_TITLE_LEFT]\r\ncaption=左\r\nfontsize=1"},
    };
    for (const Case& c : cases) {
        const std::string path = Folder() + c.name + ".ps";
        WriteFileAtomic(path, c.bytes);
        TPrintProject p;
        // The current project is the base: any field the file does not give keeps its value from
        // current.
        ASSERT_NO_THROW(p = LoadPrintProject(path, current)) << c.name;
        for (std::size_t i = 0; i < 8; ++i) {
            // Sizes and faces the file does not give stay; colours it does not give are black.
            EXPECT_GT(p.Labels[i].LabelFont.size, 0) << c.name;
            EXPECT_LE(p.Labels[i].LabelFont.size, 400) << c.name;
            EXPECT_FALSE(p.Labels[i].LabelFont.name.empty()) << c.name;
        }
        if (std::string(c.name) == "foreign") {
            EXPECT_EQ(p.Labels[plTitleCenter].Caption, "中");
            // "abc" is no size, so the current size stays. "nonsense" is no colour, so the colour
            // becomes clBlack, not the current one.
            EXPECT_EQ(p.Labels[plTitleCenter].LabelFont.size, current.Labels[plTitleCenter].LabelFont.size);
            EXPECT_EQ(p.Labels[plTitleCenter].LabelFont.color, clBlack);
            EXPECT_EQ(p.Margins[pmLeft], "3.5");
            EXPECT_EQ(p.Margins[pmRight], current.Margins[pmRight]);
            // current has UseColor true, so "checked=yes" is read as unchecked rather than
            // skipped.
            EXPECT_FALSE(p.UseColor);
        }
        if (std::string(c.name) == "truncated") {
            EXPECT_EQ(p.Labels[plTitleLeft].Caption, "左");
            // The last line is read even without a line ending, and size 1 is kept because it is
            // in range.
            EXPECT_EQ(p.Labels[plTitleLeft].LabelFont.size, 1);
        }
    }
    // Through the dialog: loading one never raises, whatever the bytes.
    dialog->FillProjectList();
    // The list is filled first so the dialog knows the files. Each name is resolved inside the
    // program folder and loaded with no exception escaping.
    for (const Case& c : cases) EXPECT_NO_THROW(dialog->LoadProject(std::string(c.name) + ".ps")) << c.name;
    // A text longer than any sheet shows is cut where a character starts, and the dialog says so.
    WriteFileAtomic(Folder() + "长标题.ps", "[L_TITLE_LEFT]\r\ncaption=" + std::string(3999, 'x') + std::string(100000, 'y') + "\r\n");
    std::vector<std::string> said;
    // From here on, only the messages of the following load are captured.
    dialog->Inform = [&](const std::string& text) { said.push_back(text); };
    dialog->LoadProject("长标题.ps");
    EXPECT_EQ(dialog->Settings().Labels[plTitleLeft].Caption.size(), kMaxPrintCaption);
    // One message for the whole file, naming both the file and the section whose text was cut.
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("长标题.ps"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("L_TITLE_LEFT"), std::string::npos) << said[0];
    // A file that went away changes nothing and says so.
    dialog->SetSettings(current);
    // A missing file throws Error, and the settings set just before stay as they were.
    EXPECT_THROW(dialog->LoadProject("已删除.ps"), Error);
    ExpectSameStored(dialog->Settings(), current);
}

TEST_F(GridPrint, ProjectNamesStayInTheProgramFolder)
{
    // Refused: empty or blank names, ".." alone or as a path step, either kind of separator,
    // absolute paths, control characters, and a name starting with "..".
    for (const char* bad : {"", "   ", "../逃出", "..", "a/b", "a\\b", "/tmp/x", "..\\x", "x\x01y", "..x"})
        EXPECT_THROW(PrintProjectPath(folder.string(), bad), Error) << bad;
    // ".ps" is appended unless the name already ends with it in any letter case; inner dots are
    // kept, so "a.b" becomes "a.b.ps".
    EXPECT_EQ(PrintProjectPath(folder.string(), "方案"), Folder() + "方案.ps");
    EXPECT_EQ(PrintProjectPath(folder.string(), "a.b"), Folder() + "a.b.ps");
    EXPECT_EQ(PrintProjectPath(folder.string(), "x.PS"), Folder() + "x.PS");

    // Typed into the save box: refused, nothing written anywhere.
    typed = "../逃出";
    // The path error comes out of SaveProject itself, before anything is written or any completion
    // message is shown.
    EXPECT_THROW(dialog->SaveProject(), Error);
    EXPECT_FALSE(FileExists((folder.parent_path() / "逃出.ps").string()));
    EXPECT_TRUE(informed.empty());
    // Cancel or an empty name saves nothing.
    typed.reset();
    dialog->SaveProject();
    typed = "";
    dialog->SaveProject();
    EXPECT_TRUE(ListPrintProjects(folder.string()).empty());
}

TEST_F(GridPrint, DeleteAsksFirst)
{
    typed = "甲";
    dialog->SaveProject();
    typed = "乙";
    dialog->SaveProject();
    // The listing holds both saved files, in the order given.
    EXPECT_EQ(ListPrintProjects(folder.string()), (std::vector<std::string>{"乙.ps", "甲.ps"}));
    Projects()->setCurrentIndex(Projects()->findText(QStringLiteral("甲.ps")));
    // With the answer no, deletion leaves the file; with yes, it removes the file.
    confirm = false;
    dialog->DeleteProject();
    EXPECT_TRUE(FileExists(Folder() + "甲.ps"));
    confirm = true;
    dialog->DeleteProject();
    EXPECT_FALSE(FileExists(Folder() + "甲.ps"));
    // The combo keeps its empty first entry, and after a deletion the selection moves to that
    // entry.
    EXPECT_EQ(Projects()->count(), 2);  // the empty entry and "乙.ps"
    EXPECT_EQ(Projects()->currentText(), QString());
}

TEST(PrintProjectTransfer, FooterCentreMarginsAndColour)
{
    struct Case { const char* label; const char* printed; };
    // A bracketed placeholder gets "&" put before it, and letter case is kept. One that already
    // has "&" is left alone. A text with no placeholder, empty included, becomes "&[page]".
    for (const Case& c : std::initializer_list<Case>{{"第[Page]页", "第&[Page]页"},
                                                      {"共[pages]页", "共&[pages]页"},
                                                      {"第&[Page]页", "第&[Page]页"},
                                                      {"abc", "&[page]"},
                                                      {"", "&[page]"}})
        EXPECT_EQ(FooterCenterText(c.label), c.printed) << c.label;

    TPrintProject p = DefaultPrintProject();
    p.Labels[plTitleCenter].Caption = "查询名";
    p.Labels[plGridBefore].Caption = "前";
    p.Margins = {"1.5", "1", "0.5", "2"};
    p.UseColor = true;
    TPrintDBGridEh print;
    TransferPrintSettings(p, print);
    EXPECT_EQ(print.PageHeader.CenterText, "查询名");
    EXPECT_EQ(print.PageHeader.Font, p.Labels[plTitleCenter].LabelFont);
    EXPECT_EQ(print.PageFooter.CenterText, "第&[Page]页");
    EXPECT_EQ(print.BeforeGridText, "前");
    // Each margin is scaled by 10000, so the braces list bottom 2, left 1.5, right 1 and top 0.5
    // as 20000, 15000, 10000 and 5000.
    EXPECT_EQ(print.Page, (TPageParams{20000, 15000, 10000, 5000}));
    EXPECT_TRUE(print.Options.Contains(pghColored));
    // Orientation 0 is upright and 1 is landscape, following p.Landscape on each transfer.
    EXPECT_EQ(print.Orientation, 0);
    p.Landscape = true;
    TransferPrintSettings(p, print);
    EXPECT_EQ(print.Orientation, 1);

    // A margin that is not a number stops the transfer there; the ones before it are in.
    p.Margins = {"3", "x", "4", "4"};
    p.UseColor = false;
    EXPECT_THROW(TransferPrintSettings(p, print), Error);
    EXPECT_EQ(print.Page.LeftMargin, 30000);
    EXPECT_EQ(print.Page.RightMargin, 10000);
    EXPECT_TRUE(print.Options.Contains(pghColored));
}

TEST_F(GridPrint, PreviewPrintsTheQueryTitleAndPageNumbersAndClosingResetsFonts)
{
    // The database is found through the ini file in the test's program folder.
    TDatabase db;
    db.AliasName = "OVRA";
    db.DatabaseName = "his";
    db.IniFileName = Folder() + "vantaro.ini";
    TQuery query(&db);
    query.SQL().Add("select 编号, 名称 from 科室表 order by 编号");
    query.Open();
    TDataSource source;
    source.SetDataSet(&query);
    TDBGridEh grid;
    grid.SetDataSource(&source);

    TPrinterPreview pages;
    int fontDuring = 0;
    // Stands in for the preview window: it notes the grid's font size while the dialog is
    // printing, then draws the pages into a recorder.
    dialog->RunPreview = [&](TPrintDBGridEh& p) {
        fontDuring = grid.Font().size;
        p.PrintTo(pages);
    };
    dialog->Prepare(&grid, "科室列表");
    dialog->PrintPreview();
    ASSERT_EQ(pages.PageCount(), 1);
    std::vector<std::string> texts;
    // Only the text-drawing commands of the single page's metafile are kept.
    for (const auto& c : pages.Page(0).Commands())
        if (const auto* t = std::get_if<Metafile::TextCmd>(&c)) texts.push_back(t->text);
    auto has = [&](const std::string& s) { return std::find(texts.begin(), texts.end(), s) != texts.end(); };
    EXPECT_TRUE(has("科室列表"));
    // The table title over the column titles as well as in the header's centre.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "科室列表"), 2);
    EXPECT_TRUE(has("第1页"));
    EXPECT_TRUE(has("内科"));
    // The header centre shows the query title, so this other caption text must not be drawn.
    EXPECT_FALSE(has("标题中间文字"));
    // The grid font is 12 while printing. Closing the dialog puts the data, title and footer fonts
    // back to 9.
    EXPECT_EQ(fontDuring, 12);
    dialog->reject();
    EXPECT_EQ(grid.Font().size, 9);
    EXPECT_EQ(grid.TitleFont().size, 9);
    EXPECT_EQ(grid.FooterFont().size, 9);
}

TEST(GridPrintArgs, ReadsTheGridPrintCommand)
{
    // An option and its value come as separate arguments; a truthy result means the arguments
    // parsed.
    auto r = ParseHeadlessArgs({"--grid-print", "门诊日报", "--param", "0=2026-01-01", "--project", "甲", "--pdf", "a.pdf"});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Command, THeadlessCommand::GridPrint);
    EXPECT_EQ(r->Query, "门诊日报");
    EXPECT_EQ(r->Project, "甲");
    EXPECT_EQ(r->PdfFile, "a.pdf");
    r = ParseHeadlessArgs({"--grid-print", "q", "--print", "P1", "--copies", "2", "--pages", "2-3"});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Printer, "P1");
    EXPECT_EQ(r->Copies, 2);
    EXPECT_EQ(r->Pages, "2-3");
    // Landscape and FitWidth are off unless their flags are given.
    EXPECT_FALSE(r->Landscape || r->FitWidth);
    r = ParseHeadlessArgs({"--grid-print", "q", "--landscape", "--fit-width", "--pdf", "a.pdf"});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->Landscape);
    EXPECT_TRUE(r->FitWidth);
}

class HeadlessGridPrint : public ProgramFolder {
protected:
    void SetUp() override
    {
        ProgramFolder::SetUp();
        // 90 rows, enough for the grid to need at least two pages.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder / "hospital.db").string().c_str(), &db), SQLITE_OK);
        std::string sql = "create table 门诊 (编号 integer, 日期 datetime, 科室 varchar(4), 名称 varchar(20),"
                          " 金额 float, 急诊 integer, 类型 varchar(8));";
        for (int i = 1; i <= 90; ++i)
            sql += "insert into 门诊 values (" + std::to_string(i) + ", '2003-10-12 08:30:00', '01', '病人" +
                   std::to_string(i) + "', 2.5, 1, '外科');";
        Exec(db, sql.c_str());
        sqlite3_close(db);
        // The query is stored GB-encoded under 查询库, where the headless run looks it up by name.
        WriteGb(folder / "查询库" / "门诊名单.qry", "select 编号, 名称, 金额 from 门诊 where 1=1\r\n"
                                                   "{and 金额 >= <0|金额|JE||>}\r\norder by 编号\r\n");
    }
};

TEST_F(HeadlessGridPrint, WritesTheGridWithTheProjectsHeaderAndPageNumbers)
{
    TPrintProject p = DefaultPrintProject();
    p.Labels[plTitleLeft].Caption = "左边的页眉";
    p.Labels[plFootsCenter].Caption = "第[Page]页";
    // The project is written directly, without the dialog.
    SavePrintProject(Folder() + "甲.ps", p);

    THeadlessRequest request;
    request.Command = THeadlessCommand::GridPrint;
    request.Query = "门诊名单";
    request.Project = "甲";
    request.PdfFile = Folder() + "grid.pdf";
    std::ostringstream log;
    // The project name "甲" is resolved to 甲.ps in the program folder.
    const THeadlessGridResult result = RunHeadlessGridPrint(folder.string(), request, log);
    EXPECT_EQ(result.Rows, 90);
    ASSERT_GE(result.Pages, 2) << log.str();
    const std::string text = ShellOutput("pdftotext -layout '" + request.PdfFile + "' -");
    // The footer's page number is present for every page the run reports.
    for (int page = 1; page <= result.Pages; ++page)
        EXPECT_NE(text.find("第" + std::to_string(page) + "页"), std::string::npos) << page;
    EXPECT_NE(text.find("左边的页眉"), std::string::npos);
    EXPECT_NE(text.find("门诊名单"), std::string::npos);
    // The trailing space keeps "病人1" from matching inside "病人10".
    for (const char* row : {"病人1 ", "病人45 ", "病人90 "}) EXPECT_NE(text.find(row), std::string::npos) << row;

    // Upright by default; sideways with the project's orientation or --landscape, and one sheet
    // across with --fit-width.
    auto pageSize = [](const std::string& pdf) {
        // Reads "Page size: W x H" from pdfinfo. If the line is absent it returns 0 x 0, which the
        // ASSERT_GT below catches.
        const std::string info = ShellOutput("pdfinfo '" + pdf + "'");
        double w = 0, h = 0;
        const auto at = info.find("Page size:");
        if (at != std::string::npos)
            std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &w, &h);
        return std::pair<double, double>{w, h};
    };
    const auto upright = pageSize(request.PdfFile);
    ASSERT_GT(upright.first, 0);
    EXPECT_LT(upright.first, upright.second);
    request.Landscape = true;
    request.PdfFile = Folder() + "wide.pdf";
    RunHeadlessGridPrint(folder.string(), request, log);
    const auto sideways = pageSize(request.PdfFile);
    // --landscape swaps width and height exactly.
    EXPECT_DOUBLE_EQ(sideways.first, upright.second);
    EXPECT_DOUBLE_EQ(sideways.second, upright.first);
    p.Landscape = true;
    SavePrintProject(Folder() + "横.ps", p);
    request.Landscape = false;
    request.Project = "横";
    request.PdfFile = Folder() + "project.pdf";
    RunHeadlessGridPrint(folder.string(), request, log);
    // A project saved with Landscape gives the same sheet size as --landscape, even with the flag
    // off.
    EXPECT_EQ(pageSize(request.PdfFile), sideways);
    request.Project = "甲";

    // A project that is not there stops the run before anything is written.
    request.Project = "乙";
    request.PdfFile = Folder() + "none.pdf";
    // An unknown project throws before the PDF is created.
    EXPECT_THROW(RunHeadlessGridPrint(folder.string(), request, log), Error);
    EXPECT_FALSE(FileExists(request.PdfFile));
}

// A project's margin that is no number, or is negative (it would draw off the paper), stops the run
// naming the file and the margin; a text longer than a page can hold is cut, and the log says which
// and where. Nothing is written either way.
TEST_F(HeadlessGridPrint, AProjectsBadMarginIsNamedAndAHugeTextIsCut)
{
    struct Case {
        TPrintMargin margin;
        const char* value;
        const char* message;
    };
    // Each case breaks one margin; the message names the margin section, its value, and whether it
    // is not a number or is negative.
    const Case cases[] = {
        {pmTop, "abc", "中的边距 E_TOP=“abc”不是数字"},
        {pmTop, "-5", "中的边距 E_TOP=“-5”是负数"},
        {pmLeft, "-0.5", "中的边距 E_LEFT=“-0.5”是负数"},
        {pmBottom, "-100000", "中的边距 E_BOTTOM=“-100000”是负数"},
    };
    THeadlessRequest request;
    request.Command = THeadlessCommand::GridPrint;
    request.Query = "门诊名单";
    request.Project = "坏边距";
    request.PdfFile = Folder() + "grid.pdf";
    std::ostringstream log;
    for (const Case& c : cases) {
        TPrintProject p = DefaultPrintProject();
        p.Margins[c.margin] = c.value;
        SavePrintProject(Folder() + "坏边距.ps", p);
        try {
            RunHeadlessGridPrint(folder.string(), request, log);
            ADD_FAILURE() << "no error for " << c.value;
        } catch (const Error& e) {
            // The error text holds the project's full path in quotes, followed by that case's
            // message.
            EXPECT_NE(std::string(e.what()).find("打印方案“" + Folder() + "坏边距.ps”" + c.message), std::string::npos)
                << e.what();
        }
        // After every failed run no PDF exists, because no run in this loop ever succeeded.
        EXPECT_FALSE(FileExists(request.PdfFile));
    }

    TPrintProject p = DefaultPrintProject();
    // A 500000-byte caption does not stop the run. It is cut, the run still produces at least two
    // pages, and the log gives the original size and the byte limit.
    p.Labels[plTitleLeft].Caption = std::string(500000, 'x');
    p.Labels[plGridAfter].Caption = "后记";
    SavePrintProject(Folder() + "长.ps", p);

    request.Project = "长";
    const THeadlessGridResult result = RunHeadlessGridPrint(folder.string(), request, log);
    EXPECT_GE(result.Pages, 2);
    EXPECT_NE(log.str().find("长.ps”中 L_TITLE_LEFT 的文字有 500000 字节，只打印前 " + std::to_string(kMaxPrintCaption) + " 字节"),
              std::string::npos)
        << log.str();
    // Captions within the limit are not mentioned in the log.
    EXPECT_EQ(log.str().find("l_grid_after"), std::string::npos);
}

} // namespace
