// Which program folder a start uses, how the first start makes it from the demo folder, and the
// command that does so for a packaged layout (<prefix>/bin/vantaro beside <prefix>/share/vantaro/demo).
#include "AppFixture.h"
#include "support/Shell.h"
#include "support/TempFolder.h"

#include "app/OpenFile.h"
#include "app/ProgramFolder.h"
#include "base/AtomicFile.h"
#include "base/Error.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <csignal>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantaro;
using vantaro::test::TempFolder;

namespace {

namespace fs = std::filesystem;

// Each row of the table sets the inputs a start can see and names the folder and source it must
// get. The rows drop one source at a time, so each shows which source wins once those above it are
// empty or invalid. In row 2 the ini is gone, so the option "/opt/x/" wins and comes back without
// its trailing slash.
TEST(ProgramFolderRule, ChoosesByTheOrderOfItsSources)
{
    struct Case {
        bool ini;
        const char* option;
        const char* env;
        const char* xdg;
        const char* home;
        const char* folder;
        TFolderSource source;
    };
    // Row 4 joins XDG_DATA_HOME with the program name, "/data" giving "/data/vantaro". Row 5 falls
    // back to Home plus ".local/share/vantaro". The last row shows the option normalized without
    // touching the disk: "/opt/./x/../z" becomes "/opt/z".
    const Case cases[] = {
        // A portable copy wins over everything else.
        {true, "/opt/x", "/srv/y", "/data", "/home/a", "/usr/local/vantaro", TFolderSource::Portable},
        {false, "/opt/x/", "/srv/y", "/data", "/home/a", "/opt/x", TFolderSource::Option},
        {false, "", "/srv/y", "/data", "/home/a", "/srv/y", TFolderSource::Environment},
        {false, "", "", "/data", "/home/a", "/data/vantaro", TFolderSource::UserData},
        {false, "", "", "", "/home/a", "/home/a/.local/share/vantaro", TFolderSource::UserData},
        // A relative XDG_DATA_HOME is invalid and ignored.
        {false, "", "", "data", "/home/a", "/home/a/.local/share/vantaro", TFolderSource::UserData},
        {false, "/opt/./x/../z", "", "", "/home/a", "/opt/z", TFolderSource::Option},
    };
    for (const Case& c : cases) {
        TFolderInputs in;
        in.ExecutableFolder = "/usr/local/vantaro";
        in.IniBesideExecutable = c.ini;
        in.FolderOption = c.option;
        in.VantaroFolder = c.env;
        in.XdgDataHome = c.xdg;
        in.Home = c.home;
        // The rows have no names, so the message prints option, environment and XDG to say which
        // row failed.
        const TFolderChoice choice = ChooseProgramFolder(in);
        EXPECT_EQ(choice.Folder, c.folder) << c.option << "|" << c.env << "|" << c.xdg;
        EXPECT_EQ(choice.Source, c.source) << c.folder;
    }
    // An executable folder alone gives no source, because there is no ini beside it and no option,
    // environment, XDG or home, so the choice throws Error instead of returning an empty folder.
    TFolderInputs none;
    none.ExecutableFolder = "/usr/bin";
    EXPECT_THROW(ChooseProgramFolder(none), Error);
    // A relative option counts from the current folder.
    TFolderInputs relative;
    relative.FolderOption = "here";
    // The expected value is built from fs::current_path() at the time of the call, so this check
    // follows whatever folder the test runs in.
    EXPECT_EQ(ChooseProgramFolder(relative).Folder, (fs::current_path() / "here").string());
}

// The prefix is the parent of the executable's folder, so "/usr/bin" gives "/usr" and then
// "/usr/share/vantaro/demo". A trailing slash, as in "/opt/v/bin/", gives the same result as
// without it.
TEST(ProgramFolderRule, TheDemoFolderLiesUnderTheSharedDataOfThePrefix)
{
    EXPECT_EQ(PackagedDemoFolder("/usr/bin"), "/usr/share/vantaro/demo");
    EXPECT_EQ(PackagedDemoFolder("/opt/v/bin/"), "/opt/v/share/vantaro/demo");
}

// Each test gets a small demo in a fresh temporary folder: an ini with CRLF endings and a query in
// a subfolder with a Chinese name. A copy that carries both shows that nested folders and
// non-ASCII names survive.
class FirstStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(demo / "查询库");
        std::ofstream(demo / "vantaro.ini") << "[system]\r\n";
        std::ofstream(demo / "查询库" / "甲.qry") << "select 1";
    }
    // Wraps a path as a user-data choice, the source these tests use when they expect the demo to
    // be copied.
    TFolderChoice UserData(const fs::path& folder) { return {folder.string(), TFolderSource::UserData}; }

    TempFolder temp{"vantaro-first-start"};
    // Members are built in the order they are declared, so temp already exists when demo is
    // computed from its path.
    fs::path demo = temp.Path() / "share" / "demo";
};

