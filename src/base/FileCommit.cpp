#include "base/FileCommit.h"

#include "base/Error.h"
#include "base/FileSignals.h"
#include "base/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantaro {

using namespace filedetail;

namespace {

// ---- the record ----
//
// NUL-terminated fields: the format's name, the state ('F' forward: the new files go in place; 'B' back:
// the old ones return), the number of record copies and their paths, then five fields for each file:
// target, temporary, identity of the new file, the name the old file is set aside under, identity of
// the old file (the last two empty when there was none), and "end". Paths are absolute.

constexpr std::string_view kFormat = "vantaro-commit-2";
constexpr off_t kStateOffset = static_cast<off_t>(kFormat.size() + 1);
constexpr std::string_view kRecordSuffix = ".vantaro-pair";
constexpr std::string_view kTempSuffix = ".vantaro-tmp";
constexpr std::string_view kOldSuffix = ".vantaro-old";
// A wait for folder locks while settling: the commit holding them ends soon, or this settle is left
// to the next writer.
constexpr std::chrono::milliseconds kSettleLockWait{5000};

// Which file a name holds, as far as it can be told without reading it: a file replaced in place, or
// written again, differs in one of these.
struct TIdentity {
    bool Known = false;
    unsigned long long Device = 0, Inode = 0, Size = 0;
    long long Seconds = 0, Nanoseconds = 0;

