/*
 * Tests the headless report command at three levels: ParseHeadlessArgs turning words into a
 * THeadlessRequest, RunHeadlessReport running a request against a fixture program folder, and
 * HeadlessMain in forked children for the signal and write-failure paths. The HeadlessReport
 * fixture seeds a sqlite database, an ini and two queries. Request then aims a PDF and a
 * prepared-pages file into the same folder, and PdfText reads the PDF back through pdftotext. The
 * checks cover what the files contain, that the caller's session and the program's script boxes
 * stay as they were, that the pages match the window's pages, how templates are used, the wording
 * of errors, and that a failed or stopped run leaves neither outputs nor temporaries. The forked
 * tests rely on stream buffers that raise a signal as soon as the PDF writer logs its progress.
 */
#include "support/Shell.h"
#include "AppFixture.h"

#include "app/HeadlessReport.h"
#include "app/ParamLogic.h"
#include "app/TMain.h"
#include "app/TcustomParam.h"
#include "base/Error.h"
#include "report/engine/BandEngine.h"
#include "report/engine/Page.h"
#include "report/engine/Report.h"
#include "report/engine/Session.h"
#include "report/engine/Views.h"
#include "report/script/FunctionLibrary.h"
#include "support/ReportHooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QTreeWidget>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <set>
#include <sstream>

using namespace vantaro;
using namespace vantaro::test;

namespace {


// A visits table and a query over it with a date range, a list and a check box.
class HeadlessReport : public ProgramFolder {
protected:
    // Runs before every test. Three visits fall over two months, two departments and both
    // emergency flags, so each parameter condition removes a different subset of the rows.
    void SetUp() override
    {
        ProgramFolder::SetUp();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder / "hospital.db").string().c_str(), &db), SQLITE_OK);
        // The doubled quote is SQL's escape inside a literal, so the second row's name holds an
        // apostrophe. The first test then looks for that name to prove the department filter
        // dropped the row.
        Exec(db, "create table 门诊 (编号 integer, 日期 datetime, 科室 varchar(4), 名称 varchar(20), 金额 float,"
                 " 急诊 integer);"
                 "insert into 门诊 values (1, '2003-10-12 08:30:00', '01', '张三', 12.5, 0),"
                 " (2, '2003-10-13 09:00:00', '02', 'O''Brien', 30, 1),"
                 " (3, '2003-11-02 10:00:00', '01', '王五', 7.25, 1);");
        sqlite3_close(db);
        // Written with CRLF line ends through WriteGb, like the query files.
        // UsesTheTemplateWhenConfigured and the tests after it overwrite this file with a shorter
        // ini.
        WriteGb(folder / "vantaro.ini",
                "[system]\r\nBackColoreEnable=1\r\nDateMask=yyyy-mm-dd\r\nFloatMask=#,##0.00\r\n"
                "Left=20\r\nTop=20\r\nRight=20\r\nBottom=20\r\nBackcolor=clSilver\r\n");
        // Each braced line is an optional condition built around one numbered placeholder, and
        // --param n=value addresses that number. Parameter 0 is a date, 2 has no default, and 3 is
        // a check box accepting only 0 or 1. The tests show what a default does: with no value
        // given, the header prints start 2003-10-01 00:00:00 and emergency 0.
        WriteGb(folder / "查询库" / "明细.qry",
                "select 编号, 日期, 科室, 名称, 金额 from 门诊 where 1=1\r\n"
                "{and 日期>=<0|开始|RQ|2003-10-01 00:00:00|B>}\r\n"
                "{and <1|结束|RQ|2003-12-31 23:59:59|E> >= 日期}\r\n"
                "{and 科室 = '<2|科室|KS||科室>'}\r\n"
                "{and 急诊 >= <3|急诊|JZ|0|急诊>}\r\n"
                "order by 编号\r\n");
        // Names a column the table lacks, so running this query fails. Tests use it either to
        // expect a run error or to prove that a check came before any query ran.
        WriteGb(folder / "查询库" / "坏.qry", "select 不存在的列 from 门诊\r\n");
    }

    // Builds a request for 明细 with both targets inside the folder. Each params pair is a parameter
    // number and the text value for it.
    THeadlessRequest Request(std::vector<std::pair<int, std::string>> params = {})
    {
        THeadlessRequest r;
        r.Query = "明细";
        r.Params = std::move(params);
        r.PdfFile = (folder / "out.pdf").string();
        r.FrpFile = (folder / "out.frp").string();
        return r;
    }

    // -layout keeps each printed line together, so a label and its value stay adjacent for find.
    // The single quotes keep the folder path one word for the shell.
    std::string PdfText() { return ShellOutput("pdftotext -layout '" + (folder / "out.pdf").string() + "' -"); }

    // Collects what a run logs. Tests search it for row counts and messages, and some require it
    // to stay empty to prove nothing ran.
    std::ostringstream log;
};

} // namespace

