/*
 * Runs a query's SQL on its database and copies the result into the dataset, either whole at Open
 * or first a slice followed by more slices through FetchMore, FetchUntil and FetchAll. Navigation,
 * bookmarks and field reads all go through row_, a position in the present order, which LoadedRow
 * maps to a loaded row. SetRecordOrder changes that order with order_ and its inverse place_. Each
 * Open takes a fresh generation, so bookmarks from an earlier result fail BookmarkValid.
 * TRecordReader makes field reads use readRow_ in place of row_. Every notification passes through
 * DataEvent, which stays silent while controls are disabled.
 */
#include "db/Query.h"
#include "base/TextOps.h"

#include "base/Error.h"
#include "db/Database.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <cctype>
#include <limits>

namespace vantaro {

namespace {

constexpr const char* kClosedDataSet = "Cannot perform this operation on a closed dataset";

// Rows read at an open that reads the rest behind it: a few screens, read in a few milliseconds.
constexpr std::size_t kFirstSlice = 500;
// Rows read between looks at the clock while reading behind the open.
constexpr std::size_t kSlice = 256;

// Unique across all datasets of the process, on any thread, so a bookmark never matches another result.
std::uint64_t NextGeneration()
{
    // The prefix increment makes the first value 1, so an open dataset never has generation 0,
    // which TBookmark reserves for "none".
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

} // namespace

// ---- SQL lines ----

void TSqlLines::Changing() { owner_->Close(); }

// Every change goes through Changing, which closes the owning query before the lines change.
void TSqlLines::Clear()
{
    Changing();
    lines_.clear();
}

void TSqlLines::Add(std::string line)
{
    Changing();
    lines_.push_back(std::move(line));
}

std::string TSqlLines::Text() const
{
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        // The last line is followed by CR LF too, so no lines give "".
        text += "\r\n";
    }
    return text;
}

// For example, "a\r\nb\nc" gives "a", "b", "c", and "a\n\nb" gives "a", "", "b"; a trailing line
// break adds no empty last line, because the loop ends at the end of the text.
void TSqlLines::SetText(std::string_view text)
{
    Changing();
    lines_.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines_.emplace_back(text.substr(start));
            break;
        }
        lines_.emplace_back(text.substr(start, end - start));
        // A CR directly followed by LF counts as one break and skips two characters; a lone CR or
        // LF skips one.
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
}

// ---- dataset ----

TQuery::TQuery(TDatabase* database) : sql_(*this) { SetDatabase(database); }

TQuery::~TQuery()
{
    active_ = false; // no events from a dataset being destroyed
    cursor_.reset();
    // The loop runs over a copy, so it stays valid if SetDataSet changes sources_.
    for (TDataSource* s : std::vector<TDataSource*>(sources_))
        s->SetDataSet(nullptr);
    if (database_)
        database_->Detach(this);
}

void TQuery::SetDatabase(TDatabase* database)
{
    // Setting the same database keeps the dataset open; a different one closes it first, then
    // moves the attachment.
    if (database == database_)
        return;
    Close();
    if (database_)
        database_->Detach(this);
    database_ = database;
    if (database_)
        database_->Attach(this);
}

void TQuery::Open()
{
    if (active_)
        return;
    if (!database_)
        throw Error("The dataset has no database connection");
    // The dataset is closed, so its result is empty; it stays so when the query fails.
    std::unique_ptr<TResultCursor> cursor = database_->OpenCursor(sql_.Text(), result_, this);
    bool more;
    try {
        // Without LoadInSlices, all rows are read now, and the cursor is dropped below.
        more = cursor->Fetch(LoadInSlices ? kFirstSlice : SIZE_MAX);
        cursor->SettleColumns();
    } catch (...) {
        cursor.reset();
        result_.Clear();
        throw;
    }
    // The cursor is kept only while rows remain; Loading() is exactly cursor_ being set.
    if (more)
        cursor_ = std::move(cursor);
    loadStopped_ = false;
    fieldDefs_.clear();
    fields_.clear();
    for (const TColumnInfo& c : result_.Columns())
        fieldDefs_.push_back(TFieldDef{c.Name, c.DataType, c.Size, c.Precision});
    for (std::size_t i = 0; i < fieldDefs_.size(); ++i)
        fields_.push_back(std::make_unique<TField>(*this, static_cast<int>(i), fieldDefs_[i]));
    // The new generation makes bookmarks from any earlier open invalid.
    generation_ = NextGeneration();
    order_.clear();
    place_.clear();
    row_ = 0;
    bof_ = true;
    eof_ = result_.RowCount() == 0;
    active_ = true;
    // Controls hear ActiveChanged before the AfterOpen and AfterScroll handlers run.
    DataEvent(TDataEvent::ActiveChanged);
    AfterOpen(*this);
    AfterScroll(*this);
}

