/*
 * Opens and runs the program's database connection through QtSql, and runs SQLite statements on
 * SQLite's own handle. Open reads the alias settings, picks the Qt driver and the dialect, and
 * makes the session read-only unless writes are allowed; on SQLite it also registers extra
 * functions and checks the file. ExecSQL runs the program's own statements with the session made
 * writable for that call only. OpenCursor and LoadResult read query results into a TResultSet
 * through TSqliteCursor or TQtCursor, which map column types and turn stored date-times into day
 * numbers. Before a statement starts on a QtSql driver, FinishOtherReads makes every other
 * attached query that is still loading read its remaining rows.
 */
#include "db/Database.h"
#include "base/TextOps.h"

#include "base/DateTime.h"
#include "base/Error.h"
#include "base/Variant.h"
#include "db/Query.h"
#include "db/SqliteFunctions.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <memory>

namespace vantaro {

namespace {

// Said after the engine's message when a statement was refused for wanting to write on a read-only
// connection, so that the operator learns why and where it is configured.
std::string ReadOnlyHint()
{
    // The key name is taken from kAllowWritesKey, so the hint names the same key that
    // ReadConnectionSettings reads.
    return std::string("（数据库连接是只读的；要让查询写入数据，在 vantaro.ini 的 [system] 节中写 ") + kAllowWritesKey + "=1）";
}

// The engine's words for a refused write: SQLSTATE 25006 (PostgreSQL, ODBC), MySQL's error 1792.
bool IsReadOnlyRefusal(const QSqlError& e)
{
    const QString code = e.nativeErrorCode();
    // 25006 may appear anywhere inside the native code, but 1792 must be the whole code; any other
    // refusal gets no hint.
    return code.contains(QLatin1String("25006")) || code == QLatin1String("1792");
}

// The SQL that makes the session read-only again, or writable for the program's own statements;
// null where the engine has none (ODBC sets its access mode when connecting).
const char* SessionAccessSql(TDriverKind driver, bool readOnly)
{
    switch (driver) {
    case TDriverKind::Sqlite:
        // query_only makes SQLite refuse statements that change the database while the connection
        // stays open.
        return readOnly ? "pragma query_only = 1" : "pragma query_only = 0";
    case TDriverKind::Postgres:
        return readOnly ? "set session characteristics as transaction read only"
                        : "set session characteristics as transaction read write";
    case TDriverKind::Mysql:
        return readOnly ? "set session transaction read only" : "set session transaction read write";
    case TDriverKind::Odbc:
        break;
    }
    return nullptr;
}

std::string ErrorText(const QSqlError& e)
{
    // Prefers the engine's own message, then the driver's, then Qt's combined text. An error with
    // none of them gives an empty string, which Open then leaves out of its message.
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.driverText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    return text.toStdString();
}

// The database a connection failure is about, as the user configured it: the file or data source
// and the configuration section that names it (a password inside an ODBC connection string is
// left out).
std::string ConnectionTarget(const TConnectionSettings& s, const std::string& iniPath, const std::string& alias)
{
    // FromSection decides whether the message names the section or says that the embedded default
    // was used.
    const std::string where = s.FromSection ? "（" + iniPath + " 的 [" + alias + "] 节）"
                                            : "（" + iniPath + " 中没有 [" + alias + "] 节，用程序目录中的默认数据库）";
    switch (s.Driver) {
    case TDriverKind::Sqlite:
        return "数据库文件 " + s.Database + where;
    case TDriverKind::Odbc: {
        std::string dsn;
        // Walks the text part by part between semicolons. The loop runs while start is at most the
        // size, so a last part without a trailing ';' is also seen, and empty parts from ";;" are
        // skipped. Keys are trimmed and upper-cased, so "DSN=his;UID=a; pwd =x" gives
        // "DSN=his;UID=a". A plain data source name has no '=' and is kept whole.
        for (std::size_t start = 0; start <= s.Database.size();) {
            std::size_t end = s.Database.find(';', start);
            if (end == std::string::npos)
                end = s.Database.size();
            const std::string part = s.Database.substr(start, end - start);
            const std::string key = UpperCase(Trim(part.substr(0, part.find('='))));
            if (!part.empty() && key != "PWD" && key != "PASSWORD")
                dsn += (dsn.empty() ? "" : ";") + part;
            start = end + 1;
        }
        return "ODBC 数据源 " + dsn + where;
    }
    case TDriverKind::Postgres:
        return "PostgreSQL 数据库 " + s.Database + (s.Server.empty() ? std::string() : "（服务器 " + s.Server + "）") + where;
    case TDriverKind::Mysql:
        return "MySQL 数据库 " + s.Database + (s.Server.empty() ? std::string() : "（服务器 " + s.Server + "）") + where;
    }
    // Reached only for a driver value outside the four cases.
    return where;
}

// Converts as UTF-8 with an explicit length, so the view need not end in a null character.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Whether the text is a single statement: nothing but blanks and ";" after the first ";" that
// stands outside literals, quoted names and comments. PostgreSQL's $tag$ quoting counts as a literal.
bool HoldsOneStatement(std::string_view sql)
{
    // skipTo moves i past the next occurrence of end, or to the end of the text when there is
    // none. An unclosed literal or comment therefore swallows the rest, and the text counts as one
    // statement.
    std::size_t i = 0;
    const auto skipTo = [&](std::string_view end) {
        const std::size_t at = sql.find(end, i);
        i = at == std::string_view::npos ? sql.size() : at + end.size();
    };
    while (i < sql.size()) {
        const char c = sql[i];
        // Single quotes, double quotes and backquotes each end at the next copy of the same
        // character.
        if (c == '\'' || c == '"' || c == '`') {
            ++i;
            skipTo(std::string_view(&c, 1)); // a doubled quote leaves and enters again
        } else if (c == '[') {
            // A bracketed name ends at the first ']'.
            ++i;
            skipTo("]");
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            // A line comment ends at the newline; a trailing comment with no newline ends the
            // scan.
            skipTo("\n");
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            i += 2;
            skipTo("*/");
        } else if (c == '$') {
            // Reads a tag made of letters, digits and underscores. Only a '$' right after the tag
            // makes it a dollar quote, as in $body$ … $body$ or $$ … $$. Otherwise, as with a $1
            // parameter, scanning goes on after the tag.
            std::size_t end = i + 1;
            while (end < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_'))
                ++end;
            if (end < sql.size() && sql[end] == '$') {
                const std::string tag(sql.substr(i, end + 1 - i));
                i = end + 1;
                skipTo(tag);
            } else {
                i = end;
            }
        } else if (c == ';') {
            // After the first separating ';', any other character, even a comment, means a second
            // statement: "select 1; -- x" returns false.
            for (++i; i < sql.size(); ++i)
                if (sql[i] != ';' && !std::isspace(static_cast<unsigned char>(sql[i])))
                    return false;
        } else {
            ++i;
        }
    }
    return true;
}

// Rest of a statement after the first one: only blanks and semicolons may follow.
bool OnlySeparatorsLeft(const char* tail)
{
    // A null tail counts as nothing left.
    for (; tail && *tail; ++tail)
        if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';')
            return false;
    return true;
}

// A date becomes its Julian day number less a fixed offset. A time becomes a fraction of a day, so
// 18:00 gives 0.75.
double DaysOf(const QDate& d) { return static_cast<double>(d.toJulianDay() - 2415019); }
double DaysOf(const QTime& t) { return t.msecsSinceStartOfDay() / 86400000.0; }

// Reads exactly count decimal digits at i and moves i past them, so "0930" with count 4 gives 930.
// Too few characters or any non-digit returns -1 and leaves i where it was.
int Digits(std::string_view s, std::size_t& i, std::size_t count)
{
    if (i + count > s.size())
        return -1;
    int v = 0;
    for (std::size_t k = 0; k < count; ++k) {
        char c = s[i + k];
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    i += count;
    return v;
}

// Accepts hh:mm, hh:mm:ss or hh:mm:ss followed by a fraction. The fraction's digits are scaled to
// milliseconds with the first digit times 100, so ".5" gives 500 and ".123" gives 123, while each
// digit past the third adds less than one and is truncated away. A '.' with no digits after it
// fails. TryEncodeTime judges the ranges, and fraction is written only on success.
bool ParseTimePart(std::string_view s, std::size_t& i, double& fraction)
{
    int h = Digits(s, i, 2);
    if (h < 0 || i >= s.size() || s[i] != ':')
        return false;
    ++i;
    int n = Digits(s, i, 2);
    if (n < 0)
        return false;
    int sec = 0, ms = 0;
    if (i < s.size() && s[i] == ':') {
        ++i;
        sec = Digits(s, i, 2);
        if (sec < 0)
            return false;
        if (i < s.size() && s[i] == '.') {
            ++i;
            double scale = 100;
            bool any = false;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                ms += static_cast<int>((s[i] - '0') * scale);
                scale /= 10;
                any = true;
                ++i;
            }
            if (!any)
                return false;
        }
    }
    double t;
    if (!TryEncodeTime(h, n, sec, ms, t))
        return false;
    fraction = t;
    return true;
}

// Qt loads its SQL driver plugins only under an application object. The program creates one at
// start; tools and tests that use this layer alone get a minimal one here, once: Qt allows one per
// process, and it keeps the arguments it was given for its whole life (never freed).
void EnsureApplicationObject()
{
    // An application object that already exists, made by the program or by anything else, is used
    // as it is.
    if (QCoreApplication::instance())
        return;
    struct MinimalApplication {
        int argc = 1;
        char name[8] = "vantaro";
        char* argv[2] = {name, nullptr};
        QCoreApplication app{argc, argv};
    };
    // The function-local static runs the new only on the first call that finds no application. The
    // object is never deleted, so argc and argv stay valid for Qt's whole life.
    static MinimalApplication* minimal = new MinimalApplication;
    (void)minimal;
}

} // namespace

bool ParseStoredDateTime(std::string_view text, double& days)
{
    std::string_view s = text;
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    std::size_t i = 0;
    // Text with ':' as its third character, such as "08:30" or "08:30:15.5", is a bare time and
    // gives only the fraction of a day (08:30 gives about 0.354). Any characters left after the
    // time make it fail.
    if (s.size() >= 5 && s[2] == ':') {
        double t;
        if (!ParseTimePart(s, i, t) || i != s.size())
            return false;
        days = t;
        return true;
    }
    // Otherwise the text must start with yyyy-mm-dd, and TryEncodeDate decides whether y, m and d
    // form a date.
    int y = Digits(s, i, 4);
    if (y < 0 || i >= s.size() || s[i] != '-')
        return false;
    ++i;
    int m = Digits(s, i, 2);
    if (m < 0 || i >= s.size() || s[i] != '-')
        return false;
    ++i;
    int d = Digits(s, i, 2);
    double date;
    if (d < 0 || !TryEncodeDate(y, m, d, date))
        return false;
    double time = 0;
    // A date may be followed by ' ' or 'T' and a time, which must then run to the end. days is
    // written only when the whole text parses.
    if (i < s.size()) {
        if (s[i] != ' ' && s[i] != 'T')
            return false;
        ++i;
        if (!ParseTimePart(s, i, time) || i != s.size())
            return false;
    }
    // Before 1899-12-30 the fraction still counts forward from the (negative) day.
    days = date < 0 ? date - time : date + time;
    return true;
}

TDatabase::TDatabase()
{
    // A process-wide atomic counter gives each instance its own Qt connection name, since
    // QSqlDatabase keeps connections by name; the first instance gets vantaro.connection.1.
    static std::atomic<int> counter{0};
    connectionName_ = "vantaro.connection." + std::to_string(++counter);
}

TDatabase::~TDatabase()
{
    try {
        Close();
    } catch (...) {
        // Closing cannot report anything useful from a destructor.
    }
    // Iterates over a copy, so the loop stays valid if SetDatabase changes datasets_.
    for (TQuery* q : std::vector<TQuery*>(datasets_))
        q->SetDatabase(nullptr);
}

void TDatabase::SetParam(const std::string& name, const std::string& value)
{
    // Names are compared with SameText. A matching name gets the new value; otherwise the pair is
    // appended, and the order of insertion is kept.
    for (auto& p : params_)
        if (SameText(p.first, name)) {
            p.second = value;
            return;
        }
    params_.emplace_back(name, value);
}

std::string TDatabase::Param(const std::string& name) const
{
    for (const auto& p : params_)
        if (SameText(p.first, name))
            return p.second;
    // An unknown name gives an empty string, the same as a name that was set to empty.
    return {};
}

void TDatabase::Attach(TQuery* q)
{
    // Attaching the same query twice keeps one entry.
    if (std::find(datasets_.begin(), datasets_.end(), q) == datasets_.end())
        datasets_.push_back(q);
}

void TDatabase::Detach(TQuery* q) { datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), q), datasets_.end()); }

