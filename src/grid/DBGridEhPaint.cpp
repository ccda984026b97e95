// TDBGridEh painting: titles, cells, indicator, footers and the grid lines, drawn on a Canvas.
#include "grid/DBGridEh.h"

#include "grid/ColumnSetFile.h"

#include "grid/GridSorting.h"
#include "grid/GridText.h"

#include "base/Error.h"
#include "db/Query.h"
#include "platform/Metafile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vantaro {

namespace {

bool IsDark(Color c) {
    // System colours are resolved first, so their real channel values are weighed.
    c = ResolveColor(c);
    // The low byte is red, then green, then blue.
    int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    // Weighted brightness is scaled by 1000, so 128000 is the mid level 128. Mid grey at 128 in
    // every channel is not dark.
    return r * 299 + g * 587 + b * 114 < 128000;
}

} // namespace

// ---- painting --------------------------------------------------------------------------------------

void TDBGridEh::DrawFrame3D(Canvas& c, const Rect& r) {
    // The highlight colour draws the left and top edges, the shadow colour the right and bottom
    // edges inside the rectangle, which makes it look raised.
    c.SetPen(Pen{ResolveColor(clBtnHighlight), 1, PenStyle::Solid});
    c.Line(r.left, r.bottom - 1, r.left, r.top);
    c.Line(r.left, r.top, r.right, r.top);
    c.SetPen(Pen{ResolveColor(clBtnShadow), 1, PenStyle::Solid});
    c.Line(r.right - 1, r.top, r.right - 1, r.bottom);
    c.Line(r.left, r.bottom - 1, r.right, r.bottom - 1);
}

// Draws the sort marker at the right of r and narrows r so the caption stops short of it.
void TDBGridEh::DrawSortMarker(Canvas& c, TColumnEh& col, Rect& r, bool highlighted) {
    TSortMarkerEh m = col.Title().SortMarker();
    if (m == TSortMarkerEh::smNoneEh) return;
    // The triangle takes a strip 16 pixels wide.
    const int reserved = 16;
    int markerRight = r.right;
    int cy = (r.top + r.bottom) / 2;
    // The sort position is shown only when at least two columns are sorted.
    if (sortMarkedColumns_.size() >= 2 && col.Title().SortIndex() > 0) {
        // The column's place among the sorted columns, right of its marker.
        vantaro::Font f;
        f.name = "Arial";
        f.height = 8;
        f.color = highlighted ? clWhite : clBlack;
        c.Save();
        c.SetFont(f);
        std::string number = std::to_string(col.Title().SortIndex());
        int w = c.TextWidth(number);
        // The number is drawn only if it fits with 2 pixels to spare.
        if (w + 2 <= r.Width()) {
            c.TextOut(r.right - 2 - w, cy - c.GetFontMetrics().height / 2, number, &r);
            markerRight = r.right - 2 - w;
        }
        c.Restore();
        // If the number did not fit, no triangle is drawn either.
        if (markerRight == r.right) return;
        // A cell narrower than the strip shows just the number, and the caption stops left of it.
        if (r.Width() < reserved) {
            r.right = markerRight;
            return;
        }
    } else if (r.Width() < reserved) {
        return;
    }
    // The caption ends before both the reserved strip and the number.
    r.right = std::min(r.right - reserved, markerRight);
    if (markerRight - r.left < 9) return;  // no room for the image itself
    // The triangle centre is 8 pixels left of the marker's right end.
    int cx = markerRight - 8;
    c.SetPen(Pen{highlighted ? clWhite : ResolveColor(clBtnShadow), 1, PenStyle::Solid});
    // A small triangle: pointing down for smDownEh, up for smUpEh.
    for (int i = 0; i < 4; ++i) {
        // Four lines, 7, 5, 3 and 1 pixels long: top to bottom for a downward tip, bottom to top
        // for an upward one.
        int y = m == TSortMarkerEh::smDownEh ? cy - 2 + i : cy + 1 - i;
        c.Line(cx - 3 + i, y, cx + 4 - i, y);
    }
}

