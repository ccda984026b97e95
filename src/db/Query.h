// TQuery: a query dataset. Its SQL text runs on the connection and the result is copied into the
// dataset, which then navigates it, hands out bookmarks, exposes the columns as fields and tells the
// bound data sources what happened. The copy is whole at the open, or, with LoadInSlices, it starts
// with the first rows and the rest are read behind them (see FetchMore).
#pragma once

#include "db/DataSource.h"
#include "db/Events.h"
#include "db/Field.h"
#include "db/ResultSet.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantaro {

class TDatabase;
class TQuery;
class TResultCursor;

using TDataSetNotifyEvent = TEvent<TQuery&>;

enum TDataSetState { dsInactive = 0, dsBrowse = 1 };

// The SQL text as lines. Any change closes the query that owns it.
class TSqlLines {
public:
    void Clear();
    void Add(std::string line);
    // Each line followed by CR LF.
    std::string Text() const;
    // Splits at CR LF, CR or LF.
    void SetText(std::string_view text);
    int Count() const { return static_cast<int>(lines_.size()); }
    const std::string& operator[](int i) const { return lines_.at(static_cast<std::size_t>(i)); }

private:
    friend class TQuery;
    explicit TSqlLines(TQuery& owner) : owner_(&owner) {}
    void Changing();
    TQuery* owner_;
    std::vector<std::string> lines_;
};

// A position in a dataset's result. A default-constructed bookmark is "none".
struct TBookmark {
    std::size_t Row = 0;
    std::uint64_t Generation = 0; // which Open it belongs to; 0 = none
    bool IsNone() const { return Generation == 0; }
};

class TQuery {
public:
    explicit TQuery(TDatabase* database = nullptr);
    ~TQuery();
    TQuery(const TQuery&) = delete;
    TQuery& operator=(const TQuery&) = delete;

    std::string Name; // component name ("Query1"), used by report field references
    TDatabase* Database() const { return database_; }
    void SetDatabase(TDatabase* database);

    TSqlLines& SQL() { return sql_; }
    const TSqlLines& SQL() const { return sql_; }

    // Runs the SQL (opening the connection if needed) and stands on the first row. On failure the
    // dataset stays closed and the error carries the engine's message.
    void Open();
    void Close();
    bool Active() const { return active_; }
    void SetActive(bool value) { value ? Open() : Close(); }
    TDataSetState State() const { return active_ ? dsBrowse : dsInactive; }
    // Runs SQL that returns no rows; the number of rows changed.
    long long ExecSQL();

    // Reading behind the open. With LoadInSlices set, Open reads only the first rows and the dataset
    // stays Loading while the query has more. What needs rows that are not read yet reads them first:
    // moving past the last row read, a record number or row beyond it, and everything that needs the
    // whole result (RecordCount, Last, a new record order) waits until every row is read. Bound
    // controls hear RecordsAdded as rows arrive; AfterLoad fires once the reading ends.
    bool LoadInSlices = false;
    bool Loading() const { return cursor_ != nullptr; }
    // The reading was stopped before the end: the dataset holds only the rows read until then.
    bool LoadStopped() const { return loadStopped_; }
    // Rows read so far (the whole result once Loading is over); never waits.
    int LoadedCount() const;
    // Reads more rows for about `budget`; true while more remain. A failure of the engine stops the
    // reading (the rows read stay) and throws with its message.
    bool FetchMore(std::chrono::milliseconds budget);
    // Reads every remaining row.
    void FetchAll();
    // Reads until `rows` rows are there or the query has no more. Reading only fills in what the
    // dataset holds and changes nothing a caller saw, so const accessors call it too.
    void FetchUntil(std::size_t rows) const;
    // Ends the reading where it stands; the rows read so far are the result.
    void StopLoading();

    // Navigation; each throws "Cannot perform this operation on a closed dataset" when closed.
    void First();
    void Last();
    void Next();
    void Prior();
    // Moves by n rows (negative: back), stopping at either end; the distance actually moved.
    int MoveBy(int n);
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const;
    int RecordCount() const;
    int RecNo() const; // 1-based, 0 when empty
    void SetRecNo(int recNo);

    // Nested: bound controls hear nothing until the count returns to zero, then they refresh.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& b);
    // Negative, zero or positive in record order; "none" sorts first.
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;
    bool BookmarkValid(const TBookmark& b) const;
    void FreeBookmark(TBookmark& b) const { b = TBookmark{}; }
    // The bookmark of the record at a position (0-based) without moving; "none" out of range.
    TBookmark BookmarkAt(int recordIndex) const;
    // Position (0-based) of a bookmarked record in the present order; -1 when it is not valid.
    int RecordIndexOf(const TBookmark& b) const;

