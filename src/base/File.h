// Whole-file reading and the atomic writer every saver uses: the bytes go to a temporary file beside
// the target, which is then renamed over it, so a failure never leaves half a file. Text files of the
// program folder go through the codec here, keeping the encoding they were found in. Also the scratch
// file that holds work too large to keep in memory.
#pragma once

#include "base/Codec.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vantaro {

// A file being written whole. The bytes go to a temporary of a unique name beside the target
// (".<name>.XXXXXX.vantaro-tmp"), locked while this object lives; Commit makes them durable, renames the
// temporary over the target and syncs the folder, so neither a failure nor a power cut leaves half a
// file or an empty one. Destroyed without Commit, the temporary goes and the target stays as it was.
// Temporaries of the same target left by killed runs (no one holds their lock) are removed when the
// next one is created. A symbolic link is followed, so the file it names is replaced, not the link.
class AtomicFile {
public:
    // Throws vantaro::Error when the temporary cannot be created.
    explicit AtomicFile(const std::string& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const std::string& Path() const { return path_; }
    const std::string& TemporaryPath() const { return temp_; }
    // The open temporary, for writers that need a descriptor (valid until Commit or Discard).
    int Descriptor() const { return fd_; }

    void Write(std::string_view bytes);
    // Makes what was written durable; the target is not touched yet. Throws vantaro::Error.
    void Finish();
    // Finishes if not done and puts the file in place. Throws vantaro::Error, the target unchanged.
    void Commit();
    // Drops the temporary.
    void Discard() noexcept;

private:
    [[noreturn]] void Fail(int err);
    friend void CommitTogether(std::initializer_list<AtomicFile*> files);

    std::string path_;   // as given, for messages
    std::string target_; // the file replaced
    std::string temp_;
    int fd_ = -1;
    bool finished_ = false;
};

// Finishes every file, then puts them all in place as one change: no target is replaced unless every
// file was written completely, and the targets are either all replaced or all as they were. Throws
// vantaro::Error (and discards them all, putting back any target already replaced) when one cannot be
// finished or put in place.
// Two or more files are put in place under a record beside them (".<name>.XXXXXX.vantaro-pair") that
// lists each temporary and a hard link to the file it replaces; it goes once all are in place. A run
// killed in between leaves the record, and the next AtomicFile made in that folder completes the
// change (every temporary still there) or takes it back (the old files return).
void CommitTogether(std::initializer_list<AtomicFile*> files);

// Completes or takes back the changes of several files (CommitTogether) in `folder` that a killed run
// left half done, and removes the temporaries killed runs left there; AtomicFile does this for its
// own target. For commands about to name files of the folder.
void SettleInterruptedCommits(const std::string& folder);

// On the given signals (SIGINT, SIGTERM, SIGHUP), removes the temporaries of every AtomicFile and
// TScratchFolder alive, writes `notice` (if any) to standard error, then ends the process as the
// signal would have. For commands that run unattended.
void RemoveTemporariesOnSignals(std::initializer_list<int> signalNumbers, const char* notice = nullptr);

// A folder of the system's temporary folder for a library that needs one to work in
// ("<prefix>-XXXXXX"), held locked while this object lives and removed with everything in it when it
// goes, or on a signal handled by RemoveTemporariesOnSignals. Folders of the same prefix left by
// killed runs (no one holds their lock) are removed when the next one is made. Throws vantaro::Error
// when it cannot be made. Only files directly in the folder are cleaned on a signal.
class TScratchFolder {
public:
    explicit TScratchFolder(const std::string& prefix);
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    int lock_ = -1;
};

// Bytes set aside while the program runs, in a file of the system's temporary folder that has no name
// (it is unlinked at once), so nothing is left behind however the process ends. Bytes are appended and
// read back by the position Append gave. Failures (a full disk) throw Error.
class TScratchFile {
public:
    TScratchFile();
    ~TScratchFile();
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;

    std::uint64_t Append(std::string_view bytes);
    std::string Read(std::uint64_t position, std::size_t size) const;

private:
    int fd_ = -1;
    std::uint64_t end_ = 0;
};

bool FileExists(const std::string& path);
// Throws vantaro::Error when the file cannot be opened or read.
std::string ReadFileBytes(const std::string& path);
// Replaces (or creates) the file at path; throws vantaro::Error and leaves the old file untouched on
// failure. A symbolic link is followed, so the file it names is replaced, not the link.
void WriteFileAtomic(const std::string& path, std::string_view bytes);

// A whole text file as the program reads it: lines split at CR, LF or CR LF and each followed by
// CR LF (the last included); text in UTF-8 plus the encoding the file uses.
DecodedText ReadTextFile(const std::string& path);
// Writes text as it stands (no line-break conversion) in the given encoding, atomically.
void WriteTextFile(const std::string& path, std::string_view text, TextEncoding encoding = TextEncoding::Gb);

} // namespace vantaro
