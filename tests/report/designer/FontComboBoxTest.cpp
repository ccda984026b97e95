// The recent fonts of the font name box, kept per user.
#include "report/designer/TfrFontComboBox.h"

#include "platform/UserSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace vantaro {
namespace {

// Checks the recent-font list of the font name box: ordering on Choose, the five-entry limit, and
// its slots in a per-process ini file that SetUp and TearDown delete. Choose puts a name first
// together with a type number. Save and Load use Font<n> and FontType<n> keys under
// TfrRecentFonts::kKey, and Load skips names the given predicate rejects.
class RecentFonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = std::filesystem::temp_directory_path() / ("vantaro_mru_" + std::to_string(::getpid()) + ".ini");
        std::filesystem::remove(path);
    }
    void TearDown() override { std::filesystem::remove(path); }
    std::filesystem::path path;
};

std::vector<std::string> Names(const TfrRecentFonts& r)
{
    std::vector<std::string> out;
    for (const auto& e : r.Entries()) out.push_back(e.Name);
    return out;
}

TEST_F(RecentFonts, ASixthFontDropsTheOldestAndARecentOneMovesUp)
{
    TfrRecentFonts r;
    for (const char* n : {"A", "B", "C", "D", "E"}) r.Choose(n, 4);
    EXPECT_EQ(Names(r), (std::vector<std::string>{"E", "D", "C", "B", "A"}));
    // Choosing a name already in the list moves it to the front instead of adding it again.
    r.Choose("C", 4);
    EXPECT_EQ(Names(r), (std::vector<std::string>{"C", "E", "D", "B", "A"}));
    // A sixth name pushes out the oldest, A; the type number does not affect ordering.
    r.Choose("F", 0);
    EXPECT_EQ(Names(r), (std::vector<std::string>{"F", "C", "E", "D", "B"}));
}

TEST_F(RecentFonts, SlotsAreWrittenAndReadBackSkippingUninstalledNames)
{
    {
        UserSettings store(path.string());
        TfrRecentFonts r;
        for (const char* n : {"Gone", "Arial", "宋体"}) r.Choose(n, 4);
        r.Save(store);
        // Slot 0 holds the latest choice; with three fonts chosen, slot 4 is written empty.
        EXPECT_EQ(store.ReadString(TfrRecentFonts::kKey, "Font0", ""), "宋体");
        // The second argument to Choose is what FontType<n> stores; Arial is in slot 1.
        EXPECT_EQ(store.ReadInteger(TfrRecentFonts::kKey, "FontType1", -1), 4);
        EXPECT_EQ(store.ReadString(TfrRecentFonts::kKey, "Font4", "x"), "");
    }
    UserSettings store(path.string());
    TfrRecentFonts r;
    r.Load(store, [](const std::string& n) { return n != "Gone"; });
    EXPECT_EQ(Names(r), (std::vector<std::string>{"宋体", "Arial"}));
    // Gone was chosen first, so it sat in slot 2.
    EXPECT_EQ(store.ReadString(TfrRecentFonts::kKey, "Font2", "x"), "") << "the uninstalled slot is emptied";
}

} // namespace
} // namespace vantaro
