/*
 * Checks the platform layer without a real printer: font substitution, the paper table and the
 * page metrics derived from it, the printer list with the virtual printer appended, and the
 * settings file. Fonts are checked three ways: the substitution lookup, a plain QFont resolved by
 * QFontInfo, and the canvas's own conversion, so the GUI application and the substitution table
 * must be in place first. The settings test writes through one UserSettings inside a block, then
 * reads through a second instance on the same path, so the values it sees come back from the file.
 */
#include "support/QtApp.h"
#include "support/TempFolder.h"
#include "platform/FontSubstitution.h"
#include "platform/Paper.h"
#include "platform/Printers.h"
#include "platform/UserSettings.h"
#include "platform/qt/QtCanvas.h"
#include "platform/qt/QtPlatform.h"

#include <gtest/gtest.h>

#include <QFontInfo>

#include <filesystem>
#include <fstream>
#include <stdexcept>

using namespace vantaro;
using vantaro::test::EnsureGuiApp;

TEST(FontSubstitution, WindowsFacesResolveToInstalledFamilies) {
    EnsureGuiApp();
    // Substitutions are installed before any QFont is resolved, because QFontInfo resolves through
    // Qt's font database at that moment.
    InstallFontSubstitutions();
    struct Case { const char* face; const char* family; } cases[] = {
        {"宋体", "AR PL UMing CN"},   {"SimSun", "AR PL UMing CN"}, {"黑体", "WenQuanYi Zen Hei"},
        {"楷体_GB2312", "AR PL UKai CN"}, {"KaiTi", "AR PL UKai CN"},  {"Arial", "Liberation Sans"},
        {"ms sans serif", "Liberation Sans"}, {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        EXPECT_EQ(SubstituteFamily(c.face), c.family);
        // What a widget gets when it asks for the Windows face through QFont alone.
        QFont f(QString::fromUtf8(c.face));
        EXPECT_EQ(QFontInfo(f).family().toStdString(), c.family);
        // What the canvas asks for.
        EXPECT_EQ(QFontInfo(QtCanvas::ToQFont(Font{c.face, 10})).family().toStdString(), c.family);
    }
    // A face with no entry passes through unchanged instead of taking some default family.
    EXPECT_EQ(SubstituteFamily("Unmapped Face"), "Unmapped Face");
}

TEST(Paper, TableAndVirtualPrinterMetrics) {
    const auto& table = PaperTable();
    ASSERT_EQ(table.size(), 67u);
    EXPECT_EQ(table.front().code, 1);
    // The table runs from code 1 to the custom paper, and the custom entry is the last one, with
    // zero width.
    EXPECT_EQ(table.back().code, kCustomPaper);
    EXPECT_EQ(table.back().width, 0);
    ASSERT_NE(FindPaper(9), nullptr);
    EXPECT_STREQ(FindPaper(9)->name, "A4 210 x 297 mm");
    // Sizes are in tenths of a millimetre, so the A4 entry is 2100 x 2970 and the same pair serves
    // as A4 below.
    EXPECT_EQ(FindPaper(66)->height, 5940);
    // Codes are not contiguous: FindPaper returns null for a code absent from the table, such as
    // 48.
    EXPECT_EQ(FindPaper(48), nullptr);

    // Virtual A4 gives a 758 x 1071 page with an 18 offset on each side, so the printable width is
    // the page width less twice the offset, 722. PPgw stays zero for the virtual printer.
    PrnInfo a4 = VirtualPrnInfo(2100, 2970);
    EXPECT_EQ(a4.Pgw, 758);
    EXPECT_EQ(a4.Pgh, 1071);
    EXPECT_EQ(a4.Ofx, 18);
    EXPECT_EQ(a4.Ofy, 18);
    EXPECT_EQ(a4.Pw, 758 - 36);
    EXPECT_EQ(a4.PPgw, 0);

    // A 600-dpi A4 printer with 1/6 inch offsets.
    PrnInfo dev = DevicePrnInfo(4960, 7016, 100, 100, 4760, 6816, 600, 600);
    // The device figures come from the dots and resolution given, not from the table, and end one
    // short of the virtual A4 width with a 15 offset.
    EXPECT_EQ(dev.Pgw, 757);
    EXPECT_EQ(dev.Ofx, 15);
}

namespace {
// A source whose list is either the single printer Office or a thrown error, used to show how
// ListPrinters treats a failing source. The other members do nothing.
struct FakeSource : PrinterSource {
    bool fail = false;
    std::vector<PrinterDescription> Printers() override {
        if (fail) throw std::runtime_error("cups down");
        PrinterDescription p;
        p.name = "Office";
        return {p};
    }
    SheetMetrics Metrics(const std::string&, const PrinterSheet&) override { return {}; }
    std::unique_ptr<PrintJob> StartJob(const PrintJobOptions&) override { return nullptr; }
    bool PropertiesDialog(const std::string&, PrinterSheet&) override { return false; }
};
} // namespace

TEST(Printers, VirtualPrinterIsAlwaysLast) {
    // With no source the list holds the virtual printer alone, with default paper code 9 and the
    // whole 67-entry paper table.
    auto none = ListPrinters(nullptr);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].name, "虚拟打印机");
    EXPECT_TRUE(none[0].isVirtual);
    EXPECT_EQ(none[0].defaultPaper, 9);
    EXPECT_EQ(none[0].papers.size(), 67u);

    FakeSource src;
    auto list = ListPrinters(&src);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Office");
    EXPECT_TRUE(list[1].isVirtual);
    // A throwing source does not propagate. The list falls back to the virtual printer only.
    src.fail = true;
    EXPECT_EQ(ListPrinters(&src).size(), 1u);

    EnsureGuiApp();
    // The real Qt source lists whatever this machine has, so only the virtual printer's place at
    // the end is checked.
    QtPrinterSource qt;
    EXPECT_TRUE(ListPrinters(&qt).back().isVirtual);
}

