// TDatabase: the one connection to the SQL database, reached by an alias that the configuration file
// resolves (see ConnectionSettings.h). Datasets open it on first use; it runs their statements and
// loads their results into memory.
#pragma once

#include "db/ConnectionSettings.h"
#include "db/Dialect.h"
#include "db/ResultSet.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace vantaro {

class TQuery;

// The rows of a running query, read into its result a slice at a time (see TDatabase::OpenCursor).
class TResultCursor {
public:
    virtual ~TResultCursor() = default;
    // Appends up to maxRows rows to the result; false once the query has given every row. A failure
    // of the engine throws with its message; the rows read before it stay.
    virtual bool Fetch(std::size_t maxRows) = 0;
    // Fills in the types and sizes the column declarations leave open (computed columns, text of
    // undeclared length) from the values read so far.
    virtual void SettleColumns() = 0;
};

class TDatabase {
public:
    TDatabase();
    ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    std::string AliasName;    // section of the configuration file
    std::string DatabaseName; // the connection name datasets refer to
    bool LoginPrompt = false; // no login dialog exists; kept for callers that set it
    std::string IniFileName;  // configuration file that holds the alias section

    // Fixed connection parameters ("user name", "password"), names compared without letter case.
    // Values from the alias section take precedence over these.
    void SetParam(const std::string& name, const std::string& value);
    std::string Param(const std::string& name) const;

    // Connection and configuration errors throw vantaro::Error with the engine's message text; the
    // connection then stays closed.
    void Open();
    // Closes every dataset on the connection first.
    void Close();
    bool Connected() const { return connected_; }
    void SetConnected(bool value) { value ? Open() : Close(); }

    // What the connection is (valid while connected).
    TSqlDialect Dialect() const { return dialect_; }
    TDriverKind Driver() const { return settings_.Driver; }
    const TConnectionSettings& Settings() const { return settings_; }

    // Runs the program's own statements that return no rows (SQLite accepts several separated by
    // ";"), opening the connection when needed; the number of rows changed. The text is adapted to
    // the dialect. These may write on a read-only connection (not through ODBC, whose access mode
    // is fixed when connecting): the session is made writable for them alone. Statements of query
    // texts go through LoadResult / OpenCursor, which never write on a read-only connection.
    long long ExecSQL(std::string_view sql);

    // Runs one query and copies its whole result into `out`, opening the connection when needed.
    // The text is adapted to the dialect. A statement that returns no result set is an error.
    void LoadResult(std::string_view sql, TResultSet& out);
    // Runs one query the same way, puts its columns in `out` and returns the cursor its rows are read
    // through, none read yet. The cursor must not outlive `out` or the connection (closing the
    // connection closes its datasets first). `reader` is the dataset the cursor is for.
    std::unique_ptr<TResultCursor> OpenCursor(std::string_view sql, TResultSet& out, const TQuery* reader = nullptr);

    // Registration of the datasets that use this connection (done by TQuery).
    void Attach(TQuery* q);
    void Detach(TQuery* q);

private:
    void SetSessionAccess(bool readOnly);
    long long ExecWritable(std::string_view sql);

    // Before a statement runs, datasets of this connection still reading rows behind their open read
    // the rest, where the driver cannot keep two statements going.
    void FinishOtherReads(const TQuery* reader);

    std::string connectionName_;
    std::vector<std::pair<std::string, std::string>> params_;
    std::vector<TQuery*> datasets_;
    TConnectionSettings settings_;
    TSqlDialect dialect_ = TSqlDialect::Other;
    sqlite3* sqlite_ = nullptr;
    bool connected_ = false;
};

// Parses a stored date/time text ("yyyy-mm-dd", "yyyy-mm-dd hh:nn[:ss[.zzz]]", a "T" in place of the
// blank, or "hh:nn[:ss]") into days since 1899-12-30. False when the text is none of these.
bool ParseStoredDateTime(std::string_view text, double& days);

} // namespace vantaro
