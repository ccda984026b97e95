// The commands for unattended runs:
//   vantaro --report QUERY [--param INDEX=VALUE ...] [--pdf FILE] [--frp FILE]
//           [--xlsx FILE [--xlsx-page-breaks]] [--csv FILE [--csv-page-headers]] [--html FILE] [--txt FILE]
//           [--print PRINTER [--copies N] [--pages TEXT]]
// runs a saved query of the program folder with its parameters and writes the report the report
// button would show (the query's template or the automatic report) as PDF, prepared pages and/or
// the export formats,
// and/or prints it, through the same code as the preview's print command;
//   vantaro --export QUERY [--param INDEX=VALUE ...] (--xls|--xlsx|--csv|--txt|--rtf) FILE
// runs it the same way and exports every row of the result grid as the window lays it out (display
// formats, column fit, the footer row of totals when the configuration's FooterSums is on), so the
// file holds the texts the window's copy and export give;
//   vantaro --grid-print QUERY [--param INDEX=VALUE ...] [--project NAME] [--landscape] [--fit-width]
//           (--pdf FILE | --print PRINTER ...)
// runs it the same way and prints the result grid as "打印网格" would, to a PDF file or a printer, on
// a sheet turned sideways and/or with the grid shrunk to the page's width when asked.
// None opens a window; all go through the same query workflow as the main window.
#pragma once

#include "db/DataSource.h"
#include "grid/DBGridEh.h"

#include <chrono>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantaro {

enum class THeadlessCommand { Report, Export, GridPrint };
enum class TExportFormat { Xls, Xlsx, Csv, Txt, Rtf };

struct THeadlessRequest {
    THeadlessCommand Command = THeadlessCommand::Report;
    std::string Query;                               // query name, as in the tree
    std::string Project;                             // --grid-print: print project name
    std::vector<std::pair<int, std::string>> Params; // slot index and the value typed for it
    std::string PdfFile;
    std::string FrpFile;
    // --report: the report through the export filters, as the preview's save dialog offers them.
    std::string XlsxFile, CsvFile, HtmlFile, TxtFile;
    bool XlsxPageBreaks = false;  // --xlsx-page-breaks: each report page begins a printed page of the sheet
    bool CsvPageHeaders = false;  // --csv-page-headers: page headers and footers kept on every page
    std::string Printer;                             // printer name; empty: no printing
    int Copies = 1;                                  // collated copies
    std::string Pages;                               // page-range text; empty: every page
    bool Landscape = false;                          // --grid-print: sheets turned sideways
    bool FitWidth = false;                           // --grid-print: the grid shrunk to a page's width
    TExportFormat Format = TExportFormat::Xls;       // --export
    std::string ExportFile;
};

// The command's usage text.
std::string HeadlessUsage();

// Reads the arguments after the program name. Nothing when they ask for neither command (the window
// starts); an Error with the fault when they ask for one wrongly.
std::optional<THeadlessRequest> ParseHeadlessArgs(const std::vector<std::string>& args);
// Whether `arg` is an option of the commands that takes the next argument as its value
// ("--pdf FILE"); that value is never a file to open.
bool IsHeadlessValueOption(const std::string& arg);

struct THeadlessResult {
    int Pages = 0;
    bool UsedTemplate = false;
};

// Runs the request in `programFolder`, writing progress and what the report scripts say to `log`.
// Raises an Error with the reason when nothing (or not everything asked for) could be written; files
// are written whole or not at all.
THeadlessResult RunHeadlessReport(const std::string& programFolder, const THeadlessRequest& request,
                                  std::ostream& log);

class TQueryWorkflow;
class Canvas;

// The width the commands lay the result grid out in, as a window whose grid is that wide would.
inline constexpr int kHeadlessGridWidth = 1000;

// The main window's result grid without a window, over the workflow's result: the same settings,
// columns, display formats, fit (at kHeadlessGridWidth) and totals row, measured on the same canvas.
class THeadlessGrid {
public:
    explicit THeadlessGrid(TQueryWorkflow& workflow);
    ~THeadlessGrid();
    THeadlessGrid(const THeadlessGrid&) = delete;
    THeadlessGrid& operator=(const THeadlessGrid&) = delete;
    TDBGridEh& Grid() { return grid_; }
    // Fits the columns again (after the fonts changed size) as in a window whose grid is that wide.
    void Refit(int gridWidth = kHeadlessGridWidth);

private:
    TQueryWorkflow& workflow_;
    std::unique_ptr<Canvas> measure_;
    TDataSource source_;
    TDBGridEh grid_;
};
// Selects the request's query in the workflow, checks the given parameters and runs it; returns the
// query's title. An Error with the reason when the query is missing or fails.
std::string RunRequestedQuery(TQueryWorkflow& workflow, const THeadlessRequest& request, std::ostream& log);
// Checks that a file the command is to write can be written, before anything runs, after settling
// what killed runs left half replaced in its folder.
void CheckHeadlessTarget(const std::string& file, const char* option);
// True when two targets name one file, however they are spelled and whether or not it exists yet.
bool SameTarget(const std::string& a, const std::string& b);
// A file a command is to write and the option that names it.
struct THeadlessTarget {
    const char* Option;
    std::string File;
};
// Every file the request writes (report files and exports, the export, the grid print's PDF).
std::vector<THeadlessTarget> HeadlessTargets(const THeadlessRequest& request);
// Checks each (CheckHeadlessTarget), then refuses two that are one file, naming both spellings.
void CheckHeadlessTargets(const std::vector<THeadlessTarget>& targets);

struct THeadlessExportResult {
    int Rows = 0;        // data rows written
    int FooterRows = 0;
};

// Runs an export request in `programFolder`, writing progress to `log`. Raises an Error with the
// reason when the file could not be written; it is written whole or not at all.
THeadlessExportResult RunHeadlessExport(const std::string& programFolder, const THeadlessRequest& request,
                                        std::ostream& log);

// Progress lines on the console are kept to one a second.
class TOncePerSecond {
public:
    bool Due();

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

struct THeadlessGridResult {
    int Pages = 0;
    int Rows = 0;
};
// --grid-print: the query's result grid printed with the print project's settings to a PDF file or a printer.
THeadlessGridResult RunHeadlessGridPrint(const std::string& programFolder, const THeadlessRequest& request,
                                         std::ostream& log);

// The commands' entry: runs the request, reports to stderr. Returns the process exit code: 0 done,
// 1 failed, 2 bad arguments. Needs the application object to exist (fonts and PDF writing) and the
// printer wrapper initialised with the platform's printers for --print.
int HeadlessMain(const std::string& programFolder, const THeadlessRequest& request);

} // namespace vantaro