    static TIdentity Of(const struct stat& st)
    {
        return {true, st.st_dev, st.st_ino, static_cast<unsigned long long>(st.st_size), st.st_mtim.tv_sec,
                st.st_mtim.tv_nsec};
    }
    std::string Encode() const
    {
        if (!Known)
            return {};
        return std::to_string(Device) + ":" + std::to_string(Inode) + ":" + std::to_string(Size) + ":" +
               std::to_string(Seconds) + ":" + std::to_string(Nanoseconds);
    }
    static bool Decode(const std::string& text, TIdentity& out)
    {
        out = {};
        if (text.empty())
            return true;
        unsigned long long d = 0, i = 0, s = 0;
        long long sec = 0, ns = 0;
        int used = 0;
        if (std::sscanf(text.c_str(), "%llu:%llu:%llu:%lld:%lld%n", &d, &i, &s, &sec, &ns, &used) != 5 ||
            used != static_cast<int>(text.size()))
            return false;
        out = {true, d, i, s, sec, ns};
        return true;
    }
    bool operator==(const TIdentity&) const = default;
};

// The identity of the regular file at `path` (a link is not followed); unknown when there is none.
TIdentity IdentityAt(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return TIdentity::Of(st);
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

struct TCommitEntry {
    std::string Target, Temp, Old;
    TIdentity New, Prior;
    std::string Given; // as the caller named the target, for messages
};

struct TRecord {
    char State = 'F';
    std::vector<std::string> Copies;
    std::vector<TCommitEntry> Entries;
};

std::string EncodeRecord(const TRecord& record)
{
    std::string bytes;
    auto field = [&](const std::string& text) { bytes.append(text).push_back('\0'); };
    field(std::string(kFormat));
    field(std::string(1, record.State));
    field(std::to_string(record.Copies.size()));
    for (const std::string& copy : record.Copies)
        field(copy);
    for (const TCommitEntry& e : record.Entries) {
        field(e.Target);
        field(e.Temp);
        field(e.New.Encode());
        field(e.Old);
        field(e.Prior.Encode());
    }
    field("end");
    return bytes;
}

enum class TRecordRead { Whole, Unfinished, Foreign };

// Unfinished: a record whose writing was cut short (nothing was changed yet then). Foreign: one of
// another format (an earlier version's), which this code cannot prove anything by.
TRecordRead DecodeRecord(const std::string& bytes, TRecord& out)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (std::size_t end; (end = bytes.find('\0', at)) != std::string::npos; at = end + 1)
        fields.push_back(bytes.substr(at, end - at));
    const std::size_t head = std::min(bytes.size(), kFormat.size());
    if (bytes.compare(0, head, kFormat.substr(0, head)) != 0)
        return TRecordRead::Foreign;
    if (fields.empty() || fields.back() != "end")
        return TRecordRead::Unfinished;
    if (fields.size() < 4 || fields[0] != kFormat || (fields[1] != "F" && fields[1] != "B"))
        return TRecordRead::Foreign;
    out.State = fields[1][0];
    char* end = nullptr;
    const unsigned long copies = std::strtoul(fields[2].c_str(), &end, 10);
    if (*end || 3 + copies > fields.size() - 1 || (fields.size() - 4 - copies) % 5 != 0)
        return TRecordRead::Foreign;
    out.Copies.assign(fields.begin() + 3, fields.begin() + 3 + static_cast<std::ptrdiff_t>(copies));
    for (std::size_t i = 3 + copies; i + 5 < fields.size(); i += 5) {
        TCommitEntry e;
        e.Target = fields[i];
        e.Temp = fields[i + 1];
        e.Old = fields[i + 3];
        e.Given = e.Target;
        if (!TIdentity::Decode(fields[i + 2], e.New) || !TIdentity::Decode(fields[i + 4], e.Prior) || !e.New.Known ||
            e.Target.empty() || e.Target[0] != '/' || e.Temp.empty() || e.Temp[0] != '/' ||
            e.Prior.Known != !e.Old.empty())
            return TRecordRead::Foreign;
        out.Entries.push_back(std::move(e));
    }
    return out.Entries.empty() ? TRecordRead::Foreign : TRecordRead::Whole;
}

std::string ReadAll(int fd)
{
    std::string bytes;
    char buf[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
    return bytes;
}

// ---- what a file of a record shows ----

// The new file is in place.
bool IsAfter(const TCommitEntry& e) { return IdentityAt(e.Target) == e.New; }
// The old file is in place, or set aside with the target empty; or there was none and there is none.
bool IsBefore(const TCommitEntry& e)
{
    if (!e.Prior.Known)
        return !Exists(e.Target);
    return IdentityAt(e.Target) == e.Prior || (!Exists(e.Target) && IdentityAt(e.Old) == e.Prior);
}
bool TemporaryHeld(const TCommitEntry& e) { return IdentityAt(e.Temp) == e.New; }
bool OldHeld(const TCommitEntry& e) { return e.Prior.Known && IdentityAt(e.Old) == e.Prior; }

std::string Describe(const TCommitEntry& e)
{
    if (IsAfter(e))
        return e.Given + "（新）";
    if (IsBefore(e))
        return e.Given + (Exists(e.Target) ? "（旧）" : "（不存在，原来也没有）");
    if (!Exists(e.Target))
        return e.Given + (OldHeld(e) ? "（不存在，旧文件在 " + e.Old + "）" : "（不存在）");
    return e.Given + "（已被别的程序改过）";
}

// Puts the old file back in place of the new one (or removes the new one where there was none).
void TakeBack(const TCommitEntry& e)
{
    if (IsAfter(e)) {
        if (OldHeld(e))
            ::rename(e.Old.c_str(), e.Target.c_str());
        else if (!e.Prior.Known)
            ::unlink(e.Target.c_str());
    } else if (!Exists(e.Target) && OldHeld(e)) {
        ::rename(e.Old.c_str(), e.Target.c_str()); // set aside, the new one not yet in place
    }
}

// What is left once every file is settled: temporaries and old names that are provably this change's.
void DropLeftovers(const std::vector<TCommitEntry>& entries)
{
    for (const TCommitEntry& e : entries) {
        if (TemporaryHeld(e))
            ::unlink(e.Temp.c_str());
        if (OldHeld(e) && e.Old != e.Target)
            ::unlink(e.Old.c_str());
    }
}

// Settles one record whose writer is gone, holding the locks of its folders. False when the files
// prove neither way: nothing is touched then.
bool Settle(const TRecord& record)
{
    const std::vector<TCommitEntry>& entries = record.Entries;
    bool anyAfter = false, forward = record.State == 'F', back = true;
    for (const TCommitEntry& e : entries) {
        const bool after = IsAfter(e), before = IsBefore(e);
        anyAfter = anyAfter || after;
        forward = forward && (after || (before && TemporaryHeld(e)));
        back = back && ((after && (OldHeld(e) || !e.Prior.Known)) || before);
    }
    // Killed before the first new file was in place: the change had not begun.
    if (forward && anyAfter) {
        for (const TCommitEntry& e : entries)
            if (!IsAfter(e))
                ::rename(e.Temp.c_str(), e.Target.c_str());
    } else if (back) {
        for (const TCommitEntry& e : entries)
            TakeBack(e);
    } else {
        return false;
    }
    DropLeftovers(entries);
    return true;
}

std::vector<std::string> RecordsIn(const std::string& dir)
{
    std::vector<std::string> records;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return records;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > kRecordSuffix.size() && name.front() == '.' &&
            name.compare(name.size() - kRecordSuffix.size(), kRecordSuffix.size(), kRecordSuffix) == 0)
            records.push_back(dir == "/" ? "/" + name : dir + "/" + name);
    }
    ::closedir(d);
    std::sort(records.begin(), records.end());
    return records;
}

