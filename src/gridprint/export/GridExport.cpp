/*
 * Implements the row sources that choose an export's columns and records, the footer model read
 * from the grid, the texts of footer totals, and the walk that every format subclass runs.
 * ExportToStream builds the column list, then three flat footer tables indexed by footer row ×
 * column count + column: each cell, the field it totals and a fixed-point accumulator. It then
 * calls WritePrefix, WriteTitle when the grid shows titles, WriteRecord and Accumulate for each
 * record, WriteFooter for each footer row, and WriteSuffix, in that order. Records are read
 * through one TRecordReader positioned by index, not by moving the dataset cursor, and the
 * dataset's controls stay disabled for the whole walk.
 */
#include "gridprint/export/GridExport.h"

#include "base/Error.h"
#include "base/File.h"
#include "base/Locale.h"
#include "base/PictureFormat.h"
#include "base/Rounding.h"
#include "db/Field.h"
#include "db/FieldText.h"
#include "grid/DBGridEh.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vantaro {

// ---- row sources ----------------------------------------------------------------------------------

TColumnsEhList TExportAllRows::Columns(const TDBGridEh& grid) const { return grid.VisibleColumns(); }

// An inactive dataset counts as zero records, so Visit hands out none.
int TExportAllRows::Count(const TQuery& dataSet) const { return dataSet.Active() ? dataSet.RecordCount() : 0; }

void TExportAllRows::Visit(const TQuery& dataSet, const std::function<void(int)>& visit) const
{
    const int n = Count(dataSet);
    for (int row = 0; row < n; ++row)
        visit(row);
}

TColumnsEhList TExportBookmarkRows::Columns(const TDBGridEh& grid) const { return grid.VisibleColumns(); }

// Only bookmarks the dataset still resolves (RecordIndexOf >= 0) are counted, which keeps this
// equal to what Visit hands out: three bookmarks with one unresolved count as 2.
int TExportBookmarkRows::Count(const TQuery& dataSet) const
{
    return static_cast<int>(std::count_if(bookmarks_.begin(), bookmarks_.end(),
                                          [&](const TBookmark& b) { return dataSet.RecordIndexOf(b) >= 0; }));
}

void TExportBookmarkRows::Visit(const TQuery& dataSet, const std::function<void(int)>& visit) const
{
    // Output order is the bookmark list's order, not record order.
    for (const TBookmark& b : bookmarks_) {
        const int row = dataSet.RecordIndexOf(b);
        if (row >= 0)
            visit(row);
    }
}

TColumnsEhList TExportCellRect::Columns(const TDBGridEh& grid) const
{
    const TColumnsEhList& visible = grid.VisibleColumns();
    TColumnsEhList out;
    // Left and right may come in either order and are clamped to the visible list: left 5, right 2
    // with 4 visible columns gives lo 2, hi 3, so columns 2 and 3 go out; when both lie beyond the
    // list, lo > hi and no column goes out.
    const int lo = std::max(0, std::min(left_, right_));
    const int hi = std::min(static_cast<int>(visible.size()) - 1, std::max(left_, right_));
    for (int i = lo; i <= hi; ++i)
        out.push_back(visible[static_cast<std::size_t>(i)]);
    return out;
}

int TExportCellRect::Count(const TQuery& dataSet) const
{
    // If either bookmark no longer resolves, nothing is exported; top may lie below bottom, so the
    // count is the distance plus one: top 7, bottom 3 gives 5 records.
    const int top = dataSet.RecordIndexOf(top_), bottom = dataSet.RecordIndexOf(bottom_);
    if (top < 0 || bottom < 0)
        return 0;
    return std::abs(bottom - top) + 1;
}

void TExportCellRect::Visit(const TQuery& dataSet, const std::function<void(int)>& visit) const
{
    const int top = dataSet.RecordIndexOf(top_), bottom = dataSet.RecordIndexOf(bottom_);
    if (top < 0 || bottom < 0)
        return;
    // Records go out in ascending index whichever way round top and bottom are.
    for (int row = std::min(top, bottom); row <= std::max(top, bottom); ++row)
        visit(row);
}

TColumnsEhList TExportColumns::Columns(const TDBGridEh&) const { return columns_; }

int TExportColumns::Count(const TQuery& dataSet) const { return dataSet.Active() ? dataSet.RecordCount() : 0; }

