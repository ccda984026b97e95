#include "app/SqlAssembly.h"

#include "app/ParamLogic.h"

#include "base/Error.h"
#include "base/TextOps.h"
#include "db/Query.h"

#include <cctype>
#include <exception>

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

// The text that stands for a given value in the statement.
std::string Replacement(const TQryPack& slot, const std::string& v)
{
    switch (slot.Style) {
    case TEditStyle::esDate: {
        std::string date;
        if (ReadDateEntry(v, date) == TDateEntry::NotADate)
            throw Error(NotADateMessage(ParameterLabel(slot), date));
        return QuoteText(v);
    }
    case TEditStyle::esString:
        return QuoteText(v);
    case TEditStyle::esNumber: {
        const std::string list = NumberListText(v);
        if (list.empty())
            throw Error(ParameterLabel(slot) + "的值“" + v + "”不是数字");
        return list;
    }
    case TEditStyle::esCombobox:
    case TEditStyle::esStringList:
        for (std::size_t i = 0; i < slot.DisplayList.size(); ++i)
            if (SameText(slot.DisplayList[i], v)) {
                if (i >= slot.CodeList.size())
                    break;
                return slot.CodeList[i];
            }
        throw Error(ParameterLabel(slot) + "的值“" + v + "”不在可选列表中");
    case TEditStyle::esCheckBox:
    case TEditStyle::esError:
        break;
    }
    return v;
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
    std::string sql(text);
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
        if (!v.empty())
            sql = ReplaceAll(sql, "<" + Trim(slot.Name) + ">", Replacement(slot, v));
        else
            sql = ReplaceAll(sql, "{" + Trim(slot.Fragment) + "}", " ");
    }
    sql = ReplaceAll(sql, "{", " ");
    return ReplaceAll(sql, "}", " ");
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
