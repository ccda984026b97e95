/*
 * Checks how a grid's columns are written to and read from a column-set file: a full layout
 * survives a save and a load into a second grid, a column left at its defaults writes little
 * beyond its field name, a field the dataset lacks leaves an empty column, and damaged, truncated
 * or missing files are refused with the columns left as they were. Layout turns each column into
 * one line so two layouts compare as wholes.
 */
#include "grid/ColumnSetFile.h"
#include "grid/DBGridEh.h"

#include "GridFixture.h"

#include "base/Error.h"
#include "base/File.h"

#include <gtest/gtest.h>

namespace vantaro {
namespace {

class ColumnSet : public ::testing::Test {
protected:
    void SetUp() override {
        data.Exec("create table 病人 (编号 integer, 姓名 varchar(10), 费用 float, 入院 datetime)");
        data.Exec("insert into 病人 values (1, '张三', 12.5, '2003-10-12 08:30:00')");
        grid.SetMeasureCanvas(&canvas);
        // Both grids here get multi-sort marking, so sort markers on several columns and their
        // indexes can be compared after loading.
        grid.SetOptionsEh({dghMultiSortMarking});
        grid.SetDataSource(&data.source);
        data.Open("select * from 病人");
    }
    // What a column shows, as one line per column, for comparing layouts.
    static std::vector<std::string> Layout(TDBGridEh& g) {
        std::vector<std::string> out;
        for (int i = 0; i < g.Columns().Count(); ++i) {
            TColumnEh& c = g.Columns()[i];
            const Font f = c.Font(), tf = c.Title().Font();
            out.push_back(c.FieldName() + "|" + c.Title().Caption() + "|" + std::to_string(c.Width()) + "|" +
                          std::to_string(c.Visible()) + "|" + c.DisplayFormat() + "|" + f.name + "|" +
                          std::to_string(f.PixelHeight()) + "|" + std::to_string(f.bold) + "|" +
                          std::to_string(c.Color()) + "|" + tf.name + "|" + std::to_string(c.Title().Color()) + "|" +
                          std::to_string(int(c.Title().SortMarker())) + "|" + std::to_string(c.Title().SortIndex()) +
                          "|" + std::to_string(int(c.Footer().ValueType())) + "|" + c.Footer().Value() + "|" +
                          std::to_string(c.Footers().Count()) + "|" + std::to_string(c.Alignment()));
        }
        return out;
    }