TEST(UserSettings, PersistsCaseInsensitiveKeysAndOddValues) {
    vantaro::test::TempFolder dir("vantaro-usersettings");
    // The sub folder is not created here, so writing the settings must create it.
    std::string path = (dir.Path() / "sub" / "settings.ini").string();
    {
        UserSettings s(path);
        EXPECT_EQ(s.ReadString("Software\\Tarvo\\Designer", "Grid", "none"), "none");
        s.WriteInteger("Software\\Tarvo\\Designer", "GridSize", 18);
        s.WriteBool("Software\\Tarvo\\Designer", "BandTitles", true);
        // The value holds backslashes, Chinese text, a newline and an equals sign, all of which
        // must come back unchanged.
        s.WriteString("Software\\Tarvo\\Designer\\Recent", "File1", "C:\\报表\\a.frf\nsecond = line");
        s.WriteString("Software\\Tarvo\\Other", "X", "1");
    }
    UserSettings s(path);
    // Sections and keys are read back in other letter cases than they were written in.
    EXPECT_EQ(s.ReadInteger("software\\tarvo\\designer", "gridsize", 0), 18);
    EXPECT_TRUE(s.ReadBool("SOFTWARE\\TARVO\\DESIGNER", "BANDTITLES", false));
    EXPECT_EQ(s.ReadString("Software\\Tarvo\\Designer\\Recent", "File1", ""), "C:\\报表\\a.frf\nsecond = line");
    // A value that does not parse as a number yields the default given.
    EXPECT_EQ(s.ReadInteger("Software\\Tarvo\\Designer\\Recent", "File1", 7), 7);  // not a number
    // Deleting a section also removes its subsections, while a sibling section stays. A fresh
    // instance confirms it on the file.
    s.DeleteKey("Software\\Tarvo\\Designer");
    EXPECT_FALSE(s.ValueExists("Software\\Tarvo\\Designer", "GridSize"));
    EXPECT_FALSE(s.ValueExists("Software\\Tarvo\\Designer\\Recent", "File1"));
    EXPECT_TRUE(UserSettings(path).ValueExists("Software\\Tarvo\\Other", "X"));
}
