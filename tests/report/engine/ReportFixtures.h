// Shared builders for the report engine tests: a small report made in code and a few helpers.
#pragma once

#include "platform/qt/QtCanvas.h"
#include "report/engine/PdfExport.h"
#include "report/engine/Report.h"

#include "support/PreparedText.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantaro::test {

template <typename T>
T* AddView(TfrPage& page, int l, int t, int w, int h) {
    T* v = page.Add<T>();
    v->SetBounds(l, t, w, h);
    v->CreateUniqueName();
    return v;
}

// A text object showing `memo` (one line) at the given place.
inline TfrMemoView* Text(TfrPage& page, int l, int t, int w, int h, const std::string& memo) {
    auto* m = AddView<TfrMemoView>(page, l, t, w, h);
    m->Memo = {memo};
    return m;
}

inline TfrBandView* AddBand(TfrPage& page, int kind, int top, int height) {
    auto* b = AddView<TfrBandView>(page, 0, top, 0, height);
    b->SetBandType(kind);
    return b;
}

inline Image Gradient(int w, int h) {
    Image img;
    img.width = w;
    img.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.pixels.push_back(0xFF000000u | ((x * 255 / w) << 16) | ((y * 255 / h) << 8) | 0x60);
    return img;
}

// Title band with a centred heading, a data band with framed cells, a line and a JPEG picture.
inline void BuildSampleReport(TfrReport& r, bool withPicture = true) {
    r.Clear();
    TfrPage& page = r.Pages.Add();
    page.Name = "Page1";
    page.Script = {"begin", "  PageNo := 1;", "end"};
    AddBand(page, btReportTitle, 30, 80);
    auto* title = AddView<TfrMemoView>(page, 40, 40, 300, 30);
    title->Memo = {"门诊收入日报表"};
    title->MemoFont.name = "黑体";
    title->MemoFont.size = 16;
    title->MemoFont.bold = true;
    title->Alignment = frtaCenter;
    auto* header = AddBand(page, btMasterHeader, 130, 24);
    header->SetProperty("RepeatHeader", true);
    auto* data = AddBand(page, btMasterData, 170, 24);
    data->FormatString = "frDBDataSet1";
    data->Memo = {"if [Query1.\"金额\"] > 100 then", "  Memo3.FillColor := clRed;"};
    const char* heads[] = {"科室", "人次", "金额"};
    for (int i = 0; i < 3; ++i) {
        auto* h = AddView<TfrMemoView>(page, 40 + i * 120, 130, 120, 24);
        h->Memo = {heads[i]};
        h->FrameTyp = 15;
        h->FrameWidth = i == 2 ? 0.5f : 2.0f;
        h->FillColor = 0xE0E0E0;
        h->MemoFont.name = "宋体";
        auto* c = AddView<TfrMemoView>(page, 40 + i * 120, 170, 120, 24);
        c->Memo = {std::string("[Query1.\"") + heads[i] + "\"]"};
        c->FrameTyp = 15;
        c->FrameStyle = static_cast<std::uint16_t>(i == 1 ? psDash : i == 2 ? psDouble : psSolid);
        c->FrameWidth = i == 2 ? 2.0f : 1.0f;
        c->Script = {"if Value = 0 then Visible := False;"};
        c->HighlightCondition = "Value < 0";
        c->Alignment = i == 0 ? frtaLeft : frtaRight;
        c->FormatString = "#,##0.00";
        c->Tag = "[Page#]";
        c->Restrictions = frrfDontDelete;
    }
    auto* line = AddView<TfrLineView>(page, 40, 120, 360, 3);
    line->FrameWidth = 12;
    line->FrameColor = 0x800000;
    if (withPicture) {
        auto* pic = AddView<TfrPictureView>(page, 420, 35, 120, 70);
        pic->Picture.SetJpeg(Gradient(64, 48), 85);
        pic->Flags = flStretched | flPictRatio | flPictCenter;
        pic->FrameTyp = 15;
    }
    auto* sub = AddView<TfrSubReportView>(page, 40, 220, 200, 30);
    sub->SubPage = 0;
    r.Dictionary.VarList.Add(" 收入", "");
    r.Dictionary.VarList.Add("合计", "[Query1.\"金额\"] * 2");
    r.Dictionary.BandSourceList.Add("MasterData1", "frDBDataSet1");
    r.DoublePass = true;
}

// Prepares the report built by `build` twice, keeping its pages and handing them on as they are final,
// and checks that both give the same pages in the same order, each handed on once. Returns how many
// were handed on while the report was still being prepared.
inline std::size_t ExpectSamePagesHandedOn(const std::function<void(TfrReport&)>& build) {
    TfrReport r;
    build(r);
    EXPECT_TRUE(r.PrepareReport());
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < r.EMFPages.Count(); ++i) kept.push_back(r.EMFPages.StreamOf(i));

    build(r);
    std::vector<std::string> handed;
    std::size_t early = 0;
    bool preparing = true;
    r.EMFPages.SetPageSink([&](TfrEMFPages& pages, std::size_t index) {
        EXPECT_EQ(index, handed.size());
        handed.push_back(pages.StreamOf(index));
        if (preparing) ++early;
    });
    EXPECT_TRUE(r.PrepareReport());
    preparing = false;
    r.EMFPages.PagesFinal(r.EMFPages.Count());
    r.EMFPages.SetPageSink({});
    EXPECT_EQ(handed, kept);
    // What went on is not kept.
    for (std::size_t i = 0; i < r.EMFPages.Count(); ++i) EXPECT_EQ(r.EMFPages.StreamOf(i).size(), 1u) << i;
    return early;
}

// A prepared page drawn by the screen canvas on a white sheet of `sheet` pixels, where the PDF export
// lays it on its sheet: to be compared pixel for pixel with the PDF page rasterised to the same size.
inline QImage ScreenSheet(TfrReport& r, std::size_t index, QSize sheet) {
    TfrEMFPage& p = r.EMFPages[index];
    QImage img(sheet, QImage::Format_ARGB32);
    img.fill(Qt::white);
    const double zoom = static_cast<double>(sheet.width()) / p.PrintAreaInfo.Pgw;
    QtCanvas canvas(&img);
    p.Loaded = 1;
    r.EMFPages.Draw(index, canvas, PreparedPageTarget(p, Rect{0, 0, sheet.width(), sheet.height()}, zoom));
    return img;
}

} // namespace vantaro::test
