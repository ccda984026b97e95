// The web page's pictures and name: every picture is embedded as PNG (a JPEG as it is), with the
// transparency of an icon's mask and of a metafile's background, drawn where and as large as the
// printed page draws it; the page's <title> is the report's name.
#include "ReportFixtures.h"
#include "support/TempFolder.h"

#include "base/File.h"
#include "report/engine/EMFPages.h"
#include "report/engine/ExportFilter.h"
#include "report/engine/export/ReportExports.h"

#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vantaro;
using namespace vantaro::test;

namespace {

std::string Fixture(const std::string& name) { return std::string(VANTARO_TEST_DATA) + "/pictures/" + name; }

struct TEmbedded {
    std::string Type, Style;
    QImage Pixels;
};

// Every <img> of the page in order: its data URI's type, its style and its pixels.
std::vector<TEmbedded> Images(const std::string& html)
{
    std::vector<TEmbedded> out;
    for (std::size_t at = html.find("<img "); at != std::string::npos; at = html.find("<img ", at + 1)) {
        const std::size_t style = html.find("style=\"", at) + 7, type = html.find("data:", at) + 5;
        const std::size_t comma = html.find(";base64,", type), end = html.find('"', comma);
        TEmbedded e{html.substr(type, comma - type), html.substr(style, html.find('"', style) - style), {}};
        e.Pixels = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(html.substr(comma + 8, end - comma - 8))));
        out.push_back(e);
    }
    return out;
}

TEST(HtmlPictures, EveryPictureIsPngWithItsTransparencyWhereThePageDrawsIt)
{
    EnsureGuiApp();
    InstallReportExportFilters();
    TfrReport r;
    r.EMFPages.Add(r.Pages.Add());
    struct {
        const char* file;
        int left, width, height;
    } pictures[] = {{"logo.ico", 10, 100, 66}, {"logo.emf", 130, 180, 116}, {"rle8.bmp", 330, 100, 66}};
    for (const auto& p : pictures) {
        TfrPictureView pic;
        pic.SetBounds(p.left, 20, p.width, p.height);
        pic.FrameTyp = 15;
        ASSERT_TRUE(pic.Picture.LoadFromFile(Fixture(p.file))) << p.file;
        r.EMFPages.AddObject(0, pic);
        // A caption under each picture, as a report has: the page gets a column per picture.
        TfrMemoView caption;
        caption.SetBounds(p.left, 140, p.width, 16);
        caption.Memo = {p.file};
        r.EMFPages.AddObject(0, caption);
    }
    {
        TfrPictureView pic;
        pic.SetBounds(450, 20, 64, 48);
        pic.Picture.SetJpeg(Gradient(64, 48), 85);
        r.EMFPages.AddObject(0, pic);
    }
    const TempFolder dir;
    const std::string file = dir / "page.html";
    TfrExportOptions options;
    options.Title = "门诊<日报>";
    frExportToFile(r.EMFPages, file, {}, nullptr, options);
    const std::string html = ReadFileBytes(file);
    if (const char* keep = std::getenv("VANTARO_SNAPSHOTS"))
        WriteFileAtomic(std::string(keep) + "/html-pictures.html", html);
    EXPECT_NE(html.find("<title>门诊&lt;日报&gt;</title>"), std::string::npos);

    const std::vector<TEmbedded> images = Images(html);
    ASSERT_EQ(images.size(), 4u);
    // The 48-pixel icon kept square in its 100 x 66 frame: 66 x 66 at the frame's top left, its
    // mask as transparency.
    EXPECT_EQ(images[0].Type, "image/png");
    EXPECT_EQ(images[0].Style, "position:absolute;left:0px;top:0px;width:66px;height:66px");
    ASSERT_FALSE(images[0].Pixels.isNull());
    EXPECT_EQ(images[0].Pixels.size(), QSize(48, 48));
    EXPECT_EQ(qAlpha(images[0].Pixels.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(images[0].Pixels.pixel(10, 10)), 255);
    // The metafile (90 x 58 at its own size) drawn anew at twice that, the size it is shown at (this
    // one paints its own white background).
    EXPECT_EQ(images[1].Type, "image/png");
    ASSERT_FALSE(images[1].Pixels.isNull());
    EXPECT_EQ(images[1].Pixels.size(), QSize(180, 116));
    EXPECT_EQ(images[1].Style, "position:absolute;left:0px;top:0px;width:180px;height:116px");
    // A bitmap without transparency: plain RGB.
    EXPECT_EQ(images[2].Type, "image/png");
    ASSERT_FALSE(images[2].Pixels.isNull());
    EXPECT_FALSE(images[2].Pixels.hasAlphaChannel());
    // A JPEG stays a JPEG.
    EXPECT_EQ(images[3].Type, "image/jpeg");
    EXPECT_FALSE(images[3].Pixels.isNull());
    EXPECT_EQ(html.find("image/bmp"), std::string::npos);
}

TEST(HtmlPictures, AReportIsNamedByItsTitleElseItsTemplate)
{
    TfrReport r;
    EXPECT_EQ(frReportName(r), "报表");
    r.FileName = "/folder/查询库/门诊日报.frf";
    EXPECT_EQ(frReportName(r), "门诊日报");
    r.Title = "科室收入日报";
    EXPECT_EQ(frReportName(r), "科室收入日报");
}

} // namespace