void TDBGridEh::PaintTitleCell(Canvas& c, TColumnEh& col, const Rect& r, const std::string& caption,
                               bool leafOfTree) {
    const bool frame = optionsEh_.Contains(dghFixed3D);
    // Selected columns are drawn in dark grey with white text while the selection is shown.
    const bool highlighted = ColumnSelected(&col) && ShowSelection();
    const int pressedVis = PressedTitleButton();
    // The column counts as pressed only when the pressed title button is this very column.
    const bool pressed = pressedVis >= 0 && pressedVis < static_cast<int>(visibleColumns_.size()) &&
                         visibleColumns_[static_cast<std::size_t>(pressedVis)] == &col;
    c.FillRect(r, highlighted ? vantaro::Color{0x404040} : col.Title().Color());
    if (pressed) {
        // A held title button looks pushed in.
        c.SetPen(Pen{ResolveColor(clBtnShadow), 1, PenStyle::Solid});
        c.Line(r.left, r.bottom - 1, r.left, r.top);
        c.Line(r.left, r.top, r.right, r.top);
    } else if (frame) {
        DrawFrame3D(c, r);
    }
    Rect text = r;
    if (pressed) {
        // A pushed caption moves down and right, by 2 pixels in a cell taller than two data rows,
        // otherwise by 1.
        const int shift = r.Height() > 2 * dataRowHeight_ ? 2 : 1;
        text.left += shift;
        text.top += shift;
        text.right += shift;
        text.bottom += shift;
    }
    // The marker is drawn first and narrows the text rectangle.
    DrawSortMarker(c, col, text, highlighted);
    vantaro::Font titleFont = col.Title().Font();
    if (highlighted) titleFont.color = clWhite;
    c.SetFont(titleFont);
    CellTextOptions o;
    o.dx = frame ? 1 : 2;
    // Flat grids use one pixel less vertical margin.
    o.dy = flat_ ? o.dx - 1 : o.dx;
    o.fill = false;
    o.endEllipsis = col.Title().EndEllipsis();
    if (col.Title().Orientation() == TTextOrientationEh::tohVertical) {
        // Bottom-up text, bottom-aligned, centred across the cell.
        vantaro::Font f = titleFont;
        f.angle = 90;
        c.SetFont(f);
        int h = c.GetFontMetrics().height;
        // Text starts 3 pixels above the bottom edge and runs upward, centred by the font height.
        c.TextOut(text.left + (text.Width() - h) / 2, text.bottom - 3, caption, &text);
        return;
    }
    // Captions under group headers are centred both ways and wrapped.
    if (leafOfTree) {
        o.alignment = taCenter;
        o.layout = TTextLayout::tlCenter;
        o.wordWrap = true;
    } else {
        o.alignment = col.Title().Alignment();
        // A set title height or line count lets plain captions wrap, centred vertically.
        if (titleHeight_ != 0 || titleLines_ != 0) {
            o.wordWrap = true;
            o.layout = TTextLayout::tlCenter;
        }
    }
    WriteCellText(c, text, caption, o);
}

