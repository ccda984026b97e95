#include "base/File.h"

#include "base/Error.h"
#include "base/TextOps.h"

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
#include <unistd.h>

namespace vantaro {

namespace {

std::string SysError(const std::string& what, const std::string& path, int err)
{
    return what + " \"" + path + "\": " + std::strerror(err);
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
        throw Error(SysError("Cannot open file", path, errno));
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            throw Error(SysError("Cannot read file", path, err));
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

void RemovePendingOnSignal(int sig)
{
    for (auto& slot : g_pending)
        if (const char* p = slot.load())
            ::unlink(p);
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

// Removes the temporaries of this target whose writer is gone: a live writer holds the lock.
void RemoveStaleTemporaries(const std::string& dir, const std::string& prefix)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (!IsTemporaryOf(name, prefix))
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
    RemoveStaleTemporaries(dir, prefix);

    // The lock is taken after the name exists; a cleaner that removed the file in between leaves
    // this one holding a lock on a file without a name, so it tries again.
    for (int attempt = 0; fd_ < 0; ++attempt) {
        std::string tmpl = dir + "/" + prefix + "XXXXXX" + std::string(kTempSuffix);
        int fd = ::mkstemps(tmpl.data(), static_cast<int>(kTempSuffix.size()));
        if (fd < 0)
            throw Error(SysError("Cannot write file", path_, errno));
        struct stat held {}, named {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::lstat(tmpl.c_str(), &named) == 0 &&
            named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
            fd_ = fd;
            temp_ = tmpl;
        } else {
            ::close(fd);
            if (attempt >= 20)
                throw Error(SysError("Cannot write file", path_, EAGAIN));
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
    throw Error(SysError("Cannot write file", path_, err));
}

void AtomicFile::Write(std::string_view bytes)
{
    if (fd_ < 0)
        throw Error(SysError("Cannot write file", path_, EBADF));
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
        throw Error(SysError("Cannot write file", path_, EBADF));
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
    try {
        for (AtomicFile* f : files) {
            if (!f)
                continue;
            f->Finish();
            // The one way a rename beside a temporary we could create still fails; found before
            // any file is replaced.
            std::error_code ec;
            if (std::filesystem::is_directory(f->target_, ec))
                throw Error(SysError("Cannot write file", f->path_, EISDIR));
        }
    } catch (...) {
        for (AtomicFile* f : files)
            if (f)
                f->Discard();
        throw;
    }
    for (AtomicFile* f : files)
        if (f)
            f->Commit();
}

void RemoveTemporariesOnSignals(std::initializer_list<int> signalNumbers)
{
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

// ---- scratch file ----

TScratchFile::TScratchFile()
{
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec)
        folder = "/tmp";
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // File systems without unnamed files: a named one, removed at once.
        std::string templ = (folder / "vantaro-scratch-XXXXXX").string();
        fd_ = ::mkostemp(templ.data(), O_CLOEXEC);
        if (fd_ >= 0)
            ::unlink(templ.c_str());
    }
    if (fd_ < 0)
        throw Error("无法在临时文件夹 " + folder.string() + " 中建立临时文件：" + std::strerror(errno));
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
            throw Error(std::string("无法写入临时文件：") + std::strerror(n < 0 ? errno : ENOSPC));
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
