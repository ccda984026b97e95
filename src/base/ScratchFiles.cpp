/*
 * Builds both kinds of scratch space from POSIX calls. The folder is made with mkdtemp, held by an
 * exclusive flock on an open descriptor and registered for removal on signals. That lock is how a
 * later run tells an owned folder from an abandoned one, and folders whose lock nobody holds are
 * swept before a new one is made. The file has no name and keeps its own end offset, and Append
 * and Read use pwrite and pread at explicit positions, so the descriptor's file offset never
 * moves.
 */
#include "base/ScratchFile.h"

#include "base/Error.h"
#include "base/FileError.h"
#include "base/FileSignals.h"
#include "base/SystemError.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantaro {

// ---- scratch folder ----

namespace {

// Falls back to /tmp when temp_directory_path reports an error through ec instead of throwing.
std::filesystem::path TemporaryFolder()
{
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : folder;
}

// Removes the folders "<prefix>-XXXXXX" whose owner is gone: a live one holds the lock on its folder.
void RemoveStaleFolders(const std::string& dir, const std::string& prefix)
{
    filedetail::RemoveAbandonedFolders(dir, [&prefix](const std::string& name) {
        // Matches only names of the form mkdtemp gives: the prefix, a dash and six characters.
        // With prefix "report", "report-abc123" (6 + 7 = 13 characters) matches, while
        // "report-old" or "reportx-abc123" does not.
        return name.size() == prefix.size() + 7 && name.compare(0, prefix.size() + 1, prefix + "-") == 0;
    });
}

} // namespace

TScratchFolder::TScratchFolder(const std::string& prefix)
{
    const std::string dir = TemporaryFolder().string();
    // Stale folders are swept first, so the folder this run makes below is not among those removed
    // here.
    RemoveStaleFolders(dir, prefix);
    // Locked after it exists; a cleaner that removed it in between leaves this one without a folder,
    // so it tries again.
    for (int attempt = 0; lock_ < 0; ++attempt) {
        std::string templ = dir + "/" + prefix + "-XXXXXX";
        if (!::mkdtemp(templ.data()))
            throw Error("无法在临时文件夹 " + dir + " 中建立临时目录：" + SystemErrorText(errno));
        const int fd = ::open(templ.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat held {}, named {};
        // The open descriptor's inode and device must still be the ones at the path, which catches
        // a folder removed, or removed and replaced, between mkdtemp and the lock. Only then does
        // the loop stop.
        if (fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::lstat(templ.c_str(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
            lock_ = fd;
            path_ = templ;
        } else {
            if (fd >= 0)
                ::close(fd);
            // After 21 failed rounds (attempts 0 through 20) the loop gives up with EAGAIN's text
            // rather than whatever errno holds.
            if (attempt >= 20)
                throw Error("无法在临时文件夹 " + dir + " 中建立临时目录：" + SystemErrorText(EAGAIN));
        }
    }
    // Registered once the folder is held, so from here on a signal removes it with its contents.
    filedetail::RemoveOnSignal(path_, filedetail::TOnSignal::Folder);
}

TScratchFolder::~TScratchFolder()
{
    filedetail::KeepOnSignal(path_);
    std::error_code ec;
    // Errors from remove_all are ignored, so the destructor never throws. The lock is released
    // only after the removal, so another run's sweep sees the folder as owned until it is gone.
    std::filesystem::remove_all(path_, ec);
    ::close(lock_);
}

// ---- scratch file ----

TScratchFile::TScratchFile()
{
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec)
        folder = "/tmp";
    // O_TMPFILE on a directory makes a file with no name in it, and mode 0600 limits it to the
    // owner.
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // File systems without unnamed files: a named one, removed at once.
        std::string templ = (folder / "vantaro-scratch-XXXXXX").string();
        fd_ = ::mkostemp(templ.data(), O_CLOEXEC);
        // Unlinking right after creation leaves only the descriptor, so the bytes vanish when it
        // is closed.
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
    // Bytes always go at end_, the total appended so far, and the position returned is what Read
    // takes back.
    const std::uint64_t at = end_;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
        // A call interrupted by a signal is retried, and a short write carries on with the rest.
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 sets no errno, so it is reported with ENOSPC's text.
        if (n <= 0)
            throw TFileError("无法写入临时文件夹 " + TemporaryFolder().string() + " 中的临时文件：" +
                             SystemErrorText(n < 0 ? errno : ENOSPC));
        done += static_cast<std::size_t>(n);
    }
    // end_ advances only when every byte is written. After a throw it stays put, so the next
    // Append writes over the partial bytes.
    end_ += bytes.size();
    return at;
}

std::string TScratchFile::Read(std::uint64_t position, std::size_t size) const
{
    // A size of 0 returns an empty string without touching the file.
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd_, bytes.data() + done, size - done, static_cast<off_t>(position + done));
        if (n < 0 && errno == EINTR)
            continue;
        // Reading zero bytes means the file ended before position + size.
        if (n <= 0)
            throw Error(std::string("无法读取临时文件：") + (n < 0 ? SystemErrorText(errno) : std::string("文件比写入的短")));
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

} // namespace vantaro