void TDBGridEh::PaintGroups(Canvas& c, const Rect& clip, bool frozenPart) {
    // Group captions span all their leaves; each group is painted once over the leaves it has in this
    // part of the grid (frozen or scrolled), so its caption stays centred over them.
    struct Span { int left, right; };
    std::vector<std::pair<const THeadTreeNode*, Span>> spans;
    for (int v = 0; v < static_cast<int>(visibleColumns_.size()); ++v) {
        // Only columns of the requested part count, so a group split by the frozen edge is painted
        // once in each part.
        if ((v < frozenCols_) != frozenPart) continue;
        TColumnEh* col = visibleColumns_[static_cast<std::size_t>(v)];
        THeadTreeNode* leaf = LeafFieldArr(col->Index());
        if (!leaf) continue;
        int x = ColumnX(v), right = x + col->Width();
        // Each ancestor below the root gets or widens a span.
        for (THeadTreeNode* g = leaf->Host; g && g->Host; g = g->Host) {
            auto it = std::find_if(spans.begin(), spans.end(), [g](const auto& s) { return s.first == g; });
            if (it == spans.end())
                spans.push_back({g, Span{x, right}});
            else
                it->second.right = std::max(it->second.right, right);
        }
    }
    const bool frame = optionsEh_.Contains(dghFixed3D);
    const bool rowLines = options_.Contains(dgRowLines);
    const vantaro::Color lineColor = flat_ ? ResolveColor(clGray) : clBlack;
    for (const auto& [g, span] : spans) {
        int top = 0;
        // A group starts below the captions of its own ancestors.
        for (THeadTreeNode* a = g->Host; a && a->Host; a = a->Host) top += a->Height;
        Rect r{span.left, top, span.right, top + g->Height};
        // Groups outside the clip are skipped.
        if (r.right <= clip.left || r.left >= clip.right) continue;
        c.Save();
        c.IntersectClip(clip);
        c.FillRect(r, fixedColor_);
        if (frame) DrawFrame3D(c, r);
        c.SetFont(titleFont_);
        CellTextOptions o;
        o.dx = frame ? 1 : 2;
        o.dy = 0;
        o.fill = false;
        o.alignment = taCenter;
        o.layout = TTextLayout::tlCenter;
        o.wordWrap = true;
        WriteCellText(c, r, g->Text, o);
        c.SetPen(Pen{lineColor, 1, PenStyle::Solid});
        // The row line sits on the bottom edge when framed, otherwise one pixel above it.
        if (rowLines) c.Line(r.left, r.bottom - (frame ? 0 : 1), r.right + 1, r.bottom - (frame ? 0 : 1));
        if (options_.Contains(dgColLines)) c.Line(r.right, r.top, r.right, r.bottom);
        c.Restore();
    }
}

void TDBGridEh::PaintIndicator(Canvas& c, const Rect& r, bool current, bool selected) {
    const bool highlighted = selected && ShowSelection();
    c.FillRect(r, highlighted ? vantaro::Color{0x404040} : fixedColor_);
    if (optionsEh_.Contains(dghFixed3D)) DrawFrame3D(c, r);
    const vantaro::Color mark = highlighted ? clWhite : clBlack;
    int cy = (r.top + r.bottom) / 2;
    if (current) {
        // The current-record arrow, right-aligned and vertically centred.
        c.SetPen(Pen{mark, 1, PenStyle::Solid});
        int x = r.right - 8;
        // Four vertical lines, 7, 5, 3 and 1 pixels tall, form an arrow pointing right.
        for (int i = 0; i < 4; ++i) c.Line(x + i, cy - 3 + i, x + i, cy + 4 - i);
    } else if (selected) {
        // The multi-selection dot.
        c.FillRect(Rect{r.right - 7, cy - 1, r.right - 4, cy + 2}, mark);
    }
}