void TDatabase::Open()
{
    // Open on an open connection does nothing, so ExecSQL and OpenCursor can call it every time.
    if (connected_)
        return;
    EnsureApplicationObject();
    TConnectionSettings s = ReadConnectionSettings(IniFileName, AliasName);
    // A user name and password from the section win; the "user name" and "password" params only
    // fill in what the section leaves empty.
    if (s.UserName.empty())
        s.UserName = Param("user name");
    if (s.Password.empty())
        s.Password = Param("password");

    // Every kind not named here falls to QPSQL, which is the Postgres case.
    const char* driver = s.Driver == TDriverKind::Sqlite ? "QSQLITE"
                       : s.Driver == TDriverKind::Odbc   ? "QODBC"
                       : s.Driver == TDriverKind::Mysql  ? "QMYSQL"
                                                         : "QPSQL";
    const std::string target = ConnectionTarget(s, IniFileName, AliasName);
    // Both checks run before any connection is added under connectionName_, so a failure here
    // leaves nothing to remove.
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw Error("无法连接" + target + "：数据库驱动 " + driver + " 没有安装");
    if (s.Driver == TDriverKind::Sqlite && !std::filesystem::exists(s.Database))
        // QSQLITE would create an empty file; a missing database must not look like an empty one.
        throw Error("无法连接" + target + "：文件不存在");

    bool ok;
    std::string message;
    {
        // The block limits the life of this QSqlDatabase handle, so no copy of it is left when
        // removeDatabase runs below.
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, Q(connectionName_));
        db.setDatabaseName(Q(s.Database));
        if (!s.Server.empty())
            db.setHostName(Q(s.Server));
        if (s.Port > 0)
            db.setPort(s.Port);
        if (!s.UserName.empty())
            db.setUserName(Q(s.UserName));
        if (!s.Password.empty())
            db.setPassword(Q(s.Password));
        std::string options = s.Options;
        // For ODBC, read-only mode goes in as a connect option, because SessionAccessSql has no
        // statement for that driver.
        if (s.ReadOnly && s.Driver == TDriverKind::Odbc)
            options += (options.empty() ? "" : ";") + std::string("SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY");
        if (!options.empty())
            db.setConnectOptions(Q(options));
        ok = db.open();
        if (!ok) {
            message = ErrorText(db.lastError());
        } else {
            // Numbers are fetched as doubles rather than as exact values.
            db.driver()->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
            TSqlDialect dialect = TSqlDialect::Other;
            switch (db.driver()->dbmsType()) {
            case QSqlDriver::MSSqlServer: dialect = TSqlDialect::SqlServer; break;
            case QSqlDriver::PostgreSQL: dialect = TSqlDialect::PostgreSQL; break;
            case QSqlDriver::SQLite: dialect = TSqlDialect::SQLite; break;
            case QSqlDriver::MySqlServer: dialect = TSqlDialect::MySQL; break;
            default: break;
            }
            // For the three native drivers the configured kind overrides what the driver reports.
            // Only ODBC keeps the reported engine, such as SQL Server behind a data source.
            if (s.Driver == TDriverKind::Sqlite)
                dialect = TSqlDialect::SQLite;
            else if (s.Driver == TDriverKind::Postgres)
                dialect = TSqlDialect::PostgreSQL;
            else if (s.Driver == TDriverKind::Mysql)
                dialect = TSqlDialect::MySQL;
            if (s.Driver == TDriverKind::Mysql) {
                // Text as the saved queries (written for SQL Server) mean it: "name" is a name, and a
                // backslash in a literal is a backslash, as the program's own quoting assumes.
                QSqlQuery mode(db);
                if (!mode.exec(QStringLiteral("set session sql_mode = concat_ws(',', @@session.sql_mode, 'ANSI_QUOTES', 'NO_BACKSLASH_ESCAPES')"))) {
                    ok = false;
                    message = ErrorText(mode.lastError());
                }
            }
            if (ok && s.ReadOnly && s.Driver != TDriverKind::Sqlite) {
                if (const char* sql = SessionAccessSql(s.Driver, true)) {
                    QSqlQuery access(db);
                    if (!access.exec(QString::fromUtf8(sql))) {
                        ok = false;
                        message = ErrorText(access.lastError());
                    }
                }
            }
            // A Dialect given in the settings overrides both the reported and the configured
            // engine.
            dialect_ = s.Dialect.value_or(dialect);
            if (s.Driver == TDriverKind::Sqlite) {
                // The driver's handle is a QVariant; the raw pointer is taken out only when the
                // variant's type is named sqlite3*.
                QVariant h = db.driver()->handle();
                if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
                    sqlite_ = *static_cast<sqlite3* const*>(h.constData());
                if (!sqlite_) {
                    ok = false;
                    message = "The SQLite driver gave no connection handle";
                } else {
                    try {
                        // RegisterSqlServerFunctions reports failure by throwing Error, which
                        // turns into a failed open carrying its message.
                        RegisterSqlServerFunctions(sqlite_);
                    } catch (const Error& e) {
                        ok = false;
                        message = e.what();
                    }
                    // SQLite reads the file at the first statement: a file that is no database
                    // fails here, at the connection, rather than in whatever query comes first.
                    if (ok && sqlite3_exec(sqlite_, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
                        ok = false;
                        message = sqlite3_errmsg(sqlite_);
                    }
                    // Runs only when every earlier step succeeded, and always after the file
                    // check.
                    if (ok && s.ReadOnly && sqlite3_exec(sqlite_, SessionAccessSql(s.Driver, true), nullptr, nullptr, nullptr) != SQLITE_OK) {
                        ok = false;
                        message = sqlite3_errmsg(sqlite_);
                    }
                }
            }
            // Any failure after a successful db.open() closes the connection before the removal
            // below.
            if (!ok)
                db.close();
        }
    }
    if (!ok) {
        // sqlite_ is cleared so that a failed open leaves no handle behind. The named connection
        // is removed so that the next Open can add it again.
        sqlite_ = nullptr;
        QSqlDatabase::removeDatabase(Q(connectionName_));
        // Which file or data source of the configuration failed, then the engine's own words.
        throw Error("无法连接" + target + (message.empty() ? std::string() : "：" + message));
    }
    // Settings are kept only on success; SetSessionAccess, ExecSQL and OpenCursor read the driver
    // and ReadOnly from them.
    settings_ = std::move(s);
    connected_ = true;
}

