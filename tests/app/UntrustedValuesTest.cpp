// Values typed into the panel, and codes the dictionary's lists bring from the database, reach the
// statement as values only: no value changes which rows a query can return, and the database file is
// the same bytes after every run.
#include "AppFixture.h"

#include "app/QueryWorkflow.h"
#include "base/Error.h"
#include "db/Query.h"

#include <map>
#include <string>

using namespace vantaro;
using namespace vantaro::test;

namespace {

class UntrustedValues : public ProgramFolder {
protected:
    void SetUp() override
    {
        ProgramFolder::SetUp();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder / "hospital.db").string().c_str(), &db), SQLITE_OK);
        // A department code as someone could have stored it: the dictionary's list brings it back.
        Exec(db, "create table 病人 (姓名 varchar(20), 别名 varchar(20), 科室 varchar(20));"
                 "insert into 病人 values ('张三', 'a', '01'), ('王{五}', 'b', '02'),"
                 " ('李四', 'c', 'X'' or ''1''=''1');"
                 "insert into 科室表 values ('X'' or ''1''=''1', '坏科室');");
        sqlite3_close(db);
        WriteGb(folder / "查询库" / "病人.qry",
                "select 姓名 from 病人 where 1=1\r\n"
                "{and 姓名 like <0|姓名|MC||>}\r\n"
                "{and 别名 like '%<1|别名|MC||>%'}\r\n"
                "{and 科室 = '<2|科室|KS||>'}\r\n"
                "{and 科室 = <3|科室2|LX||>}\r\n"
                "order by 姓名\r\n");
    }

    // The names the query returns for the given panel texts.
    std::vector<std::string> Names(TQueryWorkflow& workflow, const std::map<int, std::string>& values)
    {
        const TRunOutcome run = workflow.Run([&](int slot) {
            const auto it = values.find(slot);
            return it == values.end() ? std::string() : it->second;
        });
        EXPECT_FALSE(run.Failure) << run.Failure->Detail;
        std::vector<std::string> names;
        TQuery& q = workflow.Query1();
        for (q.First(); q.Active() && !q.Eof(); q.Next())
            names.push_back(q.Fields(0).AsString());
        return names;
    }
};

TEST_F(UntrustedValues, NoValueChangesTheRowsAQueryCanReturn)
{
    using Rows = std::vector<std::string>;
    struct Case {
        const char* what;
        std::map<int, std::string> values;
        Rows rows;
    };
    const Case cases[] = {
        {"every condition dropped", {}, {"张三", "李四", "王{五}"}},
        {"another parameter's placeholder inside a value",
         {{0, "X<1|别名|MC||>Y"}, {1, " or 1=1 or 姓名="}}, {}},
        {"a union after a closing quote", {{0, "' union select name from sqlite_master --"}}, {}},
        {"quotes inside a like pattern", {{1, "%' or ''='"}}, {}},
        {"braces inside a value are part of it", {{0, "王{五}"}}, {"王{五}"}},
        {"a stored list code inside the query's quotes", {{2, "坏科室"}}, {"李四"}},
        {"a stored list code where the query has no quotes", {{3, "坏科室"}}, {"李四"}},
        {"a plain list code", {{2, "内科"}}, {"张三"}},
    };
    const std::string before = ReadBytes(folder / "hospital.db");
    TQueryWorkflow workflow(Folder());
    workflow.Start();
    ASSERT_TRUE(workflow.SelectQuery("病人"));
    for (const Case& c : cases)
        EXPECT_EQ(Names(workflow, c.values), c.rows) << c.what << "\n" << workflow.WorkingSql();
    EXPECT_EQ(ReadBytes(folder / "hospital.db"), before);
}

} // namespace
