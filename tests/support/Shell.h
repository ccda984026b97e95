// What a shell command prints on its standard output, for tests that read files back with the
// system's own tools (pdftotext, pdfinfo, lpstat, ...). Empty when the command cannot be started.
#pragma once

#include <cstdio>
#include <string>

namespace vantaro::test {

inline std::string ShellOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

} // namespace vantaro::test
