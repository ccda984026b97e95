#include "base/File.h"

#include "base/Error.h"
#include "base/FileError.h"
#include "base/SystemError.h"
#include "base/TextOps.h"

#include <algorithm>
#include <atomic>
#include <cctype>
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
#include <unistd.h>
#include <vector>

namespace vantaro {

namespace {

// Where unnamed scratch files go: $TMPDIR, else /tmp.
std::string TempFolderPath()
{
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : folder.string();
}

std::string SysError(const std::string& what, const std::string& path, int err)
{
    return what + "“" + path + "”：" + SystemErrorText(err);
}

} // namespace

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ReadFileBytes(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Error(SysError("无法打开文件", path, errno));
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            throw Error(SysError("无法读取文件", path, err));
        }
        if (n == 0)
            break;
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
}

namespace {

// The temporaries alive, for the signal handler: fixed slots it can read without locking or
// allocating.
constexpr int kPendingSlots = 64;
std::atomic<char*> g_pending[kPendingSlots];

char* RememberPending(const std::string& temp)
{
    char* copy = ::strdup(temp.c_str());
    if (!copy)
        return nullptr;
    for (auto& slot : g_pending) {
        char* expected = nullptr;
        if (slot.compare_exchange_strong(expected, copy))
            return copy;
    }
    // More writers at once than slots: this one is simply not cleaned up on a signal.
    std::free(copy);
    return nullptr;
}

void ForgetPending(const std::string& temp)
{
    for (auto& slot : g_pending) {
        char* p = slot.load();
        if (p && temp == p && slot.compare_exchange_strong(p, nullptr)) {
            std::free(p);
            return;
        }
    }
}

// The scratch folders alive, the same way.
constexpr int kFolderSlots = 16;
std::atomic<char*> g_folders[kFolderSlots];

const char* g_notice = nullptr;
std::size_t g_noticeLength = 0;

char* Remember(std::atomic<char*>* slots, int count, const std::string& path)
{
    char* copy = ::strdup(path.c_str());
    if (!copy)
        return nullptr;
    for (int i = 0; i < count; ++i) {
        char* expected = nullptr;
        if (slots[i].compare_exchange_strong(expected, copy))
            return copy;
    }
    std::free(copy);
    return nullptr;
}

void Forget(std::atomic<char*>* slots, int count, const std::string& path)
{
    for (int i = 0; i < count; ++i) {
        char* p = slots[i].load();
        if (p && path == p && slots[i].compare_exchange_strong(p, nullptr)) {
            std::free(p);
            return;
        }
    }
}

// Removes the files directly in a folder, then the folder, with nothing but system calls, so a signal
// handler may do it. Entries are read again after each round of removals, which may shift them.
void RemoveFlatFolder(const char* path) noexcept
{
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    alignas(8) char buf[4096];
    for (int round = 0; round < 64; ++round) {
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
                const char* name = buf + off + 19;
                if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                    removed = ::unlinkat(fd, name, 0) == 0 || removed;
                off += length;
            }
        }
        if (!removed)
            break;
    }
    ::close(fd);
    ::rmdir(path);
}

void RemovePendingOnSignal(int sig)
{
    for (auto& slot : g_pending)
        if (const char* p = slot.load())
            ::unlink(p);
    for (auto& slot : g_folders)
        if (const char* p = slot.load())
            RemoveFlatFolder(p);
    if (g_notice)
        while (::write(STDERR_FILENO, g_notice, g_noticeLength) < 0 && errno == EINTR) {
        }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Ours and nobody else's: ".<name>.XXXXXX" followed by this suffix.
constexpr std::string_view kTempSuffix = ".vantaro-tmp";

bool IsTemporaryOf(const std::string& entry, const std::string& prefix)
{
    if (entry.size() != prefix.size() + 6 + kTempSuffix.size() || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - kTempSuffix.size(), kTempSuffix.size(), kTempSuffix) != 0)
        return false;
    for (size_t i = prefix.size(); i < prefix.size() + 6; ++i)
        if (!std::isalnum(static_cast<unsigned char>(entry[i])))
            return false;
    return true;
}