    // Record order. The loaded rows keep their values and bookmarks; only the order in which the
    // dataset presents them changes. `order` lists the loaded rows (0-based, as loaded) in the new
    // order and must hold each exactly once; empty means the order of loading. The current record
    // stays current; bound controls hear that the data changed.
    void SetRecordOrder(std::vector<std::uint32_t> order);
    bool Reordered() const { return !order_.empty(); }

    // Fields in result order (empty while closed).
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField& Fields(int index) const;
    TField* FindField(std::string_view name) const; // letter case ignored; nullptr when missing
    TField& FieldByName(std::string_view name) const; // throws "Field 'x' not found"
    int FieldDefCount() const { return static_cast<int>(fieldDefs_.size()); }
    const TFieldDef& FieldDefs(int index) const;

    TDataSetNotifyEvent AfterOpen;
    TDataSetNotifyEvent AfterClose;
    TDataSetNotifyEvent AfterScroll;
    TDataSetNotifyEvent AfterPost;
    TDataSetNotifyEvent AfterInsert;
    TDataSetNotifyEvent AfterEdit;
    TDataSetNotifyEvent AfterCancel;
    TDataSetNotifyEvent BeforeDelete;
    // The rows behind the open are all read, or the reading was stopped.
    TDataSetNotifyEvent AfterLoad;

    bool Filtered = false;
    std::string Filter;

    // Tells the bound controls that field properties (labels, widths, visibility) changed.
    void NotifyLayoutChanged() { DataEvent(TDataEvent::LayoutChanged); }

    // For TField: the current record's value of a column (a null cell on an empty result), or the
    // value at the row a TRecordReader points the fields to.
    TCell CurrentCell(int column) const;
    // A column's value at a row (0-based, in the present order) without moving; throws when the row
    // is out of range.
    TCell CellAt(int column, int row) const;
    // The loaded row (as loaded, 0-based) at a position of the present order.
    std::size_t LoadedRow(std::size_t recordIndex) const { return order_.empty() ? recordIndex : order_[recordIndex]; }
    const TResultSet& Result() const { return result_; }
    void CheckActive() const;

private:
    friend class TDataSource;
    friend class TRecordReader;
    void DataEvent(TDataEvent event, int distance = 0);
    void MovedBy(int distance);
    // One slice of rows; false when the query has no more (the reading then ends).
    bool ReadSlice(std::size_t rows);
    // Reads slices of the sizes `next` gives until it gives 0 or the rows run out; tells the bound
    // controls of the rows that arrived and fires AfterLoad if the reading ended, however it ended.
    void ReadSlices(const std::function<std::size_t()>& next);
    void EndLoad(bool stopped);
    void RowsArrived(std::size_t before);
    void TakeColumnTypes();

    TSqlLines sql_;
    TDatabase* database_ = nullptr;
    TResultSet result_;
    std::unique_ptr<TResultCursor> cursor_; // set while rows remain to be read
    bool loadStopped_ = false;
    std::vector<TFieldDef> fieldDefs_;
    std::vector<std::unique_ptr<TField>> fields_;
    std::vector<TDataSource*> sources_;
    std::size_t row_ = 0; // position in the present order
    // Present order: loaded row at each position, and position of each loaded row (both empty while
    // the rows stand as loaded).
    std::vector<std::uint32_t> order_;
    std::vector<std::uint32_t> place_;
    std::size_t PlaceOf(std::size_t loadedRow) const { return place_.empty() ? loadedRow : place_[loadedRow]; }
    bool bof_ = true;
    bool eof_ = true;
    bool active_ = false;
    int disableCount_ = 0;
    bool activeWhenDisabled_ = false;
    std::uint64_t generation_ = 0;
    // Set by a TRecordReader: the row fields read instead of the current one.
    mutable std::optional<std::size_t> readRow_;
};

// Lets code that paints or totals rows read the fields of any record without moving the dataset:
// while it lives the fields read the row it points to. The cursor, Bof/Eof and the bound controls
// are untouched and nothing is notified. Readers nest; each puts back what it found.
class TRecordReader {
public:
    TRecordReader(const TQuery& query, int row);
    ~TRecordReader();
    TRecordReader(const TRecordReader&) = delete;
    TRecordReader& operator=(const TRecordReader&) = delete;
    // Points the fields to another row (0-based); throws when it is out of range.
    void Go(int row);

private:
    const TQuery& query_;
    std::optional<std::size_t> saved_;
};

} // namespace vantaro
