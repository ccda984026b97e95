/*
 * Tests the report template's binary stream. Some tests check the FrWriter and FrReader building
 * blocks, such as counted strings and lists and one object's frame width or empty picture. Others
 * check a whole report: it must give the same bytes back after a trip through memory, a file, a
 * form or a template, and a hand-built version-21 stream must load. Newer versions, unknown tags
 * and classes, and cut or flipped-bit streams must be refused, and a refused load leaves the
 * report as it was. Expected bytes are written either with the writer or by hand as integer lists.
 * When VANTARO_FUZZ_SEEDS names a folder, MaybeWriteSeed copies some of these streams there.
 */
#include "ReportFixtures.h"
#include "support/TempFolder.h"
#include "report/engine/StreamIO.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace vantaro;
using namespace vantaro::test;

namespace {

// Each int is narrowed to a char, so the expected streams can be written as plain numbers, 0xBF
// included, one byte per entry.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
}

// Files go under the test run folder; the path converts to the std::string the loaders and savers
// take.
std::string TempPath(const std::string& name) { return test::RunFolder() / name; }

// Writes seeds for the template fuzzer when asked to.
void MaybeWriteSeed(const std::string& name, const std::string& data) {
    // Nothing is written unless the variable is set, so ordinary runs leave no seed files;
    // create_directories also accepts a folder that already exists.
    const char* dir = std::getenv("VANTARO_FUZZ_SEEDS");
    if (!dir) return;
    std::filesystem::create_directories(dir);
    // The temporary stream is opened in binary mode so the bytes pass unchanged, and it replaces
    // any earlier seed of the same name.
    std::ofstream(std::filesystem::path(dir) / name, std::ios::binary) << data;
}

} // namespace

TEST(TemplateStream, CountedStringsAndLists) {
    FrWriter w;
    w.StringList({});
    w.StringList({"a", "b"});
    w.String("科室");
    // The whole byte sequence for an empty list, a two-line list and a Chinese string is pinned
    // here, so any change to the counted forms shows up.
    EXPECT_EQ(w.Data(), Bytes({0, 0, 0, 2, 0, 1, 0, 'a', 13, 1, 0, 'b', 0, 4, 0, 0xBF, 0xC6, 0xCA, 0xD2, 0}));
    FrReader r(w.Data());
    // The argument is the stream version: 24 selects the counted forms read back here, and 22
    // below selects the old zero-terminated ones.
    EXPECT_TRUE(r.StringList(24).empty());
    EXPECT_EQ(r.StringList(24), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r.String(24), "科室");
    // The old forms: zero-terminated text; lines ended by 13, an empty last line dropped.
    const std::string oldBytes = Bytes({'x', 'y', 0, 'a', 13, 'b', 13, 0});
    FrReader old(oldBytes);
    EXPECT_EQ(old.String(22), "xy");
    // The list is read after the string's terminating zero, so the two old reads share one buffer
    // in order.
    EXPECT_EQ(old.StringList(22), (std::vector<std::string>{"a", "b"}));
    // A lying length fails instead of reading past the end.
    const std::string badBytes = Bytes({0xFF, 0xFF, 'a'});
    FrReader bad(badBytes);
    EXPECT_THROW(bad.String(24), StreamError);
}

TEST(TemplateStream, FrameWidthCodes) {
    // Widths 2 and 10 are stored as they are, while 0.5, 1.25 and 12 are stored times a thousand;
    // every case must read back to the same float.
    struct Case { float width; std::int32_t stored; } cases[] = {{0.5f, 500}, {2.0f, 2}, {12.0f, 12000}, {10.0f, 10}, {1.25f, 1250}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        TfrLineView v;
        v.FrameWidth = c.width;
        FrWriter w;
        v.SaveToStream(w);
        // Name (3 bytes for an empty name), two version bytes, geometry, flags, frame type: 28 bytes.
        FrReader r(w.Data(), 3 + 2 + 16 + 4);
        EXPECT_EQ(r.I32(), c.stored);
        TfrLineView back;
        FrReader all(w.Data());
        back.LoadFromStream(all, 24);
        EXPECT_FLOAT_EQ(back.FrameWidth, c.width);
        // Loading must use up exactly the bytes SaveToStream wrote; a leftover byte means the
        // reader and writer disagree on the layout.
        EXPECT_TRUE(all.AtEnd());
    }
}

TEST(TemplateStream, EmptyPictureStoresKindZeroAndItsOwnEnd) {
    TfrPictureView p;
    FrWriter w;
    p.SaveToStream(w);
    const std::string& d = w.Data();
    ASSERT_GE(d.size(), 6u);
    // The last six bytes are two single bytes and a 32-bit offset. For an empty picture that
    // offset equals the whole data size, so it marks where the object's data ends.
    FrReader tail(d, d.size() - 6);
    EXPECT_EQ(tail.U8(), 0);      // no graphic
    EXPECT_EQ(tail.U8(), 0);      // blob type
    EXPECT_EQ(tail.I32(), static_cast<std::int32_t>(d.size()));
}

