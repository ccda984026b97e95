// Cross-tab SQL: the distinct values of a case field become one aggregated column each, with a row per
// group value, a row-total column "小计" and a grand-total row "合计". The statement is written for
// the dialect of the connection.
#pragma once

#include "app/QueryReader.h"
#include "db/Dialect.h"
#include "db/Query.h"

#include <optional>
#include <string>
#include <vector>

namespace vantaro {

class TDatabase;
class TDBGridEh;

enum TOperation { o_sum, o_count, o_avg };

class TSQLMade {
public:
    explicit TSQLMade(TDatabase* database);
    TSQLMade(const TSQLMade&) = delete;
    TSQLMade& operator=(const TSQLMade&) = delete;

    std::string CaseByFieldName;
    std::string SumFieldName;
    TOperation CaseOperate = o_sum;
    std::string DatasetName;
    TDBGridEh* DbgridEhName = nullptr; // stored only
    bool FootEnabled = false;          // stored only
    std::string GroupByFieldName;
    std::string OrderBySQL;
    std::string WhereSQL;
    std::string InputSQL;              // stored only

    // The dialect the statement is written for; the connection's unless set (tests set it).
    void SetDialect(TSqlDialect dialect) { dialect_ = dialect; }
    TSqlDialect Dialect() const;

    // Reads the case field's distinct values on the component's own query, then writes the
    // statement. Database errors propagate.
    std::string Generate();

    // The statement for already known case values (the value query's rows, in its order) and the
    // type of the case field. `nulls[i]` marks a value that was null in the database.
    std::string Compose(const std::vector<std::string>& values, const std::vector<bool>& nulls,
                        TFieldType caseType) const;

    // The SQL that reads the distinct case values.
    std::string ValueSql() const;

    TQuery& Query() { return query_; }

private:
    TQuery query_;
    std::optional<TSqlDialect> dialect_;
};

// What the main window does for a cross-tab query: a TSQLMade on its connection, filled from the
// definition, generating with the defaults for the aggregate and the ordering.
std::string GenerateCrossTabSql(TDatabase& database, const TCrossDef& def);

} // namespace vantaro