// Any file's temporary: ".<name>.XXXXXX" and the suffix.
bool IsTemporary(const std::string& entry)
{
    const std::size_t tail = 1 + 6 + kTempSuffix.size();
    return entry.size() > 1 + tail && entry.front() == '.' && entry[entry.size() - tail] == '.' &&
           IsTemporaryOf(entry, entry.substr(0, entry.size() - tail + 1));
}

// Removes the temporaries of this target (of every target when `prefix` is empty) whose writer is
// gone: a live writer holds the lock.
void RemoveStaleTemporaries(const std::string& dir, const std::string& prefix)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (prefix.empty() ? !IsTemporary(name) : !IsTemporaryOf(name, prefix))
            continue;
        const std::string path = dir + "/" + name;
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(d);
}

void SyncFolder(const std::string& dir)
{
    // Makes the rename itself durable. Some file systems cannot sync a folder; the file is in place
    // all the same, so this is done where it can be.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

std::string FolderOf(const std::string& target)
{
    std::filesystem::path p(target);
    return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

// ---- changes of several files ----
//
// The record of a change: one byte of state, 'F' (forward: the new files go in place) or 'B' (back:
// the old ones return), then for each file four NUL-terminated fields: target, temporary, the
// temporary's inode number, and the hard link to the old target (empty when there was none).

constexpr std::string_view kRecordSuffix = ".vantaro-pair";
constexpr std::string_view kOldSuffix = ".vantaro-old";

struct TCommitEntry {
    std::string Target, Temp, Old;
    ino_t Inode = 0;
};

bool HasInode(const std::string& path, ino_t inode)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && st.st_ino == inode;
}

std::string EncodeRecord(char state, const std::vector<TCommitEntry>& entries)
{
    std::string bytes(1, state);
    for (const TCommitEntry& e : entries)
        for (const std::string& field : {e.Target, e.Temp, std::to_string(e.Inode), e.Old})
            bytes.append(field).push_back('\0');
    return bytes;
}

bool DecodeRecord(const std::string& bytes, char& state, std::vector<TCommitEntry>& entries)
{
    if (bytes.empty() || (bytes[0] != 'F' && bytes[0] != 'B'))
        return false;
    state = bytes[0];
    std::vector<std::string> fields;
    for (std::size_t at = 1; at < bytes.size();) {
        const std::size_t end = bytes.find('\0', at);
        if (end == std::string::npos)
            return false;
        fields.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    if (fields.empty() || fields.size() % 4 != 0)
        return false;
    for (std::size_t i = 0; i < fields.size(); i += 4) {
        TCommitEntry e{fields[i], fields[i + 1], fields[i + 3], 0};
        char* end = nullptr;
        e.Inode = static_cast<ino_t>(std::strtoull(fields[i + 2].c_str(), &end, 10));
        if (e.Target.empty() || e.Temp.empty() || !end || *end != '\0')
            return false;
        entries.push_back(std::move(e));
    }
    return true;
}

// Puts the old files back where the new ones went in, and drops what the change left.
void RollBack(const std::vector<TCommitEntry>& entries)
{
    for (const TCommitEntry& e : entries) {
        if (HasInode(e.Target, e.Inode)) {
            if (!e.Old.empty())
                ::rename(e.Old.c_str(), e.Target.c_str());
            else
                ::unlink(e.Target.c_str());
        }
    }
}

void DropLeftovers(const std::vector<TCommitEntry>& entries)
{
    for (const TCommitEntry& e : entries) {
        if (HasInode(e.Temp, e.Inode))
            ::unlink(e.Temp.c_str());
        if (!e.Old.empty())
            ::unlink(e.Old.c_str());
    }
}

// Completes (every new file still at hand) or takes back one recorded change.
void Recover(const std::vector<TCommitEntry>& entries, char state)
{
    bool forward = state == 'F';
    for (const TCommitEntry& e : entries)
        forward = forward && (HasInode(e.Target, e.Inode) || HasInode(e.Temp, e.Inode));
    if (forward) {
        for (const TCommitEntry& e : entries)
            if (!HasInode(e.Target, e.Inode))
                ::rename(e.Temp.c_str(), e.Target.c_str());
    } else {
        RollBack(entries);
    }
    DropLeftovers(entries);
}

// Finds the records of changes whose writer is gone (no one holds their lock) and settles them.
void RecoverInterruptedCommits(const std::string& dir)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    std::vector<std::string> records;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > kRecordSuffix.size() && name.front() == '.' &&
            name.compare(name.size() - kRecordSuffix.size(), kRecordSuffix.size(), kRecordSuffix) == 0)
            records.push_back(dir + "/" + name);
    }
    ::closedir(d);
    for (const std::string& path : records) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        std::string bytes;
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            bytes.append(buf, static_cast<std::size_t>(n));
        char state = 0;
        std::vector<TCommitEntry> entries;
        if (DecodeRecord(bytes, state, entries))
            Recover(entries, state);
        // A record that cannot be read is one killed while being written: nothing was changed yet.
        ::unlink(path.c_str());
        ::close(fd);
        SyncFolder(dir);
    }
}

} // namespace

