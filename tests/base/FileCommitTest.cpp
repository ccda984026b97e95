// Several files put in place as one change (CommitTogether): what a run stopped inside it leaves, how
// the next writer settles it, two runs on one folder, and file systems without hard links. Runs are
// stopped at an exact rename by a seccomp filter in a child process that traps the rename calls and
// makes them itself, so the state between two renames is reached without timing.
#include "TempDir.h"

#include "base/Error.h"
#include "base/File.h"
#include "base/FileCommit.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <thread>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <ucontext.h>
#endif

using namespace vantaro;

namespace {

namespace fs = std::filesystem;

class FileCommit : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
#if !defined(__x86_64__)
        GTEST_SKIP() << "the rename trap is written for x86-64";
#endif
    }
    // The hidden names in a folder: temporaries, old files set aside, records.
    std::vector<std::string> Hidden(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(PathOf(folder)))
            if (e.path().filename().string().front() == '.')
                names.push_back(e.path().filename().string());
        return names;
    }
    std::string Said() const { return Get("stderr.txt"); }
};

// ---- the child's traps ----

// What the trap does at the rename numbered `g_at` (counting from 1): stop dead before it, stop after
// telling the parent and waiting for SIGUSR1, or raise a signal right after it.
enum class TAt { KillBefore, PauseAfter, PauseBefore, SignalAfter };
std::atomic<int> g_renames{0};
int g_at = 0;
TAt g_action = TAt::KillBefore;
int g_signal = 0;
int g_ready = -1; // the pipe the parent waits on
volatile sig_atomic_t g_go = 0;

#if defined(__x86_64__)
void Trapped(int, siginfo_t* info, void* context)
{
    auto& regs = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    const int n = ++g_renames;
    auto tell = [] { (void)!::write(g_ready, "r", 1); };
    if (n == g_at && g_action == TAt::KillBefore)
        ::raise(SIGKILL);
    if (n == g_at && g_action == TAt::PauseBefore) {
        tell();
        for (;;)
            ::pause();
    }
    long result = 0;
    if (info->si_syscall == SYS_rename)
        result = ::syscall(SYS_renameat2, AT_FDCWD, reinterpret_cast<const char*>(regs[REG_RDI]), AT_FDCWD,
                           reinterpret_cast<const char*>(regs[REG_RSI]), 0);
    else
        result = ::syscall(SYS_renameat2, static_cast<int>(regs[REG_RDI]), reinterpret_cast<const char*>(regs[REG_RSI]),
                           static_cast<int>(regs[REG_RDX]), reinterpret_cast<const char*>(regs[REG_R10]), 0);
    regs[REG_RAX] = result < 0 ? -errno : result;
    if (n == g_at && g_action == TAt::PauseAfter) {
        tell();
        while (!g_go)
            ::pause();
    }
    if (n == g_at && g_action == TAt::SignalAfter)
        ::raise(g_signal);
}

// The listed system calls get the action; everything else runs.
void Filter(std::initializer_list<std::pair<long, unsigned>> rules)
{
    std::vector<sock_filter> f;
    f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    for (const auto& [nr, action] : rules) {
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 1));
        f.push_back(BPF_STMT(BPF_RET | BPF_K, action));
    }
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog prog{static_cast<unsigned short>(f.size()), f.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0)
        ::_exit(90);
}

void TrapRenames(bool refuseLinks)
{
    struct sigaction sa {};
    sa.sa_sigaction = Trapped;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGSYS, &sa, nullptr);
    struct sigaction go {};
    go.sa_handler = [](int) { g_go = 1; };
    sigemptyset(&go.sa_mask);
    ::sigaction(SIGUSR1, &go, nullptr);
    const unsigned refuse = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
    if (refuseLinks)
        Filter({{SYS_rename, SECCOMP_RET_TRAP}, {SYS_renameat, SECCOMP_RET_TRAP}, {SYS_link, refuse}, {SYS_linkat, refuse}});
    else
        Filter({{SYS_rename, SECCOMP_RET_TRAP}, {SYS_renameat, SECCOMP_RET_TRAP}});
}
#endif