TEST(TemplateStream, SavedAndReloadedReportIsIdentical) {
    TfrReport r;
    BuildSampleReport(r);
    std::string first = r.SaveToStream();
    // A saved report begins with its version byte, 24, the same value the reader tests pass as
    // version.
    EXPECT_EQ(static_cast<unsigned char>(first[0]), 24);
    MaybeWriteSeed("sample.frf", first);

    TfrReport back;
    back.LoadFromStream(first);
    // The reloaded report must write the very same bytes, so any field the loader drops or alters
    // fails here before the spot checks below.
    EXPECT_EQ(back.SaveToStream(), first);
    ASSERT_EQ(back.Pages.Count(), 1u);
    const TfrPage& page = back.Pages[0];
    ASSERT_EQ(page.Objects.size(), r.Pages[0].Objects.size());
    EXPECT_EQ(page.Name, "Page1");
    EXPECT_EQ(page.Script, r.Pages[0].Script);
    EXPECT_TRUE(back.DoublePass);
    ASSERT_EQ(back.Dictionary.VarList.Count(), 2);
    EXPECT_EQ(back.Dictionary.VarList.Name(1), "合计");
    EXPECT_EQ(back.Dictionary.VarList.Value(1).ToString(), "[Query1.\"金额\"] * 2");
    EXPECT_EQ(back.Dictionary.BandSourceList.Count(), 1);

    auto* title = dynamic_cast<TfrMemoView*>(back.FindObject("Memo1"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Memo, std::vector<std::string>{"门诊收入日报表"});
    EXPECT_EQ(title->MemoFont.name, "黑体");
    EXPECT_TRUE(title->MemoFont.bold);
    EXPECT_EQ(title->Alignment, frtaCenter);
    auto* cell = dynamic_cast<TfrMemoView*>(back.FindObject("Memo7"));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->FrameStyle, psDouble);
    EXPECT_EQ(cell->FrameWidth, 2.0f);
    EXPECT_EQ(cell->HighlightCondition, "Value < 0");
    EXPECT_EQ(cell->Script, std::vector<std::string>{"if Value = 0 then Visible := False;"});
    EXPECT_EQ(cell->Tag, "[Page#]");
    EXPECT_EQ(cell->Restrictions, frrfDontDelete);
    auto* band = dynamic_cast<TfrBandView*>(back.FindObject("Band3"));
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->BandType(), btMasterData);
    EXPECT_EQ(band->FormatString, "frDBDataSet1");
    EXPECT_EQ(band->Memo.size(), 2u);
    EXPECT_EQ(band->StreamVersionLo, 1);
    auto* pic = dynamic_cast<TfrPictureView*>(back.FindObject("Picture1"));
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->Picture.Kind(), TfrGraphicKind::Jpeg);
    EXPECT_EQ(pic->Picture.Width(), 64);
    auto* line = dynamic_cast<TfrLineView*>(back.FindObject("Line1"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->FrameWidth, 12.0f);

    // Through a file as well, with the file name recorded.
    std::string file = TempPath("roundtrip.frf");
    r.SaveToFile(file);
    TfrReport fromFile;
    EXPECT_TRUE(fromFile.LoadFromFile(file));
    // Loading from a file records the path it was given as FileName.
    EXPECT_EQ(fromFile.FileName, file);
    EXPECT_EQ(fromFile.SaveToStream(), first);
}