void TDBGridEh::PaintDataCell(Canvas& c, int visCol, int row, const Rect& r) {
    TColumnEh& col = *visibleColumns_[static_cast<std::size_t>(visCol)];
    // paintCurrent_ is set by Paint before any cell is painted.
    const bool current = row == paintCurrent_;
    const bool currentCell = current && visCol == selectedIndex_;

    TColCellParamsEh p;
    p.Col = visCol;
    p.Row = row;
    p.CellFont = col.Font();
    p.Background = col.Color();
    p.Alignment = col.Alignment();
    p.ReadOnly = col.ReadOnly();
    TColumnEhType kind = col.GetColumnType();
    p.Text = col.DisplayText();
    if (kind == TColumnEhType::ctKeyImageList)
        p.ImageIndex = col.ImageIndexOf();
    else if (kind == TColumnEhType::ctCheckboxes)
        p.CheckState = col.CheckState();

    // Highlight: the current cell, the cells of the selection, and with row highlight (while nothing
    // is selected) the rest of the current row.
    const bool focusHighlight = focused_ && optionsEh_.Contains(dghHighlightFocus);
    const bool rowSelect = options_.Contains(dgRowSelect);
    bool inSelection = false;
    // Selection membership is checked only in multi-select with an active selection.
    if (options_.Contains(dgMultiSelect) && selection_.SelectionType() != gstNon) {
        TQuery* ds = DataSet();
        inSelection = ds && ds->Active() && selection_.DataCellSelected(visCol, ds->BookmarkAt(row));
    }
    // Row highlight applies only while nothing is selected.
    bool rowHighlight = selection_.SelectionType() == gstNon && current && !currentCell &&
                        optionsEh_.Contains(dghRowHighlight);
    bool highlighted = false;
    // The current cell, or the current row in row select, is highlighted only when focused or with
    // dgAlwaysShowSelection.
    if (currentCell || (current && rowSelect))
        highlighted = focused_ || options_.Contains(dgAlwaysShowSelection);
    else if (inSelection)
        highlighted = ShowSelection();
    else if (rowHighlight)
        highlighted = true;
    if (highlighted) p.State.Include(gdSelected);
    if (currentCell && focused_) p.State.Include(gdFocused);

    // The grid's handler runs first, then the column's, so the column's handler has the last word
    // before the highlight colours.
    if (OnGetCellParams) OnGetCellParams(*this, col, p);
    if (col.OnGetCellParams) col.OnGetCellParams(col, p);

    // Highlight colours are applied after the handlers. The current cell and row get solid
    // colours; other highlighted cells get the handlers' background mixed with the highlight.
    if (highlighted) {
        const bool primary = currentCell || (current && rowSelect);
        if (focused_) {
            if (primary) {
                p.Background = clHighlight;
                p.CellFont.color = clHighlightText;
            } else {
                p.Background = LightenedMix(p.Background, clHighlight, true);
            }
        } else if (primary) {
            if (focusHighlight || options_.Contains(dgAlwaysShowSelection)) {
                p.Background = clBtnShadow;
                p.CellFont.color = clHighlightText;
            }
        } else {
            p.Background = LightenedMix(p.Background, clBtnShadow, false);
        }
    }

    const bool frozen = visCol < frozenCols_;
    // Frozen and scrolled columns take their 3D frame from different options.
    const bool frame = frozen ? optionsEh_.Contains(dghFrozen3D) : optionsEh_.Contains(dghData3D);
    if (kind == TColumnEhType::ctKeyImageList) {
        c.FillRect(r, p.Background);
        const auto* images = col.ImageList();
        // An index outside the image list draws no image, only the background.
        if (images && p.ImageIndex >= 0 && p.ImageIndex < static_cast<int>(images->size())) {
            const Image& img = (*images)[static_cast<std::size_t>(p.ImageIndex)];
            int x = r.left + (r.Width() - img.width) / 2, y = r.top + (r.Height() - img.height) / 2;
            c.Save();
            c.IntersectClip(r);
            c.DrawImage(img, Rect{x, y, x + img.width, y + img.height});
            c.Restore();
        }
    } else if (kind == TColumnEhType::ctCheckboxes) {
        c.FillRect(r, p.Background);
        const int size = 13;
        // A 13-pixel box centred in the cell, drawn within the cell's clip.
        int x = r.left + (r.Width() - size) / 2, y = r.top + (r.Height() - size) / 2;
        Rect box{x, y, x + size, y + size};
        c.Save();
        c.IntersectClip(r);
        c.FillRect(box, p.CheckState == TCheckBoxState::cbGrayed ? ResolveColor(clBtnFace) : clWhite);
        c.SetPen(Pen{flat_ ? ResolveColor(clBtnShadow) : clBlack, 1, PenStyle::Solid});
        c.SetBrush(Brush{0, BrushStyle::Clear});
        c.Rectangle(box);
        if (p.CheckState != TCheckBoxState::cbUnchecked) {
            c.SetPen(Pen{p.CheckState == TCheckBoxState::cbGrayed ? ResolveColor(clBtnShadow) : clBlack, 1,
                         PenStyle::Solid});
            // The check mark is three strokes thick, grey when the box is grayed.
            for (int i = 0; i < 3; ++i) {
                c.Line(x + 3, y + 5 + i, x + 5, y + 7 + i);
                c.Line(x + 5, y + 7 + i, x + 10, y + 2 + i);
            }
        }
        c.Restore();
    } else {
        c.SetFont(p.CellFont);
        CellTextOptions o;
        o.dx = frame ? 1 : 2;
        o.dy = flat_ ? o.dx - 1 : o.dx;
        o.alignment = p.Alignment;
        o.endEllipsis = col.EndEllipsis();
        // Text wraps only when the column asks for it and rows are multi-line.
        o.wordWrap = col.WordWrap() && multiLineRows_;
        o.background = p.Background;
        WriteCellText(c, r, p.Text, o);
    }
    if (frame) DrawFrame3D(c, r);
    if (currentCell && focused_ && !rowSelect) {
        // The dotted focus frame is white on dark backgrounds and black on light ones.
        c.SetPen(Pen{IsDark(p.Background) ? clWhite : clBlack, 1, PenStyle::Dot});
        c.SetBrush(Brush{0, BrushStyle::Clear});
        c.Rectangle(r);
    }
}

