/*
 * Exercises the INI reading and writing functions and the IniFile class on files in a per-test
 * temporary folder. Put and Get set and inspect raw bytes, and EntryCount checks that nothing
 * extra is created or left behind. The tests fix several behaviours: section and key names match
 * without regard to case, the first of repeated entries wins, writes keep layout, comments,
 * encoding and line breaks, and values read back exactly as written.
 */
#include "TempDir.h"

#include "base/Codec.h"
#include "base/Error.h"
#include "base/IniFile.h"

using namespace vantaro;

namespace {

class Ini : public test::TempDirTest {};

TEST_F(Ini, MissingFileReadsEmptyAndFalse)
{
    const std::string path = PathOf("vantaro.ini");
    EXPECT_EQ(ReadIniString(path, "system", "DateMask"), "");
    EXPECT_FALSE(ReadIniBool(path, "system", "AutoFitWidth"));
    EXPECT_TRUE(ReadIniSection(path, "system").empty());
    EXPECT_EQ(EntryCount(), 0u); // reading creates nothing
}

TEST_F(Ini, BooleansReadAsIntegers)
{
    const std::string path = PathOf("vantaro.ini");
    const struct {
        const char* stored;
        bool expected;
    } cases[] = {{"1", true}, {"0", false}, {"abc", false}, {"2", true}, {" -1 ", true}, {"", false},
                 {"1.5", false}, {"$10", true}, {"True", false}};
    // ReadIniBool reads the stored text as an integer and tests it for non-zero. " -1 " is trimmed
    // to -1 and reads true, and "$10" reads true. "1.5", "True" and an empty value are not whole
    // integers, so they read false.
    for (const auto& c : cases) {
        Put("vantaro.ini", std::string("[system]\r\nAutoFitWidth=") + c.stored + "\r\n");
        EXPECT_EQ(ReadIniBool(path, "system", "AutoFitWidth"), c.expected) << c.stored;
    }
    WriteIniBool(path, "system", "AutoFitWidth", true);
    EXPECT_EQ(ReadIniString(path, "system", "AutoFitWidth"), "1");
    WriteIniBool(path, "system", "AutoFitWidth", false);
    EXPECT_EQ(ReadIniString(path, "system", "AutoFitWidth"), "0");
}

TEST_F(Ini, WriteKeepsCommentsOrderAndOtherLines)
{
    const std::string path = PathOf("vantaro.ini");
    Put("vantaro.ini", "; settings\r\n[System]\r\n; date format\r\ndatemask = yyyy-mm-dd\r\nFloatMask=0.00\r\n"
                       "junk line\r\n\r\n[Other]\r\nx=1\r\n");
    EXPECT_EQ(ReadIniString(path, "SYSTEM", "DateMask"), "yyyy-mm-dd"); // case-insensitive, value trimmed
    // The key is matched without regard to case, keeps its stored spelling "datemask" on rewrite,
    // and loses the spaces round '='. Backcolor is added after the section's last line, the junk
    // line, and before the blank line that separates it from [Other].
    WriteIniString(path, "system", "DATEMASK", "yy/mm/dd");
    WriteIniString(path, "system", "Backcolor", "clSilver");
    WriteIniString(path, "other", "y", "2");
    EXPECT_EQ(Get("vantaro.ini"), "; settings\r\n[System]\r\n; date format\r\ndatemask=yy/mm/dd\r\nFloatMask=0.00\r\n"
                                  "junk line\r\nBackcolor=clSilver\r\n\r\n[Other]\r\nx=1\r\ny=2\r\n");
    EXPECT_EQ(ReadIniSectionKeys(path, "SYSTEM"), (std::vector<std::string>{"datemask", "FloatMask", "Backcolor"}));
    EXPECT_EQ(ReadIniSection(path, "other"), (IniPairs{{"x", "1"}, {"y", "2"}}));
}

TEST_F(Ini, CreatesFileAndSectionAndSeesWritesAtOnce)
{
    const std::string path = PathOf("new.ini");
    WriteIniString(path, "system", "HospitalName", "第一医院");
    EXPECT_EQ(ReadIniString(path, "system", "HospitalName"), "第一医院");
    // GB2312 on disk for a new file.
    EXPECT_EQ(Get("new.ini"), "[system]\r\nHospitalName=" + Utf8ToGb("第一医院") + "\r\n");
    WriteIniString(path, "more", "k", "v");
    // A section added to an existing file is put after a blank line.
    EXPECT_EQ(Get("new.ini"), "[system]\r\nHospitalName=" + Utf8ToGb("第一医院") + "\r\n\r\n[more]\r\nk=v\r\n");
    EXPECT_EQ(EntryCount(), 1u); // no temporary file left behind
}

TEST_F(Ini, KeepsUtf8FilesUtf8AndLfLineBreaks)
{
    const std::string path = PathOf("u.ini");
    Put("u.ini", "[system]\nTitle=标题\n");
    WriteIniString(path, "system", "Name", "医院");
    EXPECT_EQ(Get("u.ini"), "[system]\nTitle=标题\nName=医院\n");
}

TEST_F(Ini, ValuesRoundTripExactlyAndCannotInjectLines)
{
    const std::string path = PathOf("v.ini");
    const char* values[] = {"  padded  ", "\"quoted\"", "'single'", "a=b;c", ""};
    for (const char* v : values) {
        WriteIniString(path, "s", "k", v);
        EXPECT_EQ(ReadIniString(path, "s", "k"), v);
    }
    // Each CR and LF in a written value becomes a space, so "x\r\n[evil]" reads back as "x
    // [evil]" with two spaces, and no new section appears.
    WriteIniString(path, "s", "k", "x\r\n[evil]\r\nAutoFitWidth=1");
    EXPECT_FALSE(IniFile(path).SectionExists("evil"));
    EXPECT_EQ(ReadIniString(path, "s", "k"), "x  [evil]  AutoFitWidth=1");
}

TEST_F(Ini, FirstOfRepeatedKeysWinsAndQuotesAreStripped)
{
    const std::string path = PathOf("d.ini");
    Put("d.ini", "[a]\r\nk=\"first\"\r\nk=second\r\n[A]\r\nk=third\r\n");
    EXPECT_EQ(ReadIniString(path, "a", "K"), "first");
    IniFile ini(path);
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"a"}));
    // DeleteKey removes only the first k in [a], so the repeated key below it now answers.
    ini.DeleteKey("a", "k");
    EXPECT_EQ(ini.ReadString("a", "k"), "second");
    ini.WriteInteger("a", "n", -5);
    EXPECT_EQ(ini.ReadInteger("a", "n", 7), -5);
    // The stored text "second" is not an integer, so the default 7 comes back.
    EXPECT_EQ(ini.ReadInteger("a", "k", 7), 7);
    ini.EraseSection("A");
    EXPECT_EQ(ini.ReadString("a", "k"), "third"); // the repeated section now comes first
}

TEST_F(Ini, WriteIntoMissingFolderThrows)
{
    EXPECT_THROW(WriteIniString(PathOf("no/such/dir.ini"), "s", "k", "v"), Error);
}

} // namespace