void TDatabase::Close()
{
    // Open queries are closed first, even when the connection is already closed.
    for (TQuery* q : std::vector<TQuery*>(datasets_))
        q->Close();
    if (!connected_)
        return;
    connected_ = false;
    sqlite_ = nullptr;
    {
        // The false argument keeps this lookup from opening the connection again.
        QSqlDatabase db = QSqlDatabase::database(Q(connectionName_), false);
        db.close();
    }
    QSqlDatabase::removeDatabase(Q(connectionName_));
}

void TDatabase::SetSessionAccess(bool readOnly)
{
    // ODBC gets null here, so this does nothing and the connection keeps the access mode it was
    // given when connecting.
    const char* sql = SessionAccessSql(settings_.Driver, readOnly);
    if (!sql)
        return;
    if (sqlite_) {
        if (sqlite3_exec(sqlite_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw Error(sqlite3_errmsg(sqlite_));
        return;
    }
    QSqlQuery q(QSqlDatabase::database(Q(connectionName_), false));
    if (!q.exec(QString::fromUtf8(sql)))
        throw Error(ErrorText(q.lastError()));
}

long long TDatabase::ExecSQL(std::string_view text)
{
    // Opens on demand. FinishOtherReads(nullptr) finishes every loading query, since none of them
    // is the caller.
    Open();
    FinishOtherReads(nullptr);
    // The program's own statements may write; the session is read-only again before anything else
    // runs on it.
    if (settings_.ReadOnly) {
        // The session is set back to read-only after the statement, also when it throws. If
        // restoring fails, that error propagates, and in the catch it replaces the statement's
        // error.
        SetSessionAccess(false);
        try {
            const long long changed = ExecWritable(text);
            SetSessionAccess(true);
            return changed;
        } catch (...) {
            SetSessionAccess(true);
            throw;
        }
    }
    return ExecWritable(text);
}

long long TDatabase::ExecWritable(std::string_view text)
{
    // AdaptSql rewrites the text for the connection's dialect before it runs.
    std::string sql = AdaptSql(text, dialect_);
    if (sqlite_) {
        char* err = nullptr;
        // sqlite3_exec runs each statement of the text in turn, so a script works here, and it
        // stops at the first failure. The engine's message is freed after it is copied.
        if (sqlite3_exec(sqlite_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string message = err ? err : sqlite3_errmsg(sqlite_);
            sqlite3_free(err);
            throw Error(message);
        }
        // sqlite3_changes64 gives the rows changed by the most recently completed insert, update
        // or delete on this connection.
        return sqlite3_changes64(sqlite_);
    }
    QSqlQuery q(QSqlDatabase::database(Q(connectionName_), false));
    if (!q.exec(Q(sql)))
        throw Error(ErrorText(q.lastError()));
    // numRowsAffected gives -1 where the driver cannot tell.
    return q.numRowsAffected();
}

// ---- reading results ----

namespace {

// A statement on SQLite's own handle: values arrive as SQLite stores them, date-times declared as
// such are turned into days.
class TSqliteCursor final : public TResultCursor {
public:
    // Prepares exactly one statement; tail points just after it and may hold only blanks and ';'.
    TSqliteCursor(sqlite3* db, const std::string& sql, TResultSet& out, bool readOnly)
        : db_(db), out_(out), readOnly_(readOnly)
    {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK)
            throw Error(sqlite3_errmsg(db_));
        stmt_.reset(raw);
        // Text made only of blanks or comments prepares successfully with a null statement, which
        // is caught here.
        if (!stmt_)
            throw Error("The SQL text holds no statement");
        if (!OnlySeparatorsLeft(tail))
            throw Error("The SQL text holds more than one statement");
        // query_only refuses changes to the tables; this also refuses what changes the file
        // otherwise (a pragma that sets the journal mode), before anything runs.
        if (readOnly_ && !sqlite3_stmt_readonly(raw))
            throw Error(sqlite3_errstr(SQLITE_READONLY) + ReadOnlyHint());
        const int n = sqlite3_column_count(raw);
        if (n == 0)
            throw Error("The statement returned no result set");
        declared_.resize(static_cast<std::size_t>(n));
        dates_.resize(static_cast<std::size_t>(n));
        sizeFromValues_.resize(static_cast<std::size_t>(n));
        for (int c = 0; c < n; ++c) {
            TColumnInfo info;
            const char* name = sqlite3_column_name(raw, c);
            info.Name = name ? name : "";
            const char* decl = sqlite3_column_decltype(raw, c);
            TMappedType mapped = MapSqliteDeclaredType(decl ? decl : "");
            info.DataType = mapped.DataType;
            info.Size = mapped.Size;
            // declared_ records whether the declared type maps to a known type. Columns with no
            // mapping get their type from their values in SettleColumns.
            declared_[c] = mapped.DataType != ftUnknown;
            dates_[c] = IsDateTimeType(mapped.DataType);
            // Sizes come from the values for undeclared columns and for string types declared with
            // no length.
            sizeFromValues_[c] = !declared_[c] || (IsStringType(mapped.DataType) && mapped.Size == 0);
            out_.AddColumn(std::move(info));
        }
    }

    bool Fetch(std::size_t maxRows) override
    {
        sqlite3_stmt* raw = stmt_.get();
        const int n = out_.ColumnCount();
        // Reads at most maxRows rows. It returns true when more may follow and false once SQLite
        // reports the end, so a call with SIZE_MAX reads everything.
        for (std::size_t read = 0; read < maxRows; ++read) {
            const int rc = sqlite3_step(raw);
            if (rc == SQLITE_DONE)
                return false;
            if (rc != SQLITE_ROW)
                throw Error(sqlite3_errmsg(db_) + std::string(readOnly_ && (rc & 0xff) == SQLITE_READONLY ? ReadOnlyHint() : ""));
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(raw, c)) {
                case SQLITE_INTEGER:
                    out_.PutInt(c, sqlite3_column_int64(raw, c));
                    break;
                case SQLITE_FLOAT:
                    out_.PutFloat(c, sqlite3_column_double(raw, c));
                    break;
                case SQLITE_TEXT: {
                    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
                    std::string_view v(p, static_cast<std::size_t>(sqlite3_column_bytes(raw, c)));
                    double days;
                    // Text in a date-time column becomes a day number when ParseStoredDateTime
                    // accepts it. Text it rejects is stored as text, so a bad value still shows.
                    if (dates_[c] && ParseStoredDateTime(v, days))
                        out_.PutFloat(c, days);
                    else
                        out_.PutText(c, v);
                    break;
                }
                case SQLITE_BLOB: {
                    auto* p = static_cast<const char*>(sqlite3_column_blob(raw, c));
                    // A blob is passed as bytes through PutText; a zero-length blob can give a
                    // null pointer, which is replaced by an empty string.
                    out_.PutText(c, std::string_view(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(raw, c))));
                    break;
                }
                default:
                    // SQLITE_NULL and any other type code store a null.
                    out_.PutNull(c);
                    break;
                }
            }
            out_.EndRow();
        }
        return true;
    }

    void SettleColumns() override
    {
        for (int c = 0; c < out_.ColumnCount(); ++c) {
            TColumnInfo& info = out_.Columns()[c];
            if (!declared_[c]) {
                // A computed column: its values decide.
                unsigned seen = out_.SeenTags(c);
                auto has = [&](TCellTag t) { return (seen & (1u << unsigned(t))) != 0; };
                // SeenTags holds one bit per TCellTag seen in the column. Text wins over floats
                // and floats over integers, so a column holding 1 and 2.5 becomes ftFloat, and a
                // column of nulls only becomes ftString.
                if (has(TCellTag::Text))
                    info.DataType = ftString;
                else if (has(TCellTag::Float))
                    info.DataType = ftFloat;
                else if (has(TCellTag::Int))
                    info.DataType = out_.IntsFit32(c) ? ftInteger : ftLargeint;
                else
                    info.DataType = ftString;
                info.Size = 0;
            }
            // For string types the size becomes the longest text read, so this must run after all
            // rows have been fetched.
            if (sizeFromValues_[c] && IsStringType(info.DataType))
                info.Size = out_.LongestText(c);
        }
    }

private:
    sqlite3* db_;
    TResultSet& out_;
    bool readOnly_;
    // The statement is finalized when the cursor goes away, also when the constructor throws after
    // reset.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt_{nullptr, sqlite3_finalize};
    std::vector<bool> declared_;
    std::vector<bool> dates_;
    std::vector<bool> sizeFromValues_; // computed columns, and text declared without a length
};