void TDBGridEh::PaintTitleRow(Canvas& c) {
    const int line = options_.Contains(dgColLines) ? 1 : 0;
    const int th = titleRowHeight_;
    const bool indicator = options_.Contains(dgIndicator);
    const vantaro::Color fixedLine = flat_ ? ResolveColor(clGray) : clBlack;
    if (indicator) {
        // The corner cell above the indicator.
        Rect r{0, 0, IndicatorWidth, th};
        c.FillRect(r, fixedColor_);
        if (optionsEh_.Contains(dghFixed3D)) DrawFrame3D(c, r);
    }
    const int fixedRight = FixedWidth();
    const int n = static_cast<int>(visibleColumns_.size());
    // Scrolled part first, then the frozen part over it, each clipped to its own area.
    for (int pass = 0; pass < 2; ++pass) {
        // The scrolled pass clips from the frozen edge to the right side, the frozen pass from
        // after the indicator to the frozen edge. Each is one pixel taller so the bottom line is
        // kept.
        Rect clip = pass == 0 ? Rect{fixedRight, 0, clientWidth_, th + 1}
                              : Rect{indicator ? IndicatorWidth + line : 0, 0, fixedRight, th + 1};
        if (clip.IsEmpty()) continue;
        c.Save();
        c.IntersectClip(clip);
        for (int v = 0; v < n; ++v) {
            // Pass 0 paints the scrolled columns, pass 1 the frozen ones.
            if ((pass == 0) != (v >= frozenCols_)) continue;
            TColumnEh& col = *visibleColumns_[static_cast<std::size_t>(v)];
            int x = ColumnX(v);
            int w = col.Width();
            // Columns wholly outside the clip are skipped.
            if (x + w < clip.left || x >= clip.right) continue;
            THeadTreeNode* leaf = LeafFieldArr(col.Index());
            if (leaf) {
                // A leaf reaches from below its groups down to the bottom of the title row.
                int top = 0;
                for (THeadTreeNode* a = leaf->Host; a && a->Host; a = a->Host) top += a->Height;
                PaintTitleCell(c, col, Rect{x, top, x + w, th}, leaf->Text, true);
            } else {
                PaintTitleCell(c, col, Rect{x, 0, x + w, th}, col.Title().Caption(), false);
            }
            if (line) {
                c.SetPen(Pen{fixedLine, 1, PenStyle::Solid});
                c.Line(x + w, 0, x + w, th + 1);
            }
        }
        // Group captions are painted over the leaves in each pass.
        if (useMultiTitle_) PaintGroups(c, clip, pass == 1);
        c.Restore();
    }
    if (indicator && line) {
        c.SetPen(Pen{fixedLine, 1, PenStyle::Solid});
        c.Line(IndicatorWidth, 0, IndicatorWidth, th + 1);
    }
    if (options_.Contains(dgRowLines)) {
        c.SetPen(Pen{fixedLine, 1, PenStyle::Solid});
        // The bottom title line runs to the last column or to the client edge, whichever comes
        // first.
        c.Line(0, th, std::min(VisibleRight(), clientWidth_), th);
    }
}