AtomicFile::AtomicFile(const std::string& path) : path_(path), target_(path)
{
    std::error_code ec;
    if (std::filesystem::is_symlink(target_, ec)) {
        auto resolved = std::filesystem::weakly_canonical(target_, ec);
        if (!ec)
            target_ = resolved.string();
    }
    const std::string dir = FolderOf(target_);
    const std::string prefix = "." + std::filesystem::path(target_).filename().string() + ".";
    // A change of several files cut short by a killed run is completed or taken back first: it may
    // still need the temporaries the next line would remove.
    RecoverInterruptedCommits(dir);
    RemoveStaleTemporaries(dir, prefix);

    // The lock is taken after the name exists; a cleaner that removed the file in between leaves
    // this one holding a lock on a file without a name, so it tries again.
    for (int attempt = 0; fd_ < 0; ++attempt) {
        std::string tmpl = dir + "/" + prefix + "XXXXXX" + std::string(kTempSuffix);
        int fd = ::mkstemps(tmpl.data(), static_cast<int>(kTempSuffix.size()));
        if (fd < 0)
            throw Error(SysError("无法写入文件", path_, errno));
        struct stat held {}, named {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::lstat(tmpl.c_str(), &named) == 0 &&
            named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
            fd_ = fd;
            temp_ = tmpl;
        } else {
            ::close(fd);
            if (attempt >= 20)
                throw Error(SysError("无法写入文件", path_, EAGAIN));
        }
    }
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    RememberPending(temp_);

    // Keep the permissions of the file being replaced; a new file gets the usual ones.
    struct stat st {};
    mode_t mode;
    if (::stat(target_.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd_, mode);
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Discard() noexcept
{
    if (fd_ < 0)
        return;
    ::unlink(temp_.c_str());
    ::close(fd_);
    fd_ = -1;
    ForgetPending(temp_);
}

void AtomicFile::Fail(int err)
{
    Discard();
    throw Error(SysError("无法写入文件", path_, err));
}

void AtomicFile::Write(std::string_view bytes)
{
    if (fd_ < 0)
        throw Error(SysError("无法写入文件", path_, EBADF));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
        }
        done += static_cast<size_t>(n);
    }
}

void AtomicFile::Finish()
{
    if (fd_ < 0)
        throw Error(SysError("无法写入文件", path_, EBADF));
    if (finished_)
        return;
    if (::fsync(fd_) != 0)
        Fail(errno);
    finished_ = true;
}

