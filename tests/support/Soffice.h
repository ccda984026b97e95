// LibreOffice as the reader of exported files: converting a file in a private profile, and the CSV
// it gives read back as rows. Tests that need it skip when soffice is not installed.
#pragma once

#include "support/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vantaro::test {

// Reads CSV with the given separator and double-quote quoting (RFC 4180 style), rows split at LF
// or CR LF outside quotes.
inline std::vector<std::vector<std::string>> ParseCsv(const std::string& text, char sep = ',')
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false, any = false;
    std::size_t i = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        i = 3;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == sep) {
            row.push_back(cell);
            cell.clear();
            any = true;
        } else if (c == '\r') {
        } else if (c == '\n') {
            row.push_back(cell);
            rows.push_back(row);
            row.clear();
            cell.clear();
            any = false;
        } else {
            cell += c;
            any = true;
        }
    }
    if (any || !row.empty()) {
        row.push_back(cell);
        rows.push_back(row);
    }
    return rows;
}

// LibreOffice converting a file in a private profile folder; returns the converted file's bytes
// ("" when soffice is missing or fails). `to` is the --convert-to argument, `infilter` optional.
inline std::string SofficeConvert(const std::string& file, const std::string& ext, const std::string& to,
                                  const std::string& infilter = {}, const std::string& locale = "zh_CN.UTF-8")
{
    TempFolder work;
    const std::string outDir = work / "out";
    // A Chinese desktop's locale unless told otherwise: LibreOffice takes the legacy code page of
    // 8-bit texts that carry none from its language.
    std::string cmd = "LC_ALL=" + locale + " LANG=" + locale + " HOME='" + (work / "home") + "' soffice --headless --norestore -env:UserInstallation=file://" +
                      (work / "profile") + " --convert-to '" + to + "'";
    if (!infilter.empty())
        cmd += " --infilter='" + infilter + "'";
    cmd += " --outdir '" + outDir + "' '" + file + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        return {};
    std::string stem = std::filesystem::path(file).stem().string();
    std::FILE* f = std::fopen((outDir + "/" + stem + "." + ext).c_str(), "rb");
    if (!f)
        return {};
    std::string bytes;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

// A spreadsheet file as LibreOffice Calc reads it, as rows of cell texts (UTF-8).
inline std::vector<std::vector<std::string>> CalcCells(const std::string& file, const std::string& infilter = {},
                                                       const std::string& locale = "zh_CN.UTF-8")
{
    // Comma separated, double quotes, UTF-8 (76), cells as formatted.
    return ParseCsv(SofficeConvert(file, "csv", "csv:Text - txt - csv (StarCalc):44,34,76", infilter, locale));
}

inline bool SofficeAvailable() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

} // namespace vantaro::test