// The cells of one row at `y`: the scrolling columns, then the frozen ones over them, each part
// clipped to its own area, with the column lines after each cell in `lineColor`.
template <typename PaintCell>
void TDBGridEh::PaintRowCells(Canvas& c, int y, vantaro::Color lineColor, PaintCell paintCell) {
    const int line = options_.Contains(dgColLines) ? 1 : 0;
    const int pitch = RowPitch();
    const int n = static_cast<int>(visibleColumns_.size());
    const int fixedRight = FixedWidth();
    const int indicatorRight = options_.Contains(dgIndicator) ? IndicatorWidth + line : 0;
    for (int pass = 0; pass < 2; ++pass) {
        // The same split as the title row, over one row pitch.
        Rect clip = pass == 0 ? Rect{fixedRight, y, clientWidth_, y + pitch} : Rect{indicatorRight, y, fixedRight, y + pitch};
        if (clip.IsEmpty()) continue;
        c.Save();
        c.IntersectClip(clip);
        for (int v = 0; v < n; ++v) {
            if ((pass == 0) != (v >= frozenCols_)) continue;
            int x = ColumnX(v);
            int w = visibleColumns_[static_cast<std::size_t>(v)]->Width();
            if (x + w < clip.left || x >= clip.right) continue;
            // Cells are a data row high; the rest of the pitch holds the row line.
            paintCell(v, Rect{x, y, x + w, y + dataRowHeight_});
            if (line) {
                c.SetPen(Pen{lineColor, 1, PenStyle::Solid});
                // Each column line is drawn over the full pitch, right after its cell.
                c.Line(x + w, y, x + w, y + pitch);
            }
        }
        c.Restore();
    }
}

void TDBGridEh::Paint(Canvas& c) {
    c.Save();
    c.IntersectClip(Rect{0, 0, clientWidth_, clientHeight_});
    // The whole client area is cleared to the grid colour first.
    c.FillRect(Rect{0, 0, clientWidth_, clientHeight_}, color_);
    if (options_.Contains(dgTitles)) PaintTitleRow(c);

    const int line = options_.Contains(dgColLines) ? 1 : 0;
    const int rowLine = options_.Contains(dgRowLines) ? 1 : 0;
    const bool indicator = options_.Contains(dgIndicator);
    const int top = DataTop();
    const int pitch = RowPitch();
    const int indicatorRight = indicator ? IndicatorWidth + line : 0;
    const int rightEdge = std::min(VisibleRight(), clientWidth_);
    const vantaro::Color dataLine = ResolveColor(clSilver);
    const vantaro::Color fixedLine = flat_ ? ResolveColor(clGray) : clBlack;

    TQuery* ds = DataSet();
    int count = RecordCount();
    // Only the rows on screen are read and painted, however long the result is.
    int rows = std::min(count - topRow_, (clientHeight_ - top + pitch - 1) / std::max(pitch, 1));
    // Footer rows take the bottom: the rows above them are whole rows.
    if (footerRowCount_ > 0) rows = std::min(rows, VisibleRowCount());
    // Nothing is read while the dataset's controls are disabled.
    if (ds && ds->Active() && rows > 0 && !ds->ControlsDisabled()) {
        int current = CurrentRow();
        // Saved so PaintDataCell can tell the current row without asking the dataset.
        paintCurrent_ = current;
        // Fields read the painted row through the reader; the dataset's cursor never moves.
        TRecordReader reader(*ds, topRow_);
        for (int k = 0; k < rows; ++k) {
            int row = topRow_ + k;
            // Puts the reader on the row about to be painted.
            reader.Go(row);
            int y = top + k * pitch;
            if (indicator)
                PaintIndicator(c, Rect{0, y, IndicatorWidth, y + dataRowHeight_}, row == current, RowSelected(row));
            PaintRowCells(c, y, dataLine, [&](int v, const Rect& r) { PaintDataCell(c, v, row, r); });
            if (rowLine) {
                c.SetPen(Pen{dataLine, 1, PenStyle::Solid});
                // Row lines are silver across the data, but drawn in the fixed colour across the
                // indicator.
                c.Line(indicatorRight, y + dataRowHeight_, rightEdge, y + dataRowHeight_);
                if (indicator) {
                    c.SetPen(Pen{fixedLine, 1, PenStyle::Solid});
                    c.Line(0, y + dataRowHeight_, IndicatorWidth + line, y + dataRowHeight_);
                }
            }
            if (indicator && line) {
                c.SetPen(Pen{fixedLine, 1, PenStyle::Solid});
                c.Line(IndicatorWidth, y, IndicatorWidth, y + pitch);
            }
        }
    }
    // Footers are painted last, over the bottom of the client area.
    if (footerRowCount_ > 0) PaintFooters(c);
    c.Restore();
}

