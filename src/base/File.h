// Whole files: reading one, and writing one in place of the old through the atomic writer
// (AtomicFile.h), so a failure never leaves half a file. Text files of the program folder go through the
// codec here, keeping the encoding they were found in. The writer and the scratch space are included for
// the callers that use them; several files replaced together are in FileCommit.h.
#pragma once

#include "base/AtomicFile.h"
#include "base/Codec.h"
#include "base/ScratchFile.h"

#include <string>
#include <string_view>

namespace vantaro {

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
