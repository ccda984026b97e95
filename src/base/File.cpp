/*
 * Reads whole files with POSIX calls and writes whole files through AtomicFile. Reading text first
 * detects the encoding on the raw bytes, then normalizes the line breaks of the decoded UTF-8.
 */
#include "base/File.h"

#include "base/Error.h"
#include "base/FileSignals.h"
#include "base/TextOps.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantaro {

bool FileExists(const std::string& path)
{
    struct stat st {};
    // Only a regular file counts, so directories and devices give false. stat follows symbolic
    // links.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ReadFileBytes(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Error(filedetail::SysError("无法打开文件", path, errno));
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // errno is saved before close, because close may overwrite it.
            int err = errno;
            ::close(fd);
            throw Error(filedetail::SysError("无法读取文件", path, err));
        }
        if (n == 0)
            break;
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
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
    // The breaks are normalized after decoding, so the encoding is judged on the file's original
    // bytes.
    d.text = JoinLines(SplitLines(d.text));
    return d;
}

void WriteTextFile(const std::string& path, std::string_view text, TextEncoding encoding)
{
    // The text is encoded as given, so line breaks are written exactly as they appear in it.
    WriteFileAtomic(path, EncodeText(text, encoding));
}

} // namespace vantaro