TEST_F(FirstStart, CopiesTheDemoIntoAMissingFolderAndSaysSo)
{
    // Neither the folder nor its parents ".local/share" exist yet, so this call also has to make
    // the parents.
    const fs::path folder = temp.Path() / "home" / ".local" / "share" / "vantaro";
    std::ostringstream log;
    PrepareProgramFolder(UserData(folder), demo.string(), log);
    EXPECT_TRUE(fs::is_regular_file(folder / "vantaro.ini"));
    EXPECT_TRUE(fs::is_regular_file(folder / "查询库" / "甲.qry"));
    EXPECT_NE(log.str().find(folder.string()), std::string::npos) << log.str();
    // Nothing of the copy is left beside it.
    int entries = 0;
    // Exactly one entry in the parent means only the finished folder is there, with no temporary
    // copy left beside it.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder.parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1);

    // The second start keeps what the user changed and says nothing.
    std::ofstream(folder / "查询库" / "甲.qry") << "select 2";
    std::ostringstream again;
    PrepareProgramFolder(UserData(folder), demo.string(), again);
    EXPECT_EQ(again.str(), "");
    std::ifstream in(folder / "查询库" / "甲.qry");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "select 2");
}

// A first start killed while it copied leaves its copy beside the folder; the next start removes it and
// makes the folder whole.
TEST_F(FirstStart, TheNextStartRemovesTheCopyOfAKilledOne)
{
    const fs::path folder = temp.Path() / "data" / "vantaro";
    fs::create_directories(folder.parent_path());
    // The forked child opens an AtomicFolder for the target, fills its temporary path and then
    // kills itself with SIGKILL. No destructor or cleanup runs, so the half-made copy stays on
    // disk as after a real crash.
    const pid_t child = ::fork();
    if (child == 0) {
        AtomicFolder copy(folder.string());
        fs::copy(demo, copy.TemporaryPath(), fs::copy_options::recursive);
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder.parent_path()))
            names.push_back(e.path().filename().string());
        return names;
    };
    // The one entry is the leftover copy, and the target is still missing: nothing reaches the
    // final path before the copy is finished.
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_FALSE(fs::exists(folder)) << "no half folder is put in place";
    std::ostringstream log;
    PrepareProgramFolder(UserData(folder), demo.string(), log);
    // Only "vantaro" is left, so the leftover was removed and the folder was copied again from the
    // demo.
    EXPECT_EQ(entries(), std::vector<std::string>{"vantaro"});
    EXPECT_TRUE(fs::is_regular_file(folder / "查询库" / "甲.qry"));
}

// There are two failures. A path below a plain file cannot be made, and the error names that path.
// A path that is itself the plain file gives an error that says it is not a folder.
TEST_F(FirstStart, AFolderThatCannotBeMadeIsNamed)
{
    // Below a plain file no folder can be made, whoever runs the test (root included).
    std::ofstream(temp.Path() / "plain") << "x";
    const fs::path folder = temp.Path() / "plain" / "vantaro";
    std::ostringstream log;
    try {
        PrepareProgramFolder(UserData(folder), demo.string(), log);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(folder.string()), std::string::npos) << e.what();
    }
    try {
        PrepareProgramFolder({(temp.Path() / "plain").string(), TFolderSource::Option}, demo.string(), log);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("不是文件夹"), std::string::npos) << e.what();
    }
}

TEST_F(FirstStart, WithoutADemoTheFolderStartsEmpty)
{
    const fs::path folder = temp.Path() / "empty";
    std::ostringstream log;
    // The demo path does not exist, yet the call does not throw. It makes the folder empty and
    // logs that the demo folder was not found.
    PrepareProgramFolder({folder.string(), TFolderSource::Environment}, (temp.Path() / "none").string(), log);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_NE(log.str().find("找不到示范目录"), std::string::npos) << log.str();
}

// "--folder" is taken out whether its value follows it or comes after "=", together with at most
// one file argument. Everything else stays in Rest in its order. A value that follows an option
// such as "--report" is never taken as the file.
TEST(LaunchArgs, TakesTheFolderAndTheFileOut)
{
    const TLaunchArgs a = SplitLaunchArgs({"--folder", "/srv/v", "--report", "x.qry", "--pdf", "out.frp"});
    EXPECT_EQ(a.Folder, "/srv/v");
    EXPECT_EQ(a.File, "");  // option values are never the file
    EXPECT_EQ(a.Rest, (std::vector<std::string>{"--report", "x.qry", "--pdf", "out.frp"}));
    const TLaunchArgs b = SplitLaunchArgs({"--folder=/srv/w", "/tmp/日报.FRP"});
    EXPECT_EQ(b.Folder, "/srv/w");
    EXPECT_EQ(b.File, "/tmp/日报.FRP");
    // The kind comes from the extension regardless of case: ".FRP" is a prepared report and ".Qry"
    // is a query.
    EXPECT_EQ(FileKindOf(b.File), TFileKind::Prepared);
    EXPECT_EQ(FileKindOf("a.frf"), TFileKind::Template);
    EXPECT_EQ(FileKindOf("a.Qry"), TFileKind::Query);
    // Each of these throws: "--folder" with no value, two files, and a file whose extension has no
    // kind.
    EXPECT_THROW(SplitLaunchArgs({"--folder"}), Error);
    EXPECT_THROW(SplitLaunchArgs({"a.frp", "b.frp"}), Error);
    EXPECT_THROW(SplitLaunchArgs({"notes.txt"}), Error);
    // A query inside a "查询库" folder gives that folder's parent as the program folder. A query
    // anywhere else gives nullopt.
    EXPECT_EQ(ProgramFolderOfQuery("/srv/v/查询库/门诊日报.qry"), std::optional<std::string>("/srv/v"));
    EXPECT_EQ(ProgramFolderOfQuery("/tmp/门诊日报.qry"), std::nullopt);
}