void AtomicFile::Commit()
{
    Finish();
    // Renamed while still locked, so no cleaner takes it for a leftover.
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        Fail(errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    ForgetPending(temp_);
    SyncFolder(FolderOf(target_));
    (void)closed; // fsync succeeded, so a late close error loses nothing
}

void CommitTogether(std::initializer_list<AtomicFile*> files)
{
    std::vector<AtomicFile*> list;
    for (AtomicFile* f : files)
        if (f)
            list.push_back(f);
    auto discardAll = [&] {
        for (AtomicFile* f : list)
            f->Discard();
    };
    try {
        for (AtomicFile* f : list) {
            f->Finish();
            // The one way a rename beside a temporary we could create still fails; found before
            // any file is replaced.
            std::error_code ec;
            if (std::filesystem::is_directory(f->target_, ec))
                throw Error(SysError("无法写入文件", f->path_, EISDIR));
        }
    } catch (...) {
        discardAll();
        throw;
    }
    if (list.size() == 1)
        list.front()->Commit();
    if (list.size() <= 1)
        return;

    // The record goes beside each file, so the next writer in either folder finds it.
    std::vector<TCommitEntry> entries;
    std::vector<std::string> folders;
    for (AtomicFile* f : list) {
        struct stat st {};
        ::fstat(f->fd_, &st);
        TCommitEntry e{f->target_, f->temp_, std::string(), st.st_ino};
        if (::lstat(f->target_.c_str(), &st) == 0)
            e.Old = f->temp_.substr(0, f->temp_.size() - kTempSuffix.size()) + std::string(kOldSuffix);
        entries.push_back(std::move(e));
        const std::string folder = FolderOf(f->target_);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    std::vector<std::pair<std::string, int>> records; // path and open descriptor, locked
    auto dropRecords = [&] {
        for (auto& [path, fd] : records) {
            ::unlink(path.c_str());
            ::close(fd);
        }
        for (const std::string& folder : folders)
            SyncFolder(folder);
    };
    auto fail = [&](const std::string& path, int err) {
        discardAll();
        for (const TCommitEntry& e : entries)
            if (!e.Old.empty())
                ::unlink(e.Old.c_str());
        dropRecords();
        throw Error(SysError("无法写入文件", path, err));
    };
    const std::string bytes = EncodeRecord('F', entries);
    for (const std::string& folder : folders) {
        std::string name = folder + "/." + std::filesystem::path(list.front()->target_).filename().string() +
                           ".XXXXXX" + std::string(kRecordSuffix);
        const int fd = ::mkstemps(name.data(), static_cast<int>(kRecordSuffix.size()));
        if (fd < 0)
            fail(list.front()->path_, errno);
        records.emplace_back(name, fd);
        ::flock(fd, LOCK_EX);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fail(name, n < 0 ? errno : ENOSPC);
            done += static_cast<std::size_t>(n);
        }
        if (::fsync(fd) != 0)
            fail(name, errno);
        SyncFolder(folder);
    }
    // The old files stay reachable until every new one is in place.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!entries[i].Old.empty() && ::link(entries[i].Target.c_str(), entries[i].Old.c_str()) != 0)
            fail(list[i]->path_, errno);
    for (std::size_t i = 0; i < list.size(); ++i) {
        AtomicFile& f = *list[i];
        if (::rename(f.temp_.c_str(), f.target_.c_str()) == 0)
            continue;
        const int err = errno;
        // Taken back: the record says so first, so a kill from here on takes it back as well.
        for (const auto& record : records)
            if (::pwrite(record.second, "B", 1, 0) == 1)
                ::fsync(record.second);
        RollBack(std::vector<TCommitEntry>(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(i)));
        fail(f.path_, err);
    }
    for (AtomicFile* f : list) {
        ::close(f->fd_);
        f->fd_ = -1;
        ForgetPending(f->temp_);
    }
    for (const TCommitEntry& e : entries)
        if (!e.Old.empty())
            ::unlink(e.Old.c_str());
    dropRecords();
}

void SettleInterruptedCommits(const std::string& folder)
{
    const std::string dir = folder.empty() ? "." : folder;
    RecoverInterruptedCommits(dir);
    RemoveStaleTemporaries(dir, std::string());
}

void RemoveTemporariesOnSignals(std::initializer_list<int> signalNumbers, const char* notice)
{
    g_notice = notice;
    g_noticeLength = notice ? std::strlen(notice) : 0;
    for (int sig : signalNumbers) {
        struct sigaction sa {};
        sa.sa_handler = RemovePendingOnSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        ::sigaction(sig, &sa, nullptr);
    }
}

void WriteFileAtomic(const std::string& path, std::string_view bytes)
{
    AtomicFile file(path);
    file.Write(bytes);
    file.Commit();
}

DecodedText ReadTextFile(const std::string& path)
{
    DecodedText d = DecodeText(ReadFileBytes(path));
    d.text = JoinLines(SplitLines(d.text));
    return d;
}

void WriteTextFile(const std::string& path, std::string_view text, TextEncoding encoding)
{
    WriteFileAtomic(path, EncodeText(text, encoding));
}

// ---- scratch folder ----

namespace {

std::filesystem::path TemporaryFolder()
{
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : folder;
}

// Removes the folders "<prefix>-XXXXXX" whose owner is gone: a live one holds the lock on its folder.
void RemoveStaleFolders(const std::string& dir, const std::string& prefix)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() != prefix.size() + 7 || name.compare(0, prefix.size() + 1, prefix + "-") != 0)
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

} // namespace