// ---- reading behind the open ----

int TQuery::LoadedCount() const
{
    // Returns 0 while closed and caps at INT32_MAX.
    return active_ ? static_cast<int>(std::min<std::size_t>(result_.RowCount(), INT32_MAX)) : 0;
}

// Both a failure and the end of rows close the reading through EndLoad; only a failure marks it as
// stopped.
bool TQuery::ReadSlice(std::size_t rows)
{
    bool more;
    try {
        more = cursor_->Fetch(rows);
    } catch (...) {
        EndLoad(true);
        throw;
    }
    if (!more)
        EndLoad(false);
    return more;
}

void TQuery::RowsArrived(std::size_t before)
{
    // RecordsAdded is sent only when the row count grew.
    if (result_.RowCount() > before)
        DataEvent(TDataEvent::RecordsAdded);
}

void TQuery::ReadSlices(const std::function<std::size_t()>& next)
{
    const std::size_t before = result_.RowCount();
    try {
        // The loop ends when next gives 0 or when EndLoad has cleared cursor_.
        for (std::size_t n; cursor_ && (n = next()) > 0;)
            ReadSlice(n);
    } catch (...) {
        // The reading ended with the failure (see ReadSlice).
        RowsArrived(before);
        AfterLoad(*this);
        throw;
    }
    RowsArrived(before);
    if (!cursor_)
        AfterLoad(*this);
}

bool TQuery::FetchMore(std::chrono::milliseconds budget)
{
    if (!cursor_)
        return false;
    const auto until = std::chrono::steady_clock::now() + budget;
    bool first = true;
    ReadSlices([&] {
        // The first slice is read even with a zero budget, so each call makes progress: budget 0
        // reads one slice of 256 rows.
        const bool go = first || std::chrono::steady_clock::now() < until;
        first = false;
        return go ? kSlice : 0;
    });
    return cursor_ != nullptr;
}

void TQuery::FetchAll() { FetchUntil(SIZE_MAX); }

void TQuery::FetchUntil(std::size_t rows) const
{
    if (!cursor_ || result_.RowCount() >= rows)
        return;
    // Slices are at most kSlice rows. For example, with 100 rows loaded and rows = 600, the slices
    // are 256 and 244, then 0. Reading changes result_, hence the const_cast.
    const_cast<TQuery*>(this)->ReadSlices(
        [&] { return result_.RowCount() < rows ? std::min(rows - result_.RowCount(), kSlice) : 0; });
}

void TQuery::StopLoading()
{
    if (!cursor_)
        return;
    // No rows are read here, so only AfterLoad follows and RecordsAdded is not sent.
    EndLoad(true);
    AfterLoad(*this);
}

void TQuery::EndLoad(bool stopped)
{
    // cursor_ is cleared before SettleColumns, so Loading() is already false and the loops in
    // ReadSlices stop.
    std::unique_ptr<TResultCursor> cursor = std::move(cursor_);
    loadStopped_ = stopped;
    cursor->SettleColumns();
    cursor.reset();
    TakeColumnTypes();
}

