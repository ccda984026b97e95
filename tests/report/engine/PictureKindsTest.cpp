// Pictures of every kind a template may hold, made by other programs (see tests/data/pictures), drawn
// by the report as those programs draw them: decoded alone, on a prepared page on screen and in PDF.
#include "ReportFixtures.h"
#include "support/ReportHooks.h"
#include "report/engine/BandEngine.h"
#include "report/engine/PdfExport.h"
#include "report/engine/Session.h"
#include "support/Shell.h"
#include "support/TempFolder.h"

#include "platform/qt/QtCanvas.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

using namespace vantaro;
using namespace vantaro::test;

namespace {

std::string Fixture(const std::string& name) { return std::string(VANTARO_TEST_DATA) + "/pictures/" + name; }

struct Kind {
    const char* file;
    const char* reference;  // the other program's rendering
    TfrGraphicKind kind;
    int width, height;  // the picture's own size in screen pixels
};

const Kind kKinds[] = {
    {"logo.emf", "ref_emf.png", TfrGraphicKind::Metafile, 90, 58},
    {"logo.wmf", "ref_wmf.png", TfrGraphicKind::Metafile, 90, 58},
    // No header: framed by what it draws, the whole drawing.
    {"plain.wmf", "logo.png", TfrGraphicKind::Metafile, 0, 0},
    {"rle8.bmp", "ref_rle8.png", TfrGraphicKind::Bitmap, 97, 65},
    {"rle4.bmp", "ref_rle4.png", TfrGraphicKind::Bitmap, 97, 65},
    {"logo.ico", "ref_ico.png", TfrGraphicKind::Icon, 48, 48},
};

// Channels of a pixel laid on a background of grey level `under`.
int Channel(QRgb p, int shift, int under)
{
    const int a = qAlpha(p), c = (p >> shift) & 0xFF;
    return (c * a + under * (255 - a)) / 255;
}

// The share of the reference's pixels that `at` (the drawing sampled at the same place) shows in
// another colour, on white and on black (on a page: on white only), beyond what anti-aliased edges
// account for.
double Mismatch(const QImage& reference, const std::function<QRgb(double fx, double fy)>& at, bool onWhiteOnly = false)
{
    int off = 0;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x) {
            const QRgb want = reference.pixel(x, y);
            const QRgb got = at((x + 0.5) / reference.width(), (y + 0.5) / reference.height());
            bool differs = false;
            for (int under : {0, 255}) {
                if (onWhiteOnly && under == 0) continue;
                for (int shift : {0, 8, 16})
                    differs = differs || std::abs(Channel(want, shift, under) - Channel(got, shift, under)) > 72;
            }
            off += differs;
        }
    return static_cast<double>(off) / (reference.width() * reference.height());
}

// Bitmaps match but for scaling; metafiles are drawn by other libraries than the reference's, which
// place anti-aliased edges differently on these small pictures.
double Tolerance(const Kind& k) { return k.kind == TfrGraphicKind::Metafile ? 0.15 : 0.05; }

QImage Reference(const Kind& k)
{
    QImage ref(QString::fromStdString(Fixture(k.reference)));
    return ref.convertToFormat(QImage::Format_ARGB32);
}

// Samples an image at a fraction of a rectangle inside it.
std::function<QRgb(double, double)> Within(const QImage& image, const QRect& r)
{
    return [&image, r](double fx, double fy) {
        return image.pixel(r.left() + static_cast<int>(fx * r.width()), r.top() + static_cast<int>(fy * r.height()));
    };
}

} // namespace

TEST(PictureKinds, EachKindDecodesAsTheProgramThatMadeItDrawsIt)
{
    EnsureGuiApp();
    for (const Kind& k : kKinds) {
        TfrPicture p;
        ASSERT_TRUE(p.LoadFromFile(Fixture(k.file))) << k.file;
        EXPECT_EQ(p.Kind(), k.kind) << k.file;
        EXPECT_EQ(p.DecodeError(), "") << k.file;
        const QImage got = ToQImage(p.Graphic());
        ASSERT_FALSE(got.isNull()) << k.file;
        if (k.width > 0) {
            EXPECT_EQ(p.Width(), k.width) << k.file;
            EXPECT_EQ(p.Height(), k.height) << k.file;
        } else {
            EXPECT_NEAR(static_cast<double>(p.Width()) / p.Height(), 96.0 / 64, 0.1) << k.file;
        }
        EXPECT_LT(Mismatch(Reference(k), Within(got, got.rect())), Tolerance(k)) << k.file;
    }
}

class PicturePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureGuiApp();
        frEngineHooks().Unprinted = [this](const std::string& text) { unprinted_ += text; };
    }

    // A title band with every kind stretched into 150 x 100 boxes, and a damaged metafile.
    void Build(TfrReport& r)
    {
        TfrPage& page = r.Pages.Add();
        AddBand(page, btReportTitle, 0, 600);
        int i = 0;
        for (const Kind& k : kKinds) {
            auto* pic = AddView<TfrPictureView>(page, 40 + (i % 3) * 200, 40 + (i / 3) * 150, 150, 100);
            ASSERT_TRUE(pic->Picture.LoadFromFile(Fixture(k.file)));
            pic->Flags = flStretched;
            ++i;
        }
        std::ifstream in(Fixture("logo.emf"), std::ios::binary);
        std::string broken((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        broken.resize(120);  // the header and nothing after it
        auto* bad = AddView<TfrPictureView>(page, 40, 400, 150, 100);
        bad->Name = "BadLogo";
        bad->Picture.SetData(TfrGraphicKind::Metafile, broken);
    }

    // Where the pictures stand on the prepared page, in screen pixels.
    void FindBoxes(TfrReport& r)
    {
        for (const auto& o : r.EMFPages.LoadObjects(0).Objects)
            if (o->Name != "BadLogo" && dynamic_cast<TfrPictureView*>(o.get()))
                boxes_.push_back(QRect(o->Left, o->Top, o->Width, o->Height));
        ASSERT_EQ(boxes_.size(), std::size(kKinds));
    }

    // `k`: image pixels to a screen pixel.
    void ExpectPicturesIn(const QImage& page, double k, const char* where)
    {
        for (std::size_t i = 0; i < boxes_.size(); ++i) {
            const QRect r(static_cast<int>(boxes_[i].left() * k), static_cast<int>(boxes_[i].top() * k),
                          static_cast<int>(boxes_[i].width() * k), static_cast<int>(boxes_[i].height() * k));
            EXPECT_LT(Mismatch(Reference(kKinds[i]), Within(page, r), true), Tolerance(kKinds[i])) << where << ": " << kKinds[i].file;
        }
    }

    TfrScopedSession session_;
    BandEngineInstalled engine_;  // in the test's own session
    std::vector<QRect> boxes_;
    std::string unprinted_;
};

TEST_F(PicturePageTest, EveryKindShowsOnScreenAndInPdfAndABrokenOneIsNamed)
{
    TfrReport r;
    Build(r);
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    ASSERT_EQ(r.EMFPages.Count(), 1u);
    EXPECT_NE(unprinted_.find("图片 BadLogo"), std::string::npos) << unprinted_;
    for (const Kind& k : kKinds) EXPECT_EQ(unprinted_.find(k.file), std::string::npos);

    TfrPage& design = r.Pages[0];
    QImage screen(design.PrintAreaInfo.Pgw, design.PrintAreaInfo.Pgh, QImage::Format_ARGB32);
    screen.fill(Qt::white);
    {
        QtCanvas canvas(&screen);
        r.EMFPages[0].Loaded = true;
        r.EMFPages.Draw(0, canvas, Rect{0, 0, screen.width(), screen.height()});
    }
    FindBoxes(r);
    ExpectPicturesIn(screen, 1.0, "screen");

    const TempFolder folder("vantaro-picture-kinds");
    const std::string pdf = (folder.Path() / "pictures.pdf").string();
    ExportReportPdf(r, pdf);
    if (std::system("command -v pdftoppm > /dev/null") != 0) GTEST_SKIP() << "pdftoppm is not installed";
    const std::string png = (folder.Path() / "page").string();
    const std::string command = "pdftoppm -r 192 -png -singlefile '" + pdf + "' '" + png + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    QImage paper(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(paper.isNull());
    // The PDF page is the page at 192 dpi.
    ExpectPicturesIn(paper.convertToFormat(QImage::Format_ARGB32), static_cast<double>(paper.width()) / screen.width(), "pdf");
}

// A metafile goes into the PDF as the drawing it is: no image in the file, its text found by a
// reader, and its pixels as the bitmap the screen draws.
TEST_F(PicturePageTest, MetafilesStayDrawingsInPdfWithTheirTextFound)
{
    if (std::system("command -v pdftoppm > /dev/null && command -v pdfimages > /dev/null") != 0)
        GTEST_SKIP() << "poppler-utils are not installed";
    struct Case {
        const char* file;
        const char* words;  // what pdftotext finds, when the metafile holds text
    };
    const Case cases[] = {{"page.emf", "Ward 7"}, {"page.wmf", "Ward 7"}, {"logo.emf", ""}, {"logo.wmf", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TfrReport r;
        TfrPage& page = r.Pages.Add();
        AddBand(page, btReportTitle, 0, 400);
        auto* pic = AddView<TfrPictureView>(page, 40, 40, 300, 200);
        ASSERT_TRUE(pic->Picture.LoadFromFile(Fixture(c.file)));
        pic->Flags = flStretched | flPictRatio;
        ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
        EXPECT_EQ(unprinted_, "");

        const TempFolder folder("vantaro-metafile-pdf");
        const std::string pdf = folder / "m.pdf";
        ExportReportPdf(r, pdf);
        const std::string images = ShellOutput("pdfimages -list '" + pdf + "'");
        EXPECT_EQ(images.find(" image "), std::string::npos) << images;
        if (*c.words) {
            const std::string text = ShellOutput("pdftotext '" + pdf + "' -");
            EXPECT_NE(text.find(c.words), std::string::npos) << text;
        }

        ASSERT_EQ(std::system(("pdftoppm -r 96 -png -singlefile '" + pdf + "' '" + (folder / "page") + "'").c_str()), 0);
        const QImage paper = QImage(QString::fromStdString(folder / "page.png")).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(paper.isNull());
        const QImage screen = ScreenSheet(r, 0, paper.size());
        // The picture's box on the sheet: where the screen drew anything but white.
        QRect box;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                if (qGray(screen.pixel(x, y)) < 250) box |= QRect(x, y, 1, 1);
        ASSERT_FALSE(box.isEmpty());
        EXPECT_LT(Mismatch(screen.copy(box), Within(paper, box), true), 0.05);
    }
}
