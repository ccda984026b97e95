// The atomic writer every saver uses: the bytes go to a temporary file beside the target, which is then
// renamed over it, so a failure never leaves half a file. Also the folder made whole the same way, and
// the signal handling that removes what an unfinished writer began.
#pragma once

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vantaro {

// How long a commit waits for another process that is putting files in place in the same folder.
inline constexpr std::chrono::milliseconds kCommitLockWait{30000};

// A file being written whole. The bytes go to a temporary of a unique name beside the target
// (".<name>.XXXXXX.vantaro-tmp"), locked while this object lives; Commit makes them durable, renames the
// temporary over the target and syncs the folder, so neither a failure nor a power cut leaves half a
// file or an empty one. Destroyed without Commit, the temporary goes and the target stays as it was.
// Temporaries of the same target left by killed runs (no one holds their lock) are removed when the
// next one is created, after the commits such runs left half done are settled (FileCommit.h). A
// symbolic link is followed, so the file it names is replaced, not the link.
class AtomicFile {
public:
    // Throws vantaro::Error when the temporary cannot be created.
    explicit AtomicFile(const std::string& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const std::string& Path() const { return path_; }
    // The file replaced: absolute, by the real path of its folder, a link followed.
    const std::string& Target() const { return target_; }
    const std::string& TemporaryPath() const { return temp_; }
    // The open temporary, for writers that need a descriptor (valid until Commit or Discard).
    int Descriptor() const { return fd_; }

    void Write(std::string_view bytes);
    // Makes what was written durable; the target is not touched yet. Throws vantaro::Error.
    void Finish();
    // Finishes if not done and puts the file in place, under the folder's commit lock (kCommitLockWait).
    // Throws vantaro::Error, the target unchanged.
    void Commit();
    // Drops the temporary.
    void Discard() noexcept;

private:
    [[noreturn]] void Fail(int err);
    // The temporary is now the target: it is closed and no longer removed on a signal.
    void Placed() noexcept;
    friend struct TCommitTogether;

    std::string path_;   // as given, for messages
    std::string target_; // the file replaced
    std::string temp_;
    int fd_ = -1;
    bool finished_ = false;
};

// A folder being made whole: filled in a temporary folder beside the target
// (".<name>.XXXXXX.vantaro-dir"), locked while this object lives, then renamed into place by Commit.
// Destroyed without Commit, or stopped by a signal handled by RemoveTemporariesOnSignals, the temporary
// goes with everything in it; ones left by killed runs (no one holds their lock) go when the next one
// for the same target is made. Throws vantaro::Error when it cannot be made.
class AtomicFolder {
public:
    explicit AtomicFolder(const std::string& path);
    ~AtomicFolder();
    AtomicFolder(const AtomicFolder&) = delete;
    AtomicFolder& operator=(const AtomicFolder&) = delete;

    const std::string& TemporaryPath() const { return temp_; }
    // Renames the temporary onto the target, which must not exist or be empty. False (the temporary
    // removed) when the target was filled by someone else meanwhile; throws vantaro::Error otherwise.
    bool Commit();

private:
    void Discard() noexcept;
    std::string path_;
    std::string temp_;
    int lock_ = -1;
};

// On the given signals (SIGINT, SIGTERM, SIGHUP), removes the temporaries of every AtomicFile,
// AtomicFolder and TScratchFolder alive, writes a notice to standard error, then ends the process as
// the signal would have. A signal that arrives while files are being put in place (Commit,
// CommitTogether) waits until that is done, so the targets of one commit are never left part new,
// part old. The notice is `notice` when no target was replaced since this call, else `writtenNotice`
// followed by the targets that were ("、" between them) and a line break. For commands that run
// unattended.
void RemoveTemporariesOnSignals(std::initializer_list<int> signalNumbers, const char* notice = nullptr,
                                const char* writtenNotice = nullptr);

} // namespace vantaro