// The executable laid out as the package installs it, started by a user whose home is new.
class PackagedLayout : public ::testing::Test {
protected:
    // Rebuilds the packaged layout: the executable goes in bin, and every other file of the built
    // demo goes under share/vantaro/demo, where the prefix rule looks for it. The home folder
    // starts empty. The test is skipped when the demo folder was not built.
    void SetUp() override
    {
        test::App();
        if (!test::DemoFolderBuilt())
            GTEST_SKIP() << "demo program folder not built (ninja program_folder)";
        const fs::path built = test::DemoFolder();
        fs::create_directories(temp.Path() / "bin");
        fs::copy_file(built / "vantaro", temp.Path() / "bin" / "vantaro");
        const fs::path demo = temp.Path() / "share" / "vantaro" / "demo";
        fs::create_directories(demo);
        for (const auto& e : fs::directory_iterator(built))
            if (e.path().filename() != "vantaro")
                fs::copy(e.path(), demo / e.path().filename(), fs::copy_options::recursive);
        fs::create_directories(home);
    }

    // HOME points at the fresh home, and XDG_DATA_HOME and VANTARO_FOLDER are removed, so the
    // folder falls back to HOME/.local/share/vantaro. VANTARO_TODAY fixes the date. The
    // environment is taken by value, so the caller's copy is left unchanged.
    int Run(const QStringList& args, QProcessEnvironment env, std::string* err = nullptr)
    {
        QProcess run;
        env.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("VANTARO_FOLDER"));
        env.insert(QStringLiteral("VANTARO_TODAY"), QStringLiteral("2026-12-12"));
        run.setProcessEnvironment(env);
        run.start(QString::fromStdString((temp.Path() / "bin" / "vantaro").string()), args);
        EXPECT_TRUE(run.waitForFinished(120000));
        if (err)
            *err = run.readAllStandardError().toStdString();
        return run.exitCode();
    }

    TempFolder temp{"vantaro-packaged"};
    fs::path home = temp.Path() / "home";
};

TEST_F(PackagedLayout, TheFirstReportMakesTheUsersFolder)
{
    const std::string pdf = temp / "x.pdf";
    std::string err;
    ASSERT_EQ(Run({QStringLiteral("--report"), QStringLiteral("门诊日报"), QStringLiteral("--pdf"), QString::fromStdString(pdf)},
                  QProcessEnvironment::systemEnvironment(), &err), 0) << err;
    const fs::path folder = home / ".local" / "share" / "vantaro";
    // The first start names the folder it made on stderr, and hospital.db shows the demo was
    // copied into it.
    EXPECT_NE(err.find(folder.string()), std::string::npos) << err;
    EXPECT_TRUE(fs::is_regular_file(folder / "hospital.db"));
    EXPECT_NE(test::ShellOutput("pdftotext '" + pdf + "' -").find("门诊日报"), std::string::npos);

    // A folder that cannot be made: named, exit 1, nothing written.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    std::ofstream(temp.Path() / "plain") << "x";
    // Run would remove VANTARO_FOLDER, so this start is made by hand and HOME is set again. By the
    // rule table, the environment source comes before XDG_DATA_HOME, which is not removed here.
    env.insert(QStringLiteral("VANTARO_FOLDER"), QString::fromStdString((temp.Path() / "plain" / "v").string()));
    QProcess run;
    env.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
    run.setProcessEnvironment(env);
    run.start(QString::fromStdString((temp.Path() / "bin" / "vantaro").string()),
              {QStringLiteral("--report"), QStringLiteral("门诊日报"), QStringLiteral("--pdf"), QString::fromStdString(temp / "y.pdf")});
    ASSERT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_NE(run.readAllStandardError().toStdString().find((temp.Path() / "plain" / "v").string()), std::string::npos);
    // Exit code 1, the folder named and no y.pdf: the failure happens before any report is
    // written.
    EXPECT_FALSE(fs::exists(temp / "y.pdf"));
}

} // namespace
