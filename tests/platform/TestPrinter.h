// The test printer of scripts/with-cups.sh: a private CUPS scheduler whose printer writes each job as
// PostScript to a file. Tests that print take the printer for themselves (ctest runs tests side by
// side), wait until the scheduler has written the job and read it back as PDF with poppler's tools.
// Without the script's variables the tests skip themselves.
#pragma once

#include "support/Shell.h"

#include <gtest/gtest.h>

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace vantaro::test {

class TestPrinter {
public:
    TestPrinter() {
        const char* name = std::getenv("VANTARO_TEST_PRINTER");
        const char* file = std::getenv("VANTARO_TEST_PRINT_FILE");
        if (!name || !file || !std::getenv("CUPS_SERVER")) return;
        name_ = name;
        file_ = file;
        lock_ = ::open((file_ + ".lock").c_str(), O_CREAT | O_RDWR, 0666);
        if (lock_ >= 0) ::flock(lock_, LOCK_EX);
        WaitIdle();
        std::filesystem::remove(file_);
        // A test that made the printer refuse jobs and then failed leaves it refusing.
        ShellOutput("cupsaccept '" + name_ + "' 2>&1");
        pdf_ = file_ + "." + std::to_string(::getpid()) + ".pdf";
    }
    ~TestPrinter() {
        if (!pdf_.empty()) std::filesystem::remove(pdf_);
        if (lock_ >= 0) ::close(lock_);  // releases the lock
    }
    TestPrinter(const TestPrinter&) = delete;
    TestPrinter& operator=(const TestPrinter&) = delete;

    bool Available() const { return !name_.empty(); }
    // The last job read back (ReadJob) as a PDF file.
    const std::string& PdfFile() const { return pdf_; }
    const std::string& Name() const { return name_; }

    // Waits until the scheduler has no job left for the printer.
    bool WaitIdle() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            cups_job_t* jobs = nullptr;
            const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name_.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
            cupsFreeJobs(n, jobs);
            if (n == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Number of jobs the scheduler has finished for the printer.
    int CompletedJobs() const {
        cups_job_t* jobs = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name_.c_str(), 0, CUPS_WHICHJOBS_COMPLETED);
        cupsFreeJobs(n, jobs);
        return n < 0 ? 0 : n;
    }

    // The last job as PDF: false when nothing was printed.
    bool ReadJob() const {
        if (!WaitIdle() || !std::filesystem::exists(file_)) return false;
        std::filesystem::remove(pdf_);
        ShellOutput("ps2pdf '" + file_ + "' '" + pdf_ + "' 2>&1");
        return std::filesystem::exists(pdf_);
    }
    // The copies the job asks the printer itself to make of each page (PostScript's NumCopies).
    int DeviceCopies() const {
        const std::string head = ShellOutput("head -c 65536 '" + file_ + "'");
        std::smatch m;
        if (std::regex_search(head, m, std::regex(R"re(%%Requirements:.*numcopies\((\d+)\))re"))) return std::stoi(m[1]);
        return 1;
    }
    // Text of each page of the job read last.
    std::vector<std::string> PageTexts() const {
        std::vector<std::string> pages;
        std::string all = ShellOutput("pdftotext -layout '" + pdf_ + "' - 2>/dev/null");
        std::size_t start = 0;
        for (std::size_t ff = all.find('\f'); ff != std::string::npos; start = ff + 1, ff = all.find('\f', start))
            pages.push_back(all.substr(start, ff - start));
        return pages;
    }
    // For each page of the job read last: whether its text runs along the long side of the sheet
    // (a landscape page turned onto the paper, or a landscape sheet), judged by its longest word.
    std::vector<bool> LandscapePages() const {
        std::vector<bool> pages;
        const std::string xml = ShellOutput("pdftotext -bbox '" + pdf_ + "' - 2>/dev/null");
        const std::regex page(R"re(<page width="([\d.]+)" height="([\d.]+)")re");
        const std::regex word(
            R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
        std::vector<std::size_t> starts;
        std::vector<bool> wide;
        for (auto it = std::sregex_iterator(xml.begin(), xml.end(), page); it != std::sregex_iterator(); ++it) {
            starts.push_back(static_cast<std::size_t>(it->position()));
            wide.push_back(std::stod((*it)[1]) > std::stod((*it)[2]));
        }
        starts.push_back(xml.size());
        for (std::size_t p = 0; p + 1 < starts.size(); ++p) {
            const std::string body = xml.substr(starts[p], starts[p + 1] - starts[p]);
            std::size_t longest = 0;
            bool vertical = false;
            for (auto it = std::sregex_iterator(body.begin(), body.end(), word); it != std::sregex_iterator(); ++it) {
                const std::string text = (*it)[5];
                if (text.size() <= longest) continue;
                longest = text.size();
                vertical = std::stod((*it)[4]) - std::stod((*it)[2]) > std::stod((*it)[3]) - std::stod((*it)[1]);
            }
            pages.push_back(wide[p] != vertical);
        }
        return pages;
    }

private:
    std::string name_, file_, pdf_;
    int lock_ = -1;
};

} // namespace vantaro::test
