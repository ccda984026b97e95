#include "app/TSQLMade.h"

#include "base/TextOps.h"
#include "db/Database.h"

namespace vantaro {

namespace {

const char* const kTotal = "合计";
const char* const kUnnamed = "未命名";

const char* AggregateName(TOperation op)
{
    switch (op) {
    case o_count: return "count";
    case o_avg: return "avg";
    case o_sum: break;
    }
    return "sum";
}

// Case values of these types are written as quoted literals; numbers go in as they read.
bool QuotedType(TFieldType t)
{
    return IsStringType(t) || IsDateTimeType(t) || t == ftMemo || t == ftFmtMemo;
}

// A column alias for the dialect, with its closing quote doubled inside.
std::string Alias(const std::string& name, TSqlDialect d) { return QuoteName(name, d); }

std::string Suffix(const std::string& caseField)
{
    const std::string upper = UpperCase(caseField);
    if (upper.find("MONTH") != std::string::npos)
        return "月";
    if (upper.find("YEAR") != std::string::npos)
        return "年";
    if (upper.find("DAY") != std::string::npos)
        return "日";
    return {};
}

} // namespace

TSQLMade::TSQLMade(TDatabase* database) : query_(database) {}

TSqlDialect TSQLMade::Dialect() const
{
    if (dialect_)
        return *dialect_;
    TDatabase* db = query_.Database();
    return db && db->Connected() ? db->Dialect() : TSqlDialect::SqlServer;
}

std::string TSQLMade::ValueSql() const
{
    std::string sql = "select distinct " + CaseByFieldName + " from " + DatasetName;
    if (!Trim(WhereSQL).empty())
        sql += " where " + WhereSQL;
    sql += " order by " + CaseByFieldName;
    // Nulls sort first, as on SQL Server, so the columns stand in the same order everywhere.
    if (Dialect() == TSqlDialect::PostgreSQL)
        sql += " nulls first";
    return sql;
}

std::string TSQLMade::Generate()
{
    // The value query is written for the connection, so connect first.
    if (TDatabase* db = query_.Database(); db && !db->Connected())
        db->Open();
    query_.Close();
    query_.SQL().Clear();
    query_.SQL().Add(ValueSql());
    query_.Open();
    TFieldType type = query_.FieldCount() > 0 ? query_.Fields(0).DataType() : ftUnknown;
    std::vector<std::string> values;
    std::vector<bool> nulls;
    for (query_.First(); !query_.Eof(); query_.Next()) {
        values.push_back(query_.Fields(0).AsString());
        nulls.push_back(query_.Fields(0).IsNull());
    }
    return Compose(values, nulls, type);
}

std::string TSQLMade::Compose(const std::vector<std::string>& values, const std::vector<bool>& nulls,
                              TFieldType caseType) const
{
    const TSqlDialect d = Dialect();
    const std::string& G = GroupByFieldName;
    const std::string& C = CaseByFieldName;
    const std::string& S = SumFieldName;
    const std::string& D = DatasetName;
    const std::string A = AggregateName(CaseOperate);
    // 0 added to every other column keeps a sum right but would be counted and averaged.
    const std::string otherwise = CaseOperate == o_sum ? "0" : "null";
    const std::string where = Trim(WhereSQL).empty() ? std::string() : " where " + WhereSQL;
    const bool quoted = QuotedType(caseType);
    const std::string suffix = quoted ? std::string() : Suffix(C);

    std::string columns;
    std::vector<std::string> aliases;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const bool isNull = i < nulls.size() && nulls[i];
        const std::string& v = values[i];
        std::string condition;
        if (isNull)
            condition = C + " is null"; // "=" never matches a null, and an empty number is no SQL
        else if (d == TSqlDialect::SQLite && IsDateTimeType(caseType))
            // Stored date texts differ from the value's text ("2003-10-13 00:00:00" reads back as
            // "2003-10-13"): compare them as instants.
            condition = (caseType == ftTime ? "time(" + C + ")=time(" : "julianday(" + C + ")=julianday(")
                        + QuoteText(v) + ")";
        else
            condition = C + "=" + (quoted ? QuoteText(v) : v);
        std::string name = (v.empty() ? std::string(kUnnamed) : v) + suffix;
        columns += "," + A + "(case when " + condition + " then " + S + " else " + otherwise + " end)as "
                   + Alias(name, d);
        aliases.push_back(std::move(name));
    }

    const std::string head = "case when " + G + " is null then " + QuoteText(kTotal) + " else " + G + " end as " + G;
    const std::string total = " ," + A + "(" + S + ") as 小计";
    const bool ordered = !Trim(OrderBySQL).empty();

    switch (d) {
    case TSqlDialect::SqlServer: {
        std::string sql = "select " + head + columns + total + " from " + D + where + " group by " + G + " with cube ";
        if (ordered)
            sql += " order by " + OrderBySQL;
        return sql;
    }
    case TSqlDialect::SQLite:
    case TSqlDialect::MySQL: {
        // No cube (MySQL's rollup cannot be ordered on MariaDB): the total row is a second select
        // over all rows, sorted after the groups.
        std::string sql = "select " + Alias(G, d);
        for (const std::string& a : aliases)
            sql += "," + Alias(a, d);
        sql += ",小计 from (select 0 as vantaro_total," + G + " as vantaro_key," + head + columns + total + " from "
               + D + where + " group by " + G + " union all select 1,null," + QuoteText(kTotal) + columns + " ,"
               + A + "(" + S + ") from " + D + where + ")";
        if (d == TSqlDialect::MySQL)
            sql += " as vantaro_cross"; // a derived table needs a name there
        sql += " order by " + (ordered ? OrderBySQL : std::string("vantaro_total,vantaro_key"));
        return sql;
    }
    case TSqlDialect::PostgreSQL:
    case TSqlDialect::Other:
        break;
    }
    std::string sql = "select " + head + columns + total + " from " + D + where + " group by cube(" + G + ")";
    sql += " order by " + (ordered ? OrderBySQL : "grouping(" + G + ")," + G);
    return sql;
}

std::string GenerateCrossTabSql(TDatabase& database, const TCrossDef& def)
{
    TSQLMade made(&database);
    made.DatasetName = def.Table;
    made.GroupByFieldName = def.GroupField;
    made.CaseByFieldName = def.CaseField;
    made.SumFieldName = def.SumField;
    made.WhereSQL = def.Condition;
    return made.Generate();
}

} // namespace vantaro