TEST(HeadlessArgs, ReadsTheReportCommand)
{
    // No words, or only options meant for the window, give no request: that empty result is what
    // tells the caller to open the window instead.
    EXPECT_FALSE(ParseHeadlessArgs({}).has_value());
    EXPECT_FALSE(ParseHeadlessArgs({"-platform", "xcb"}).has_value());

    // An option's value comes either as the next word or after '='. In "--param=2=内科" the first
    // '=' ends the option and the second splits number from value, giving {2, "内科"}. Params keep
    // the order they were given in.
    const auto r = ParseHeadlessArgs({"--report", "门诊日报", "--param", "0=2026-01-01", "--param=2=内科",
                                      "--pdf", "a.pdf", "--frp=b.frp"});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->Query, "门诊日报");
    ASSERT_EQ(r->Params.size(), 2u);
    EXPECT_EQ(r->Params[0], (std::pair<int, std::string>{0, "2026-01-01"}));
    EXPECT_EQ(r->Params[1], (std::pair<int, std::string>{2, "内科"}));
    EXPECT_EQ(r->PdfFile, "a.pdf");
    EXPECT_EQ(r->FrpFile, "b.frp");
    // An empty value is a value: it drops the parameter's optional block.
    EXPECT_EQ(ParseHeadlessArgs({"--report", "q", "--param", "3=", "--pdf", "a"})->Params[0].second, "");
}

// Qt's own options pass through whether written with one or two dashes, or with '='.
TEST(HeadlessArgs, TheWindowsOwnOptionsStillOpenTheWindow)
{
    EXPECT_FALSE(ParseHeadlessArgs({"--platform", "offscreen"}).has_value());
    EXPECT_FALSE(ParseHeadlessArgs({"--style=fusion", "-reverse"}).has_value());
}

