// The report's web page as a browser shows it: 门诊日报 written by the report command and drawn by
// headless chromium. Its pictures are PNG (JPEG as they are), so the icon's transparent corners show
// the page's background as the PDF does, and the page is titled after the report. The icon is found
// on the screen by drawing the page a second time with the icon swapped for a magenta block of the
// same size. Skipped without the demo program folder or chromium.
#include "AppFixture.h"

#include "base/File.h"
#include "support/TempFolder.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QProcess>

#include <filesystem>


using namespace vantaro;
using namespace vantaro::test;

namespace {

bool ChromiumAvailable() { return std::system("command -v chromium >/dev/null 2>&1") == 0; }

// The page drawn by headless chromium in a fresh profile, as an image (null when it failed).
QImage Screenshot(const std::filesystem::path& page, const std::filesystem::path& work, const std::string& name)
{
    const std::filesystem::path shot = work / (name + ".png");
    const std::string cmd = "chromium --headless --no-sandbox --disable-gpu --disable-background-networking "
                            "--disable-component-update --disable-sync --no-first-run --hide-scrollbars "
                            "--force-device-scale-factor=1 --window-size=1000,700 --user-data-dir='" +
                            (work / (name + "-profile")).string() + "' --screenshot='" + shot.string() + "' 'file://" +
                            page.string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        return {};
    return QImage(QString::fromStdString(shot.string())).convertToFormat(QImage::Format_RGB32);
}

// Where a data: URI's payload of the n-th picture (from 0) lies in the page, and its type.
struct TDataUri {
    std::size_t At = std::string::npos, Size = 0;
    std::string Type;
};

std::vector<TDataUri> Pictures(const std::string& html)
{
    std::vector<TDataUri> out;
    const std::string lead = "src=\"data:";
    for (std::size_t at = html.find(lead); at != std::string::npos; at = html.find(lead, at + 1)) {
        const std::size_t type = at + lead.size(), comma = html.find(";base64,", type);
        const std::size_t end = comma == std::string::npos ? comma : html.find('"', comma);
        if (end == std::string::npos)
            break;
        out.push_back({comma + 8, end - comma - 8, html.substr(type, comma - type)});
    }
    return out;
}

TEST(HtmlExportBrowser, IconKeepsItsTransparencyAndThePageIsNamedAfterTheReport)
{
    App();
    if (!DemoFolderBuilt() || !std::filesystem::exists(DemoFolder() / "vantaro") ||
        !std::filesystem::exists(DemoFolder() / "查询库" / "门诊日报.frf"))
        GTEST_SKIP() << "demo program folder not built (ninja program_folder vantaro)";
    if (!ChromiumAvailable())
        GTEST_SKIP() << "chromium is not installed (scripts/deps.sh installs it)";
    const TempFolder work("vantaro-html-browser");
    const std::filesystem::path page = work / "page.html";
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QString::fromStdString((DemoFolder() / "vantaro").string()),
              {QStringLiteral("--report"), QStringLiteral("门诊日报"), QStringLiteral("--html"), QString::fromStdString(page.string())});
    ASSERT_TRUE(run.waitForFinished(300000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAll().toStdString();
    const std::string html = ReadBytes(page);

    EXPECT_NE(html.find("<title>门诊日报</title>"), std::string::npos) << html.substr(0, 400);
    // Bitmap, icon, PNG icon, JPEG, enhanced and old-style metafile, left to right.
    const std::vector<TDataUri> pictures = Pictures(html);
    ASSERT_EQ(pictures.size(), 6u);
    const char* types[] = {"image/png", "image/png", "image/png", "image/jpeg", "image/png", "image/png"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(pictures[i].Type, types[i]) << i;
    const TDataUri& icon = pictures[1];
    const QImage iconImage = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(html.substr(icon.At, icon.Size))), "PNG");
    ASSERT_FALSE(iconImage.isNull());
    EXPECT_TRUE(iconImage.hasAlphaChannel());
    EXPECT_EQ(qAlpha(iconImage.pixel(0, 0)), 0);
    // The metafiles are drawn into PNGs a browser reads.
    for (std::size_t i : {4u, 5u}) {
        const QImage drawn = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(html.substr(pictures[i].At, pictures[i].Size))), "PNG");
        ASSERT_FALSE(drawn.isNull()) << i;
    }

    // The same page with the icon as an opaque magenta block: where the browser puts the icon.
    QImage block(iconImage.size(), QImage::Format_RGB32);
    block.fill(QColor(255, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(block.save(&buffer, "PNG"));
    std::string marked = html;
    marked.replace(icon.At, icon.Size, png.toBase64().toStdString());
    const std::filesystem::path markedPage = work / "marked.html";
    WriteFileAtomic(markedPage.string(), marked);

    const QImage shot = Screenshot(page, work.Path(), "page");
    const QImage where = Screenshot(markedPage, work.Path(), "marked");
    ASSERT_FALSE(shot.isNull());
    ASSERT_FALSE(where.isNull());
    if (!qEnvironmentVariable("VANTARO_SNAPSHOTS").isEmpty())
        shot.save(QDir(qEnvironmentVariable("VANTARO_SNAPSHOTS")).filePath(QStringLiteral("html-page.png")));
    QRect box;
    for (int y = 0; y < where.height(); ++y)
        for (int x = 0; x < where.width(); ++x)
            if (where.pixel(x, y) == qRgb(255, 0, 255)) box |= QRect(x, y, 1, 1);
    ASSERT_FALSE(box.isEmpty());
    // Drawn as printed: the 48-pixel icon kept square and stretched to the frame's height of 66.
    EXPECT_NEAR(box.width(), 66, 2);
    EXPECT_NEAR(box.height(), 66, 2);
    const QRgb background = shot.pixel(2, 2);
    EXPECT_EQ(background, qRgb(255, 255, 255));
    for (const QPoint corner : {box.topLeft() + QPoint(2, 2), box.topRight() + QPoint(-2, 2), box.bottomLeft() + QPoint(2, -2),
                                box.bottomRight() + QPoint(-2, -2)})
        EXPECT_EQ(shot.pixel(corner), background) << corner.x() << "," << corner.y();
    // ... and the icon itself is there: its red block near the top left.
    bool red = false;
    for (int y = box.top(); y < box.top() + box.height() / 2; ++y)
        for (int x = box.left(); x < box.left() + box.width() / 2; ++x) {
            const QRgb p = shot.pixel(x, y);
            red = red || (qRed(p) > 180 && qGreen(p) < 100 && qBlue(p) < 100);
        }
    EXPECT_TRUE(red);
}

} // namespace
