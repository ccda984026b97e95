// Report files that are damaged, or are no files at all, are refused by their readers with a message
// that names them: none opens as an empty report or an empty preview.
#include "ReportFixtures.h"
#include "support/QtApp.h"
#include "support/TempFolder.h"

#include "base/Error.h"
#include "report/engine/EMFPages.h"
#include "report/engine/Report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace vantaro {
namespace {

void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(DamagedFiles, EachIsRefusedNamingTheFile)
{
    test::EnsureGuiApp();
    namespace fs = std::filesystem;
    const test::TempFolder folder("vantaro-damaged");
    struct Case {
        const char* what;
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* says;
    };
    const Case cases[] = {
        {"prepared pages full of zeros", "a.frp", [](const fs::path& p) { WriteBytes(p, std::string(4096, '\0')); }, "预览文件已损坏"},
        {"empty prepared pages", "b.frp", [](const fs::path& p) { WriteBytes(p, ""); }, "预览文件已损坏"},
        {"an empty template", "c.frf", [](const fs::path& p) { WriteBytes(p, ""); }, "空文件"},
        {"a template that is a folder", "d.frf", [](const fs::path& p) { fs::create_directory(p); }, "不是普通文件"},
        {"a template that is a pipe", "e.frf", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "不是普通文件"},
        {"a template linked to a device", "f.frf", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "不是普通文件"},
        {"a template linked to itself", "g.frf", [](const fs::path& p) { fs::create_symlink(p, p); }, "不是普通文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = folder.Path() / c.name;
        c.make(path);
        TfrReport report;
        report.Pages.Add().Name = "kept";
        try {
            if (path.extension() == ".frp")
                report.EMFPages.LoadFromFile(path.string());
            else
                report.LoadFromFile(path.string());
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
        }
        EXPECT_EQ(report.Pages.Count(), 1u);
        EXPECT_EQ(report.EMFPages.Count(), 0u);
    }
    // Nothing under the name is no error: the caller goes on without a template.
    TfrReport report;
    EXPECT_FALSE(report.LoadFromFile((folder.Path() / "none.frf").string()));
}

} // namespace
} // namespace vantaro
