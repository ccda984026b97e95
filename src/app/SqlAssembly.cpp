#include "app/SqlAssembly.h"

#include "app/ParamLogic.h"

#include "base/Error.h"
#include "base/TextOps.h"
#include "db/Query.h"

#include <cctype>
#include <exception>
#include <vector>

namespace vantaro {

namespace {

// A plain decimal number (sign, digits, an optional fraction), or several separated by commas for
// an "in (...)" list; blanks around each are dropped. Nothing else typed into a number parameter
// reaches the statement, where it would be pasted as SQL. Empty when the text is not such a list.
std::string NumberListText(const std::string& v)
{
    std::string list;
    for (std::size_t from = 0; from <= v.size();) {
        std::size_t comma = v.find(',', from);
        if (comma == std::string::npos)
            comma = v.size();
        const std::string n = Trim(v.substr(from, comma - from));
        from = comma + 1;
        std::size_t i = 0, digits = 0;
        if (i < n.size() && (n[i] == '+' || n[i] == '-'))
            ++i;
        for (; i < n.size() && std::isdigit(static_cast<unsigned char>(n[i])); ++i)
            ++digits;
        if (i < n.size() && n[i] == '.')
            for (++i; i < n.size() && std::isdigit(static_cast<unsigned char>(n[i])); ++i)
                ++digits;
        if (digits == 0 || i != n.size())
            return {};
        list += (list.empty() ? "" : ",") + n;
    }
    return list;
}

// Where a value is inserted, as the statement's own text leaves it: inside one of its string
// literals the value continues that literal; anywhere else it becomes a literal of its own.
enum class TLexState { Code, Literal, Identifier, Comment };

// A value that stays a value: as a string literal of its own, or as the continuation of the literal
// it stands in. Either way each quote inside it is doubled, so nothing it holds ends the literal.
std::string LiteralText(const std::string& v, TLexState where)
{
    switch (where) {
    case TLexState::Literal:
        return ReplaceAll(v, "'", "''");
    case TLexState::Identifier:
        return ReplaceAll(v, "\"", "\"\"");
    case TLexState::Comment: // nor opens one inside it, which PostgreSQL would nest
        return ReplaceAll(ReplaceAll(v, "*/", "* /"), "/*", "/ *");
    case TLexState::Code:
        break;
    }
    return QuoteText(v);
}

// The text that stands for a given value in the statement.
std::string Replacement(const TQryPack& slot, const std::string& v, TLexState where)
{
    // The database reads a statement up to its first NUL: the rest of the statement would go.
    if (v.find('\0') != std::string::npos)
        throw Error(ParameterLabel(slot) + "的值中有空字符（NUL）");
    switch (slot.Style) {
    case TEditStyle::esDate: {
        std::string date;
        if (ReadDateEntry(v, date) == TDateEntry::NotADate)
            throw Error(NotADateMessage(ParameterLabel(slot), date));
        return LiteralText(v, where);
    }
    case TEditStyle::esString:
    case TEditStyle::esError:
        return LiteralText(v, where);
    case TEditStyle::esNumber: {
        const std::string list = NumberListText(v);
        if (list.empty())
            throw Error(ParameterLabel(slot) + "的值“" + v + "”不是数字");
        return list;
    }
    case TEditStyle::esCombobox:
    case TEditStyle::esStringList:
        // The code comes from the database (the list's SQL): it is quoted like a typed value, so a
        // stored code cannot carry SQL either.
        for (std::size_t i = 0; i < slot.DisplayList.size(); ++i)
            if (SameText(slot.DisplayList[i], v)) {
                if (i >= slot.CodeList.size())
                    break;
                if (slot.CodeList[i].find('\0') != std::string::npos)
                    throw Error(ParameterLabel(slot) + "的选项“" + v + "”的代码中有空字符（NUL）");
                return LiteralText(slot.CodeList[i], where);
            }
        throw Error(ParameterLabel(slot) + "的值“" + v + "”不在可选列表中");
    case TEditStyle::esCheckBox:
        if (v != "0" && v != "1")
            throw Error(ParameterLabel(slot) + "是复选框，值应为 0 或 1，而不是“" + v + "”");
        return v;
    }
    return LiteralText(v, where);
}

// The lexical state after `c` (at `i` of `text`) in state `s`; `skip` is set when the character
// after it belongs to the same token (the second "*" of "/*", the "/" of "*/").
TLexState NextLexState(TLexState s, std::string_view text, std::size_t i, bool& skip)
{
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    skip = false;
    switch (s) {
    case TLexState::Code:
        if (c == '\'')
            return TLexState::Literal;
        if (c == '"')
            return TLexState::Identifier;
        if (c == '/' && next == '*') {
            skip = true;
            return TLexState::Comment;
        }
        return s;
    case TLexState::Literal: // a doubled quote leaves and enters again
        return c == '\'' ? TLexState::Code : s;
    case TLexState::Identifier:
        return c == '"' ? TLexState::Code : s;
    case TLexState::Comment:
        if (c == '*' && next == '/') {
            skip = true;
            return TLexState::Code;
        }
        return s;
    }
    return s;
}

} // namespace

std::string ParameterLabel(const TQryPack& slot)
{
    const std::string tip = Trim(slot.Tip);
    return "参数“" + (tip.empty() ? Trim(slot.Name) : tip) + "”";
}

std::string Substitute(std::string_view text, TSlots& slots, const TEditStringSource& editString,
                       TRunState& state)
{
    // Every value is read and recorded first, in slot order, as the panel gives them.
    struct TFill {
        std::string placeholder; // "<name>" of a given value
        std::string block;       // "{fragment}" of an empty one
        const TQryPack* slot = nullptr;
        std::string value;
    };
    std::vector<TFill> fills;
    for (int i = 0; i < kSlotCount; ++i) {
        TQryPack& slot = slots[static_cast<std::size_t>(i)];
        if (!slot.Used)
            continue;
        slot.Value = editString(i);
        const std::string v = Trim(slot.Value);
        if (slot.Flag == "B") {
            state.RememberedStart = v;
        } else if (slot.Flag == "E") {
            state.RememberedEnd = v;
        } else if (!slot.Flag.empty()) {
            slot.Report.VarName = slot.Flag;
            slot.Report.VarValue = v;
        } else {
            slot.Report = {};
        }
        state.StartTime = state.RememberedStart;
        state.EndTime = state.RememberedEnd;
        TFill fill{{}, {}, &slot, v};
        if (!v.empty()) {
            // Checked now, so that a refused value stops the run before any SQL is made.
            Replacement(slot, v, TLexState::Code);
            fill.placeholder = "<" + Trim(slot.Name) + ">";
        } else {
            fill.block = "{" + Trim(slot.Fragment) + "}";
        }
        fills.push_back(std::move(fill));
    }

    // One pass over the query text: an inserted value is never scanned again, so a placeholder, a
    // brace or a quote inside a value stays part of the value.
    std::string sql;
    sql.reserve(text.size());
    TLexState lex = TLexState::Code;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '{' || c == '<') {
            const TFill* hit = nullptr;
            for (const TFill& f : fills) {
                const std::string& pattern = c == '{' ? f.block : f.placeholder;
                if (!pattern.empty() && text.substr(i, pattern.size()) == pattern) {
                    hit = &f;
                    break;
                }
            }
            if (hit && c == '{') { // the optional block of an empty parameter disappears
                sql += ' ';
                i += hit->block.size();
                continue;
            }
            if (hit) {
                sql += Replacement(*hit->slot, hit->value, lex);
                i += hit->placeholder.size();
                continue;
            }
        }
        if (c == '{' || c == '}') {
            sql += ' '; // the braces of a filled block
            ++i;
            continue;
        }
        bool skip = false;
        lex = NextLexState(lex, text, i, skip);
        sql += c;
        if (skip)
            sql += text[++i];
        ++i;
    }
    return sql;
}