void TExportColumns::Visit(const TQuery& dataSet, const std::function<void(int)>& visit) const
{
    // Same records as TExportAllRows, so Count and Visit agree with each other.
    TExportAllRows().Visit(dataSet, visit);
}

// ---- the grid's selection and footers -------------------------------------------------------------

std::unique_ptr<TExportRows> ExportRowsOf(const TDBGridEh& grid, bool exportAll)
{
    // exportAll overrides whatever the grid has selected.
    if (exportAll)
        return std::make_unique<TExportAllRows>();
    const TDBGridEhSelection& sel = grid.Selection();
    switch (sel.SelectionType()) {
    case gstRecordBookmarks: {
        // The bookmarks are copied in the selection's order, which becomes the output order.
        std::vector<TBookmark> bookmarks;
        for (int i = 0; i < sel.Rows().Count(); ++i)
            bookmarks.push_back(sel.Rows().Items(i));
        return std::make_unique<TExportBookmarkRows>(std::move(bookmarks));
    }
    case gstRectangle:
        return std::make_unique<TExportCellRect>(sel.Rect().LeftCol(), sel.Rect().RightCol(), sel.Rect().TopRow(),
                                                 sel.Rect().BottomRow());
    case gstColumns:
        return std::make_unique<TExportColumns>(sel.Columns().Columns());
    case gstAll:
        return std::make_unique<TExportAllRows>();
    // Any other selection type gives nullptr, with which ExportToStream writes nothing.
    default:
        return nullptr;
    }
}

int TGridExportFooters::RowCount() const { return grid_.FooterRowCount(); }

TExportFooterCell TGridExportFooters::Cell(TColumnEh& column, int footerRow) const
{
    // A footer row beyond the column's Footers list falls back to its single Footer, so every
    // footer row has a cell for every column.
    const TColumnFooterEh& footer =
        footerRow < column.Footers().Count() ? column.Footers().Items(footerRow) : column.Footer();
    TExportFooterCell cell;
    cell.Alignment = footer.Alignment();
    cell.Background = footer.Color();
    cell.CellFont = footer.Font();
    cell.FieldName = footer.FieldName();
    cell.DisplayFormat = footer.DisplayFormat();
    // Only sums and counts are recomputed over the exported records; every other value type takes
    // the text GetFooterValue gives for this column and row.
    switch (footer.ValueType()) {
    case TFooterValueType::fvtSum:
        cell.Kind = TExportFooterKind::Sum;
        break;
    case TFooterValueType::fvtCount:
        cell.Kind = TExportFooterKind::Count;
        break;
    default:
        cell.Text = GetFooterValue(column, footerRow);
    }
    return cell;
}

// ---- footer texts ---------------------------------------------------------------------------------

std::string FooterSumText(const TField& field, double value)
{
    // Integer types round half to even: 2.5 gives "2", 3.5 gives "4".
    const TFieldType t = field.DataType();
    switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        // A field display format wins over the type's own formatting.
        if (!field.DisplayFormat.empty())
            return FormatFloat(field.DisplayFormat, value);
        return std::to_string(static_cast<long long>(RoundHalfEven(value)));
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        if (!field.DisplayFormat.empty())
            return FormatFloat(field.DisplayFormat, value);
        // Money puts the sign before the currency string and formats the absolute value: -12.5
        // with two currency decimals and "$" gives "-$12.50".
        if (field.Currency) {
            const std::string digits = FormatFixed(std::fabs(value), Locale().CurrencyDecimals, true, Locale());
            return (value < 0 ? "-" : "") + Locale().CurrencyString + digits;
        }
        return FloatText(value);
    // Strings, dates and other types give empty text.
    default:
        return {};
    }
}

std::string FooterCountText(double count) { return FloatText(count); }

// ---- the walk -------------------------------------------------------------------------------------

namespace {

// Disables the dataset's controls for the walk and enables them again however it ends.
class TControlsDisabled {
public:
    // With a null query the guard does nothing, on either end.
    explicit TControlsDisabled(TQuery* q) : q_(q)
    {
        if (q_)
            q_->DisableControls();
    }
    // Runs on every way out of the walk, including an exception, so the controls are always
    // enabled again.
    ~TControlsDisabled()
    {
        if (q_)
            q_->EnableControls();
    }
    // Copying would enable the controls twice, once per copy.
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

private:
    TQuery* q_;
};

} // namespace

