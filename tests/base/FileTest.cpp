#include "TempDir.h"

#include "base/Error.h"
#include "base/File.h"
#include "support/ScopedEnv.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantaro;

namespace {

class Files : public test::TempDirTest {};

TEST_F(Files, ReadTextFileEndsEveryLineWithCrLf)
{
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"", ""},
        {"select 1", "select 1\r\n"},
        {"a\rb\nc\r\nd\r\n", "a\r\nb\r\nc\r\nd\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"\xD6\xD0\r\n\t{x}", "中\r\n\t{x}\r\n"},
    };
    for (const auto& c : cases) {
        Put("q.qry", c.bytes);
        EXPECT_EQ(ReadTextFile(PathOf("q.qry")).text, c.text);
    }
    EXPECT_THROW(ReadTextFile(PathOf("missing.qry")), Error);
}

TEST_F(Files, TextWriterKeepsTheEncodingFound)
{
    Put("u.qry", "\xEF\xBB\xBF" "select 中");
    DecodedText d = ReadTextFile(PathOf("u.qry"));
    EXPECT_EQ(d.encoding, TextEncoding::Utf8Bom);
    WriteTextFile(PathOf("u.qry"), "select 文", d.encoding);
    EXPECT_EQ(Get("u.qry"), "\xEF\xBB\xBF" "select 文");
    WriteTextFile(PathOf("g.qry"), "select 中");
    EXPECT_EQ(Get("g.qry"), "select \xD6\xD0");
}

TEST_F(Files, AtomicWriteReplacesWholeFileKeepsModeAndFollowsLinks)
{
    const std::string path = PathOf("t.bin");
    Put("t.bin", std::string(10000, 'x'));
    ::chmod(path.c_str(), 0640);
    WriteFileAtomic(path, "short");
    EXPECT_EQ(Get("t.bin"), "short");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    std::filesystem::create_symlink(path, PathOf("link.bin"));
    WriteFileAtomic(PathOf("link.bin"), "via link");
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("link.bin")));
    EXPECT_EQ(Get("t.bin"), "via link");
    EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(Files, FailedWriteLeavesOldFileAndNoTemporary)
{
    // A directory in the way of the rename makes the last step fail.
    std::filesystem::create_directory(PathOf("d"));
    Put("d/keep", "1");
    EXPECT_THROW(WriteFileAtomic(PathOf("d"), "data"), Error);
    EXPECT_EQ(Get("d/keep"), "1");
    EXPECT_EQ(EntryCount(), 1u);
}

// Names in the folder that are temporaries of our writer (".<name>.XXXXXX").
size_t Temporaries(const std::string& dir)
{
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().front() == '.')
            ++n;
    return n;
}