    test::SqliteData data;
    test::FixedCanvas canvas;
    TDBGridEh grid;
};

TEST_F(ColumnSet, ASavedSetLoadsBackIntoTheSameLayout) {
    TDBGridColumnsEh& cols = grid.Columns();
    cols[0].SetWidth(120);
    cols[1].SetVisible(false);
    cols[2].SetDisplayFormat("#,##0.00");
    Font f = cols[2].Font();
    f.name = "宋体";
    f.height = 16;
    f.bold = true;
    cols[2].SetFont(f);
    cols[2].SetColor(clSilver);
    cols[2].SetAlignment(taCenter);
    cols[3].Title().SetCaption("住院|入院日期");
    cols[3].Title().SetColor(0x123456);
    Font tf = cols[3].Title().Font();
    tf.name = "黑体";
    cols[3].Title().SetFont(tf);
    cols[3].Title().SetSortMarker(TSortMarkerEh::smUpEh);
    // Column 3 is marked before column 0, the order SortMarkedColumns must give back after
    // loading.
    cols[0].Title().SetSortMarker(TSortMarkerEh::smDownEh);
    cols[1].Footer().SetValueType(TFooterValueType::fvtStaticText);
    cols[1].Footer().SetValue("合计");
    // A sum footer in the Footers collection, besides the static-text Footer of column 1.
    cols[2].Footers().Add().SetValueType(TFooterValueType::fvtSum);
    cols[2].SetPickList({"一", "二"});
    const std::vector<std::string> before = Layout(grid);
    const std::string path = data.folder / "病人.gs";
    cols.SaveToFile(path);

    TDBGridEh other;
    other.SetMeasureCanvas(&canvas);
    other.SetOptionsEh({dghMultiSortMarking});
    other.SetDataSource(&data.source);
    // The second grid shares the open dataset, so the loaded field names resolve against the same
    // query.
    other.Columns().LoadFromFile(path);
    EXPECT_EQ(Layout(other), before);
    ASSERT_EQ(other.Columns().Count(), 4);
    // Loaded columns are the program's own, not defaults.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(other.Columns()[i].Persistent());
    EXPECT_EQ(other.Columns()[2].PickList(), (std::vector<std::string>{"一", "二"}));
    EXPECT_EQ(other.Columns()[2].Field(), data.query.FindField("费用"));
    // The sorted-column list is rebuilt from the loaded indexes.
    EXPECT_EQ(other.SortMarkedColumns(), (TColumnsEhList{&other.Columns()[3], &other.Columns()[0]}));
    // Saving what was loaded gives the same bytes.
    EXPECT_EQ(WriteColumnSet(other.Columns()), ReadFileBytes(path));
}

TEST_F(ColumnSet, AColumnThatFollowsItsFieldWritesLittleMoreThanItsName) {
    // A collection with no grid behind it, used only to produce stream bytes.
    TDBGridColumnsEh loose(nullptr);
    loose.Add().SetFieldName("a");
    const std::string expected = std::string("TPF0") + "\x0F" "TColumnsWrapper" + '\0' +
                                 "\x07" "Columns" "\x0E" "\x01" +
                                 "\x0B" "EditButtons" "\x0E" + '\0' +
                                 "\x09" "FieldName" "\x06" "\x01" "a" +
                                 "\x07" "Footers" "\x0E" + '\0' +
                                 '\0' + '\0' + '\0' + '\0';
    // Only the signature, the wrapper class, the column's empty EditButtons and Footers
    // collections and FieldName "a" are written; any further default property would change the
    // bytes.
    EXPECT_EQ(WriteColumnSet(loose), expected);
}

TEST_F(ColumnSet, AFieldTheDatasetLacksLeavesAnEmptyColumn) {
    TDBGridColumnsEh loose(nullptr);
    loose.Add().SetFieldName("姓名");
    loose.Add().SetFieldName("不存在");
    // Reading replaces the grid's four default columns with the two from the stream, keeping the
    // one whose field is missing.
    ReadColumnSet(WriteColumnSet(loose), grid.Columns());
    ASSERT_EQ(grid.Columns().Count(), 2);
    EXPECT_NE(grid.Columns()[0].Field(), nullptr);
    EXPECT_EQ(grid.Columns()[1].Field(), nullptr);
    EXPECT_EQ(grid.Columns()[1].DisplayText(), "");
}

TEST_F(ColumnSet, BadFilesLeaveTheColumnsAsTheyWere) {
    grid.Columns()[0].SetWidth(99);
    const std::vector<std::string> before = Layout(grid);
    TDBGridColumnsEh loose(nullptr);
    loose.Add().SetFieldName("姓名");
    loose[0].Title().SetCaption("名字");
    const std::string good = WriteColumnSet(loose);
    std::string foreignClass = good;
    // Offset 5 skips "TPF0" and the class name's length byte; the replacement has the same 15
    // characters, so only the name differs.
    foreignClass.replace(5, 15, "TColumnsWrappeX");
    std::string unknownProperty = good;
    // A same-length name keeps every length in the stream consistent, so only the unknown property
    // can cause the refusal.
    unknownProperty.replace(unknownProperty.find("FieldName"), 9, "FieldNamX");
    std::string wrongValue = good;
    wrongValue[wrongValue.find("FieldName") + 9] = 0x02;  // an integer where a text belongs
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"not a stream", "PK\x03\x04 some zip", "Invalid stream format"},
        {"empty", "", "Invalid stream format"},
        {"another class", foreignClass, "Class TColumnsWrappeX not found"},
        {"unknown property", unknownProperty, "Error reading Columns: Property FieldNamX does not exist"},
        {"wrong value", wrongValue, nullptr},
    };
    const std::string path = data.folder / "bad.gs";
    for (const Case& c : cases) {
        WriteFileAtomic(path, c.bytes);
        try {
            grid.Columns().LoadFromFile(path);
            // Every case must throw; reaching here means the bytes were accepted.
            ADD_FAILURE() << c.what;
        } catch (const Error& e) {
            // A null message only requires the load to throw, whatever it says.
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message) << c.what;
            }
        }
        // A refused file leaves each column as before, including the width of 99 set first.
        EXPECT_EQ(Layout(grid), before) << c.what;
    }
    // Cut short anywhere, the stream is refused.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_THROW(ReadColumnSet(std::string_view(good).substr(0, n), grid.Columns()), Error) << n;
    // Even after every truncated length from 0 to one short of the full stream, the columns are
    // unchanged.
    EXPECT_EQ(Layout(grid), before);
    try {
        grid.Columns().LoadFromFile(data.folder / "missing.gs");
        FAIL();
    } catch (const Error& e) {
        // Only part of the message is checked for a missing file.
        EXPECT_NE(std::string(e.what()).find("Cannot open file"), std::string::npos);
    }
    EXPECT_EQ(Layout(grid), before);
}

} // namespace
} // namespace vantaro