TDBGridEhExport::TDBGridEhExport() = default;
TDBGridEhExport::~TDBGridEhExport() = default;

// A negative row count from the footer model is treated as none.
int TDBGridEhExport::FooterRowCount() const { return footers_ ? std::max(0, footers_->RowCount()) : 0; }

TExportFooterCell TDBGridEhExport::FooterCell(int dataCol, int footerRow) const
{
    // at() throws on an index outside the table rather than reading past it; footer row 1, column
    // 2 of 4 columns is entry 1 × 4 + 2 = 6.
    return footerCells_.at(static_cast<std::size_t>(footerRow) * expCols_.size() + static_cast<std::size_t>(dataCol));
}

const TFixedTotal& TDBGridEhExport::FooterValue(int dataCol, int footerRow) const
{
    return footerValues_.at(static_cast<std::size_t>(footerRow) * expCols_.size() + static_cast<std::size_t>(dataCol));
}

double TDBGridEhExport::FooterNumber(int dataCol, int footerRow) const
{
    const TFixedTotal& total = FooterValue(dataCol, footerRow);
    // An accumulator that is no longer valid raises an Error naming its column instead of
    // returning a wrong figure.
    if (!total.Valid())
        throw Error(TotalOutOfRangeMessage(*expCols_.at(static_cast<std::size_t>(dataCol))));
    return total.Value();
}

TField* TDBGridEhExport::FooterField(int dataCol, int footerRow) const
{
    return footerFields_.at(static_cast<std::size_t>(footerRow) * expCols_.size() + static_cast<std::size_t>(dataCol));
}

void TDBGridEhExport::ExportToStream(std::string& stream, const TExportRows* rows)
{
    // With no row source or no grid the stream is left exactly as it was.
    if (!rows || !grid_)
        return;
    TQuery* ds = grid_->DataSet();
    if (!ds || !ds->Active())
        return;
    TControlsDisabled disabled(ds);
    // Stream() refers to the caller's string from here to the end of the walk.
    stream_ = &stream;

    // Set up: the column list, the footer cells and their fields, the zeroed accumulator.
    expCols_ = rows->Columns(*grid_);
    const int footerRows = FooterRowCount();
    // With zero footer rows all three tables are empty and Accumulate loops over nothing.
    const std::size_t cells = static_cast<std::size_t>(footerRows) * expCols_.size();
    footerCells_.assign(cells, {});
    footerFields_.assign(cells, nullptr);
    footerValues_.assign(cells, TFixedTotal());
    for (int k = 0; k < footerRows; ++k)
        for (std::size_t c = 0; c < expCols_.size(); ++c) {
            const std::size_t i = static_cast<std::size_t>(k) * expCols_.size() + c;
            footerCells_[i] = footers_->Cell(*expCols_[c], k);
            // Text cells keep a null field, which Accumulate skips.
            if (footerCells_[i].Kind == TExportFooterKind::Text)
                continue;
            // A named footer field is looked up in the dataset; if that gives nullptr, Accumulate
            // skips the cell and WriteFooter writes empty text for a sum.
            footerFields_[i] = footerCells_[i].FieldName.empty() ? expCols_[c]->Field()
                                                                 : ds->FindField(footerCells_[i].FieldName);
        }
    // Known before WritePrefix so a format can use RecordTotal while writing its header.
    recordTotal_ = rows->Count(*ds);

    WritePrefix();
    if (grid_->Options().Contains(dgTitles))
        WriteTitle(expCols_);
    {
        // Records are read in place: the fields follow the reader, the cursor stays where it is.
        std::optional<TRecordReader> reader;
        int done = 0;
        // The first record builds the reader; later ones only reposition it, so one reader serves
        // the whole walk.
        rows->Visit(*ds, [&](int row) {
            if (reader)
                reader->Go(row);
            else
                reader.emplace(*ds, row);
            WriteRecord(expCols_);
            // Accumulate reads the footer fields at the reader's record, so it must run while the
            // reader is still on this row.
            Accumulate();
            // The mask 0x3FFF reports every 16,384 records (at 16,384, 32,768, …); the call after
            // the loop reports the exact final count, also for fewer records or a count that is no
            // multiple.
            if (OnProgress && (++done & 0x3FFF) == 0)
                OnProgress(done, recordTotal_);
        });
        if (OnProgress)
            OnProgress(done, recordTotal_);
    }
    // Footers come after every record, since their totals need all exported rows.
    for (int k = 0; k < footerRows; ++k)
        WriteFooter(expCols_, k);
    WriteSuffix();
    stream_ = nullptr;
}

