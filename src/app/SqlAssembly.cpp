#include "app/SqlAssembly.h"

#include "app/ParamLogic.h"

#include "base/Error.h"
#include "base/TextOps.h"
#include "db/Query.h"

#include <cctype>
#include <exception>

namespace vantaro {

namespace {

// A plain decimal number: sign, digits with an optional fraction, optional exponent. Anything else
// typed into a number parameter would be pasted into the statement as SQL.
bool IsNumberText(const std::string& v)
{
    std::size_t i = 0;
    auto digits = [&] {
        std::size_t start = i;
        while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])))
            ++i;
        return i - start;
    };
    if (i < v.size() && (v[i] == '+' || v[i] == '-'))
        ++i;
    std::size_t mantissa = digits();
    if (i < v.size() && v[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        ++i;
        if (i < v.size() && (v[i] == '+' || v[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == v.size();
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
    case TEditStyle::esNumber:
        if (!IsNumberText(v))
            throw Error(ParameterLabel(slot) + "的值“" + v + "”不是数字");
        return v;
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