// A statement through a QtSql driver (ODBC, PostgreSQL, MySQL), read forward only.
class TQtCursor final : public TResultCursor {
public:
    TQtCursor(const QString& connection, TDriverKind driver, const std::string& sql, TResultSet& out)
        : q_(QSqlDatabase::database(connection, false)), out_(out)
    {
        // Forward only: each row can be read once, in order.
        q_.setForwardOnly(true);
        q_.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        if (!q_.exec(Q(sql)))
            throw Error(ErrorText(q_.lastError()) + (IsReadOnlyRefusal(q_.lastError()) ? ReadOnlyHint() : ""));
        // isSelect tells whether the statement produced a result set. The check comes after exec,
        // so the statement has run either way.
        if (!q_.isSelect())
            throw Error("The statement returned no result set");

        const QSqlRecord rec = q_.record();
        const int n = rec.count();
        sizeFromValues_.resize(static_cast<std::size_t>(n));
        for (int c = 0; c < n; ++c) {
            const QSqlField f = rec.field(c);
            TColumnInfo info;
            info.Name = f.name().toStdString();
            // The driver's own type id is mapped first; MySQL also needs to know whether Qt reads
            // the column as bytes.
            info.DataType = driver == TDriverKind::Postgres ? MapPostgresType(f.typeID())
                            : driver == TDriverKind::Mysql  ? MapMysqlType(f.typeID(), f.metaType().id() == QMetaType::QByteArray)
                                                            : MapOdbcType(f.typeID());
            // Qt's value type decides only when that mapping knows nothing, with text as the
            // fallback.
            if (info.DataType == ftUnknown) {
                switch (f.metaType().id()) {
                case QMetaType::Bool: info.DataType = ftBoolean; break;
                case QMetaType::Short: case QMetaType::UShort: info.DataType = ftSmallint; break;
                case QMetaType::Int: case QMetaType::UInt: info.DataType = ftInteger; break;
                case QMetaType::LongLong: case QMetaType::ULongLong: info.DataType = ftLargeint; break;
                case QMetaType::Double: case QMetaType::Float: info.DataType = ftFloat; break;
                case QMetaType::QDate: info.DataType = ftDate; break;
                case QMetaType::QTime: info.DataType = ftTime; break;
                case QMetaType::QDateTime: info.DataType = ftDateTime; break;
                case QMetaType::QByteArray: info.DataType = ftBlob; break;
                default: info.DataType = ftString; break;
                }
            }
            if (IsStringType(info.DataType)) {
                int len = f.length();
                if (driver == TDriverKind::Mysql)
                    len = MysqlTextSize(f.typeID(), len);
                // A length of zero, a negative length, or one of 2^30 or more counts as unknown,
                // and SettleColumns then takes the size from the values.
                info.Size = len > 0 && len < (1 << 30) ? len : 0;
                sizeFromValues_[c] = info.Size == 0;
            } else if (info.DataType == ftBCD) {
                // For ftBCD, Size holds the field's precision and Precision holds its length, each
                // with negatives clamped to 0.
                info.Size = std::max(0, f.precision());
                info.Precision = std::max(0, f.length());
            }
            out_.AddColumn(std::move(info));
        }
    }