std::string AssembleSql(const std::string& queryText, TSlots& slots, const TEditStringSource& editString,
                        TRunState& state, const TCrossTabGenerator& crossTab)
{
    // The definition is substituted before it is read, so the generated statement holds no braces or
    // placeholders of its own; substituting it again could only damage case values that contain
    // them.
    std::string sql = IsCrossTab(queryText)
        ? crossTab(ReadCrossDefinition(Substitute(queryText, slots, editString, state)))
        : Substitute(queryText, slots, editString, state);
    if (Trim(sql).empty())
        return {};
    return sql;
}

TRunOutcome OpenResult(TQuery& query1, const std::string& workingSql)
{
    TRunOutcome out;
    out.Executed = true;
    out.WorkingSql = workingSql;
    query1.Close();
    query1.SQL().Clear();
    query1.SQL().Add(workingSql);
    out.Memo2Text = query1.SQL().Text();
    try {
        query1.Open();
    } catch (const std::exception& e) {
        out.Failure = TOpenFailure{"Error", e.what()};
    }
    return out;
}

TRunOutcome PerformRun(const std::string& queryText, TSlots& slots, const TEditStringSource& editString,
                       TRunState& state, const TCrossTabGenerator& crossTab, TQuery& query1)
{
    std::string sql = AssembleSql(queryText, slots, editString, state, crossTab);
    if (sql.empty())
        return {};
    return OpenResult(query1, sql);
}

} // namespace vantaro