void TQuery::TakeColumnTypes()
{
    // Computed columns were typed, and text columns of no declared length sized, from the first rows;
    // the whole result may say otherwise.
    bool changed = false;
    // Only fields whose type or size changed are redefined, and one LayoutChanged covers them all.
    for (std::size_t i = 0; i < fieldDefs_.size(); ++i) {
        const TColumnInfo& c = result_.Columns()[i];
        TFieldDef& def = fieldDefs_[i];
        if (def.DataType == c.DataType && def.Size == c.Size)
            continue;
        def.DataType = c.DataType;
        def.Size = c.Size;
        fields_[i]->Redefine(def);
        changed = true;
    }
    if (changed)
        DataEvent(TDataEvent::LayoutChanged);
}

void TQuery::Close()
{
    // Closing a closed dataset sends no events.
    if (!active_)
        return;
    active_ = false;
    cursor_.reset();
    loadStopped_ = false;
    fields_.clear();
    fieldDefs_.clear();
    result_.Clear();
    order_.clear();
    place_.clear();
    row_ = 0;
    bof_ = eof_ = true;
    // Generation 0 makes BookmarkValid fail for every bookmark while the dataset is closed.
    generation_ = 0;
    DataEvent(TDataEvent::ActiveChanged);
    AfterClose(*this);
}

long long TQuery::ExecSQL()
{
    if (!database_)
        throw Error("The dataset has no database connection");
    // The dataset closes before the statement runs, even when the statement fails.
    Close();
    return database_->ExecSQL(sql_.Text());
}

void TQuery::CheckActive() const
{
    if (!active_)
        throw Error(kClosedDataSet);
}

void TQuery::MovedBy(int distance)
{
    // AfterScroll fires on every move call, even one that moved zero rows; controls hear
    // DataSetScrolled only for a real move.
    if (distance != 0)
        DataEvent(TDataEvent::DataSetScrolled, distance);
    AfterScroll(*this);
}

void TQuery::First()
{
    CheckActive();
    int distance = -static_cast<int>(row_);
    row_ = 0;
    bof_ = true;
    eof_ = result_.RowCount() == 0;
    MovedBy(distance);
}

void TQuery::Last()
{
    CheckActive();
    FetchAll();
    std::size_t n = result_.RowCount();
    std::size_t target = n == 0 ? 0 : n - 1;
    int distance = static_cast<int>(target) - static_cast<int>(row_);
    row_ = target;
    eof_ = true;
    // Eof is always set after Last; Bof is set only when the result is empty.
    bof_ = n == 0;
    MovedBy(distance);
}

void TQuery::Next() { MoveBy(1); }

void TQuery::Prior() { MoveBy(-1); }

int TQuery::MoveBy(int n)
{
    CheckActive();
    // Reaching index row_ + n needs row_ + n + 1 rows.
    if (n > 0)
        FetchUntil(row_ + static_cast<std::size_t>(n) + 1);
    const std::size_t count = result_.RowCount();
    int moved = 0;
    if (n > 0) {
        bof_ = false;
        // The empty case is kept apart so that count - 1 cannot wrap around. For example, with
        // row_ = 3, n = 5 and 6 rows, room is 2, the move is 2, and eof_ becomes true.
        std::size_t room = count == 0 ? 0 : count - 1 - row_;
        std::size_t step = std::min<std::size_t>(room, static_cast<std::size_t>(n));
        row_ += step;
        moved = static_cast<int>(step);
        eof_ = step < static_cast<std::size_t>(n);
    } else if (n < 0) {
        // Moving back clears Eof unless the result is empty.
        eof_ = count == 0;
        // Negating INT_MIN would overflow, so its magnitude, 2^31, is built directly.
        std::size_t want = n == std::numeric_limits<int>::min() ? static_cast<std::size_t>(INT32_MAX) + 1
                                                                  : static_cast<std::size_t>(-n);
        std::size_t step = std::min(row_, want);
        row_ -= step;
        moved = -static_cast<int>(step);
        bof_ = step < want;
    }
    MovedBy(moved);
    return moved;
}

bool TQuery::Eof() const
{
    CheckActive();
    return eof_;
}

