// Scratch space for work too large to keep in memory: a folder a library works in, and a file without
// a name that bytes are set aside in. Neither outlives the process that made it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantaro {

// A folder of the system's temporary folder for a library that needs one to work in
// ("<prefix>-XXXXXX"), held locked while this object lives and removed with everything in it when it
// goes, or on a signal handled by RemoveTemporariesOnSignals (AtomicFile.h). Folders of the same prefix
// left by killed runs (no one holds their lock) are removed when the next one is made. Throws
// vantaro::Error when it cannot be made.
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

} // namespace vantaro