TEST(TemplateStream, VersionWithoutVersionByteReadsAsOldStream) {
    // A version-21 stream: no version byte, old strings, old page layout (paper code first, no marker).
    std::string s;
    // Values are written low byte first. For example, 2100 = 0x0834 goes out as 0x34, 0x08, 0, 0;
    // u16 keeps two bytes, and str adds a terminating zero.
    auto i32 = [&](std::int32_t v) { for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); };
    auto u16 = [&](int v) { s.push_back(static_cast<char>(v & 0xFF)); s.push_back(static_cast<char>(v >> 8)); };
    auto str = [&](const std::string& t) { s += t; s.push_back(0); };
    u16(0);         // UseDefaultPrinter
    u16(0);         // DoublePass
    str("\x01");    // virtual printer
    s.push_back(static_cast<char>(255));
    i32(9); i32(2100); i32(2970);
    i32(10); i32(10); i32(10); i32(10);
    s.push_back(0);           // portrait
    s.append(6, '\0');        // skipped
    u16(0); u16(0xFFFF);      // PrintToPrevPage, UseMargins
    i32(1); i32(0);           // columns, gap
    s.push_back(0);           // text object
    s.push_back(0);           // page 0
    i32(10); i32(20); i32(100); i32(18);
    u16(1); u16(15); i32(1); i32(0); u16(0); i32(0x1FFFFFFF);
    i32(0x022E); str("");     // format
    // An old-form memo: the line "hello" ended by 13, then a zero ending the list.
    s += "hello"; s.push_back(13); s.push_back(0);  // memo
    str("Arial"); i32(10); u16(2); i32(0); i32(0); u16(134);
    u16(2); i32(0); i32(0xFFFFFF); str("");
    // Here the first byte is the low byte of UseDefaultPrinter, 0, and the test depends on it
    // being no more than 20, well below the version byte 24 of a new stream.
    ASSERT_LE(static_cast<unsigned char>(s[0]), 20);
    MaybeWriteSeed("v21.frf", s);

    TfrReport r;
    r.LoadFromStream(s);
    ASSERT_EQ(r.Pages.Count(), 1u);
    // The stream holds no page or object names, so the names checked here are the ones given on
    // load.
    EXPECT_EQ(r.Pages[0].Name, "Page1");
    ASSERT_EQ(r.Pages[0].Objects.size(), 1u);
    auto* m = dynamic_cast<TfrMemoView*>(r.Pages[0].Objects[0].get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Name, "Memo1");
    EXPECT_EQ(m->Memo, std::vector<std::string>{"hello"});
    EXPECT_EQ(m->Flags, flStretched | flWordWrap);  // version 21 turns word wrap on
    EXPECT_EQ(m->MemoFont.charset, 1);             // old streams take the default character set
    EXPECT_TRUE(m->MemoFont.bold);
    EXPECT_EQ(m->BandAlign, baNone);
}

TEST(TemplateStream, BadInputLeavesTheReportAsItWas) {
    TfrReport sample;
    BuildSampleReport(sample, false);
    std::string good = sample.SaveToStream();

    TfrReport r;
    BuildSampleReport(r);
    const std::string before = r.SaveToStream();
    auto expectUnchanged = [&] { ASSERT_EQ(r.SaveToStream(), before); };

    // A first byte of 25 is one above the version this code writes.
    EXPECT_THROW(r.LoadFromStream(Bytes({25, 0, 0})), Error);  // a newer version
    expectUnchanged();
    std::string badTag = good;
    // A byte 11 appended where the next record's tag would be read.
    badTag.push_back(11);
    try {
        r.LoadFromStream(badTag);
        FAIL() << "tag 11 accepted";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "不支持的FRF格式");
    }
    expectUnchanged();

    // Every truncation of a good stream and a flipped bit in every byte: an error or a loaded report,
    // never a crash; on error the report is untouched.
    int errors = 0;
    // Every prefix is tried; this test only needs some to fail, and the test below demands that
    // all of them do.
    for (std::size_t n = 1; n < good.size(); ++n) {
        try {
            TfrReport t;
            t.LoadFromStream(std::string_view(good).substr(0, n));
        } catch (const Error&) {
            ++errors;
        }
    }
    EXPECT_GT(errors, 0);
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::string flipped = good;
        // Byte i gets bit i % 8 flipped, so across the stream every bit position is hit in turn.
        flipped[i] = static_cast<char>(flipped[i] ^ (1 << (i % 8)));
        try {
            r.LoadFromStream(flipped);
            // After a load that succeeds, the sample is rebuilt so the next failed load is again
            // compared with the untouched bytes in before.
            BuildSampleReport(r);
        } catch (const Error&) {
            expectUnchanged();
        }
    }
}

TEST(TemplateStream, UnknownClassesAreListedAndTheRestLoads) {
    TfrReport r;
    BuildSampleReport(r, false);
    // The class is registered under a second name, but the stream below is searched for
    // "TfrControl", the name the saved object is looked up by.
    frRegisterObject("TfrShortLivedControl", [] { return std::make_unique<TfrControl>(); });
    TfrPage& page = r.Pages[0];
    auto* control = page.Add(frCreateObject(gtAddIn, "TfrShortLivedControl"));
    control->Name = "Ctl1";
    std::string data = r.SaveToStream();
    // Rename the class in the stream to something nobody registered (same length).
    auto at = data.find("TfrControl");
    ASSERT_NE(at, std::string::npos);
    // 10 is the length of "TfrControl". Keeping the same length leaves every count and offset in
    // the stream valid.
    data.replace(at, 10, "TfrMissing");
    MaybeWriteSeed("addin.frf", data);

    TfrReport back;
    try {
        back.LoadFromStream(data);
        FAIL() << "missing class not reported";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Report contains the following non-plugged components:\rTfrMissing\r"
                                         "You must include these components into your project.");
    }
    // The load still throws, yet back keeps everything but the unknown object, so the error is
    // reported after the rest has loaded.
    EXPECT_EQ(back.Pages[0].Objects.size(), page.Objects.size() - 1);
    EXPECT_NE(back.FindObject("Memo1"), nullptr);
}