TScratchFolder::TScratchFolder(const std::string& prefix)
{
    const std::string dir = TemporaryFolder().string();
    RemoveStaleFolders(dir, prefix);
    // Locked after it exists; a cleaner that removed it in between leaves this one without a folder,
    // so it tries again.
    for (int attempt = 0; lock_ < 0; ++attempt) {
        std::string templ = dir + "/" + prefix + "-XXXXXX";
        if (!::mkdtemp(templ.data()))
            throw Error("无法在临时文件夹 " + dir + " 中建立临时目录：" + SystemErrorText(errno));
        const int fd = ::open(templ.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat held {}, named {};
        if (fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::lstat(templ.c_str(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
            lock_ = fd;
            path_ = templ;
        } else {
            if (fd >= 0)
                ::close(fd);
            if (attempt >= 20)
                throw Error("无法在临时文件夹 " + dir + " 中建立临时目录：" + std::strerror(EAGAIN));
        }
    }
    Remember(g_folders, kFolderSlots, path_);
}

TScratchFolder::~TScratchFolder()
{
    Forget(g_folders, kFolderSlots, path_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    ::close(lock_);
}

// ---- scratch file ----

TScratchFile::TScratchFile()
{
    const std::filesystem::path folder = TempFolderPath();
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // File systems without unnamed files: a named one, removed at once.
        std::string templ = (folder / "vantaro-scratch-XXXXXX").string();
        fd_ = ::mkostemp(templ.data(), O_CLOEXEC);
        if (fd_ >= 0)
            ::unlink(templ.c_str());
    }
    if (fd_ < 0)
        throw Error("无法在临时文件夹 " + folder.string() + " 中建立临时文件：" + SystemErrorText(errno));
}

TScratchFile::~TScratchFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::uint64_t TScratchFile::Append(std::string_view bytes)
{
    const std::uint64_t at = end_;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw TFileError("无法写入临时文件夹 " + TempFolderPath() + " 中的临时文件：" +
                             SystemErrorText(n < 0 ? errno : ENOSPC));
        done += static_cast<std::size_t>(n);
    }
    end_ += bytes.size();
    return at;
}

std::string TScratchFile::Read(std::uint64_t position, std::size_t size) const
{
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd_, bytes.data() + done, size - done, static_cast<off_t>(position + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw Error(std::string("无法读取临时文件：") + (n < 0 ? std::strerror(errno) : "文件比写入的短"));
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

} // namespace vantaro
