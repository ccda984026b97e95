/*
 * Maps dialects to and from their names and rewrites SQL Server query text for SQLite, PostgreSQL
 * and MySQL in one left-to-right pass. SqlScanner finds literals, comments, quoted names, words
 * and matching parentheses. AdaptSql uses it to copy opaque spans verbatim, requote bracketed
 * names, move TOP counts into LIMIT clauses tracked by parenthesis depth, and replace some
 * function calls through PostgresCall or MysqlCall. Those receive argument text already adapted by
 * a recursive AdaptSql call. QuoteName and SelectFirstRows build text for statements the program
 * writes itself.
 */
#include "db/Dialect.h"
#include "base/TextOps.h"

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace vantaro {

std::string_view DialectName(TSqlDialect d)
{
    switch (d) {
    case TSqlDialect::SqlServer: return "SQL Server";
    case TSqlDialect::PostgreSQL: return "PostgreSQL";
    case TSqlDialect::SQLite: return "SQLite";
    case TSqlDialect::MySQL: return "MySQL";
    default: return "Other";
    }
}

// Blanks are removed anywhere and letters lowered before comparing, so "SQL Server" and "MS SQL"
// both match SqlServer. d is written only on success; on false it keeps its prior value.
bool ParseDialectName(std::string_view text, TSqlDialect& d)
{
    std::string key;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (key == "sqlserver" || key == "mssql" || key == "mssqlserver")
        d = TSqlDialect::SqlServer;
    else if (key == "postgresql" || key == "postgres")
        d = TSqlDialect::PostgreSQL;
    else if (key == "sqlite")
        d = TSqlDialect::SQLite;
    else if (key == "mysql" || key == "mariadb")
        d = TSqlDialect::MySQL;
    else if (key == "other")
        d = TSqlDialect::Other;
    else
        return false;
    return true;
}

namespace {

// "@", "#", "$" and every byte from 0x80 up count as word characters, so T-SQL variables,
// temp-table names and multibyte UTF-8 names scan as single words.
bool IsWordChar(char c)
{
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '@' || c == '#' || c == '$' || u >= 0x80;
}

// Walks SQL text, knowing where literals, quoted names and comments are.
class SqlScanner {
public:
    explicit SqlScanner(std::string_view s) : s_(s) {}

    // Length of the literal/comment/quoted name starting at i, 0 when none starts there.
    std::size_t OpaqueLength(std::size_t i) const
    {
        // Requires i < size. A doubled quote, as in 'it''s', stays inside the literal. An
        // unterminated quote or block comment runs to the end of the text. A line comment stops
        // before its newline.
        char c = s_[i];
        auto until = [&](std::size_t from, char close) {
            std::size_t j = from;
            while (j < s_.size()) {
                if (s_[j] == close) {
                    if (j + 1 < s_.size() && s_[j + 1] == close) { // doubled quote
                        j += 2;
                        continue;
                    }
                    return j + 1 - i;
                }
                ++j;
            }
            return s_.size() - i;
        };
        if (c == '\'' || c == '"' || c == '`')
            return until(i + 1, c);
        if (c == '-' && i + 1 < s_.size() && s_[i + 1] == '-') {
            std::size_t j = s_.find('\n', i);
            return (j == std::string_view::npos ? s_.size() : j) - i;
        }
        if (c == '/' && i + 1 < s_.size() && s_[i + 1] == '*') {
            std::size_t j = s_.find("*/", i + 2);
            return (j == std::string_view::npos ? s_.size() : j + 2) - i;
        }
        return 0;
    }

    // Skips blanks and comments from i.
    std::size_t SkipSpace(std::size_t i) const
    {
        while (i < s_.size()) {
            if (std::isspace(static_cast<unsigned char>(s_[i]))) {
                ++i;
            } else if ((s_[i] == '-' || s_[i] == '/') && OpaqueLength(i) > 0) {
                i += OpaqueLength(i);
            } else {
                break;
            }
        }
        return i;
    }

    // Empty when s_[i] is not a word character, so keyword comparisons on it simply fail.
    std::string_view WordAt(std::size_t i) const
    {
        std::size_t j = i;
        while (j < s_.size() && IsWordChar(s_[j]))
            ++j;
        return s_.substr(i, j - i);
    }

    // Index of the parenthesis closing the one at `open`, skipping literals, comments and bracketed
    // names; npos when it never closes.
    std::size_t MatchingParen(std::size_t open) const
    {
        // The loop starts on the '(' at open, which raises depth to 1; the match is the ')' that
        // brings it back to 0. An unclosed bracketed name moves i past the end, giving npos.
        int depth = 0;
        std::size_t i = open;
        while (i < s_.size()) {
            if (std::size_t n = OpaqueLength(i)) {
                i += n;
                continue;
            }
            const char c = s_[i];
            if (c == '[') {
                std::size_t j = i + 1;
                while (j < s_.size() && !(s_[j] == ']' && (j + 1 >= s_.size() || s_[j + 1] != ']')))
                    j += s_[j] == ']' ? 2 : 1;
                i = j + 1;
                continue;
            }
            if (c == '(')
                ++depth;
            else if (c == ')' && --depth == 0)
                return i;
            ++i;
        }
        return std::string_view::npos;
    }

private:
    std::string_view s_;
};

// The T-SQL call `name(args)` written for PostgreSQL, args already adapted; nothing when the
// function needs no rewriting.
std::optional<std::string> PostgresCall(std::string_view name, const std::string& args)
{
    // Example: year(d) becomes CAST(EXTRACT(YEAR FROM d) AS INTEGER). args is the whole text
    // between the parentheses, so ISNULL(a, b) keeps its comma inside COALESCE(a, b).
    for (const char* part : {"year", "month", "day"})
        if (SameText(name, part)) {
            std::string upper;
            for (const char* p = part; *p; ++p)
                upper += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
            // EXTRACT yields a double; the callers compare and group by whole numbers.
            return "CAST(EXTRACT(" + upper + " FROM " + args + ") AS INTEGER)";
        }
    if (SameText(name, "isnull"))
        return "COALESCE(" + args + ")";
    // LEN does not count trailing blanks.
    if (SameText(name, "len"))
        return "LENGTH(RTRIM(" + args + "))";
    // Only an empty argument list is rewritten; with arguments nothing is returned and the call
    // stays as written.
    if (SameText(name, "getdate")) {
        for (char c : args)
            if (!std::isspace(static_cast<unsigned char>(c)))
                return std::nullopt;
        // The server's local time without a zone, as GETDATE gives it.
        return std::string("LOCALTIMESTAMP");
    }
    return std::nullopt;
}

// The same for MySQL and MariaDB, whose YEAR, MONTH and DAY are those of T-SQL.
std::optional<std::string> MysqlCall(std::string_view name, const std::string& args)
{
    if (SameText(name, "isnull"))
        return "IFNULL(" + args + ")";
    if (SameText(name, "len"))
        return "CHAR_LENGTH(RTRIM(" + args + "))";
    if (SameText(name, "getdate")) {
        for (char c : args)
            if (!std::isspace(static_cast<unsigned char>(c)))
                return std::nullopt;
        return std::string("NOW()");
    }
    return std::nullopt;
}

// A LIMIT waiting to be written: Depth is the parenthesis depth of the select whose TOP was
// removed, Count the digits taken from it.
struct PendingLimit {
    int Depth;
    std::string Count;
};

} // namespace

std::string AdaptSql(std::string_view sql, TSqlDialect d)
{
    if (d != TSqlDialect::SQLite && d != TSqlDialect::PostgreSQL && d != TSqlDialect::MySQL)
        return std::string(sql);
    const bool brackets = d == TSqlDialect::PostgreSQL || d == TSqlDialect::MySQL;
    const char nameQuote = d == TSqlDialect::MySQL ? '`' : '"';
    SqlScanner scan(sql);
    std::string out;
    out.reserve(sql.size() + 16);
    // Removed TOP counts, at most one per depth; depth is never lowered below 0, even by a stray
    // ')'.
    std::vector<PendingLimit> pending;
    int depth = 0;

    std::size_t i = 0;
    while (i < sql.size()) {
        char c = sql[i];
        if (std::size_t n = scan.OpaqueLength(i)) {
            out.append(sql.substr(i, n));
            i += n;
            continue;
        }
        if (c == '[') {
            std::size_t j = i + 1;
            std::string name;
            bool closed = false;
            while (j < sql.size()) {
                if (sql[j] == ']') {
                    if (j + 1 < sql.size() && sql[j + 1] == ']') {
                        name += ']';
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                name += sql[j++];
            }
            // SQLite reads [a]]b] as [a] followed by junk: such names go in double quotes.
            const bool quote = brackets || (d == TSqlDialect::SQLite && name.find(']') != std::string::npos);
            // An unclosed bracket, or on SQLite one whose name has no "]", is copied unchanged.
            // Example: on SQLite [a]]b] becomes "a]b"; on MySQL [x`y] becomes `x``y`.
            if (!quote || !closed) {
                std::size_t end = closed ? j + 1 : sql.size();
                out.append(sql.substr(i, end - i));
                i = end;
                continue;
            }
            out += nameQuote;
            for (char ch : name) {
                if (ch == nameQuote)
                    out += nameQuote;
                out += ch;
            }
            out += nameQuote;
            i = j + 1;
            continue;
        }
        if (c == '(') {
            ++depth;
            out += c;
            ++i;
            continue;
        }
        if (c == ')') {
            // Depth is checked before it is lowered, since a subquery's select ran at the depth
            // its "(" raised. Example: "(select top 2 id from t)" becomes "(select id from t limit
            // 2)".
            if (!pending.empty() && pending.back().Depth == depth) {
                out += " limit " + pending.back().Count;
                pending.pop_back();
            }
            if (depth > 0)
                --depth;
            out += c;
            ++i;
            continue;
        }
        if (IsWordChar(c)) {
            std::string_view word = scan.WordAt(i);
            bool wordStart = i == 0 || !IsWordChar(sql[i - 1]);
            if (wordStart && SameText(word, "select")) {
                // select [distinct|all] top N | top (N), not followed by "percent" or "with ties".
                std::size_t j = scan.SkipSpace(i + word.size());
                // Only "select" or "select distinct" is kept. The blank before TOP and the TOP
                // clause are dropped, and the text after the count stays.
                std::size_t quantifierEnd = i + word.size();
                std::string_view next = scan.WordAt(j);
                if (SameText(next, "distinct") || SameText(next, "all")) {
                    quantifierEnd = j + next.size();
                    j = scan.SkipSpace(quantifierEnd);
                    next = scan.WordAt(j);
                }
                if (SameText(next, "top")) {
                    std::size_t k = scan.SkipSpace(j + 3);
                    bool paren = k < sql.size() && sql[k] == '(';
                    if (paren)
                        k = scan.SkipSpace(k + 1);
                    std::size_t digits = k;
                    while (digits < sql.size() && std::isdigit(static_cast<unsigned char>(sql[digits])))
                        ++digits;
                    std::string count(sql.substr(k, digits - k));
                    std::size_t after = digits;
                    // The count must be plain digits not running into a word, so "top @n" and "top
                    // 5x" stay as written. In the paren form the ")" must follow, and after steps
                    // past it.
                    bool ok = !count.empty() && (digits >= sql.size() || !IsWordChar(sql[digits]));
                    if (ok && paren) {
                        after = scan.SkipSpace(digits);
                        ok = after < sql.size() && sql[after] == ')';
                        ++after;
                    }
                    if (ok) {
                        std::size_t rest = scan.SkipSpace(after);
                        std::string_view follow = scan.WordAt(rest);
                        if (SameText(follow, "percent") || SameText(follow, "with"))
                            ok = false;
                    }
                    // A second select at a depth that already holds a LIMIT, such as after UNION
                    // or in a later statement, keeps its TOP.
                    bool taken = false;
                    for (const PendingLimit& p : pending)
                        taken = taken || p.Depth == depth;
                    if (ok && !taken) {
                        out.append(sql.substr(i, quantifierEnd - i));
                        pending.push_back({depth, count});
                        i = after;
                        continue;
                    }
                }
            }
            // A word right after "." is part of a qualified name and is not rewritten as a call.
            const bool qualified = i > 0 && sql[i - 1] == '.';
            if ((d == TSqlDialect::PostgreSQL || d == TSqlDialect::MySQL) && wordStart && !qualified) {
                std::size_t open = scan.SkipSpace(i + word.size());
                if (open < sql.size() && sql[open] == '(') {
                    std::size_t close = scan.MatchingParen(open);
                    if (close != std::string_view::npos) {
                        // When no rewrite applies, this adapted argument text is discarded and the
                        // main loop scans the parentheses itself.
                        std::string args = AdaptSql(sql.substr(open + 1, close - open - 1), d);
                        if (auto call = d == TSqlDialect::MySQL ? MysqlCall(word, args) : PostgresCall(word, args)) {
                            out += *call;
                            i = close + 1;
                            continue;
                        }
                    }
                }
            }
            if (d == TSqlDialect::SQLite && wordStart && SameText(word, "isnull")) {
                // SQLite parses ISNULL as the postfix operator, so the call never reaches a
                // function of that name; IFNULL is the same function.
                std::size_t j = scan.SkipSpace(i + word.size());
                // Only the call form changes; "x isnull" as an operator has no "(" after it.
                if (j < sql.size() && sql[j] == '(') {
                    out += "ifnull";
                    i += word.size();
                    continue;
                }
            }
            out.append(word);
            i += word.size();
            continue;
        }
        out += c;
        ++i;
    }
    // Pending LIMITs belong to depth 0 or to unclosed parentheses, and the deepest is written
    // first. Example: "select top 3 * from t;" becomes "select * from t limit 3;".
    if (!pending.empty()) {
        // The outermost limit goes before trailing blanks and semicolons.
        std::size_t end = out.size();
        while (end > 0 && (std::isspace(static_cast<unsigned char>(out[end - 1])) || out[end - 1] == ';'))
            --end;
        std::string tail = out.substr(end);
        out.resize(end);
        for (auto it = pending.rbegin(); it != pending.rend(); ++it)
            out += " limit " + it->Count;
        out += tail;
    }
    return out;
}

// Example: "a]b" gives [a]]b] on SQL Server. On MySQL only "`" is doubled, and elsewhere only '"'.
std::string QuoteName(std::string_view name, TSqlDialect d)
{
    char open = '"', close = '"';
    // SQLite has no escape for "]" inside brackets, so it gets the standard quotes.
    if (d == TSqlDialect::SqlServer) {
        open = '[';
        close = ']';
    } else if (d == TSqlDialect::MySQL) {
        open = close = '`';
    }
    std::string out(1, open);
    for (char c : name) {
        out += c;
        if (c == close)
            out += c;
    }
    out += close;
    return out;
}

std::string SelectFirstRows(std::string_view selectBody, int n, TSqlDialect d)
{
    // A negative n becomes 0. Example: ("a from t", 5) gives "select top 5 a from t" on SQL
    // Server, and "select a from t limit 5" on every other dialect, Other included.
    std::string count = std::to_string(n < 0 ? 0 : n);
    if (d == TSqlDialect::SqlServer)
        return "select top " + count + " " + std::string(selectBody);
    return "select " + std::string(selectBody) + " limit " + count;
}

} // namespace vantaro