TEST(TemplateStream, FilesFormsAndTemplates) {
    TfrReport r;
    BuildSampleReport(r);
    const std::string before = r.SaveToStream();
    // A missing file gives false rather than an error, and it leaves both the report and its
    // FileName of "Untitled" unchanged.
    EXPECT_FALSE(r.LoadFromFile(TempPath("does-not-exist.frf")));
    EXPECT_EQ(r.SaveToStream(), before);
    EXPECT_EQ(r.FileName, "Untitled");

    // Without StoreInDFM the form is only four bytes, starting with version 24; with it the form
    // carries the whole report.
    EXPECT_EQ(r.WriteReportForm(), Bytes({24, 0, 0, 0}));
    r.StoreInDFM = true;
    std::string form = r.WriteReportForm();
    TfrReport fromForm;
    fromForm.ReadReportForm(form);
    EXPECT_EQ(fromForm.SaveToStream(), before);

    TfrPicture thumb;
    thumb.SetBitmap(Gradient(8, 8));
    std::string file = TempPath("template.frt");
    r.SaveTemplate(file, {"门诊日报", "second line"}, &thumb);
    TfrReport t;
    std::vector<std::string> description;
    TfrPicture back;
    // A template carries its description lines and thumbnail next to the report, and each must
    // come back equal.
    t.LoadTemplate(file, &description, &back);
    EXPECT_EQ(description, (std::vector<std::string>{"门诊日报", "second line"}));
    EXPECT_EQ(back, thumb);
    EXPECT_EQ(t.SaveToStream(), before);
}

TEST(TemplateStream, OldStreamWithManyObjectsGetsDistinctNames) {
    std::string s;
    auto i32 = [&](std::int32_t v) { for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); };
    auto u16 = [&](int v) { s.push_back(static_cast<char>(v & 0xFF)); s.push_back(static_cast<char>(v >> 8)); };
    u16(0);
    u16(0);
    s += std::string("\x01") + '\0';
    s.push_back(static_cast<char>(255));
    for (int v : {9, 2100, 2970, 0, 0, 0, 0}) i32(v);
    s.push_back(0);
    s.append(6, '\0');
    u16(0);
    u16(0xFFFF);
    i32(1);
    i32(0);
    // Line objects: the smallest body of an old stream.
    const int count = 12000;
    for (int n = 0; n < count; ++n) {
        // Each record is a tag byte and a page byte, then geometry whose second field is n, then
        // flags and frame fields, an empty format and an empty memo.
        s.push_back(4);
        s.push_back(0);
        for (int v : {0, n, 10, 0}) i32(v);
        u16(1); u16(8); i32(1); i32(0); u16(0); i32(0xFFFFFF);
        i32(0); s.push_back(0);  // format, format string
        s.push_back(0);          // memo
    }
    TfrReport r;
    r.LoadFromStream(s);
    ASSERT_EQ(r.Pages[0].Objects.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(r.Pages[0].Objects[0]->Name, "Line1");
    // The names run Line1 to Line10000 in order, so object 9999 gets the last free one.
    EXPECT_EQ(r.Pages[0].Objects[9999]->Name, "Line10000");
    EXPECT_EQ(r.Pages[0].Objects[10000]->Name, "");  // no free name left among the 10000
}

// The writer always ends with the dictionary, so a file cut anywhere, at a record's boundary too, is
// refused rather than loaded as a smaller report; the file's error names it.
TEST(TemplateStream, ACutFileIsRefusedWhereverItWasCut) {
    TfrReport sample;
    BuildSampleReport(sample);
    const std::string good = sample.SaveToStream();
    int endsEarly = 0;
    // Unlike the earlier truncation loop, here each prefix must throw, including those cut exactly
    // between records.
    for (std::size_t n = 1; n < good.size(); ++n) {
        try {
            TfrReport t;
            t.LoadFromStream(std::string_view(good).substr(0, n));
            ADD_FAILURE() << "the first " << n << " of " << good.size() << " bytes loaded";
        } catch (const Error& e) {
            endsEarly += std::string(e.what()).find("文件在数据字典之前就结束了") != std::string::npos;
        }
    }
    EXPECT_GT(endsEarly, 0) << "cuts at a record's boundary are told as such";

    // A cut file and one of a newer version.
    const std::string file = TempPath("cut.frf");
    // Half a good file and a lone version byte 25: both errors must include the file's path.
    for (const std::string& bytes : {good.substr(0, good.size() / 2), std::string(1, char(25))}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        TfrReport r;
        try {
            r.LoadFromFile(file);
            ADD_FAILURE() << "loaded";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
        }
    }
}
