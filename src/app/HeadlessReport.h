// The report command for unattended runs:
//   vantaro --report QUERY [--param INDEX=VALUE ...] [--pdf FILE] [--frp FILE]
//           [--print PRINTER [--copies N] [--pages TEXT]]
// runs a saved query of the program folder with its parameters and writes the report the report
// button would show (the query's template or the automatic report) as PDF and/or prepared pages,
// and/or prints it, without any window. It goes through the same query workflow as the main window
// and prints through the same code as the preview's print command.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantaro {

struct THeadlessRequest {
    std::string Query;                               // query name, as in the tree
    std::vector<std::pair<int, std::string>> Params; // slot index and the value typed for it
    std::string PdfFile;
    std::string FrpFile;
    std::string Printer;                             // printer name; empty: no printing
    int Copies = 1;                                  // collated copies
    std::string Pages;                               // page-range text; empty: every page
};

// The command's usage text.
std::string HeadlessUsage();

// Reads the arguments after the program name. Nothing when they do not ask for the report command
// (the window starts); an Error with the fault when they ask for it wrongly.
std::optional<THeadlessRequest> ParseHeadlessArgs(const std::vector<std::string>& args);

struct THeadlessResult {
    int Pages = 0;
    bool UsedTemplate = false;
};

// Runs the request in `programFolder`, writing progress and what the report scripts say to `log`.
// Raises an Error with the reason when nothing (or not everything asked for) could be written; files
// are written whole or not at all.
THeadlessResult RunHeadlessReport(const std::string& programFolder, const THeadlessRequest& request,
                                  std::ostream& log);

// The command's entry: parses, runs, reports to stderr. Returns the process exit code: 0 done,
// 1 failed, 2 bad arguments. Needs the application object to exist (fonts and PDF writing) and the
// printer wrapper initialised with the platform's printers for --print.
int HeadlessMain(const std::string& programFolder, const THeadlessRequest& request);

} // namespace vantaro
