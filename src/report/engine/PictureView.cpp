// TfrPictureView: the picture object, its scaling, painting, properties and stream body.
#include "report/engine/Views.h"
#include "report/engine/Session.h"

#include "base/Locale.h"
#include "base/Rounding.h"
#include "base/TextOps.h"
#include "platform/PictureDecode.h"
#include "report/engine/MemoLayout.h"
#include "report/engine/Page.h"
#include "report/engine/Report.h"
#include "report/engine/StreamIO.h"
#include "report/engine/ViewParts.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <filesystem>
#include <map>

namespace vantaro {

using namespace viewparts;

// New picture views are stretched and keep their aspect ratio by default.
TfrPictureView::TfrPictureView() {
    TypeCode = gtPicture;
    NamePrefix = "Picture";
    Flags = flStretched | flPictRatio;
}

// Property names match case-insensitively, and any name not handled here falls through to the base
// view.
void TfrPictureView::SetProperty(const std::string& name, const Variant& value) {
    std::string n = Upper(name);
    if (n == "CENTER") SetFlag(Flags, flPictCenter, value.ToBool());
    else if (n == "KEEPASPECT") SetFlag(Flags, flPictRatio, value.ToBool());
    else if (n == "BLOBTYPE") BlobType = static_cast<std::uint8_t>(value.ToInt());
    else TfrView::SetProperty(name, value);
}

Variant TfrPictureView::GetProperty(const std::string& name) const {
    std::string n = Upper(name);
    if (n == "CENTER") return (Flags & flPictCenter) != 0;
    if (n == "KEEPASPECT") return (Flags & flPictRatio) != 0;
    if (n == "BLOBTYPE") return static_cast<int>(BlobType);
    return TfrView::GetProperty(name);
}

// LOADFROMFILE evaluates its argument as an expression. A blank name, a path that is not a regular
// file, or an unrecognised format leaves the picture empty. The error_code overload keeps
// filesystem errors from throwing.
Variant TfrPictureView::CallMethod(const std::string& name, const Variant& p1, const Variant& p2, const Variant& p3) {
    if (Upper(name) == "LOADFROMFILE") {
        std::string file = Eval(p1).ToString();
        std::error_code ec;
        if (file.empty() || !std::filesystem::is_regular_file(file, ec) || !Picture.LoadFromFile(file)) Picture.Clear();
        return Variant::Null();
    }
    return TfrView::CallMethod(name, p1, p2, p3);
}

void TfrPictureView::DeclareProperties() {
    TfrView::DeclareProperties();
    AddProperty("Picture", frdtHasEditor);
    AddProperty("DataField", frdtDataField);
    // Values 0 to 3 are the BlobType codes that LoadFromBlob turns into bitmap, JPEG, icon and
    // metafile.
    AddEnumProperty("BlobType", {"btBMP", "btJPG", "btICO", "btWMF"}, {0, 1, 2, 3});
    AddProperty("Center", frdtBoolean);
    AddProperty("KeepAspect", frdtBoolean);
}

// Stretched without aspect, the result is PaintRect itself. With aspect, the side with the larger
// factor is shrunk: a 200x100 view and a 400x100 picture give kx 0.5 and ky 1, so the height
// becomes 50.
Rect TfrPictureView::TargetRect() const {
    // The picture's own size: a metafile is drawn finer than that, its pixels are not its size.
    const int gw = Picture.Width(), gh = Picture.Height();
    Rect r = PaintRect;
    if (Picture.Graphic().IsEmpty() || gw <= 0 || gh <= 0) return r;
    if (Flags & flStretched) {
        if (Flags & flPictRatio) {
            double kx = static_cast<double>(Width) / gw;
            double ky = static_cast<double>(Height) / gh;
            if (kx >= ky) r.right = r.left + Round(gw * ky);
            else r.bottom = r.top + Round(gh * kx);
            if (Flags & flPictCenter) {
                int dx = (PaintRect.Width() - r.Width()) / 2;
                int dy = (PaintRect.Height() - r.Height()) / 2;
                r = Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
            }
        }
        return r;
    }
    // Unstretched, the picture keeps its own size times the view's scale, at the top left unless
    // centred. Centring shifts it left or up when it is larger than PaintRect.
    int w = Round(gw * ScaleX), h = Round(gh * ScaleY);
    r.right = r.left + w;
    r.bottom = r.top + h;
    if (Flags & flPictCenter) {
        int dx = (PaintRect.Width() - w) / 2;
        int dy = (PaintRect.Height() - h) / 2;
        r = Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    }
    return r;
}

namespace {
// The designer's stand-in for an empty picture: a small framed landscape.
const Image& PlaceholderImage() {
    // Built once on first use and shared. It has a one-pixel border, a hill (at x=4 it fills rows
    // 9 to 14) and a disc of radius 2 centred at (11, 4).
    static const Image img = [] {
        Image i;
        i.width = 16;
        i.height = 16;
        i.pixels.assign(256, 0xFFFFFFFFu);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                std::uint32_t& p = i.pixels[y * 16 + x];
                if (x == 0 || y == 0 || x == 15 || y == 15) p = 0xFF808080u;
                else if (y > 10 - (x < 8 ? x / 2 : (15 - x) / 2) && y < 15) p = 0xFF3C8C3Cu;
                else if ((x - 11) * (x - 11) + (y - 4) * (y - 4) <= 4) p = 0xFFE0C020u;
                else p = 0xFFC8E0F8u;
            }
        return i;
    }();
    return img;
}
} // namespace