TEST_F(Files, TwoWritersOfOneTargetKeepTheirOwnTemporaries)
{
    AtomicFile first(PathOf("r.pdf"));
    AtomicFile second(PathOf("r.pdf")); // must not take the first one's temporary for a leftover
    EXPECT_NE(first.TemporaryPath(), second.TemporaryPath());
    EXPECT_EQ(Temporaries(dir_), 2u);
    first.Write("first");
    second.Write("second");
    second.Commit();
    EXPECT_EQ(Get("r.pdf"), "second");
    first.Commit();
    EXPECT_EQ(Get("r.pdf"), "first");
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(Files, UncommittedFileLeavesTheTargetAsItWas)
{
    Put("r.frp", "old");
    {
        AtomicFile f(PathOf("r.frp"));
        f.Write("half");
        f.Finish();
        EXPECT_EQ(Get("r.frp"), "old");
    }
    EXPECT_EQ(Get("r.frp"), "old");
    EXPECT_EQ(EntryCount(), 1u);
}

// A run killed while writing leaves its temporary; the next write of the same target clears it,
// but not the temporaries of other targets.
TEST_F(Files, TemporaryOfAKilledRunGoesWithTheNextWrite)
{
    for (const char* target : {"r.pdf", "other.pdf"}) {
        pid_t child = ::fork();
        if (child == 0) {
            AtomicFile f(PathOf(target));
            f.Write(std::string(100000, 'x'));
            ::raise(SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    ASSERT_EQ(Temporaries(dir_), 2u);
    // Names that only look like ours are someone else's.
    Put(".r.pdf.backup", "kept");
    Put(".r.pdf.abcdef", "kept");
    WriteFileAtomic(PathOf("r.pdf"), "whole");
    EXPECT_EQ(Get(".r.pdf.backup"), "kept");
    EXPECT_EQ(Get(".r.pdf.abcdef"), "kept");
    std::filesystem::remove(PathOf(".r.pdf.backup"));
    std::filesystem::remove(PathOf(".r.pdf.abcdef"));
    EXPECT_EQ(Get("r.pdf"), "whole");
    EXPECT_EQ(Temporaries(dir_), 1u);
    WriteFileAtomic(PathOf("other.pdf"), "whole");
    EXPECT_EQ(EntryCount(), 2u);
}

// Ended by SIGTERM or SIGINT, a run removes its temporaries and still dies of the signal.
TEST_F(Files, SignalRemovesTheTemporariesOfTheRun)
{
    for (int sig : {SIGTERM, SIGINT}) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        if (child == 0) {
            RemoveTemporariesOnSignals({SIGINT, SIGTERM});
            AtomicFile a(PathOf("a.pdf"));
            AtomicFile b(PathOf("b.frp"));
            a.Write("partial");
            (void)!::write(ready[1], "r", 1);
            for (;;)
                ::pause();
        }
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(Temporaries(dir_), 2u);
        ::kill(child, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
        EXPECT_EQ(EntryCount(), 0u) << sig;
        ::close(ready[0]);
        ::close(ready[1]);
    }
}

// A library's working folder goes with its owner, and on a signal; one left by a killed run goes when
// the next one is made. Only folders of the same name pattern are touched.
TEST_F(Files, ScratchFoldersLeaveNothingBehind)
{
    const test::ScopedEnv tmpdir("TMPDIR", dir_);
    auto fill = [](const TScratchFolder& f) {
        for (const char* name : {"book.xlsx", "a", "b"})
            std::ofstream(f.Path() + "/" + name) << std::string(5000, 'x');
    };
    {
        TScratchFolder f("vantaro-test");
        fill(f);
        EXPECT_EQ(EntryCount(), 1u);
    }
    EXPECT_EQ(EntryCount(), 0u);

    pid_t child = ::fork();
    if (child == 0) {
        TScratchFolder f("vantaro-test");
        fill(f);
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(EntryCount(), 1u);
    std::filesystem::create_directory(PathOf("vantaro-other-abcdef"));
    {
        TScratchFolder next("vantaro-test");
        EXPECT_EQ(EntryCount(), 2u) << "the killed run's folder went, the other stays";
    }
    EXPECT_TRUE(std::filesystem::exists(PathOf("vantaro-other-abcdef")));
    std::filesystem::remove(PathOf("vantaro-other-abcdef"));

    for (int sig : {SIGTERM, SIGHUP}) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        child = ::fork();
        if (child == 0) {
            RemoveTemporariesOnSignals({SIGINT, SIGTERM, SIGHUP});
            TScratchFolder f("vantaro-test");
            fill(f);
            (void)!::write(ready[1], "r", 1);
            for (;;)
                ::pause();
        }
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(EntryCount(), 1u);
        ::kill(child, sig);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
        EXPECT_EQ(EntryCount(), 0u) << sig;
        ::close(ready[0]);
        ::close(ready[1]);
    }
}

// A folder made whole (the first start's copy of the demo folder): a copy with subfolders is removed by
// a handled signal, one a killed run left goes when the next is made, a live one stays, and nothing is
// put in place until Commit.
TEST_F(Files, AFolderMadeWholeLeavesNoCopyBehind)
{
    auto fill = [](const AtomicFolder& f) {
        std::filesystem::create_directories(f.TemporaryPath() + "/查询库/子");
        std::ofstream(f.TemporaryPath() + "/查询库/子/a.qry") << std::string(5000, 'x');
        std::ofstream(f.TemporaryPath() + "/vantaro.ini") << "[system]";
    };
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            RemoveTemporariesOnSignals({SIGINT, SIGTERM, SIGHUP});
            AtomicFolder f(PathOf("vantaro"));
            fill(f);
            (void)!::write(ready[1], "r", 1);
            for (;;)
                ::pause();
        }
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::kill(child, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
        EXPECT_EQ(EntryCount(), sig == SIGKILL ? 1u : 0u) << sig;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    {
        AtomicFolder live(PathOf("vantaro"));
        EXPECT_EQ(EntryCount(), 1u) << "the killed run's copy went";
        AtomicFolder second(PathOf("vantaro"));
        EXPECT_EQ(EntryCount(), 2u) << "the live one stays";
        fill(second);
        EXPECT_TRUE(second.Commit());
        fill(live);
        EXPECT_FALSE(live.Commit()) << "the folder was made meanwhile";
    }
    EXPECT_EQ(EntryCount(), 1u);
    EXPECT_TRUE(std::filesystem::exists(PathOf("vantaro/查询库/子/a.qry")));
}

} // namespace
