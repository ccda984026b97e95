// TfrDesignerModel::InsertFields: several fields of one dataset placed at once ("插入字段").
//
// From the top-left margin, each field gives a text object: with headers a bold label (as wide as the
// label and three blanks) and, 72 pixels below it (side by side) or beside it (one under the other),
// the data cell; without headers only the data cell, as wide as the field's display width in "="
// characters. Widths are cut down to whole grid steps. Side by side, a row wider than the printable
// width is squeezed toward the left margin. With bands, a page header (headers side by side, unless the
// page has one) and a master-data band bound to the dataset's report data source hold the objects.
#include "report/designer/DesignerModel.h"
#include "report/designer/DesignerModelRules.h"

#include "report/engine/Session.h"

#include <algorithm>

namespace vantaro {

using namespace designer_model;

std::vector<TfrView*> TfrDesignerModel::InsertFields(
    const TfrFieldInsertion& in, const std::function<std::optional<TfrFieldLook>(const std::string&)>& look,
    const std::string& bandSource)
{
    std::vector<TfrView*> made;
    if (Page().PageType == ptDialog || in.Dataset.empty() || in.Fields.empty()) return made;
    TfrPage& page = Page();
    const int grid = GridSize > 0 ? GridSize : 4;
    const int x0 = page.LeftEdge(), y0 = page.TopEdge();
    int x = x0, y = y0;
    ClearSelection();
    EnsureBandOrder();

    Canvas& measure = ReportSession(&report_).MeasureCanvas();
    Font font;
    font.name = Defaults.FontName;
    font.size = Defaults.FontSize;
    auto textWidth = [&](const std::string& text, bool bold) {
        Font f = font;
        f.bold = bold;
        measure.SetFont(f);
        return measure.TextWidth(text);
    };
    auto downToGrid = [grid](int w) { return w / grid * grid; };
    const Point size = DefaultTextSize();
    auto newText = [&](int left, int top, const std::string& text, bool bold) {
        std::unique_ptr<TfrView> v = frCreateObject(gtMemo);
        auto& m = static_cast<TfrMemoView&>(*v);
        m.MemoFont.name = Defaults.FontName;
        m.MemoFont.size = Defaults.FontSize;
        m.MemoFont.bold = bold;
        m.Memo = {text};
        v->SetBounds(left, top, size.x, size.y);
        TfrView* placed = page.Add(std::move(v));
        placed->CreateUniqueName();
        placed->Selected = true;
        made.push_back(placed);
        return placed;
    };

    std::vector<TfrView*> headers, cells;
    const int equalsWidth = textWidth("=", false);
    for (const std::string& shown : in.Fields) {
        const std::string own = report_.Dictionary.RealFieldRef(in.Dataset, shown).second;
        std::optional<TfrFieldLook> field = look ? look(own.empty() ? shown : own) : std::nullopt;
        int w = field ? field->Width : 0;
        const std::string label = field && !field->Label.empty() ? field->Label : shown;
        if (w <= 0 || w >= 256) w = 6;
        const std::string reference = "[" + in.Dataset + ".\"" + shown + "\"]";
        TfrView* last = nullptr;
        if (in.Headers) {
            TfrView* header = newText(x, y, label, true);
            header->Width = downToGrid(textWidth(label + "   ", true));
            headers.push_back(header);
            const int cellLeft = in.Vertical ? x + 2 * grid + header->Width : x;
            const int cellTop = in.Vertical ? y : y + 72;
            last = newText(cellLeft, cellTop, reference, false);
        } else {
            last = newText(x, y, reference, false);
        }
        last->Width = downToGrid(w * equalsWidth);
        cells.push_back(last);
        if (in.Vertical) y += grid + last->Height;
        else x += grid + last->Width;
    }

    const int printable = page.RightEdge() - x0;
    const int right = cells.back()->Left + cells.back()->Width;
    if (!in.Vertical && right > printable && right > 0) {
        const double scale = static_cast<double>(printable) / right;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            TfrView* c = cells[i];
            c->Left = x0 + RoundInt((c->Left - x0) * scale);
            c->Width = RoundInt(c->Width * scale);
            if (in.Headers) {
                TfrView* h = headers[i];
                h->Left = x0 + RoundInt((h->Left - x0) * scale);
                h->Width = std::min(h->Width, c->Width);
            }
        }
    }

    if (in.Bands) {
        const TfrView* lowest = in.Headers ? headers.back() : cells.back();
        const int h = lowest->Top + lowest->Height - y0;
        auto addBand = [&](int kind, int top) {
            std::unique_ptr<TfrView> view = frCreateObject(gtBand);
            auto* band = static_cast<TfrBandView*>(view.get());
            band->SetBandType(kind);
            band->SetBounds(0, top, page.PixelWidth(), h);
            if (kind == btMasterData) band->FormatString = bandSource;
            TfrView* placed = page.Add(std::move(view));
            placed->CreateUniqueName();
            placed->Selected = true;
            made.push_back(placed);
        };
        if (in.Headers && !in.Vertical) {
            bool hasHeader = false;
            for (const auto& o : page.Objects)
                hasHeader = hasHeader || (IsBand(*o) && KindOf(*o) == btPageHeader);
            if (!hasHeader) addBand(btPageHeader, y0);
            addBand(btMasterData, y0 + 72);
        } else {
            addBand(btMasterData, y0);
        }
    }

    RestoreBandOrder();
    if (!made.empty()) referenceId_ = made.back()->ObjectId;
    InsertUndo(acInsert, made);
    Touch();
    return made;
}

} // namespace vantaro