void TfrPictureView::Paint(Canvas& canvas) {
    const TfrPaintScope painting(*this, canvas);
    ApplyBandAlign();
    BeginPaint();
    PaintBackground();
    const Image& g = Picture.Graphic();
    // Nothing is drawn during the first pass or when invisible, though background and frame still
    // are.
    if (!Session().Engine.FirstPassActive && Visible) {
        if (g.IsEmpty()) {
            // An empty picture shows a label and the placeholder only in the designer; elsewhere
            // its area stays blank.
            if (Designing()) {
                canvas.Save();
                Font f{"Arial", 8};
                canvas.SetFont(f);
                canvas.TextOut(Left + 20, Top + 3, "[图片]", &PaintRect);
                canvas.IntersectClip(PaintRect);
                canvas.DrawImage(PlaceholderImage(), Rect{Left + 1, Top + 2, Left + 17, Top + 18});
                canvas.Restore();
            }
        } else {
            canvas.Save();
            canvas.IntersectClip(PaintRect);
            // A metafile stays a vector drawing where the canvas keeps one (a PDF file); elsewhere, or
            // when it holds what only a bitmap shows, its bitmap is drawn.
            const Rect target = TargetRect();
            // The decoded bitmap is drawn only when the picture is not a metafile or its vector
            // drawing is refused.
            if (Picture.Kind() != TfrGraphicKind::Metafile || !DrawMetafileVectors(Picture.Data(), canvas, target))
                canvas.DrawImage(g, target);
            canvas.Restore();
        }
    }
    PaintFrame();
    EndPaint();
}

void TfrPictureView::LoadFromStream(FrReader& r, int v) {
    TfrView::LoadFromStream(r, v);
    // Kind values 0 to 4 map directly onto TfrGraphicKind.
    int kind = r.U8();
    if (kind > 4) throw StreamError("报表文件已损坏: 图片类型无效");
    // BlobType is read only from streams whose version is above 10, for example 1.1, which gives
    // 11.
    if (StreamVersionHi * 10 + StreamVersionLo > 10) BlobType = r.U8();
    // end is the absolute stream position after the picture bytes, and it must lie between the
    // current position and the stream's size.
    std::int32_t end = r.I32();
    if (end < 0 || static_cast<std::size_t>(end) < r.Position() || static_cast<std::size_t>(end) > r.Size())
        throw StreamError("报表文件已损坏: 图片数据位置无效");
    std::string data(r.Bytes(static_cast<std::size_t>(end) - r.Position()));
    Picture.SetData(static_cast<TfrGraphicKind>(kind), std::move(data));
    // Seeks to end explicitly, so reading continues right after the picture block.
    r.Seek(static_cast<std::size_t>(end));
}

void TfrPictureView::SaveToStream(FrWriter& w) {
    TfrView::SaveToStream(w);
    // An empty picture is written as kind None with no bytes, whatever kind it held.
    TfrGraphicKind kind = Picture.IsEmpty() ? TfrGraphicKind::None : Picture.Kind();
    w.U8(static_cast<std::uint8_t>(kind));
    w.U8(BlobType);
    // A zero end position is written first and patched after the bytes with the absolute offset
    // that LoadFromStream expects.
    std::size_t at = w.Position();
    w.I32(0);
    if (kind != TfrGraphicKind::None) w.Bytes(Picture.Data());
    w.PatchI32(at, static_cast<std::int32_t>(w.Position()));
}

std::vector<TfrMenuItem> TfrPictureView::MenuItems() const {
    auto items = TfrView::MenuItems();
    items.push_back({"图片中心化", flPictCenter, true});
    items.push_back({"保持纵横比", flPictRatio, (Flags & flStretched) != 0});
    return items;
}

void TfrPictureView::LoadFromBlob(const Variant& value) {
    // Empty or null values clear the picture.
    if (value.IsEmptyOrNull()) {
        Picture.Clear();
        return;
    }
    std::string bytes = value.ToString();
    // The bytes are not sniffed: BlobType alone picks the kind, and any value other than 0, 1 or 2
    // is treated as a metafile.
    if (BlobType == 0) {
        Picture.SetData(TfrGraphicKind::Bitmap, std::move(bytes));
        return;
    }
    TfrGraphicKind kind = BlobType == 1 ? TfrGraphicKind::Jpeg : BlobType == 2 ? TfrGraphicKind::Icon : TfrGraphicKind::Metafile;
    Picture.SetData(kind, std::move(bytes));
}

} // namespace vantaro
