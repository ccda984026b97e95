// The command lines the unattended commands refuse, in one table: each fails with an error before
// anything runs, instead of opening the window or doing something else than asked.
#include "app/HeadlessReport.h"
#include "base/Error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantaro;

// Rows are grouped by command. An option that belongs to another command, such as --landscape
// under --report, is refused just as a bad value is. A lone unknown flag or a misspelt command
// also fails, rather than falling back to the window.
TEST(CommandLine, RefusesWhatItCannotRun)
{
    // Each row pairs an argument list with a short reason. The test checks only that parsing
    // throws, never the error's text.
    const struct {
        std::vector<std::string> args;
        // Printed only in the failure message of a row that does not throw.
        const char* why;
    } refused[] = {
        // --report
        {{"--report", "q"}, "nothing to write"},
        {{"--pdf", "a.pdf"}, "no query"},
        {{"--report"}, "missing value"},
        {{"--report", "q", "--pdf"}, "missing value"},
        {{"--report", "q", "--param", "8=1", "--pdf", "a"}, "no such slot"},
        {{"--report", "q", "--param", "x", "--pdf", "a"}, "no index"},
        {{"--report", "q", "--param", "1=a", "--param", "1=b", "--pdf", "a"}, "given twice"},
        {{"--report", "q", "--pdf", "a", "--landscape"}, "a grid print option"},
        {{"--bogus"}, "unknown, alone: no window instead"},
        {{"--repot", "q", "--pdf", "a"}, "a typo of the command"},
        // printing
        {{"--report", "q", "--print", "P", "--copies", "0"}, "no copies"},
        {{"--report", "q", "--print", "P", "--copies", "2x"}, "copies not a number"},
        {{"--report", "q", "--print", "P", "--pages", "1-a"}, "pages not a range"},
        {{"--report", "q", "--pdf", "a.pdf", "--copies", "2"}, "copies without printing"},
        {{"--report", "q", "--print", " "}, "no printer name"},
        // --export
        {{"--export", "明细"}, "no format"},
        {{"--export", "明细", "--xls", "a", "--csv", "b"}, "two formats"},
        {{"--export", "明细", "--xls", "a", "--pdf", "b.pdf"}, "a report option"},
        {{"--report", "明细", "--pdf", "a.pdf", "--xls", "b"}, "an export option"},
        {{"--export", "明细", "--report", "明细", "--xls", "a"}, "both commands"},
        {{"--xls", "a"}, "no query"},
        {{"--export", "q", "--fit-width", "--csv", "a.csv"}, "a grid print option"},
        {{"--export", "q", "--project", "p", "--csv", "a.csv"}, "a grid print option"},
        // --grid-print
        {{"--grid-print", "q"}, "nothing to write"},
        {{"--grid-print", "q", "--pdf", "a.pdf", "--frp", "b.frp"}, "a report option"},
        {{"--grid-print", "q", "--report", "q", "--pdf", "a.pdf"}, "two commands"},
        {{"--report", "q", "--project", "p", "--pdf", "a.pdf"}, "a grid print option"},
        {{"--grid-print", "q", "--pdf", "a.pdf", "--print", "P1"}, "two outputs"},
        {{"--grid-print", "q", "--pdf", "a.pdf", "--copies", "2"}, "copies without printing"},
        {{"--grid-print", "q", "--export", "q", "--pdf", "a.pdf"}, "two commands"},
        {{"--grid-print", "q", "--pdf", "a.pdf", "--xlsx", "b.xlsx"}, "an export option"},
        {{"--report", "q", "--landscape", "--pdf", "a.pdf"}, "a grid print option"},
    };
    // ParseHeadlessArgs itself must throw Error, so no row reaches anything that would run. A row
    // that parses, or throws another type, fails with its reason and its arguments printed.
    for (const auto& r : refused)
        EXPECT_THROW(ParseHeadlessArgs(r.args), Error) << r.why << ": " << testing::PrintToString(r.args);
}
