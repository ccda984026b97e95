// Fuzz target for the template-with-description reader and the form-resource property.
#include "report/engine/Report.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/fuzz_template_file." + std::to_string(getpid()) + ".frt";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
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