void TDBGridEhExport::ExportToFile(const std::string& fileName, const TExportRows* rows)
{
    std::string bytes;
    ExportToStream(bytes, rows);
    // The output is built whole in memory first; if the walk throws, WriteFileAtomic is never
    // reached and the file on disk stays as it was.
    WriteFileAtomic(fileName, bytes);
}

void TDBGridEhExport::Accumulate()
{
    // Sum adds only non-null values, Count adds one unit per record whether null or not: over 3
    // records with one null, the sum covers two values and the count is 3.
    for (std::size_t i = 0; i < footerCells_.size(); ++i) {
        TField* f = footerFields_[i];
        if (!f)
            continue;
        if (footerCells_[i].Kind == TExportFooterKind::Sum) {
            if (!f->IsNull())
                footerValues_[i].Add(f->AsFloat());
        } else if (footerCells_[i].Kind == TExportFooterKind::Count) {
            footerValues_[i].AddUnits(kFixedPointOne);
        }
    }
}

void TDBGridEhExport::WriteRecord(const TColumnsEhList& columns)
{
    for (TColumnEh* col : columns) {
        TColCellParamsEh p;
        // -1 because an exported cell has no position in the painted grid.
        p.Col = -1;
        p.Row = -1;
        p.CellFont = col->Font();
        p.Background = col->Color();
        p.Alignment = col->Alignment();
        p.ReadOnly = col->ReadOnly();
        // An image index or check state is filled only for the column types that have one.
        const TColumnEhType kind = col->GetColumnType();
        if (kind == TColumnEhType::ctKeyImageList)
            p.ImageIndex = col->ImageIndexOf();
        else if (kind == TColumnEhType::ctCheckboxes)
            p.CheckState = col->CheckState();
        p.Text = col->DisplayText();
        // The grid's handler runs first and the column's last, so the column's handler has the
        // final say on every parameter.
        if (grid_->OnGetCellParams)
            grid_->OnGetCellParams(*grid_, *col, p);
        if (col->OnGetCellParams)
            col->OnGetCellParams(*col, p);
        WriteDataCell(*col, p);
    }
}

void TDBGridEhExport::WriteFooter(const TColumnsEhList& columns, int footerRow)
{
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const int dataCol = static_cast<int>(c);
        const TExportFooterCell cell = FooterCell(dataCol, footerRow);
        // Text cells keep the footer model's text unchanged.
        std::string text = cell.Text;
        // Totals read as the grid shows them: the footer's own format first.
        if (cell.Kind == TExportFooterKind::Sum) {
            const TField* f = FooterField(dataCol, footerRow);
            const double v = FooterNumber(dataCol, footerRow);
            // Without a field the sum is empty; otherwise the footer's own display format wins
            // over FooterSumText.
            text = !f ? std::string() : cell.DisplayFormat.empty() ? FooterSumText(*f, v) : FormatFloat(cell.DisplayFormat, v);
            // When TotalTextIsExact rejects the formatted text against the accumulator, an Error
            // naming the column is raised instead of writing that text.
            if (!TotalTextIsExact(text, FooterValue(dataCol, footerRow)))
                throw Error(TotalOutOfRangeMessage(*columns[c]));
        } else if (cell.Kind == TExportFooterKind::Count) {
            const double v = FooterNumber(dataCol, footerRow);
            text = cell.DisplayFormat.empty() ? FooterCountText(v) : FormatFloat(cell.DisplayFormat, v);
        }
        TFooterCellParamsEh params;
        params.Text = std::move(text);
        params.Alignment = cell.Alignment;
        params.Background = cell.Background;
        params.FooterFont = cell.CellFont;
        // The handler may change text, alignment, background and font; whatever it leaves is what
        // the format writes.
        if (grid_->OnGetFooterParams)
            grid_->OnGetFooterParams(*grid_, dataCol, *columns[c], footerRow, params);
        WriteFooterCell(dataCol, footerRow, params.Text, params.Alignment, params.Background, params.FooterFont,
                        *columns[c]);
    }
}

} // namespace vantaro