bool TQuery::Bof() const
{
    CheckActive();
    return bof_;
}

bool TQuery::IsEmpty() const
{
    CheckActive();
    return result_.RowCount() == 0;
}

int TQuery::RecordCount() const
{
    CheckActive();
    // A count needs the whole result, so every remaining row is read first.
    FetchUntil(SIZE_MAX);
    return static_cast<int>(std::min<std::size_t>(result_.RowCount(), INT32_MAX));
}

int TQuery::RecNo() const
{
    CheckActive();
    return result_.RowCount() == 0 ? 0 : static_cast<int>(row_) + 1;
}

void TQuery::SetRecNo(int recNo)
{
    CheckActive();
    if (result_.RowCount() == 0)
        return;
    // recNo is clamped to the rows loaded. For example, 0 goes to the first row, and a number past
    // the end, once all rows are read, goes to the last row. Both Bof and Eof are cleared.
    FetchUntil(static_cast<std::size_t>(std::max(recNo, 1)));
    std::size_t target = static_cast<std::size_t>(std::clamp(recNo, 1, LoadedCount())) - 1;
    int distance = static_cast<int>(target) - static_cast<int>(row_);
    row_ = target;
    bof_ = eof_ = false;
    MovedBy(distance);
}

void TQuery::DisableControls()
{
    // Only the outermost call records whether the dataset was open, so EnableControls can tell if
    // that changed meanwhile.
    if (disableCount_++ == 0)
        activeWhenDisabled_ = active_;
}

void TQuery::EnableControls()
{
    // An unmatched EnableControls is ignored.
    if (disableCount_ == 0)
        return;
    if (--disableCount_ > 0)
        return;
    if (activeWhenDisabled_ != active_)
        DataEvent(TDataEvent::ActiveChanged);
    DataEvent(TDataEvent::DataSetChanged);
}

TBookmark TQuery::GetBookmark() const
{
    CheckActive();
    if (result_.RowCount() == 0)
        return {};
    // The bookmark stores the loaded row, not the position, so it still finds its record after
    // SetRecordOrder.
    return TBookmark{LoadedRow(row_), generation_};
}

TBookmark TQuery::BookmarkAt(int recordIndex) const
{
    CheckActive();
    if (recordIndex >= 0)
        FetchUntil(static_cast<std::size_t>(recordIndex) + 1);
    if (recordIndex < 0 || static_cast<std::size_t>(recordIndex) >= result_.RowCount())
        return {};
    return TBookmark{LoadedRow(static_cast<std::size_t>(recordIndex)), generation_};
}

int TQuery::RecordIndexOf(const TBookmark& b) const
{
    if (!BookmarkValid(b))
        return -1;
    // The loaded row is mapped to its position in the present order.
    return static_cast<int>(PlaceOf(b.Row));
}

void TQuery::SetRecordOrder(std::vector<std::uint32_t> order)
{
    CheckActive();
    // The order must cover the whole result, so every row is read first.
    FetchAll();
    const std::size_t n = result_.RowCount();
    std::vector<std::uint32_t> place;
    if (!order.empty()) {
        if (order.size() != n)
            throw Error("The record order does not cover the dataset");
        place.assign(n, UINT32_MAX);
        for (std::size_t i = 0; i < n; ++i) {
            // Each index must be below n and appear once. For example, order {2,0,1} gives place
            // {1,2,0}.
            if (order[i] >= n || place[order[i]] != UINT32_MAX)
                throw Error("The record order does not cover the dataset");
            place[order[i]] = static_cast<std::uint32_t>(i);
        }
    }
    // The current loaded row is taken before the order changes, so the same record stays current
    // after it.
    const std::size_t current = LoadedRow(row_);
    order_ = std::move(order);
    place_ = std::move(place);
    if (n > 0)
        row_ = PlaceOf(current);
    DataEvent(TDataEvent::DataSetChanged);
}

bool TQuery::BookmarkValid(const TBookmark& b) const
{
    return active_ && !b.IsNone() && b.Generation == generation_ && b.Row < result_.RowCount();
}

