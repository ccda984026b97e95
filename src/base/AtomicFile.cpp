#include "base/AtomicFile.h"

#include "base/Error.h"
#include "base/FileSignals.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantaro {

using namespace filedetail;

namespace {

// Ours and nobody else's: ".<name>.XXXXXX" followed by one of these suffixes.
constexpr std::string_view kTempSuffix = ".vantaro-tmp";
constexpr std::string_view kFolderSuffix = ".vantaro-dir";

bool IsTemporaryOf(const std::string& entry, const std::string& prefix, std::string_view suffix)
{
    if (entry.size() != prefix.size() + 6 + suffix.size() || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0)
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
           IsTemporaryOf(entry, entry.substr(0, entry.size() - tail + 1), kTempSuffix);
}

// Opens and locks a file or folder just made under `name`; -1 when a cleaner removed it in between
// (the lock is then on something without that name).
int LockMade(int fd, const std::string& name)
{
    struct stat held {}, named {};
    if (fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 &&
        named.st_ino == held.st_ino && named.st_dev == held.st_dev)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

} // namespace

namespace filedetail {

void RemoveStaleTemporaries(const std::string& dir, const std::string& prefix, const std::vector<std::string>& keep)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (prefix.empty() ? !IsTemporary(name) : !IsTemporaryOf(name, prefix, kTempSuffix))
            continue;
        const std::string path = dir + "/" + name;
        if (std::find(keep.begin(), keep.end(), path) != keep.end())
            continue;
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

} // namespace filedetail

AtomicFile::AtomicFile(const std::string& path) : path_(path), target_(path)
{
    std::error_code ec;
    if (std::filesystem::is_symlink(target_, ec)) {
        auto resolved = std::filesystem::weakly_canonical(target_, ec);
        if (!ec)
            target_ = resolved.string();
    }
    target_ = AbsoluteTarget(target_);
    const std::string dir = FolderOf(target_);
    const std::string prefix = "." + std::filesystem::path(target_).filename().string() + ".";
    // A change of several files cut short by a killed run is completed or taken back first: it may
    // still need the temporaries the next line would remove.
    const std::vector<std::string> keep = RecoverInterruptedCommits(dir);
    RemoveStaleTemporaries(dir, prefix, keep);

    // The lock is taken after the name exists; a cleaner that removed the file in between leaves
    // this one holding a lock on a file without a name, so it tries again.
    for (int attempt = 0; fd_ < 0; ++attempt) {
        std::string tmpl = dir + "/" + prefix + "XXXXXX" + std::string(kTempSuffix);
        const int fd = ::mkostemps(tmpl.data(), static_cast<int>(kTempSuffix.size()), O_CLOEXEC);
        if (fd < 0)
            throw Error(SysError("无法写入文件", path_, errno));
        fd_ = LockMade(fd, tmpl);
        if (fd_ >= 0)
            temp_ = tmpl;
        else if (attempt >= 20)
            throw Error(SysError("无法写入文件", path_, EAGAIN));
    }
    RemoveOnSignal(temp_, TOnSignal::File);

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
    KeepOnSignal(temp_);
}

void AtomicFile::Placed() noexcept
{
    ::close(fd_); // fsync succeeded, so a late close error loses nothing
    fd_ = -1;
    KeepOnSignal(temp_);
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
    const std::string dir = FolderOf(target_);
    try {
        const TFolderLocks lock({dir}, kCommitLockWait);
        TCommitSection section;
        // Renamed while still locked, so no cleaner takes it for a leftover.
        if (::rename(temp_.c_str(), target_.c_str()) != 0)
            Fail(errno);
        Placed();
        section.Written(path_);
    } catch (...) {
        Discard();
        throw;
    }
    SyncFolder(dir);
}

// ---- a folder made whole ----

namespace {

// Removes the temporaries of this target's folder whose maker is gone: a live one holds the lock.
void RemoveStaleFolders(const std::string& dir, const std::string& prefix)
{
    filedetail::RemoveAbandonedFolders(
        dir, [&prefix](const std::string& name) { return IsTemporaryOf(name, prefix, kFolderSuffix); });
}

} // namespace

AtomicFolder::AtomicFolder(const std::string& path) : path_(path)
{
    const std::filesystem::path target(path);
    const std::string dir = FolderOf(path);
    const std::string prefix = "." + target.filename().string() + ".";
    RemoveStaleFolders(dir, prefix);
    for (int attempt = 0; lock_ < 0; ++attempt) {
        std::string tmpl = dir + "/" + prefix + "XXXXXX";
        if (!::mkdtemp(tmpl.data()))
            throw Error(SysError("无法建立文件夹", path, errno));
        // mkdtemp takes no suffix: the folder gets its full name by a rename before anyone can lock it.
        const std::string named = tmpl + std::string(kFolderSuffix);
        if (::rename(tmpl.c_str(), named.c_str()) != 0) {
            const int err = errno;
            ::rmdir(tmpl.c_str());
            throw Error(SysError("无法建立文件夹", path, err));
        }
        lock_ = LockMade(::open(named.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), named);
        if (lock_ >= 0)
            temp_ = named;
        else if (attempt >= 20)
            throw Error(SysError("无法建立文件夹", path, EAGAIN));
    }
    RemoveOnSignal(temp_, TOnSignal::Folder);
}

AtomicFolder::~AtomicFolder() { Discard(); }

void AtomicFolder::Discard() noexcept
{
    if (lock_ < 0)
        return;
    KeepOnSignal(temp_);
    std::error_code ec;
    std::filesystem::remove_all(temp_, ec);
    ::close(lock_);
    lock_ = -1;
}

bool AtomicFolder::Commit()
{
    if (lock_ < 0)
        throw Error(SysError("无法建立文件夹", path_, EBADF));
    {
        TCommitSection section;
        // An empty folder in the way is replaced; one that was filled meanwhile is not.
        if (::rename(temp_.c_str(), path_.c_str()) == 0) {
            KeepOnSignal(temp_);
            ::close(lock_);
            lock_ = -1;
            section.Written(path_);
        } else if (errno == ENOTEMPTY || errno == EEXIST) {
            Discard();
            return false;
        } else {
            const int err = errno;
            Discard();
            throw Error(SysError("无法建立文件夹", path_, err));
        }
    }
    SyncFolder(FolderOf(path_));
    return true;
}

} // namespace vantaro
