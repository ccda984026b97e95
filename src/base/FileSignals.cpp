#include "base/FileSignals.h"
#include "base/SystemError.h"

#include "base/AtomicFile.h"
#include "base/Error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vantaro {

namespace filedetail {

namespace {

// The paths to remove on a signal, in fixed slots the handler reads without locking or allocating.
// Each holds the kind ('f' file, 'd' folder) followed by the path. One table per process: signals are.
constexpr int kSlots = 96;
std::atomic<char*> g_slots[kSlots];

// Commits in progress (a count), or -1 once a signal is stopping the process.
std::atomic<int> g_commits{0};
// A signal that arrived during a commit, taken when the last one ends.
std::atomic<int> g_deferred{0};

// The targets put in place, for the stop's message: "、"-joined, as the callers named them.
constexpr std::size_t kWrittenSize = 4096;
char g_written[kWrittenSize];
std::atomic<std::size_t> g_writtenLength{0};

const char* g_notice = nullptr;
const char* g_writtenNotice = nullptr;

void WriteAll(const char* text, std::size_t length) noexcept
{
    while (length > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

// Removes a folder and everything in it with nothing but system calls, so a signal handler may do it.
// Entries are read again after each round of removals, which may shift them.
void RemoveTreeAt(int parent, const char* name, int depth) noexcept
{
    if (::unlinkat(parent, name, 0) == 0 || (errno != EISDIR && errno != EPERM) || depth > 24)
        return;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    alignas(8) char buf[2048];
    for (int round = 0; round < 4096; ++round) {
        ::lseek(fd, 0, SEEK_SET);
        bool removed = false;
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
            if (n <= 0)
                break;
            for (long off = 0; off < n;) {
                // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
                unsigned short length = 0;
                std::memcpy(&length, buf + off + 16, sizeof length);
                const char* entry = buf + off + 19;
                if (std::strcmp(entry, ".") != 0 && std::strcmp(entry, "..") != 0) {
                    RemoveTreeAt(fd, entry, depth + 1);
                    removed = true;
                }
                off += length;
            }
        }
        if (!removed)
            break;
    }
    ::close(fd);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

// Removes what the slots name, tells what was written, and ends the process as the signal would.
[[noreturn]] void StopNow(int sig) noexcept
{
    for (auto& slot : g_slots) {
        const char* p = slot.load();
        if (!p)
            continue;
        if (p[0] == 'f')
            ::unlink(p + 1);
        else
            RemoveTreeAt(AT_FDCWD, p + 1, 0);
    }
    const std::size_t written = std::min(g_writtenLength.load(), kWrittenSize);
    if (written > 0 && g_writtenNotice) {
        WriteAll(g_writtenNotice, std::strlen(g_writtenNotice));
        WriteAll(g_written, written);
        WriteAll("\n", 1);
    } else if (g_notice) {
        WriteAll(g_notice, std::strlen(g_notice));
    }
    ::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    for (;;)
        ::pause();
}

void OnSignal(int sig)
{
    const int saved = errno;
    g_deferred.store(sig);
    for (;;) {
        int commits = g_commits.load();
        if (commits > 0)
            break; // the commit ends first, then stops
        if (commits < 0)
            for (;;)
                ::pause(); // another thread is stopping the process
        if (g_commits.compare_exchange_strong(commits, -1))
            StopNow(sig);
    }
    errno = saved;
}

char* Remember(const std::string& path, char kind)
{
    const std::string entry = kind + path;
    char* copy = ::strdup(entry.c_str());
    if (!copy)
        return nullptr;
    for (auto& slot : g_slots) {
        char* expected = nullptr;
        if (slot.compare_exchange_strong(expected, copy))
            return copy;
    }
    // More at once than slots: this one is simply not cleaned up on a signal.
    std::free(copy);
    return nullptr;
}

} // namespace

void RemoveOnSignal(const std::string& path, TOnSignal kind)
{
    Remember(path, kind == TOnSignal::File ? 'f' : 'd');
}

void KeepOnSignal(const std::string& path)
{
    for (auto& slot : g_slots) {
        char* p = slot.load();
        if (p && path == p + 1 && slot.compare_exchange_strong(p, nullptr)) {
            std::free(p);
            return;
        }
    }
}

TCommitSection::TCommitSection()
{
    for (;;) {
        int commits = g_commits.load();
        if (commits < 0)
            for (;;)
                ::pause(); // a signal is ending the process
        if (g_commits.compare_exchange_strong(commits, commits + 1))
            return;
    }
}

TCommitSection::~TCommitSection()
{
    int commits = g_commits.load();
    while (!g_commits.compare_exchange_weak(commits, commits - 1)) {
    }
    if (commits - 1 != 0)
        return;
    if (const int sig = g_deferred.load()) {
        int idle = 0;
        if (g_commits.compare_exchange_strong(idle, -1))
            StopNow(sig);
    }
}

void TCommitSection::Written(const std::string& target)
{
    const std::string entry = (g_writtenLength.load() > 0 ? "、" : "") + target;
    const std::size_t at = g_writtenLength.fetch_add(entry.size());
    if (at + entry.size() <= kWrittenSize)
        std::memcpy(g_written + at, entry.data(), entry.size());
    else
        g_writtenLength.store(at); // does not fit: the message names those before
}

TFolderLocks::TFolderLocks(std::vector<std::string> folders, std::chrono::milliseconds wait, bool orThrow)
{
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue; // the writes there fail and say why
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                fds_.push_back(fd);
                break;
            }
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK) {
                ::close(fd); // no locks on this file system
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ::close(fd);
                Release();
                held_ = false;
                if (!orThrow)
                    return;
                std::string targets;
                for (const std::string& t : TargetsBeingWritten(folder))
                    targets += (targets.empty() ? "" : "、") + t;
                const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
                throw Error("另一个运行正在写入文件夹“" + folder + "”" +
                            (targets.empty() ? std::string() : "（" + targets + "）") + "，等了 " +
                            std::to_string(seconds) + " 秒仍未写完：没有写入任何文件");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

TFolderLocks::~TFolderLocks() { Release(); }

void TFolderLocks::Release() noexcept
{
    for (const int fd : fds_)
        ::close(fd);
    fds_.clear();
}

void RemoveAbandonedFolders(const std::string& dir, const std::function<bool(const std::string&)>& matches)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (!matches(name))
            continue;
        const std::string path = dir + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            stale.push_back(path);
        ::close(fd);
    }
    ::closedir(d);
    for (const std::string& path : stale) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
}

std::string SysError(const std::string& what, const std::string& path, int err)
{
    return what + "“" + path + "”：" + SystemErrorText(err);
}

std::string FolderOf(const std::string& path)
{
    const std::filesystem::path p(path);
    return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

std::string AbsoluteTarget(const std::string& path)
{
    const std::filesystem::path p(path);
    const std::string name = p.filename().string();
    char* real = ::realpath(FolderOf(path).c_str(), nullptr);
    if (!real || name.empty() || name == "." || name == "..") {
        std::free(real);
        return path;
    }
    std::string folder(real);
    std::free(real);
    return folder == "/" ? "/" + name : folder + "/" + name;
}

void SyncFolder(const std::string& dir)
{
    // Makes the rename itself durable. Some file systems cannot sync a folder; the file is in place
    // all the same, so this is done where it can be.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

void FileNotice(const std::string& text)
{
    const std::string line = "vantaro: " + text + "\n";
    WriteAll(line.data(), line.size());
}

} // namespace filedetail

void RemoveTemporariesOnSignals(std::initializer_list<int> signalNumbers, const char* notice, const char* writtenNotice)
{
    filedetail::g_notice = notice;
    filedetail::g_writtenNotice = writtenNotice;
    filedetail::g_writtenLength.store(0); // the run being set up names its own files
    for (int sig : signalNumbers) {
        struct sigaction sa {};
        sa.sa_handler = filedetail::OnSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(sig, &sa, nullptr);
    }
}

} // namespace vantaro