void TQuery::GotoBookmark(const TBookmark& b)
{
    CheckActive();
    if (!BookmarkValid(b))
        throw Error("Record not found");
    const std::size_t target = PlaceOf(b.Row);
    int distance = static_cast<int>(target) - static_cast<int>(row_);
    row_ = target;
    bof_ = eof_ = false;
    MovedBy(distance);
}

int TQuery::CompareBookmarks(const TBookmark& a, const TBookmark& b) const
{
    if (a.IsNone() || b.IsNone())
        return a.IsNone() == b.IsNone() ? 0 : (a.IsNone() ? -1 : 1);
    // A position comes from place_ when the row falls within it; otherwise the loaded row serves
    // as the position.
    const std::size_t pa = a.Row < place_.size() ? place_[a.Row] : a.Row;
    const std::size_t pb = b.Row < place_.size() ? place_[b.Row] : b.Row;
    if (pa != pb)
        return pa < pb ? -1 : 1;
    return 0;
}

TField& TQuery::Fields(int index) const
{
    if (index < 0 || index >= FieldCount())
        throw Error("List index out of bounds (" + std::to_string(index) + ")");
    return *fields_[static_cast<std::size_t>(index)];
}

TField* TQuery::FindField(std::string_view name) const
{
    // Names match without regard to letter case; with duplicate names the first field wins.
    for (const auto& f : fields_)
        if (SameText(f->FieldName, name))
            return f.get();
    return nullptr;
}

TField& TQuery::FieldByName(std::string_view name) const
{
    if (TField* f = FindField(name))
        return *f;
    // When Name is set, it prefixes the message, as in "Query1: Field 'x' not found".
    std::string owner = Name.empty() ? std::string() : Name + ": ";
    throw Error(owner + "Field '" + std::string(name) + "' not found");
}

const TFieldDef& TQuery::FieldDefs(int index) const
{
    if (index < 0 || index >= FieldDefCount())
        throw Error("List index out of bounds (" + std::to_string(index) + ")");
    return fieldDefs_[static_cast<std::size_t>(index)];
}

TCell TQuery::CurrentCell(int column) const
{
    CheckActive();
    // A live TRecordReader's row takes precedence over the current row.
    const std::size_t row = readRow_.value_or(row_);
    // A reader left pointing past a result that shrank reads nulls rather than foreign memory.
    if (row >= result_.RowCount())
        return {};
    return result_.Get(column, LoadedRow(row));
}

TCell TQuery::CellAt(int column, int row) const
{
    CheckActive();
    if (row >= 0)
        FetchUntil(static_cast<std::size_t>(row) + 1);
    if (row < 0 || static_cast<std::size_t>(row) >= result_.RowCount())
        throw Error("Record index out of range (" + std::to_string(row) + ")");
    return result_.Get(column, LoadedRow(static_cast<std::size_t>(row)));
}

// The previous readRow_ is saved, so nested readers restore it in turn. Go changes readRow_ only
// after its checks pass, so a failed construction leaves it untouched.
TRecordReader::TRecordReader(const TQuery& query, int row) : query_(query), saved_(query.readRow_)
{
    Go(row);
}

TRecordReader::~TRecordReader() { query_.readRow_ = saved_; }

void TRecordReader::Go(int row)
{
    query_.CheckActive();
    if (row >= 0)
        query_.FetchUntil(static_cast<std::size_t>(row) + 1);
    if (row < 0 || static_cast<std::size_t>(row) >= query_.result_.RowCount())
        throw Error("Record index out of range (" + std::to_string(row) + ")");
    query_.readRow_ = static_cast<std::size_t>(row);
}

void TQuery::DataEvent(TDataEvent event, int distance)
{
    // Events sent while controls are disabled are dropped, not queued; EnableControls sends one
    // DataSetChanged in their place.
    if (disableCount_ > 0)
        return;
    for (TDataSource* s : std::vector<TDataSource*>(sources_))
        s->Notify(event, distance);
}

} // namespace vantaro