void TDBGridEh::PaintFooters(Canvas& c) {
    const int line = options_.Contains(dgColLines) ? 1 : 0;
    const bool indicator = options_.Contains(dgIndicator);
    const int pitch = RowPitch();
    const int rightEdge = std::min(VisibleRight(), clientWidth_);
    const vantaro::Color fixedLine = flat_ ? ResolveColor(clGray) : clBlack;
    const int top = FooterTop();
    // A fixed line parts the footers from the data.
    c.SetPen(Pen{fixedLine, 1, PenStyle::Solid});
    // The line sits one pixel above the first footer row.
    c.Line(0, top - 1, rightEdge, top - 1);
    for (int k = 0; k < footerRowCount_; ++k) {
        const int y = top + k * pitch;
        if (indicator) {
            Rect r{0, y, IndicatorWidth, y + dataRowHeight_};
            c.FillRect(r, fixedColor_);
            if (optionsEh_.Contains(dghFixed3D)) DrawFrame3D(c, r);
        }
        // Footer cells take the fixed line colour for their column lines.
        PaintRowCells(c, y, fixedLine, [&](int v, const Rect& r) { PaintFooterCell(c, v, k, r); });
        if (options_.Contains(dgRowLines)) {
            c.SetPen(Pen{fixedLine, 1, PenStyle::Solid});
            c.Line(0, y + dataRowHeight_, rightEdge, y + dataRowHeight_);
        }
        if (indicator && line) {
            c.SetPen(Pen{fixedLine, 1, PenStyle::Solid});
            c.Line(IndicatorWidth, y, IndicatorWidth, y + pitch);
        }
    }
}

void TDBGridEh::PaintFooterCell(Canvas& c, int visCol, int footerRow, const Rect& r) {
    TColumnEh& col = *visibleColumns_[static_cast<std::size_t>(visCol)];
    // UsedFooter gives the footer settings for this footer row.
    const TColumnFooterEh& footer = col.UsedFooter(footerRow);
    TFooterCellParamsEh p;
    p.State.Include(gdFixed);
    p.FooterFont = footer.Font();
    p.Background = footer.Color();
    p.Alignment = footer.Alignment();
    // GetFooterValue may throw Error.
    try {
        p.Text = GetFooterValue(col, footerRow);
    } catch (const Error& e) {
        // A footer naming a missing field shows the dataset's error where its value would be.
        p.Text = e.what();
    }
    if (OnGetFooterParams) OnGetFooterParams(*this, col.Index(), col, footerRow, p);
    // Footers are highlighted only when the whole grid is selected.
    if (selection_.SelectionType() == gstAll && ShowSelection()) {
        p.State.Include(gdSelected);
        if (focused_) {
            p.Background = LightenedMix(p.Background, clHighlight, true);
        } else {
            p.Background = LightenedMix(p.Background, clBtnShadow, false);
        }
    }
    const bool frame = optionsEh_.Contains(dghFooter3D);
    c.SetFont(p.FooterFont);
    CellTextOptions o;
    o.dx = frame ? 1 : 2;
    o.dy = flat_ ? o.dx - 1 : o.dx;
    o.alignment = p.Alignment;
    o.endEllipsis = footer.EndEllipsis();
    o.wordWrap = footer.WordWrap() && multiLineRows_;
    o.background = p.Background;
    WriteCellText(c, r, p.Text, o);
    // The frame is drawn after the text so the text cannot cover it.
    if (frame) DrawFrame3D(c, r);
    // The custom draw handler runs after the default drawing and can paint over it.
    if (OnDrawFooterCell) OnDrawFooterCell(*this, c, r, col.Index(), col, footerRow);
}

} // namespace vantaro
