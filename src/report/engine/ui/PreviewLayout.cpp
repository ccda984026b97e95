/*
 * Lays out prepared pages for the preview and searches their text. LayoutPreview picks a zoom from
 * the mode and the page shown, decides how many pages fit on a row, places each page's rectangle
 * with 10-pixel gaps, and says how far the view can scroll; PageAtLine maps a vertical position
 * back to a page. FindTextOnPage replays one page into a metafile, walks its text records and then
 * the texts inside its metafile pictures, and returns the hit's rectangle along with a record
 * number; passing that number back as fromRecord resumes the search after the hit.
 */
#include "report/engine/ui/PreviewLayout.h"

#include "platform/Metafile.h"
#include "report/engine/EMFPages.h"
#include "report/engine/MemoLayout.h"
#include "report/engine/PdfExport.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <variant>

namespace vantaro {

namespace {

int Round(double v) { return static_cast<int>(std::lround(v)); }
// A page size of zero or less counts as one pixel, so the zoom never divides by zero.
int PageW(const TfrEMFPage& p) { return std::max(1, p.PrintAreaInfo.Pgw); }
int PageH(const TfrEMFPage& p) { return std::max(1, p.PrintAreaInfo.Pgh); }

} // namespace

TfrPreviewLayout LayoutPreview(const TfrEMFPages& pages, std::size_t current, int width, int height,
                               int zoomMode, double zoom) {
    TfrPreviewLayout out;
    out.Zoom = zoom;
    // With no pages there are no rectangles, and the zoom stays as given.
    if (pages.Count() == 0) return out;
    current = std::min(current, pages.Count() - 1);
    const TfrEMFPage& cur = pages[current];
    switch (zoomMode) {
    // The fitting modes measure the current page: its width or its height less a 20-pixel margin,
    // or, for two pages, half of the width less 30 for the margins and the gap between them.
    case zmPageWidth: out.Zoom = (width - 20.0) / PageW(cur); break;
    case zmWholePage: out.Zoom = (height - 20.0) / PageH(cur); break;
    case zmTwoPages: out.Zoom = (width - 30.0) / (2.0 * PageW(cur)); break;
    default: break;
    }
    // A view too small to fit anything must not turn pages inside out.
    if (!(out.Zoom > 0.01)) out.Zoom = 0.01;

    // Counts how many pages fit side by side: after a 10-pixel margin, each page takes its width
    // plus 10. Example: an 800-wide view with pages 250 wide gives 10→270→530→790, the fourth
    // would pass 800, so 3.
    int best = 0, count = 0, run = 10;
    for (std::size_t i = 0; i < pages.Count(); ++i) {
        int w = Round(PageW(pages[i]) * out.Zoom) + 10;
        if (run + w > width) {
            // The row is full; the page that did not fit is not counted in the next one.
            best = std::max(best, count);
            run = 10;
            count = 0;
        } else {
            run += w;
            ++count;
        }
    }
    // There is at least one page per row; the whole-page and two-page modes fix the count whatever
    // fits.
    best = std::max({best, count, 1});
    if (zoomMode == zmWholePage) best = 1;
    if (zoomMode == zmTwoPages) best = 2;
    out.PagesPerRow = best;

    int y = 10, right = 0, bottom = 0;
    for (std::size_t first = 0; first < pages.Count(); first += static_cast<std::size_t>(best)) {
        int x = 10, rowHeight = 0;
        for (std::size_t i = first; i < std::min(pages.Count(), first + best); ++i) {
            int w = Round(PageW(pages[i]) * out.Zoom), h = Round(PageH(pages[i]) * out.Zoom);
            // A single page per row is centred when it is narrower than the view.
            int left = best == 1 && w < width ? (width - w) / 2 : x;
            out.PageRects.push_back(Rect{left, y, left + w, y + h});
            right = std::max(right, left + w);
            bottom = std::max(bottom, y + h);
            x += w + 10;
            rowHeight = std::max(rowHeight, h);
        }
        y += rowHeight + 10;
    }
    // Each scroll range is how far the pages reach past the view plus a 10-pixel margin, or 0 when
    // everything fits.
    int dv = bottom - height, dh = right - width;
    out.VMax = dv >= 0 ? dv + 10 : 0;
    out.HMax = dh >= 0 ? dh + 10 : 0;
    return out;
}

// Tops are inclusive and bottoms exclusive; a y in the gaps between rows finds no page.
std::optional<std::size_t> PageAtLine(const TfrPreviewLayout& layout, int y) {
    for (std::size_t i = 0; i < layout.PageRects.size(); ++i)
        if (layout.PageRects[i].top <= y && y < layout.PageRects[i].bottom) return i;
    return std::nullopt;
}

std::string SearchForm(const std::string& text, bool caseSensitive) {
    // Only the record's text is upper-cased here, so for a case-insensitive search the caller must
    // pass text already in this form.
    return caseSensitive ? text : QString::fromUtf8(text.data(), static_cast<int>(text.size())).toUpper().toStdString();
}

std::optional<TfrFoundText> FindTextOnPage(TfrEMFPages& pages, std::size_t index, const std::string& text,
                                           bool caseSensitive, int fromRecord) {
    TfrEMFPage& p = pages[index];
    Metafile mf(&frMeasureCanvas());
    // Texts inside metafile pictures (the pages of the oldest prepared reports are nothing else):
    // each drawn picture is paired with the image it left, in painting order.
    struct PictureTexts {
        Rect target;
        std::vector<TfrPictureText> texts;
    };
    std::vector<PictureTexts> pictures;
    {
        // The loaded page lives only in this scope; what the search needs is kept in mf and
        // pictures.
        TfrLoadedPage loaded(pages, index);
        // Drawn at zoom 1 into the whole page, so every rectangle found is in page pixels.
        loaded.Draw(mf, PreparedPageTarget(p, Rect{0, 0, PageW(p), PageH(p)}, 1.0));
        std::vector<Rect> drawn;
        for (const auto& c : mf.Commands())
            if (auto* i = std::get_if<Metafile::ImageCmd>(&c)) drawn.push_back(i->target);
        // The k-th image command is paired with the k-th visible, non-empty picture; pairing stops
        // when the drawn images run out.
        std::size_t k = 0;
        for (const auto& o : loaded.Objects().Objects) {
            auto* pic = dynamic_cast<TfrPictureView*>(o.get());
            if (!pic || !pic->Visible || pic->Picture.Graphic().IsEmpty()) continue;
            if (k >= drawn.size()) break;
            pictures.push_back({drawn[k++], pic->Picture.Texts()});
        }
    }
    if (text.empty()) return std::nullopt;

    // A font stack follows the save and restore records, so each text is measured in the font it
    // was drawn with.
    std::vector<Font> fonts{Font{}};
    const auto& commands = mf.Commands();
    for (std::size_t n = 0; n < commands.size(); ++n) {
        const auto& c = commands[n];
        if (auto* f = std::get_if<Metafile::SetFontCmd>(&c)) {
            fonts.back() = f->font;
        } else if (std::holds_alternative<Metafile::SaveCmd>(c)) {
            fonts.push_back(fonts.back());
        } else if (std::holds_alternative<Metafile::RestoreCmd>(c)) {
            if (fonts.size() > 1) fonts.pop_back();
        } else if (auto* t = std::get_if<Metafile::TextCmd>(&c)) {
            // Records before fromRecord are skipped; the hit returns its record plus one, so the
            // next call starts just after it.
            if (static_cast<int>(n) < fromRecord) continue;
            if (SearchForm(t->text, caseSensitive).find(text) == std::string::npos) continue;
            Canvas& measure = frMeasureCanvas();
            measure.Save();
            measure.SetFont(fonts.back());
            // The rectangle covers the whole text record, not only the matched part.
            int w = measure.TextWidth(t->text);
            int h = measure.GetFontMetrics().height;
            measure.Restore();
            return TfrFoundText{Rect{t->x, t->y, t->x + w, t->y + h}, static_cast<int>(n) + 1};
        }
    }
    // Picture texts count on after the page's own records.
    int n = static_cast<int>(commands.size());
    for (const PictureTexts& pic : pictures)
        for (const TfrPictureText& t : pic.texts) {
            const int record = n++;
            if (record < fromRecord || SearchForm(t.Text, caseSensitive).find(text) == std::string::npos) continue;
            // Picture text positions are fractions of the picture's rectangle: Left 0.25 on a
            // target 400 wide starting at 100 gives x 200.
            auto x = [&](double f) { return pic.target.left + static_cast<int>(f * pic.target.Width()); };
            auto y = [&](double f) { return pic.target.top + static_cast<int>(f * pic.target.Height()); };
            return TfrFoundText{Rect{x(t.Left), y(t.Top), x(t.Right), y(t.Bottom)}, record + 1};
        }
    return std::nullopt;
}

} // namespace vantaro
