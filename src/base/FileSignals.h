// What the file writers of this folder share, not for other layers: the paths a handled signal removes
// before the process ends, the stretch of a commit that a signal waits for, the advisory lock that
// serialises commits to one folder, and small helpers (folder of a path, folder sync, messages).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vantaro::filedetail {

// A path removed when a handled signal stops the process: a file, or a folder with everything in it.
enum class TOnSignal { File, Folder };
void RemoveOnSignal(const std::string& path, TOnSignal kind);
void KeepOnSignal(const std::string& path);

// While one lives, a handled signal waits: it takes effect when the last section ends, so a stop never
// falls between the renames of one commit. Targets put in place are named in the stop's message.
class TCommitSection {
public:
    TCommitSection();
    ~TCommitSection();
    TCommitSection(const TCommitSection&) = delete;
    TCommitSection& operator=(const TCommitSection&) = delete;
    // `target` (as the caller named it) now holds the new file.
    void Written(const std::string& target);
};

// Exclusive advisory locks (flock) on the folders, taken in order of their names so two holders never
// wait for each other. Waits up to `wait` for a folder another process holds, then throws Error naming
// the targets that process is writing there (from its commit record). A folder that cannot be locked at
// all (a file system without flock) is written without the lock. With `orThrow` false a folder still
// held at the deadline is not an error: Held() says so and nothing is held.
class TFolderLocks {
public:
    TFolderLocks(std::vector<std::string> folders, std::chrono::milliseconds wait, bool orThrow = true);
    ~TFolderLocks();
    TFolderLocks(const TFolderLocks&) = delete;
    TFolderLocks& operator=(const TFolderLocks&) = delete;
    bool Held() const { return held_; }

private:
    void Release() noexcept;
    std::vector<int> fds_;
    bool held_ = true;
};

// The targets a live commit in `folder` is writing, from its records; empty when none tells.
std::vector<std::string> TargetsBeingWritten(const std::string& folder);

// Settles the records of commits that killed runs left in `dir` (FileCommit.cpp). Returns the files
// that records it could not settle still name, which must stay.
std::vector<std::string> RecoverInterruptedCommits(const std::string& dir);
// Removes the temporaries (".<name>.XXXXXX.vantaro-tmp") of this target, of every target when `prefix`
// is empty, whose writer is gone (a live writer holds the lock), except those in `keep`.
void RemoveStaleTemporaries(const std::string& dir, const std::string& prefix, const std::vector<std::string>& keep);

// Removes the folders in `dir` whose names `matches` takes, that this user owns and whose maker is gone
// (a live one holds the lock on its folder).
void RemoveAbandonedFolders(const std::string& dir, const std::function<bool(const std::string&)>& matches);

std::string SysError(const std::string& what, const std::string& path, int err);
// The folder a file lies in ("." for a bare name).
std::string FolderOf(const std::string& path);
// The absolute name of a file, by the real path of its folder (whether or not the file exists); as
// given when the folder does not exist.
std::string AbsoluteTarget(const std::string& path);
// Makes renames in the folder durable where the file system can.
void SyncFolder(const std::string& dir);
// A line on standard error, for what a writer must tell though no caller asked (a record it cannot
// settle, a folder without hard links).
void FileNotice(const std::string& text);

} // namespace vantaro::filedetail