struct TChild {
    pid_t Pid = -1;
    int Ready = -1;
};

// Runs `work` in a child whose renames are trapped as `action` says at rename `at` (0: never), its
// standard error going to `said`. Exit 0 when the work ended, 1 when it threw.
TChild Start(const std::string& said, int at, TAt action, bool refuseLinks, const std::function<void()>& work,
             int sig = 0)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(said.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(fd, 2);
        g_ready = ready[1];
        g_at = at;
        g_action = action;
        g_signal = sig;
#if defined(__x86_64__)
        TrapRenames(refuseLinks);
#endif
        try {
            work();
        } catch (const std::exception& e) {
            (void)!::write(2, e.what(), std::strlen(e.what()));
            ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    return {pid, ready[0]};
}

void WaitReady(const TChild& child)
{
    char c = 0;
    ASSERT_EQ(::read(child.Ready, &c, 1), 1) << "the child never reached the rename";
}

int Finish(const TChild& child)
{
    int status = 0;
    ::waitpid(child.Pid, &status, 0);
    ::close(child.Ready);
    return status;
}

bool WaitUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The process is in a sleep call (the system call it is in, by number).
bool Sleeping(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long nr = -1;
    return in >> nr && (nr == SYS_clock_nanosleep || nr == SYS_nanosleep);
}

bool Ended(pid_t pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Writes the pair: a new PDF and a new prepared report, as one change.
void WritePair(const std::string& pdf, const std::string& frp, const std::string& tag,
               std::chrono::milliseconds wait = kCommitLockWait)
{
    AtomicFile a(pdf), b(frp);
    a.Write(tag + " pdf");
    b.Write(tag + " frp");
    CommitTogether({&a, &b}, wait);
}

// A run killed between the renames of a pair kept in two folders (and named relative to its working
// folder) is completed by the next writer in either folder, from any working folder, and a later
// command that writes one of the files never loses the other.
TEST_F(FileCommit, AKilledPairIsSettledAsOneFromEitherFolder)
{
    struct Case {
        bool relative;
        const char* next;  // the next command's file, written whole
        const char* after; // and the one after
        const char* pdf;   // what r.pdf holds at the end
    } cases[] = {
        {false, "A/r.pdf", "B/x.csv", "later"},
        {false, "B/x.csv", "A/x.csv", "new pdf"},
        {true, "B/x.csv", "A/x.csv", "new pdf"},
        {true, "A/r.pdf", "B/x.csv", "later"},
    };
    for (const Case& c : cases) {
        fs::remove_all(PathOf("A"));
        fs::remove_all(PathOf("B"));
        fs::create_directory(PathOf("A"));
        fs::create_directory(PathOf("B"));
        Put("A/r.pdf", "old pdf");
        Put("B/r.frp", "old frp");
        const std::string root = dir_;
        const TChild child = Start(PathOf("stderr.txt"), 2, TAt::KillBefore, false, [&] {
            if (c.relative && ::chdir(root.c_str()) == 0)
                WritePair("A/r.pdf", "B/r.frp", "new");
            else
                WritePair(root + "/A/r.pdf", root + "/B/r.frp", "new");
        });
        const int status = Finish(child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        ASSERT_EQ(Get("A/r.pdf"), "new pdf");
        ASSERT_EQ(Get("B/r.frp"), "old frp") << "the kill came between the renames";

        WriteFileAtomic(PathOf(c.next), "later");
        WriteFileAtomic(PathOf(c.after), "later");
        EXPECT_EQ(Get("A/r.pdf"), c.pdf) << c.next;
        EXPECT_EQ(Get("B/r.frp"), "new frp") << c.next;
        EXPECT_TRUE(Hidden("A").empty() && Hidden("B").empty()) << c.next;
    }
    EXPECT_EQ(Said(), "");
}

// After the kill another program replaced one of the files: nothing proves what the record says, so
// nothing is moved or deleted, and the record and the files are named on standard error.
TEST_F(FileCommit, ARecordTheFilesNoLongerMatchIsLeftAloneAndNamed)
{
    fs::create_directory(PathOf("A"));
    fs::create_directory(PathOf("B"));
    Put("A/r.pdf", "old pdf");
    Put("B/r.frp", "old frp");
    const std::string root = dir_;
    const TChild child = Start(PathOf("stderr.txt"), 2, TAt::KillBefore, false,
                               [&] { WritePair(root + "/A/r.pdf", root + "/B/r.frp", "new"); });
    Finish(child);
    fs::remove(PathOf("A/r.pdf"));
    Put("A/r.pdf", "someone else's");

    const int saved = ::dup(2);
    const int fd = ::open(PathOf("settle.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 2);
    SettleInterruptedCommits(PathOf("B"));
    WriteFileAtomic(PathOf("A/x.csv"), "x");
    ::dup2(saved, 2);
    ::close(fd);
    ::close(saved);

    EXPECT_EQ(Get("A/r.pdf"), "someone else's");
    EXPECT_EQ(Get("B/r.frp"), "old frp");
    const std::string said = Get("settle.txt");
    EXPECT_NE(said.find(".vantaro-pair"), std::string::npos) << said;
    EXPECT_NE(said.find("r.pdf（已被别的程序改过）"), std::string::npos) << said;
    EXPECT_NE(said.find("r.frp（旧）"), std::string::npos) << said;
    EXPECT_EQ(Hidden("B").size(), 3u) << "the record, the new file's temporary and the old file's second name stay";
}

// A second run on the same folder waits until the first has put all its files in place: the files end
// all from one run. While the first holds the folder, a run that may not wait that long fails, names
// what the first is writing and replaces nothing.
TEST_F(FileCommit, CommitsToOneFolderAreSerialised)
{
    Put("r.pdf", "old pdf");
    Put("r.frp", "old frp");
    const std::string pdf = PathOf("r.pdf"), frp = PathOf("r.frp");
    const TChild first = Start(PathOf("stderr.txt"), 1, TAt::PauseAfter, false, [&] { WritePair(pdf, frp, "A"); });
    WaitReady(first);
    ASSERT_EQ(Get("r.pdf"), "A pdf");

    try {
        WritePair(PathOf("x.pdf"), PathOf("x.frp"), "C", std::chrono::milliseconds(100));
        ADD_FAILURE() << "no error while the folder is held";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("r.frp"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(PathOf("x.pdf")));

    const TChild second = Start(PathOf("stderr.txt"), 0, TAt::KillBefore, false, [&] { WritePair(pdf, frp, "B"); });
    // Released once the second is waiting for the folder (asleep between its tries), or has ended.
    EXPECT_TRUE(WaitUntil([&] { return Sleeping(second.Pid) || Ended(second.Pid); }));
    EXPECT_EQ(Get("r.frp"), "old frp") << "the second run went in between";
    ::kill(first.Pid, SIGUSR1);
    EXPECT_EQ(Finish(first), 0);
    EXPECT_EQ(Finish(second), 0);
    EXPECT_EQ(Get("r.pdf"), "B pdf");
    EXPECT_EQ(Get("r.frp"), "B frp");
    EXPECT_TRUE(Hidden(".").empty());
    EXPECT_EQ(Said(), "");
}

// A run stopped by a signal inside the commit finishes the commit first, then says which files it
// wrote, and dies of the signal.
TEST_F(FileCommit, AStopInsideTheCommitWaitsForItAndSaysWhatWasWritten)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        Put("r.pdf", "old pdf");
        Put("r.frp", "old frp");
        fs::remove(PathOf("stderr.txt"));
        const std::string pdf = PathOf("r.pdf"), frp = PathOf("r.frp");
        const TChild child = Start(
            PathOf("stderr.txt"), 1, TAt::SignalAfter, false,
            [&] {
                RemoveTemporariesOnSignals({SIGINT, SIGTERM, SIGHUP}, "nothing written\n", "written: ");
                WritePair(pdf, frp, "new");
                for (;;)
                    ::pause();
            },
            sig);
        const int status = Finish(child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(Get("r.pdf"), "new pdf");
        EXPECT_EQ(Get("r.frp"), "new frp");
        EXPECT_EQ(Said(), "written: " + pdf + "、" + frp + "\n");
        fs::remove(PathOf("stderr.txt"));
        EXPECT_TRUE(Hidden(".").empty()) << sig;
    }
}

// Where hard links are refused, the old files are renamed aside instead, which is said once; a run
// killed while a target is set aside is repaired by the next writer, never leaving a target missing.
TEST_F(FileCommit, WithoutHardLinksTheOldFilesAreRenamedAside)
{
    struct Case {
        int killAt; // the rename the run dies before; 0: it finishes
        const char* pdf;
        const char* frp;
    } cases[] = {
        {0, "new pdf", "new frp"},
        // Renames: the PDF aside, the new PDF in, the prepared report aside, the new one in.
        {2, "old pdf", "old frp"},
        {3, "new pdf", "new frp"},
        {4, "new pdf", "new frp"},
    };
    for (const Case& c : cases) {
        Put("r.pdf", "old pdf");
        Put("r.frp", "old frp");
        fs::remove(PathOf("stderr.txt"));
        const std::string pdf = PathOf("r.pdf"), frp = PathOf("r.frp");
        const TChild child = Start(PathOf("stderr.txt"), c.killAt, TAt::KillBefore, true, [&] {
            WritePair(pdf, frp, "new");
            ::_exit(::link(pdf.c_str(), (pdf + ".2").c_str()) == 0 ? 3 : 0); // the filter is on
        });
        const int status = Finish(child);
        if (c.killAt == 0) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << Said();
            const std::string said = Said();
            EXPECT_NE(said.find("不能建立硬链接"), std::string::npos) << said;
            EXPECT_EQ(said.find("不能建立硬链接"), said.rfind("不能建立硬链接")) << "said once";
        } else {
            EXPECT_TRUE(WIFSIGNALED(status)) << status;
            SettleInterruptedCommits(dir_);
        }
        EXPECT_EQ(Get("r.pdf"), c.pdf) << c.killAt;
        EXPECT_EQ(Get("r.frp"), c.frp) << c.killAt;
        fs::remove(PathOf("stderr.txt"));
        EXPECT_TRUE(Hidden(".").empty()) << c.killAt;
    }
}

// A pair is replaced only when both files are complete and both can be put in place.
TEST_F(FileCommit, PairIsReplacedTogetherOrNotAtAll)
{
    Put("a.pdf", "old a");
    Put("b.frp", "old b");
    WritePair(PathOf("a.pdf"), PathOf("b.frp"), "new");
    EXPECT_EQ(Get("a.pdf"), "new pdf");
    EXPECT_EQ(Get("b.frp"), "new frp");

    fs::create_directory(PathOf("dir.frp"));
    EXPECT_THROW(WritePair(PathOf("a.pdf"), PathOf("dir.frp"), "newer"), Error);
    EXPECT_EQ(Get("a.pdf"), "new pdf");
    EXPECT_EQ(EntryCount(), 3u);
}

// A command about to name files of a folder first clears what killed runs left there, of any file,
// but not what a live writer holds nor what only looks like ours.
TEST_F(FileCommit, SettlingAFolderRemovesWhatKilledRunsLeft)
{
    for (const char* target : {"r.pdf", "r.frp"}) {
        pid_t child = ::fork();
        if (child == 0) {
            AtomicFile f(PathOf(target));
            f.Write("partial");
            ::raise(SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    Put(".r.pdf.abcdef", "kept");
    AtomicFile live(PathOf("x.pdf"));
    ASSERT_EQ(Hidden(".").size(), 4u);
    SettleInterruptedCommits(dir_);
    EXPECT_EQ(Hidden(".").size(), 2u) << "the live writer's and the look-alike stay";
    EXPECT_EQ(Get(".r.pdf.abcdef"), "kept");
}

} // namespace