bool StillNamed(int fd, const std::string& path)
{
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
           held.st_dev == named.st_dev;
}

void Keep(std::vector<std::string>& keep, const TRecord& record)
{
    for (const TCommitEntry& e : record.Entries) {
        keep.push_back(e.Temp);
        if (!e.Old.empty())
            keep.push_back(e.Old);
    }
}

} // namespace

namespace filedetail {

std::vector<std::string> RecoverInterruptedCommits(const std::string& folder)
{
    std::vector<std::string> keep;
    const std::string& dir = folder;
    for (const std::string& path : RecordsIn(dir)) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        TRecord record;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // A live commit's: what it names is its own.
            if (DecodeRecord(ReadAll(fd), record) == TRecordRead::Whole)
                Keep(keep, record);
            ::close(fd);
            continue;
        }
        const TRecordRead read = DecodeRecord(ReadAll(fd), record);
        if (read == TRecordRead::Foreign) {
            FileNotice("无法判定被中断的写入：记录“" + path + "”的格式不认识，没有改动任何文件；确认后可删除它");
            ::close(fd);
            continue;
        }
        std::vector<std::string> folders{dir};
        for (const TCommitEntry& e : record.Entries)
            folders.push_back(FolderOf(e.Target));
        const TFolderLocks locks(folders, kSettleLockWait, false);
        if (!locks.Held() || !StillNamed(fd, path)) {
            Keep(keep, record);
            ::close(fd);
            continue;
        }
        if (read == TRecordRead::Unfinished) {
            // Cut short while the records were written, before any file was touched.
            ::unlink(path.c_str());
        } else if (Settle(record)) {
            for (const std::string& copy : record.Copies)
                ::unlink(copy.c_str());
            if (std::find(record.Copies.begin(), record.Copies.end(), path) == record.Copies.end())
                ::unlink(path.c_str());
        } else {
            std::string files;
            for (const TCommitEntry& e : record.Entries)
                files += (files.empty() ? "" : "、") + Describe(e);
            FileNotice("无法判定被中断的写入（记录“" + path + "”）：" + files +
                       "。这些文件都保持原样，记录也留着；核对后可删除记录和其中的 .vantaro-* 文件");
            Keep(keep, record);
        }
        ::close(fd);
        std::sort(folders.begin(), folders.end());
        folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
        for (const std::string& f : folders)
            SyncFolder(f);
    }
    return keep;
}

std::vector<std::string> TargetsBeingWritten(const std::string& folder)
{
    std::vector<std::string> targets;
    for (const std::string& path : RecordsIn(folder)) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        TRecord record;
        if (DecodeRecord(ReadAll(fd), record) == TRecordRead::Whole)
            for (const TCommitEntry& e : record.Entries)
                targets.push_back(e.Target);
        ::close(fd);
    }
    return targets;
}

} // namespace filedetail

// The commit itself, a friend of AtomicFile.
struct TCommitTogether {
    static void Run(std::vector<AtomicFile*>& list, std::chrono::milliseconds lockWait);
};

