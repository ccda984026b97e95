/*
 * Tests the query dictionary helpers. They parse a semicolon-separated line into key, style and
 * SQL, and map style names to edit styles. They find a key's first line regardless of case and pad
 * fields by GB2312 byte width. They fill a panel slot's code and display lists through a
 * value-list source, and find and read the dictionary file whatever the case of its name.
 */
#include "app/Dictionary.h"
#include "base/Codec.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace vantaro;

TEST(Dictionary, ReadsTrimmedFieldsEachTerminatedBySemicolon)
{
    TDictEntry e = ParseDictLine("KS;esCombobox;select code,name from t;");
    EXPECT_EQ(e.Key, "KS");
    EXPECT_EQ(e.Style, "esCombobox");
    EXPECT_EQ(e.Sql, "select code,name from t");

    // Blanks around each field are trimmed before use.
    e = ParseDictLine("KS  ;  esCombobox ;select code,name from t");
    EXPECT_EQ(e.Style, "esCombobox");
    EXPECT_EQ(e.Sql, ""); // no terminating ";": no list
}

TEST(Dictionary, StyleNames)
{
    EXPECT_EQ(StyleFromText("ESDATE"), TEditStyle::esDate);
    EXPECT_EQ(StyleFromText("esString"), TEditStyle::esString);
    EXPECT_EQ(StyleFromText("esNumber"), TEditStyle::esNumber);
    EXPECT_EQ(StyleFromText("escombobox"), TEditStyle::esCombobox);
    EXPECT_EQ(StyleFromText("esStringList"), TEditStyle::esStringList);
    EXPECT_EQ(StyleFromText("esCheckBox"), TEditStyle::esCheckBox);
    // A style name that is not recognised yields esError, not a default.
    EXPECT_EQ(StyleFromText("esMemo"), TEditStyle::esError);
}

TEST(Dictionary, FirstLineOfAKeyCountsWithoutRegardToCase)
{
    const std::vector<std::string> lines = {"RQ;esDate;;", "ks ;esString;;", "KS;esNumber;;"};
    // The looked-up key is trimmed too; "ks " comes before "KS", so its style wins.
    const auto e = FindDictEntry(lines, " Ks ");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Style, "esString");
    EXPECT_FALSE(FindDictEntry(lines, "XX"));
}

TEST(Dictionary, PaddingCountsGb2312Bytes)
{
    const std::string line = BuildDictLine("KS", "esString", "");
    // The total is 2+19 key bytes, ";", 8+3 style bytes, ";", 61 SQL blanks and ";", which makes
    // 21+1+11+1+61+1 = 96.
    EXPECT_EQ(line.size(), 96u);
    EXPECT_EQ(line, "KS" + std::string(19, ' ') + ";esString" + std::string(3, ' ') + ";" + std::string(61, ' ') + ";");

    // A Chinese character counts two: "科室" is 4 bytes, so 17 blanks follow.
    EXPECT_EQ(PadDictField("科室", 20), "科室" + std::string(17, ' '));
    EXPECT_EQ(GbLength(PadDictField("科室", 20)), 21u);
    // A field longer than its width stays whole, while one exactly at width still gets a single
    // blank.
    EXPECT_EQ(PadDictField(std::string(25, 'x'), 20), std::string(25, 'x'));
    EXPECT_EQ(PadDictField(std::string(20, 'x'), 20), std::string(20, 'x') + " ");

    const TDictEntry back = ParseDictLine(BuildDictLine("科室", "esCombobox", "select a,b from 科室表"));
    EXPECT_EQ(back.Key, "科室");
    EXPECT_EQ(back.Sql, "select a,b from 科室表");
}

TEST(Dictionary, ValueListsFollowTheStyle)
{
    int queries = 0;
    const TValueListSource source = [&](const std::string& sql) {
        ++queries;
        EXPECT_EQ(sql, "select id,name from dept");
        return std::vector<std::pair<std::string, std::string>>{{"01", "内科"}, {"02", "外科"}};
    };
    TQryPack slot;
    ApplyDictEntry(slot, {"KS", "esCombobox", "select id,name from dept"}, source);
    EXPECT_EQ(slot.Style, TEditStyle::esCombobox);
    // A combobox's lists begin with an empty entry so the value can stay blank; a string list has
    // none.
    EXPECT_EQ(slot.CodeList, (std::vector<std::string>{"", "01", "02"}));
    EXPECT_EQ(slot.DisplayList, (std::vector<std::string>{"", "内科", "外科"}));

    ApplyDictEntry(slot, {"KS", "esStringList", "select id,name from dept"}, source);
    EXPECT_EQ(slot.CodeList, (std::vector<std::string>{"01", "02"}));
    EXPECT_EQ(queries, 2);

    // No query for short SQL or other styles, and no stale list either.
    ApplyDictEntry(slot, {"KS", "esCombobox", "select"}, source);
    EXPECT_TRUE(slot.CodeList.empty());
    ApplyDictEntry(slot, {"KS", "esString", "select id,name from dept"}, source);
    EXPECT_EQ(queries, 2);

    slot.Style = TEditStyle::esCombobox;
    slot.DisplayList = {"old"};
    // Without an entry the slot falls back to a plain string editor and loses its lists.
    ApplyNoDictEntry(slot);
    EXPECT_EQ(slot.Style, TEditStyle::esString);
    EXPECT_TRUE(slot.DisplayList.empty());
}

TEST(Dictionary, FileNameMatchesWithoutRegardToCase)
{
    namespace fs = std::filesystem;
    const test::TempFolder temp("vantaro-dict");
    const fs::path dir = temp.Path();
    // The file's mixed-case name is found from a lower-case one.
    std::ofstream(dir / "Dict.DAT") << EncodeText("科室;esString;;\r\n", TextEncoding::Gb);
    EXPECT_EQ(FindFileNoCase(dir.string(), "dict.dat"), (dir / "Dict.DAT").string());
    // The CRLF ending is stripped and the GB text is decoded.
    const auto lines = ReadDictionaryLines(dir.string() + "/");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "科室;esString;;");
    fs::remove_all(dir);
    // A missing folder makes reading throw instead of returning no lines.
    EXPECT_ANY_THROW(ReadDictionaryLines(dir.string()));
}
