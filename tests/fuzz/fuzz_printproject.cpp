// Fuzz target for print projects ("<name>.ps"): the bytes are loaded as a project over the defaults,
// handed to the grid print component as the print command does, and the footer's page text is made.
#include "MemoryFile.h"
#include "app/PrintProject.h"
#include "base/Error.h"
#include "gridprint/PrintDBGridEh.h"

#include <cstdint>

using namespace vantaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const TPrintProject project = LoadPrintProject(MemoryFile(data, size), DefaultPrintProject());
        FooterCenterText(project.Labels[plFootsCenter].Caption);
        TPrintDBGridEh print;
        TransferPrintSettings(project, print);
    } catch (const Error&) {
    }
    return 0;
}
