// Fuzz target for the template-with-description reader and the form-resource property.
// The reader takes a file name: the bytes go to an anonymous in-memory file named through /proc, so a
// run leaves nothing behind in /tmp however it ends.
#include "report/engine/Report.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("fuzz_template_file.frt", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    vantaro::TfrReport report;
    std::vector<std::string> description;
    vantaro::TfrPicture picture;
    try {
        report.LoadTemplate(path, &description, &picture);
    } catch (const vantaro::Error&) {
    }
    try {
        report.ReadReportForm(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const vantaro::Error&) {
    }
    return 0;
}