    bool Fetch(std::size_t maxRows) override
    {
        const int n = out_.ColumnCount();
        for (std::size_t read = 0; read < maxRows; ++read) {
            // next() returning false ends the rows; a valid lastError at that point means a
            // failure rather than the end.
            if (!q_.next()) {
                if (q_.lastError().isValid())
                    throw Error(ErrorText(q_.lastError()));
                return false;
            }
            for (int c = 0; c < n; ++c)
                PutValue(c, q_.value(c));
            out_.EndRow();
        }
        return true;
    }

    void SettleColumns() override
    {
        for (int c = 0; c < out_.ColumnCount(); ++c)
            if (sizeFromValues_[c])
                out_.Columns()[c].Size = out_.LongestText(c);
    }

private:
    void PutValue(int c, const QVariant& v)
    {
        // A null value stays null whatever the column type.
        if (v.isNull()) {
            out_.PutNull(c);
            return;
        }
        const TFieldType type = out_.Columns()[c].DataType;
        switch (v.typeId()) {
        case QMetaType::Bool:
            // Booleans are stored as the integers 1 and 0.
            out_.PutInt(c, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
            out_.PutInt(c, v.toLongLong());
            break;
        case QMetaType::Double: case QMetaType::Float:
            out_.PutFloat(c, v.toDouble());
            break;
        case QMetaType::QDate:
            out_.PutFloat(c, DaysOf(v.toDate()));
            break;
        case QMetaType::QTime:
            out_.PutFloat(c, DaysOf(v.toTime()));
            break;
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            double d = DaysOf(dt.date());
            double t = DaysOf(dt.time());
            // As in ParseStoredDateTime, the time is subtracted before day 0, so the fraction
            // still counts forward from the negative day.
            out_.PutFloat(c, d < 0 ? d - t : d + t);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            out_.PutText(c, std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
            break;
        }
        default: {
            // Any other type goes through its text form, and the column's type decides what that
            // text becomes.
            const QByteArray u = v.toString().toUtf8();
            std::string_view text(u.constData(), static_cast<std::size_t>(u.size()));
            double number;
            if (IsDateTimeType(type) && ParseStoredDateTime(text, number)) {
                out_.PutFloat(c, number);
            } else if (IsFloatType(type) || IsIntegerType(type)) {
                // Money comes as text with a currency sign and group separators.
                std::string plain;
                // Keeps only digits, '.', '-', '+', 'e' and 'E', so "$1,234.50" becomes "1234.50".
                // A '(' with no '-' marks a negative amount, so "(12.00)" gives -12.
                for (char ch : text)
                    if ((ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == 'e' || ch == 'E' || ch == '+')
                        plain += ch;
                bool negative = text.find('(') != std::string_view::npos && plain.find('-') == std::string::npos;
                // If nothing numeric is left or TryStrToFloat fails, the original text is kept.
                if (!plain.empty() && TryStrToFloat(plain, number))
                    out_.PutFloat(c, negative ? -number : number);
                else
                    out_.PutText(c, text);
            } else {
                out_.PutText(c, text);
            }
            break;
        }
        }
    }

    QSqlQuery q_;
    TResultSet& out_;
    std::vector<bool> sizeFromValues_;
};

} // namespace

std::unique_ptr<TResultCursor> TDatabase::OpenCursor(std::string_view text, TResultSet& out, const TQuery* reader)
{
    Open();
    // FinishOtherReads skips reader, the query that asks for this cursor.
    FinishOtherReads(reader);
    // out is cleared before anything runs and again on any failure, so a failed open leaves it
    // empty.
    out.Clear();
    std::string sql = AdaptSql(text, dialect_);
    try {
        if (sqlite_)
            return std::make_unique<TSqliteCursor>(sqlite_, sql, out, settings_.ReadOnly);
        if (settings_.ReadOnly && SessionAccessSql(settings_.Driver, true)) {
            // One statement at a time, so that nothing put before it ("set transaction read write;")
            // changes how it runs; and a statement run before may have made the session writable.
            // (ODBC fixes its access mode when connecting: no statement changes it.)
            if (!HoldsOneStatement(sql))
                throw Error("The SQL text holds more than one statement");
            SetSessionAccess(true);
        }
        // Without read-only mode, or on ODBC, the text goes to the driver as it is.
        return std::make_unique<TQtCursor>(Q(connectionName_), settings_.Driver, sql, out);
    } catch (...) {
        out.Clear();
        throw;
    }
}

void TDatabase::LoadResult(std::string_view text, TResultSet& out)
{
    std::unique_ptr<TResultCursor> cursor = OpenCursor(text, out);
    try {
        // Fetch(SIZE_MAX) reads the whole result in its first call. The loop ends when Fetch
        // returns false, and only then are column types and sizes settled from the values.
        while (cursor->Fetch(SIZE_MAX)) {
        }
        cursor->SettleColumns();
    } catch (...) {
        // A failure while reading leaves out empty rather than partly filled.
        out.Clear();
        throw;
    }
}

void TDatabase::FinishOtherReads(const TQuery* reader)
{
    // SQLite steps any number of statements on one connection; drivers reached through QtSql (ODBC
    // to SQL Server above all) may refuse a statement while another still has rows to give.
    if (sqlite_)
        return;
    // Iterates over a copy. Each attached query other than reader that reports Loading() is made
    // to FetchAll() before the new statement runs.
    for (TQuery* q : std::vector<TQuery*>(datasets_))
        if (q != reader && q->Loading())
            q->FetchAll();
}

} // namespace vantaro