TEST_F(HeadlessReport, WritesTheAutomaticReportAsPdfAndPreparedPages)
{
    // With no template in the library, the automatic report is built. Filtering on the department
    // leaves two of the three rows, which fit on one page.
    const THeadlessResult result = RunHeadlessReport(Folder(), Request({{2, "内科"}}), log);
    EXPECT_FALSE(result.UsedTemplate);
    EXPECT_EQ(result.Pages, 1);

    const std::string text = PdfText();
    for (const char* expected : {"明细", "开始时间:2003-10-01 00:00:00", "科室:内科", "急诊:0", "张三", "王五",
                                 "示范人民医院", "第1页"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // The apostrophe row belongs to department 02, so the department condition removed it.
    EXPECT_EQ(text.find("O'Brien"), std::string::npos); // other department

    // The prepared pages read back through LoadPreparedReport must match the page count the run
    // returned.
    TfrReport loaded;
    loaded.LoadPreparedReport((folder / "out.frp").string());
    EXPECT_EQ(loaded.EMFPages.Count(), 1u);
    // The log states how many rows the query gave: two here.
    EXPECT_NE(log.str().find("2 行"), std::string::npos) << log.str();
}

// The run works in a session of its own: the caller's hooks are neither called nor replaced, and the
// band engine it installs for itself is gone with it.
TEST_F(HeadlessReport, LeavesTheCallersSessionAsItWas)
{
    // Opens a session standing for the caller's. After the run, Prepare and MakeProgress must
    // still be empty and ShowPrepared still the caller's lambda, unchanged and never called.
    TfrScopedSession caller;
    int called = 0;
    caller.Hooks.ShowPrepared = [&](TfrReport&) { ++called; };
    caller.Hooks.Unprinted = [&](const std::string&) { ++called; };
    EXPECT_EQ(RunHeadlessReport(Folder(), Request({{2, "内科"}}), log).Pages, 1);
    EXPECT_EQ(called, 0);
    EXPECT_FALSE(caller.Hooks.Prepare);
    EXPECT_TRUE(caller.Hooks.ShowPrepared);
    EXPECT_FALSE(caller.Hooks.MakeProgress);
}

TEST_F(HeadlessReport, GivesTheSamePagesAsTheWindow)
{
    // The window with its defaults, then F5 and F8.
    std::string windowPages;
    {
        // The window opens on the same folder. Selecting the node loads the query's parameters
        // into the panel, and check box 3 is set to 1 just as --param 3=1 is below.
        TMain main(Folder());
        auto* tree = main.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
        const auto items = tree->findItems(QStringLiteral("明细"), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(items.isEmpty());
        main.SelectNode(items.first());
        main.ParamControl(3)->SetEditString("1");
        main.RunQuery();
        bool shown = false;
        // The window's report action needs a band engine and a ShowPrepared hook. The hook takes
        // the place of the preview and only records that it was asked to show. Both last until the
        // end of this block.
        const BandEngineInstalled engine;
        frEngineHooks().ShowPrepared = [&](TfrReport&) { shown = true; };
        main.ReportAction();
        ASSERT_TRUE(shown);
        ASSERT_TRUE(errors.empty()) << errors.front();
        // The window's prepared pages are serialized as a stream, which must equal the .frp file
        // byte for byte.
        windowPages = main.frReport1().EMFPages.SaveToStream();
    }
    RunHeadlessReport(Folder(), Request({{3, "1"}}), log);
    EXPECT_EQ(ReadBytes(folder / "out.frp"), windowPages);
}

TEST_F(HeadlessReport, UsesTheTemplateWhenConfigured)
{
    {
        // A template of one memo, saved as 明细.frf next to the query. With AutoUseTemplate=1 the
        // run prepares this template instead of the automatic report, and the bracketed name is
        // expanded in the PDF.
        TfrReport report;
        TfrPage& page = report.Pages.Add();
        auto* memo = page.Add<TfrMemoView>();
        memo->Name = "Memo1";
        memo->SetBounds(20, 20, 400, 30);
        memo->Memo = {"模板 [单位名称]"};
        report.SaveToFile((folder / "查询库" / "明细.frf").string());
    }
    WriteGb(folder / "vantaro.ini", "[system]\r\nAutoUseTemplate=1\r\n");
    const THeadlessResult result = RunHeadlessReport(Folder(), Request(), log);
    EXPECT_TRUE(result.UsedTemplate);
    EXPECT_NE(PdfText().find("模板 示范人民医院"), std::string::npos) << PdfText();
}

// INPUT and MESSAGEBOX of an unattended run answer in its log, through its own session: the program's
// boxes stay installed for everyone else while it runs (a window on the same process keeps asking
// the operator), and are never asked.
TEST_F(HeadlessReport, ScriptBoxesAnswerInTheRunsOwnSession)
{
    // Stands for the dialogs the program installs. Every call counts, and the run must make none.
    struct ProgramBoxes : TfrScriptDialogs {
        int asked = 0;
        bool InputQuery(const std::string&, const std::string&, std::string&) override { return ++asked, false; }
        int MessageBox(const std::string&, const std::string&, int) override { return ++asked; }
    } program;
    // Whatever the run writes to its log, it writes while the program's boxes are (or are not) the ones
    // installed.
    struct Watching : std::stringbuf {
        // Counts log writes made while the installed dialogs are not the program's. Both overflow
        // and xsputn are overridden because an ostream may write through either one.
        TfrScriptDialogs* expected = nullptr;
        int others = 0;
        int overflow(int c) override
        {
            if (ScriptDialogs() != expected) ++others;
            return std::stringbuf::overflow(c);
        }
        std::streamsize xsputn(const char* s, std::streamsize n) override
        {
            if (ScriptDialogs() != expected) ++others;
            return std::stringbuf::xsputn(s, n);
        }
    } watching;
    watching.expected = &program;
    std::ostream watched(&watching);
    {
        TfrReport report;
        TfrPage& page = report.Pages.Add();
        auto* memo = page.Add<TfrMemoView>();
        memo->Name = "Memo1";
        memo->SetBounds(20, 20, 400, 30);
        // Input with a default and MessageBox, run unattended. The log shows "prompt = default"
        // and "caption: text", and the PDF text "科室 全部 1" shows that Input gave its default and
        // MessageBox returned 1.
        memo->Memo = {"科室 [Input('请输入科室', '全部')] [MessageBox('开始', '提示', 0)]"};
        report.SaveToFile((folder / "查询库" / "明细.frf").string());
    }
    WriteGb(folder / "vantaro.ini", "[system]\r\nAutoUseTemplate=1\r\n");
    // The program's boxes are installed globally before the run and must still be installed after
    // it. They are reset afterwards so that later tests start with none.
    SetScriptDialogs(&program);
    const THeadlessResult result = RunHeadlessReport(Folder(), Request(), watched);
    EXPECT_EQ(ScriptDialogs(), &program);
    SetScriptDialogs(nullptr);
    EXPECT_TRUE(result.UsedTemplate);
    EXPECT_EQ(program.asked, 0);
    EXPECT_EQ(watching.others, 0) << watching.str();
    EXPECT_NE(watching.str().find("请输入科室 = 全部"), std::string::npos) << watching.str();
    EXPECT_NE(watching.str().find("提示: 开始"), std::string::npos) << watching.str();
    EXPECT_NE(PdfText().find("科室 全部 1"), std::string::npos) << PdfText();
}

// A template that makes no page (here it has a dialog page only) is named in the error.
TEST_F(HeadlessReport, ATemplateThatMakesNoPageIsNamed)
{
    const std::string path = (folder / "查询库" / "明细.frf").string();
    {
        TfrReport report;
        // A report whose only page is a dialog page prepares no printable page. The error must
        // name the template's path, and no PDF appears.
        report.Pages.Add().PageType = ptDialog;
        report.SaveToFile(path);
    }
    WriteGb(folder / "vantaro.ini", "[system]\r\nAutoUseTemplate=1\r\n");
    try {
        RunHeadlessReport(Folder(), Request(), log);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("报表没有生成任何页（报表模板“" + path + "”）"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "out.pdf"));
}

// A picture of the template that cannot be decoded is named in the log; the pages are still written.
TEST_F(HeadlessReport, NamesAPictureItCannotDrawAndWritesThePages)
{
    {
        TfrReport report;
        TfrPage& page = report.Pages.Add();
        auto* memo = page.Add<TfrMemoView>();
        memo->Name = "Memo1";
        memo->SetBounds(20, 20, 400, 30);
        memo->Memo = {"院徽之下"};
        auto* logo = page.Add<TfrPictureView>();
        logo->Name = "院徽";
        logo->SetBounds(20, 60, 100, 60);
        // Picture data tagged as a metafile that does not decode as one.
        logo->Picture.SetData(TfrGraphicKind::Metafile, std::string(40, 'x') + " EMF" + std::string(60, '\0'));
        report.SaveToFile((folder / "查询库" / "明细.frf").string());
    }
    WriteGb(folder / "vantaro.ini", "[system]\r\nAutoUseTemplate=1\r\n");
    const THeadlessResult result = RunHeadlessReport(Folder(), Request(), log);
    EXPECT_TRUE(result.UsedTemplate);
    const std::string said = log.str();
    // The picture's message is searched for from the error marker onwards, so it must be logged
    // after that marker.
    const std::size_t error = said.find("错误:");
    ASSERT_NE(error, std::string::npos) << said;
    EXPECT_NE(said.find("图片 院徽：无法显示", error), std::string::npos) << said;
    EXPECT_NE(PdfText().find("院徽之下"), std::string::npos) << PdfText();
}

TEST_F(HeadlessReport, FailsClearlyAndWritesNothing)
{
    struct Case {
        THeadlessRequest request;
        const char* message;
    };
    // Copies the fixture request and renames its query, keeping both targets so the checks below
    // can see that neither was created.
    auto with = [this](const char* query, std::vector<std::pair<int, std::string>> params) {
        THeadlessRequest r = Request(std::move(params));
        r.Query = query;
        return r;
    };
    // The cases are: a query the library lacks; a parameter number the query lacks; an impossible
    // date; a check-box value other than 0 or 1; a failing SQL statement; and two names reaching
    // outside the library.
    const Case cases[] = {
        {with("没有", {}), "查询库中没有查询“没有”"},
        {with("明细", {{5, "1"}}), "没有编号为 5 的参数"},
        {with("明细", {{0, "2003-02-30"}}), "参数“开始”的值“2003-02-30”不是日期"},
        {with("明细", {{3, "yes"}}), "值应为 0 或 1"},
        {with("坏", {}), "运行出错"},
        // Queries are named as the tree shows them: nothing outside the library runs.
        {with("../外面", {}), "查询名“../外面”不是查询库中的查询"},
        {with((folder / "外面").string().c_str(), {}), "不是查询库中的查询"},
    };
    // A real query sits in the folder's root, outside the library, so the last two cases would
    // find it if names were resolved as paths.
    WriteGb(folder / "外面.qry", "select 1 as 外面\r\n");
    for (const Case& c : cases) {
        try {
            RunHeadlessReport(Folder(), c.request, log);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(folder / "out.pdf")) << c.message;
        EXPECT_FALSE(std::filesystem::exists(folder / "out.frp")) << c.message;
    }
}

// Targets are checked before anything runs: the query here would fail, yet the target is what is told.
TEST_F(HeadlessReport, ChecksItsTargetsBeforeRunning)
{
    // A directory named like a PDF, for the case that refuses a directory as a target.
    std::filesystem::create_directory(folder / "a folder.pdf");
    struct Case {
        std::string pdf, frp;
        std::string message;
    } cases[] = {
        {(folder / "没有的目录" / "out.pdf").string(), "", "--pdf 的目录不存在：“" + (folder / "没有的目录").string() + "”"},
        {"", (folder / "没有的目录" / "out.frp").string(), "--frp 的目录不存在"},
        {(folder / "a folder.pdf").string(), "", "--pdf 给出的是目录而不是文件"},
        {(folder / "out.x").string(), (folder / "out.x").string(), "--pdf 和 --frp 不能是同一个文件"},
        // One file not yet there, spelled two ways.
        {(folder / "new.x").string(), (folder / "." / "new.x").string(), "--pdf 和 --frp 不能是同一个文件"},
        {(folder / "new.x").string(), (folder / "frp" / ".." / "new.x").string(), "--pdf 和 --frp 不能是同一个文件"},
        // What is there and is no regular file would silently become one.
        {(folder / "fifo.pdf").string(), "", "--pdf 给出的不是普通文件"},
        {"", "/dev/null", "--frp 给出的不是普通文件"},
        {(folder / "dangling.pdf").string(), "", "--pdf 给出的是指向不存在的文件的符号链接"},
    };
    // Created so that "frp/../new.x" resolves to the same file whether it is normalized by its
    // spelling or through the file system.
    std::filesystem::create_directory(folder / "frp");
    // The named pipe that the "not a regular file" case expects to be refused.
    ASSERT_EQ(::mkfifo((folder / "fifo.pdf").c_str(), 0644), 0);
    // The link points into a directory that does not exist, so it dangles.
    std::filesystem::create_symlink(folder / "nowhere" / "x.pdf", folder / "dangling.pdf");
    for (const Case& c : cases) {
        THeadlessRequest r = Request();
        // The bad query would fail if it ran, so each message proves that the targets were checked
        // first.
        r.Query = "坏";
        r.PdfFile = c.pdf;
        r.FrpFile = c.frp;
        try {
            RunHeadlessReport(Folder(), r, log);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // No case got as far as running, so nothing was logged.
    EXPECT_EQ(log.str(), "") << "nothing ran";
}

// --pdf and --frp are replaced together or not at all.
TEST_F(HeadlessReport, WritesPdfAndPreparedPagesAsAPair)
{
    // The old PDF must survive a run whose .frp target is a directory, because the pair is
    // replaced together or not at all.
    WriteGb(folder / "out.pdf", "old pdf");
    std::filesystem::create_directory(folder / "frp");
    THeadlessRequest r = Request();
    r.FrpFile = (folder / "frp").string();
    EXPECT_THROW(RunHeadlessReport(Folder(), r, log), Error);
    EXPECT_EQ(ReadBytes(folder / "out.pdf"), "old pdf");

    RunHeadlessReport(Folder(), Request(), log);
    EXPECT_NE(PdfText().find("张三"), std::string::npos);
    TfrReport loaded;
    loaded.LoadPreparedReport((folder / "out.frp").string());
    EXPECT_EQ(loaded.EMFPages.Count(), 1u);
    // Counts entries whose name begins with a dot, the form this test takes temporaries to have.
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        entries += e.path().filename().string().front() == '.';
    EXPECT_EQ(entries, 0u) << "no temporary left";
}

// Stops the process with SIGTERM when the PDF writer says it reached the last page: the temporary
// exists then and the files are not yet in place.
class TermOnPdfProgress : public std::streambuf {
protected:
    // With no buffer set, every character reaches overflow. The text is searched after each one,
    // and the signal is raised on the first match, which the default action of SIGTERM ends.
    // Returning c tells the stream the write succeeded.
    int overflow(int c) override
    {
        if (c != EOF) {
            text_ += static_cast<char>(c);
            if (text_.find("正在写入 PDF") != std::string::npos)
                ::raise(SIGTERM);
        }
        return c;
    }

private:
    std::string text_;
};

// Stops the process with the given signal when the PDF writer first reports.
class SignalOnPdfProgress : public std::streambuf {
public:
    explicit SignalOnPdfProgress(int sig) : sig_(sig) {}

protected:
    int overflow(int c) override
    {
        if (c != EOF) {
            text_ += static_cast<char>(c);
            if (text_.find("正在写入 PDF") != std::string::npos)
                ::raise(sig_);
        }
        return c;
    }

private:
    int sig_;
    std::string text_;
};

// Hung up, interrupted or terminated, the run removes what it began, says so on standard error and
// dies of the signal.
TEST_F(HeadlessReport, AStoppedRunSaysSoAndLeavesNothing)
{
    // Standard error goes to a file beside the folder, so reading it does not change the folder's
    // listing compared below.
    const THeadlessRequest request = Request();
    const std::filesystem::path said = folder.parent_path() / (folder.filename().string() + ".stderr");
    auto entries = [&] {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.insert(e.path().filename().string());
        return names;
    };
    const std::set<std::string> before = entries();
    for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
        // In the child, descriptor 2 goes to the file while std::cerr feeds the sink. The stop
        // message must therefore reach descriptor 2 itself to be found. If HeadlessMain returns at
        // all, exit code 3 makes the status check fail.
        const pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 2);
            SignalOnPdfProgress sink(sig);
            std::cerr.rdbuf(&sink);
            HeadlessMain(Folder(), request);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must die of the very signal it raised, not exit normally after handling it.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(entries(), before) << sig;
        EXPECT_NE(ReadBytes(said).find("已停止"), std::string::npos) << sig << ReadBytes(said);
        EXPECT_NE(ReadBytes(said).find("没有写入任何文件"), std::string::npos) << sig;
    }
    std::filesystem::remove(said);
}

// A disk that fills (here a file-size limit) while the PDF is written is told as the write error it
// is: which file and why, not as a fault of the report object that was printing.
TEST_F(HeadlessReport, AWriteThatFailsIsToldWithTheFileAndTheReason)
{
    const std::filesystem::path said = folder.parent_path() / (folder.filename().string() + ".stderr");
    // Pages enough that the first is written while the report is still being prepared.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "hospital.db").string().c_str(), &db), SQLITE_OK);
    // Adds the rows 4 through 400, 397 in all, so the output needs many pages.
    Exec(db, "with recursive n(i) as (select 4 union all select i + 1 from n where i < 400)"
             " insert into 门诊 select i, '2003-10-20 08:00:00', '01', '病人' || i, i, 0 from n;");
    sqlite3_close(db);
    for (const THeadlessCommand command : {THeadlessCommand::Report, THeadlessCommand::GridPrint}) {
        THeadlessRequest request = Request();
        request.Command = command;
        // Only the PDF is written, so the failure can only come from writing the PDF.
        request.FrpFile.clear();
        const pid_t child = ::fork();
        if (child == 0) {
            std::ofstream out(said, std::ios::trunc);
            std::cerr.rdbuf(out.rdbuf());
            ::signal(SIGXFSZ, SIG_IGN);
            // A 1500-byte file-size limit with SIGXFSZ ignored. Writes beyond the limit then fail
            // with EFBIG instead of killing the process, and the reason reported is that error's
            // text.
            const rlimit limit{1500, 1500};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // The command's return code becomes the exit status, which must be 1.
            const int code = HeadlessMain(Folder(), request);
            out.flush();
            ::_exit(code);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        const std::string text = ReadBytes(said);
        EXPECT_NE(text.find((folder / "out.pdf").string()), std::string::npos) << text;
        EXPECT_NE(text.find("File too large"), std::string::npos) << text;
        // The message must not present the failure as a calculation error of the report.
        EXPECT_EQ(text.find("计算时发生错误"), std::string::npos) << text;
        EXPECT_FALSE(std::filesystem::exists(folder / "out.pdf"));
    }
    std::filesystem::remove(said);
}

TEST_F(HeadlessReport, TerminatedRunLeavesNoTemporary)
{
    const THeadlessRequest request = Request();
    auto entries = [&] {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.insert(e.path().filename().string());
        return names;
    };
    const std::set<std::string> before = entries();
    // Like the test above, but only SIGTERM and with standard error left as it was. The sink
    // raises SIGTERM on the PDF writer's first progress line.
    const pid_t child = ::fork();
    if (child == 0) {
        TermOnPdfProgress sink;
        std::cerr.rdbuf(&sink);
        HeadlessMain(Folder(), request);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(entries(), before); // neither the files nor a temporary of them
}

// The panel reads 2000-01-01 as an empty date, so the command does too, and says so.
TEST_F(HeadlessReport, TheEmptyDateOfThePanelDropsItsCondition)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "hospital.db").string().c_str(), &db), SQLITE_OK);
    // A visit from 1999, earlier than the default start date.
    Exec(db, "insert into 门诊 values (4, '1999-05-01 08:00:00', '01', '早年', 1, 0);");
    sqlite3_close(db);
    // The panel's empty date 2000-01-01 drops the start condition. All four rows pass, including
    // the 1999 one, and the log explains why.
    RunHeadlessReport(Folder(), Request({{0, "2000-01-01"}}), log);
    EXPECT_NE(log.str().find("参数“开始”的值“2000-01-01”在参数栏中表示空日期：去掉该条件"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("4 行"), std::string::npos) << log.str();
    EXPECT_NE(PdfText().find("早年"), std::string::npos);
}

TEST_F(HeadlessReport, StartsFromTheValuesThePanelWouldShow)
{
    // Every style: what the editor gives back after being set to a value.
    TcustomParam control(nullptr);
    // The list starts with an empty entry, and the cases include a differently cased name and a
    // name the list lacks.
    TQryPack slot;
    slot.DisplayList = {"", "内科", "Surgery"};
    struct Case {
        TEditStyle style;
        const char* set;
    } cases[] = {
        {TEditStyle::esDate, "2003-10-12 00:00:00"}, {TEditStyle::esDate, "2003-10-12"},
        {TEditStyle::esDate, "2000-01-01 00:00:00"}, {TEditStyle::esDate, "[TODAY]"},
        {TEditStyle::esString, " a b "},              {TEditStyle::esNumber, "12"},
        {TEditStyle::esCombobox, "surgery"},          {TEditStyle::esCombobox, "骨科"},
        {TEditStyle::esStringList, "内科"},           {TEditStyle::esCheckBox, "1"},
        {TEditStyle::esCheckBox, "0"},                {TEditStyle::esCheckBox, ""},
    };
    // For each style and text, EditorValue must give what a real editor returns after being given
    // the same text. The style, then the list, then the value are set in the editor in that order.
    for (const Case& c : cases) {
        slot.Style = c.style;
        control.SetStyle(c.style);
        control.SetComboboxString(slot.DisplayList);
        control.SetEditString(c.set);
        EXPECT_EQ(EditorValue(slot, c.set), control.EditString()) << static_cast<int>(c.style) << " " << c.set;
    }
}

TEST(HeadlessCommand, RunsOnTheDemoFolder)
{
    // App() comes first because applicationDirPath needs the application object.
    App();
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../program/vantaro");
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "demo program folder not built (ninja program_folder)";
    // The process id in the name keeps parallel test runs from sharing one PDF.
    const QString pdf = QDir::temp().filePath(QStringLiteral("vantaro-headless-%1.pdf").arg(QCoreApplication::applicationPid()));
    QProcess run;
    run.start(program, {QStringLiteral("--report"), QStringLiteral("科室门诊收入统计"), QStringLiteral("--param"),
                        QStringLiteral("0=2026-01-01"), QStringLiteral("--pdf"), pdf});
    ASSERT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const std::string text = ShellOutput("pdftotext '" + pdf.toStdString() + "' -");
    EXPECT_NE(text.find("科室门诊收入统计"), std::string::npos) << text;
    EXPECT_NE(text.find("开始时间:2026-01-01"), std::string::npos) << text;
    QFile::remove(pdf);

    // Without --pdf the command exits with 2 and names the missing option on standard error.
    run.start(program, {QStringLiteral("--report"), QStringLiteral("科室门诊收入统计")});
    ASSERT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitCode(), 2);
    EXPECT_NE(run.readAllStandardError().indexOf("--pdf"), -1);
}
