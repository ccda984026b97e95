#include "db/Dialect.h"

#include <cctype>
#include <string>
#include <vector>

namespace vantaro {

std::string_view DialectName(TSqlDialect d)
{
    switch (d) {
    case TSqlDialect::SqlServer: return "SQL Server";
    case TSqlDialect::PostgreSQL: return "PostgreSQL";
    case TSqlDialect::SQLite: return "SQLite";
    default: return "Other";
    }
}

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
    else if (key == "other")
        d = TSqlDialect::Other;
    else
        return false;
    return true;
}

namespace {

bool IsWordChar(char c)
{
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '@' || c == '#' || c == '$' || u >= 0x80;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Walks SQL text, knowing where literals, quoted names and comments are.
class SqlScanner {
public:
    explicit SqlScanner(std::string_view s) : s_(s) {}

    // Length of the literal/comment/quoted name starting at i, 0 when none starts there.
    std::size_t OpaqueLength(std::size_t i) const
    {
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
        if (c == '\'' || c == '"')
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

    std::string_view WordAt(std::size_t i) const
    {
        std::size_t j = i;
        while (j < s_.size() && IsWordChar(s_[j]))
            ++j;
        return s_.substr(i, j - i);
    }

private:
    std::string_view s_;
};

struct PendingLimit {
    int Depth;
    std::string Count;
};

} // namespace

std::string AdaptSql(std::string_view sql, TSqlDialect d)
{
    if (d != TSqlDialect::SQLite && d != TSqlDialect::PostgreSQL)
        return std::string(sql);
    const bool brackets = d == TSqlDialect::PostgreSQL;
    SqlScanner scan(sql);
    std::string out;
    out.reserve(sql.size() + 16);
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
            if (!brackets || !closed) {
                std::size_t end = closed ? j + 1 : sql.size();
                out.append(sql.substr(i, end - i));
                i = end;
                continue;
            }
            out += '"';
            for (char ch : name) {
                if (ch == '"')
                    out += '"';
                out += ch;
            }
            out += '"';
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
            if (wordStart && EqualsNoCase(word, "select")) {
                // select [distinct|all] top N | top (N), not followed by "percent" or "with ties".
                std::size_t j = scan.SkipSpace(i + word.size());
                std::size_t quantifierEnd = i + word.size();
                std::string_view next = scan.WordAt(j);
                if (EqualsNoCase(next, "distinct") || EqualsNoCase(next, "all")) {
                    quantifierEnd = j + next.size();
                    j = scan.SkipSpace(quantifierEnd);
                    next = scan.WordAt(j);
                }
                if (EqualsNoCase(next, "top")) {
                    std::size_t k = scan.SkipSpace(j + 3);
                    bool paren = k < sql.size() && sql[k] == '(';
                    if (paren)
                        k = scan.SkipSpace(k + 1);
                    std::size_t digits = k;
                    while (digits < sql.size() && std::isdigit(static_cast<unsigned char>(sql[digits])))
                        ++digits;
                    std::string count(sql.substr(k, digits - k));
                    std::size_t after = digits;
                    bool ok = !count.empty() && (digits >= sql.size() || !IsWordChar(sql[digits]));
                    if (ok && paren) {
                        after = scan.SkipSpace(digits);
                        ok = after < sql.size() && sql[after] == ')';
                        ++after;
                    }
                    if (ok) {
                        std::size_t rest = scan.SkipSpace(after);
                        std::string_view follow = scan.WordAt(rest);
                        if (EqualsNoCase(follow, "percent") || EqualsNoCase(follow, "with"))
                            ok = false;
                    }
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
            if (d == TSqlDialect::SQLite && wordStart && EqualsNoCase(word, "isnull")) {
                // SQLite parses ISNULL as the postfix operator, so the call never reaches a
                // function of that name; IFNULL is the same function.
                std::size_t j = scan.SkipSpace(i + word.size());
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

std::string QuoteName(std::string_view name, TSqlDialect d)
{
    char open = '"', close = '"';
    if (d == TSqlDialect::SqlServer || d == TSqlDialect::SQLite) {
        open = '[';
        close = ']';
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
    std::string count = std::to_string(n < 0 ? 0 : n);
    if (d == TSqlDialect::SqlServer)
        return "select top " + count + " " + std::string(selectBody);
    return "select " + std::string(selectBody) + " limit " + count;
}

} // namespace vantaro
