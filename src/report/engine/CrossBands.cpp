// Cross bands: vertical strips (cross header, cross data, cross footer) whose objects become cells of
// every horizontal band they cross. A row prints its cells column by column, one cross-data column per
// record of the cross dataset, and continues on the next prepared pages at the same height when the
// page width is used up.
#include "report/engine/BandEngine.h"
#include "report/engine/Session.h"

#include "base/TextOps.h"
#include "report/engine/MemoLayout.h"

#include <algorithm>

namespace vantaro {

namespace {

// PlaceCrossBands walks the kinds in this order, so an object inside both a header and a data
// strip goes to the header.
constexpr int kCrossKinds[3] = {btCrossHeader, btCrossData, btCrossFooter};

bool IsStretchableView(TfrView* v) { return dynamic_cast<TfrStretcheable*>(v) != nullptr; }

} // namespace

// The report's own main dataset is matched first by SameText on its name; only then are the
// session's components searched.
TfrDataset* TfrBandEngine::FindReportDataset(const std::string& name)
{
    if (report_.Dataset && SameText(report_.Dataset->Name, name)) return report_.Dataset;
    return session_.Components.FindDataset(name);
}

// For each cross band view on the page, fills that kind's band slot from the view and adopts every
// still-unplaced object lying wholly inside its horizontal span, turning the object's Left into an
// offset from the band. Example: a band at Left 100, Width 50 takes an object at Left 120, Width
// 20 (ends at 140 ≤ 150) as Left 20, but not one at Left 140, Width 20 (ends at 160). Returns
// every adopted object across all three kinds.
std::vector<TfrView*> TfrBandEngine::PlaceCrossBands(TfrPage& page, PageBands& pb)
{
    std::vector<TfrView*> cells;
    for (int k : kCrossKinds) {
        for (const auto& vp : page.Objects) {
            auto* bv = dynamic_cast<TfrBandView*>(vp.get());
            if (!bv || bv->BandType() != k) continue;
            TfrBand* b = pb.Bands[static_cast<std::size_t>(k)];
            // A second cross band of a kind already filled is noted as unprinted and skipped, and
            // its objects stay unplaced.
            if (b->View) {
                NoteUnprinted("带区 " + bv->Name + "（" + BandKindName(k) + "）：一页只能有一个这种交叉带区");
                continue;
            }
            b->Left = bv->Left;
            b->Width = bv->Width;
            b->View = bv;
            b->Flags = bv->Flags;
            b->BandName = bv->Name;
            bandOfView_[bv] = b;
            // A cross-data band names its dataset, or lists the rows' datasets ("band=dataset;").
            if (k == btCrossData)
                b->Data = BindBandDataset(bv->FormatString, [this](const std::string& n) { return FindReportDataset(n); });
            for (const auto& op : page.Objects) {
                TfrView* o = op.get();
                // Objects already placed are skipped, so each object belongs to at most one band;
                // subreports are never adopted.
                if (!o->Unplaced || o->TypeCode == gtSubReport) continue;
                if (o->Left < b->Left || o->Left + o->Width > b->Left + b->Width) continue;
                // DrawCrossCells adds the column's x back when the cell is written, and restores
                // this offset afterwards.
                o->Left -= b->Left;
                o->Unplaced = 0;
                o->Parent = b;
                b->Objects.push_back(o);
                cells.push_back(o);
            }
        }
    }
    return cells;
}

// Reads the band=dataset pairs from the cross-data band's text and binds each named row band's
// CrossData. Names that are not on the page, are not bands, fall outside the master-header to
// child kinds, or are vertical bands are skipped.
void TfrBandEngine::BindCrossDataSets(TfrPage& page, PageBands& pb)
{
    TfrBand* cd = pb.Bands[btCrossData];
    if (!cd->View) return;
    for (const auto& [bandName, dataName] : CrossSourcePairs(cd->View->FormatString)) {
        TfrView* o = page.FindObject(bandName);
        auto it = bandOfView_.find(o);
        if (!o || it == bandOfView_.end()) continue;
        TfrBand* row = it->second;
        if (row->Kind < btMasterHeader || row->Kind > btChild || IsVerticalBand(row->Kind)) continue;
        row->CrossData = BindBandDataset(dataName, [this](const std::string& n) { return FindReportDataset(n); });
    }
}

// Returns the tallest bottom (Top plus CalcHeight) of the stretchable cells the row owns in all
// three cross strips, or 0 when there are none. Cross-data cells are measured once per record,
// because their content changes from column to column. The current band is switched to cross data
// only while those records are walked, then set back.
int TfrBandEngine::CrossHeight(TfrBand* band)
{
    int h = 0;
    auto measure = [&](TfrBand* cross) {
        for (TfrView* o : band->Objects) {
            if (o->Parent != cross || !IsStretchableView(o)) continue;
            currentView_ = o;
            h = std::max(h, o->Top + static_cast<TfrStretcheable*>(o)->CalcHeight());
        }
    };
    TfrBand* ch = Band(btCrossHeader);
    TfrBand* cd = Band(btCrossData);
    TfrBand* cf = Band(btCrossFooter);
    TfrBand* saved = currentBand_;
    if (ch->View) measure(ch);
    if (cd->View) {
        // The cross-data band's own dataset comes first; a row with a dataset bound by
        // BindCrossDataSets is used only when the band has none.
        TfrDataset* ds = cd->DataSet() ? cd->DataSet() : band->CrossData.Dataset;
        if (ds) {
            currentBand_ = cd;
            session_.Script.Aggregates.CurrentBand = cd;
            int column = 1;
            for (ds->First(); !ds->Eof() && !report_.Terminated; ds->Next(), ++column) {
                int width = 0;
                // The width is not used while measuring; the event is still raised with each
                // column number, as it is in DrawCross.
                if (report_.OnPrintColumn) report_.OnPrintColumn(column, width);
                cd->LocalCounter = column;
                measure(cd);
            }
            currentBand_ = saved;
            session_.Script.Aggregates.CurrentBand = saved;
        }
    }
    if (cf->View) measure(cf);
    // Leaves the row's own view current for whatever runs after measuring.
    currentView_ = band->View;
    return h;
}

// When a column of the given width starting at x would pass the page's right edge, moves x back to
// the left edge and pageNo_ on by one. If that prepared page does not exist yet, it is added, and
// its overlay and page header are printed. Then the cross header is drawn again at the new x when
// the header has flBandRepeatHeader set.
void TfrBandEngine::CrossColumnFits(TfrBand* band, int& x, int width, int startPage)
{
    TfrPage& page = *page_;
    if (x + width <= page.RightEdge()) return;
    // The row goes on at the same height on the next sheet, which is made when it does not exist yet.
    x = page.LeftEdge();
    ++pageNo_;
    // An earlier row that ran over the edge may already have made this sheet; then nothing is
    // printed on it again.
    if (pageNo_ >= static_cast<int>(report_.EMFPages.Count())) {
        const int savedY = page.CurY;
        const int savedPage = pageNo_;
        TfrBand* savedBand = currentBand_;
        TfrView* savedView = currentView_;
        SyncLookup();
        report_.EMFPages.Add(page);
        // The bands of the new sheet print their own objects only: their cross cells, if any, are
        // continued there by the rows that started on the first sheet.
        const bool savedAdding = addingCrossPage_;
        addingCrossPage_ = true;
        PrintBand(Band(btOverlay));
        TfrBand* ph = Band(btPageHeader);
        // The header is left off when the row started on page index 0 and the header lacks
        // flBandOnFirstPage.
        if (ph && ph->View && !(startPage == 0 && !(ph->Flags & flBandOnFirstPage))) {
            page.CurY = page.TopEdge();
            PrintBand(ph);
        }
        addingCrossPage_ = savedAdding;
        // Restoring CurY, the page number and the current band and view lets the row go on at the
        // same height, with the band context it had before the sheet was made.
        page.CurY = savedY;
        pageNo_ = savedPage;
        currentBand_ = savedBand;
        currentView_ = savedView;
        session_.Script.Aggregates.CurrentBand = savedBand;
    }
    TfrBand* ch = Band(btCrossHeader);
    // A repeated header uses up its own width, so the next data column starts after it.
    if (ch->View && ch->Visible() && (ch->Flags & flBandRepeatHeader)) {
        DrawCrossCells(band, ch, x, band->CalculatedHeight);
        x += ch->Width;
    }
}

// Writes every cell of one cross strip that the row owns. Each cell is moved by x and by the
// band's Top, its height is grown when the row stretched, and it is then written to prepared page
// pageNo_ (on the first pass only its script runs). Left, Top and Height are then put back, so the
// next column starts from the design geometry. Example: a cell at Left 5, Top 4 with x 300 in a
// band at Top 120 is written at 305, 124.
void TfrBandEngine::DrawCrossCells(TfrBand* band, TfrBand* cross, int x, int height)
{
    for (TfrView* o : band->Objects) {
        if (o->Parent != cross || report_.Terminated) continue;
        currentView_ = o;
        SyncLookup();
        const int sl = o->Left, st = o->Top, sh = o->Height;
        if (band->Stretched && (o->Flags & flStretched) && IsStretchableView(o) && o->Height > 0)
            o->Height = std::max(o->Height, height - o->Top);
        o->Left += x;
        o->Top += band->Top;
        if (auto* st2 = dynamic_cast<TfrStretcheable*>(o)) st2->PaintMode = 0;  // expanded per column
        if (!firstPass_) {
            if (!dynamic_cast<TfrMemoView*>(o)) RunViewScript(*o);
            o->PageBand = pageBand_;
            report_.EMFPages.AddObject(static_cast<std::size_t>(pageNo_), *o);
        } else {
            RunViewScript(*o);
        }
        o->Left = sl;
        o->Top = st;
        o->Height = sh;
    }
    currentView_ = band->View;
}

void TfrBandEngine::DrawCross(TfrBand* band, int height)
{
    // Returns at once while CrossColumnFits is printing the overlay and header of a new sheet.
    if (addingCrossPage_) return;
    TfrBand* ch = Band(btCrossHeader);
    TfrBand* cd = Band(btCrossData);
    TfrBand* cf = Band(btCrossFooter);
    TfrBand* saved = currentBand_;
    const int startPage = pageNo_;
    columnIndex_ = 1;
    // x stays 0 until a strip is placed, so the data or footer strip then starts at its own design
    // Left.
    int x = 0;
    if (report_.OnBeginColumn) report_.OnBeginColumn(band);
    auto enter = [&](TfrBand* cross) {
        currentBand_ = cross;
        session_.Script.Aggregates.CurrentBand = cross;
    };

    if (ch->View && ch->Visible()) {
        enter(ch);
        DrawCrossCells(band, ch, ch->Left, height);
        x = ch->Left + ch->Width;
    }
    if (cd->View && cd->Visible()) {
        if (x == 0) x = cd->Left;
        TfrDataset* ds = cd->DataSet() ? cd->DataSet() : band->CrossData.Dataset;
        std::unique_ptr<TfrUserDataset> widest;
        if (ds) {
            ds->First();
            // A master footer under rows of columns gets as many columns as the widest row.
            if (band->Kind == btMasterFooter && ds->Eof()) {
                widest = std::make_unique<TfrUserDataset>();
                widest->RangeEnd = reCount;
                widest->RangeEndCount = cd->CrossMaxColumns;
                widest->First();
                ds = widest.get();
            }
            int count = 0;
            TfrAggregateBand* savedLink = cd->Link;
            cd->AggregateOwner = band;
            while (!ds->Eof() && !report_.Terminated) {
                int width = cd->Width;
                if (report_.OnPrintColumn) report_.OnPrintColumn(columnIndex_, width);
                // This can move x to the left edge and pageNo_ to the next sheet before the
                // column's cells are written.
                CrossColumnFits(band, x, width, startPage);
                enter(cd);
                cd->LocalCounter = columnIndex_;
                // While the column's cells are drawn, Link points at the row; it is set back to
                // its old value right after.
                cd->Link = band;
                session_.Script.Aggregates.Column = columnIndex_;
                DrawCrossCells(band, cd, x, height);
                cd->Link = savedLink;
                // The cross footer sums over the columns, a data row's footers per column.
                AccumulateAggregates(*cd, session_.Script.Parser);
                if (band->Kind == btMasterData || band->Kind == btDetailData || band->Kind == btSubDetailData)
                    AccumulateAggregates(*band, session_.Script.Parser, columnIndex_);
                x += width;
                ++columnIndex_;
                ++count;
                ds->Next();
            }
            session_.Script.Aggregates.Column = 0;
            cd->AggregateOwner = nullptr;
            // Keeps the largest column count seen, for the master-footer case above.
            cd->CrossMaxColumns = std::max(cd->CrossMaxColumns, count);
        }
    }
    if (cf->View && cf->Visible()) {
        if (x == 0) x = cf->Left;
        CrossColumnFits(band, x, cf->Width, startPage);
        enter(cf);
        DrawCrossCells(band, cf, x, height);
        // The footer's aggregates are cleared after it prints, so the next row's columns start a
        // new sum.
        ResetAggregates(*cf);
    }
    // The next band goes on from the page where this row began, even when its columns ran onto
    // later sheets.
    pageNo_ = startPage;
    SyncLookup();
    currentBand_ = saved;
    session_.Script.Aggregates.CurrentBand = saved;
}

} // namespace vantaro