void TCommitTogether::Run(std::vector<AtomicFile*>& list, std::chrono::milliseconds lockWait)
{
    auto discardAll = [&] {
        for (AtomicFile* f : list)
            f->Discard();
    };
    std::vector<std::string> folders;
    try {
        for (AtomicFile* f : list) {
            f->Finish();
            // The one way a rename beside a temporary we could create still fails; found before
            // any file is replaced.
            std::error_code ec;
            if (std::filesystem::is_directory(f->target_, ec))
                throw Error(SysError("无法写入文件", f->path_, EISDIR));
            folders.push_back(FolderOf(f->target_));
        }
    } catch (...) {
        discardAll();
        throw;
    }
    if (list.size() == 1) {
        list.front()->Commit();
        return;
    }
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());

    std::optional<TFolderLocks> locks;
    try {
        locks.emplace(folders, lockWait);
    } catch (...) {
        discardAll();
        throw;
    }
    TCommitSection section;

    TRecord record;
    for (AtomicFile* f : list) {
        TCommitEntry e;
        e.Target = f->target_;
        e.Temp = f->temp_;
        e.Given = f->path_;
        struct stat st {};
        ::fstat(f->fd_, &st);
        e.New = TIdentity::Of(st);
        if (::lstat(e.Target.c_str(), &st) == 0) {
            e.Prior = TIdentity::Of(st);
            e.Old = e.Temp.substr(0, e.Temp.size() - kTempSuffix.size()) + std::string(kOldSuffix);
        }
        record.Entries.push_back(std::move(e));
    }
    std::vector<int> recordFds;
    auto dropRecords = [&] {
        for (const std::string& path : record.Copies)
            ::unlink(path.c_str());
        for (const int fd : recordFds)
            ::close(fd);
        for (const std::string& folder : folders)
            SyncFolder(folder);
    };
    auto fail = [&](const std::string& path, int err) {
        discardAll();
        for (const TCommitEntry& e : record.Entries)
            if (OldHeld(e) && IdentityAt(e.Target) == e.Prior)
                ::unlink(e.Old.c_str()); // a second name of the file still in place
        dropRecords();
        throw Error(SysError("无法写入文件", path, err));
    };

    // The record goes into each folder, so the next writer in any of them finds it. All copies are
    // made before any is written, so each can name the others.
    for (const std::string& folder : folders) {
        std::string name = folder + (folder == "/" ? "" : "/") + ".vantaro-commit.XXXXXX" + std::string(kRecordSuffix);
        const int fd = ::mkostemps(name.data(), static_cast<int>(kRecordSuffix.size()), O_CLOEXEC);
        if (fd < 0)
            fail(list.front()->path_, errno);
        ::flock(fd, LOCK_EX);
        recordFds.push_back(fd);
        record.Copies.push_back(name);
    }
    const std::string bytes = EncodeRecord(record);
    for (std::size_t k = 0; k < recordFds.size(); ++k) {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(recordFds[k], bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fail(record.Copies[k], n < 0 ? errno : ENOSPC);
            done += static_cast<std::size_t>(n);
        }
        if (::fsync(recordFds[k]) != 0)
            fail(record.Copies[k], errno);
    }
    for (const std::string& folder : folders)
        SyncFolder(folder);

    // The old files stay reachable until every new one is in place: a second name (hard link) where the
    // file system has them, else the old file renamed aside just before the new one takes its place.
    std::vector<bool> aside(list.size(), false);
    bool noLinks = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TCommitEntry& e = record.Entries[i];
        if (!e.Prior.Known)
            continue;
        if (!noLinks && ::link(e.Target.c_str(), e.Old.c_str()) != 0) {
            const int err = errno;
            if (err != EPERM && err != EOPNOTSUPP && err != EMLINK && err != ENOSYS && err != EXDEV)
                fail(list[i]->path_, err);
            noLinks = true;
            FileNotice("“" + FolderOf(e.Target) + "”所在的文件系统不能建立硬链接（" + SystemErrorText(err) +
                       "）：旧文件改为先移到一旁，新文件随即放入；中断时下一次运行会把它们复原");
        }
        if (noLinks) {
            aside[i] = true;
        } else if (!OldHeld(e)) {
            ::unlink(e.Old.c_str());
            fail(list[i]->path_, EBUSY); // replaced by someone else meanwhile
        }
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        AtomicFile& f = *list[i];
        const TCommitEntry& e = record.Entries[i];
        int err = 0;
        if (aside[i] && ::rename(e.Target.c_str(), e.Old.c_str()) != 0)
            err = errno;
        else if (aside[i] && !OldHeld(e))
            err = EBUSY;
        else if (::rename(f.temp_.c_str(), f.target_.c_str()) != 0)
            err = errno;
        if (err == 0)
            continue;
        // Taken back: the record says so first, so a kill from here on takes it back as well.
        for (const int fd : recordFds)
            if (::pwrite(fd, "B", 1, kStateOffset) == 1)
                ::fsync(fd);
        for (std::size_t j = 0; j <= i; ++j)
            TakeBack(record.Entries[j]);
        fail(f.path_, err);
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i]->Placed();
        section.Written(list[i]->path_);
    }
    for (const TCommitEntry& e : record.Entries)
        if (OldHeld(e))
            ::unlink(e.Old.c_str());
    dropRecords();
}

void CommitTogether(std::initializer_list<AtomicFile*> files, std::chrono::milliseconds lockWait)
{
    std::vector<AtomicFile*> list;
    for (AtomicFile* f : files)
        if (f)
            list.push_back(f);
    if (!list.empty())
        TCommitTogether::Run(list, lockWait);
}

void SettleInterruptedCommits(const std::string& folder)
{
    const std::string dir = AbsoluteTarget((folder.empty() ? std::string(".") : folder) + "/x");
    const std::string absolute = FolderOf(dir);
    const std::vector<std::string> keep = RecoverInterruptedCommits(absolute);
    RemoveStaleTemporaries(absolute, std::string(), keep);
}

} // namespace vantaro
