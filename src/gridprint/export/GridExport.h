// The walk that every export format shares: which records and columns go out (a row source), the
// title row, one row per record with the cell parameters the grid would paint, and footer rows
// totalled over the exported records only. A format is a subclass that says how a title, a cell, a
// row and the beginning and end of the output are written. No Qt here.
#pragma once

#include "base/FixedTotal.h"
#include "db/Query.h"
#include "grid/ColumnEh.h"
#include "grid/GridTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantaro {

class TDBGridEh;

// What an export covers: its columns (chosen from the grid) and its records, in output order.
class TExportRows {
public:
    virtual ~TExportRows() = default;
    // The exported columns.
    virtual TColumnsEhList Columns(const TDBGridEh& grid) const = 0;
    // Number of records Visit will hand out.
    virtual int Count(const TQuery& dataSet) const = 0;
    // Calls visit with the record index (0-based) of every exported record, in order.
    virtual void Visit(const TQuery& dataSet, const std::function<void(int row)>& visit) const = 0;
};

// Every record, the grid's visible columns.
class TExportAllRows : public TExportRows {
public:
    TColumnsEhList Columns(const TDBGridEh& grid) const override;
    int Count(const TQuery& dataSet) const override;
    void Visit(const TQuery& dataSet, const std::function<void(int)>& visit) const override;
};

// The records of a bookmark list (kept in record order by the selection), the visible columns.
// Bookmarks of another opening of the dataset are skipped.
class TExportBookmarkRows : public TExportRows {
public:
    explicit TExportBookmarkRows(std::vector<TBookmark> bookmarks) : bookmarks_(std::move(bookmarks)) {}
    TColumnsEhList Columns(const TDBGridEh& grid) const override;
    int Count(const TQuery& dataSet) const override;
    void Visit(const TQuery& dataSet, const std::function<void(int)>& visit) const override;

private:
    std::vector<TBookmark> bookmarks_;
};

// A cell rectangle: the visible columns whose index (into the visible-column list) lies between
// left and right, the records from top to bottom inclusive.
class TExportCellRect : public TExportRows {
public:
    TExportCellRect(int leftCol, int rightCol, TBookmark top, TBookmark bottom)
        : left_(leftCol), right_(rightCol), top_(top), bottom_(bottom) {}
    TColumnsEhList Columns(const TDBGridEh& grid) const override;
    int Count(const TQuery& dataSet) const override;
    void Visit(const TQuery& dataSet, const std::function<void(int)>& visit) const override;

private:
    int left_, right_;
    TBookmark top_, bottom_;
};

// Chosen columns in the order they were chosen, every record.
class TExportColumns : public TExportRows {
public:
    explicit TExportColumns(TColumnsEhList columns) : columns_(std::move(columns)) {}
    TColumnsEhList Columns(const TDBGridEh& grid) const override;
    int Count(const TQuery& dataSet) const override;
    void Visit(const TQuery& dataSet, const std::function<void(int)>& visit) const override;

private:
    TColumnsEhList columns_;
};

// What a footer cell shows, as the exporters need it: totals are recomputed over the exported rows,
// anything else is the text the grid shows.
enum class TExportFooterKind : std::uint8_t { Text, Sum, Count };

struct TExportFooterCell {
    TExportFooterKind Kind = TExportFooterKind::Text;
    std::string FieldName;   // the field totalled; empty: the column's field
    std::string Text;        // for Text
    TAlignment Alignment = taLeftJustify;
    vantaro::Color Background = clWindow;
    vantaro::Font CellFont;
    std::string DisplayFormat; // for Sum and Count: the footer's own format, as the grid shows it
};

// The footer configuration an export reads: how many footer rows, and each column's cell in each.
class TExportFooters {
public:
    virtual ~TExportFooters() = default;
    virtual int RowCount() const = 0;
    virtual TExportFooterCell Cell(TColumnEh& column, int footerRow) const = 0;
};

// The rows of the grid's current selection (every row with exportAll); nullptr when nothing is
// selected, which exports nothing.
std::unique_ptr<TExportRows> ExportRowsOf(const TDBGridEh& grid, bool exportAll);

// The grid's own footers: FooterRowCount rows, each column's Footers item k (else its Footer); sums
// and counts are totalled over the exported rows, every other value type shows the grid's text.
class TGridExportFooters : public TExportFooters {
public:
    explicit TGridExportFooters(const TDBGridEh& grid) : grid_(grid) {}
    int RowCount() const override;
    TExportFooterCell Cell(TColumnEh& column, int footerRow) const override;

private:
    const TDBGridEh& grid_;
};

// Text of a total of a field as the exporters write it: the field's own display format, else by the
// field's type (integers as integers, floats in general form or as money). Empty for other types.
std::string FooterSumText(const TField& field, double value);
// Text of a count: plain float text.
std::string FooterCountText(double count);

class TDBGridEhExport {
public:
    TDBGridEhExport();
    virtual ~TDBGridEhExport();
    TDBGridEhExport(const TDBGridEhExport&) = delete;
    TDBGridEhExport& operator=(const TDBGridEhExport&) = delete;

    TDBGridEh* DBGridEh() const { return grid_; }
    void SetDBGridEh(TDBGridEh* grid) { grid_ = grid; }
    // Footer rows to write (none when unset). Borrowed. The grid's OnGetFooterParams may change each
    // footer cell's text, alignment, background and font.
    void SetFooters(const TExportFooters* footers) { footers_ = footers; }
    // Called now and then with the records written so far and the total.
    std::function<void(int done, int total)> OnProgress;
    // Characters the last export could not write as they were: bytes that are not UTF-8 and
    // characters the format cannot hold, written as U+FFFD (as "?" in the XLS code page).
    std::size_t Replaced() const { return replaced_; }

    // The walk: writes the rows of `rows` onto the end of `stream`. With no rows source nothing at all
    // is written. The dataset's current record and the grid's position stay as they were: records
    // are read in place, and the dataset's controls are disabled for the walk, also on an error.
    void ExportToStream(std::string& stream, const TExportRows* rows);
    // Writes the file whole (a temporary file renamed over it): on any error the earlier file stays.
    void ExportToFile(const std::string& fileName, const TExportRows* rows);

protected:
    virtual void WritePrefix() {}
    virtual void WriteSuffix() {}
    virtual void WriteTitle(const TColumnsEhList& columns) = 0;
    // Fills the cell parameters of every column and calls WriteDataCell.
    virtual void WriteRecord(const TColumnsEhList& columns);
    virtual void WriteDataCell(TColumnEh& column, const TColCellParamsEh& params) = 0;
    // Computes each footer cell and calls WriteFooterCell.
    virtual void WriteFooter(const TColumnsEhList& columns, int footerRow);
    virtual void WriteFooterCell(int dataCol, int footerRow, const std::string& text, TAlignment alignment,
                                 vantaro::Color background, const vantaro::Font& font, TColumnEh& column) = 0;
    // The output the walk writes to.
    std::string& Stream() { return *stream_; }
    // Number of records the walk will write (known before WritePrefix).
    int RecordTotal() const { return recordTotal_; }
    int FooterRowCount() const;
    // The footer cell of exported column `dataCol` (as the footer model gives it).
    TExportFooterCell FooterCell(int dataCol, int footerRow) const;
    // The accumulator of a footer cell.
    const TFixedTotal& FooterValue(int dataCol, int footerRow) const;
    // The footer's total as a number (Sum and Count); for XLS and XLSX number cells. A total out of
    // range raises an Error naming its column: never a wrong figure.
    double FooterNumber(int dataCol, int footerRow) const;
    const TColumnsEhList& ExpCols() const { return expCols_; }
    // The field a footer cell totals, or nullptr.
    TField* FooterField(int dataCol, int footerRow) const;
    // The counter behind Replaced, for the formats to add to.
    std::size_t& ReplacedCount() { return replaced_; }

private:
    void Accumulate();

    TDBGridEh* grid_ = nullptr;
    const TExportFooters* footers_ = nullptr;
    std::string* stream_ = nullptr;
    TColumnsEhList expCols_;
    std::vector<TExportFooterCell> footerCells_;  // [footer row x column count + column]
    std::vector<TField*> footerFields_;
    std::vector<TFixedTotal> footerValues_;
    int recordTotal_ = 0;
    std::size_t replaced_ = 0;
};

// Creates an exporter of class T, binds the grid and writes the file (whole or not at all).
template <typename T>
void ExportGridToFile(TDBGridEh& grid, const std::string& fileName, const TExportRows* rows,
                      const TExportFooters* footers = nullptr)
{
    T exporter;
    exporter.SetDBGridEh(&grid);
    exporter.SetFooters(footers);
    exporter.ExportToFile(fileName, rows);
}

// The same onto the end of a stream.
template <typename T>
void ExportGridToStream(TDBGridEh& grid, std::string& stream, const TExportRows* rows,
                        const TExportFooters* footers = nullptr)
{
    T exporter;
    exporter.SetDBGridEh(&grid);
    exporter.SetFooters(footers);
    exporter.ExportToStream(stream, rows);
}

} // namespace vantaro
