// The demo hospital database: reproducible, internally consistent, and able to answer the value
// lists that the demo dictionary asks of it.
#include "HospitalGenerator.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vantaro::demo {
namespace {

namespace fs = std::filesystem;

// Returns the whole file as bytes; a file that cannot be opened yields an empty string.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class HospitalDatabase : public ::testing::Test {
protected:
    // The database is generated once for the whole suite. It is opened read-only so that no test
    // can change what another checks.
    static void SetUpTestSuite()
    {
        temp_ = std::make_unique<vantaro::test::TempFolder>("vantaro-demo");
        dir_ = temp_->Path();
        counts_ = GenerateHospital((dir_ / "hospital.db").string());
        ASSERT_EQ(sqlite3_open_v2((dir_ / "hospital.db").c_str(), &db_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    }
    static void TearDownTestSuite()
    {
        // The handle is closed before the folder is removed with temp_.
        sqlite3_close(db_);
        db_ = nullptr;
        temp_.reset();
    }

    // Rows of a statement, every value as text (NULL as empty).
    static std::vector<std::vector<std::string>> rows(const std::string& sql)
    {
        sqlite3_stmt* st = nullptr;
        // EXPECT rather than ASSERT keeps the helper returning a value. When prepare fails, st
        // stays null, the loop is skipped and an empty result comes back, so scalar then gives
        // "<no row>".
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db_) << " in " << sql;
        std::vector<std::vector<std::string>> out;
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* t = sqlite3_column_text(st, i);
                row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        return out;
    }
    static std::string scalar(const std::string& sql)
    {
        const auto r = rows(sql);
        // "<no row>" equals none of the expected values, so a statement that returns no row fails
        // its check instead of passing.
        return r.empty() || r[0].empty() ? std::string("<no row>") : r[0][0];
    }

    static inline std::unique_ptr<vantaro::test::TempFolder> temp_;
    static inline fs::path dir_;
    static inline HospitalCounts counts_;
    static inline sqlite3* db_ = nullptr;
};

TEST_F(HospitalDatabase, WritesTheSameFileOnEveryRun)
{
    // A second generation into the same folder is compared byte for byte with the first to prove
    // the output is reproducible. The .tmp check shows that no temporary file is left beside the
    // target.
    const fs::path again = dir_ / "again.db";
    GenerateHospital(again.string());
    EXPECT_TRUE(readFile(again) == readFile(dir_ / "hospital.db"));
    EXPECT_FALSE(fs::exists(dir_ / "again.db.tmp"));
}

TEST_F(HospitalDatabase, HasOneHospitalAndTwoFullYearsOfVisits)
{
    EXPECT_EQ(scalar("select count(*) from 医院信息描述表"), "1");
    EXPECT_FALSE(scalar("select trim(fHospitalName) from 医院信息描述表").empty());
    EXPECT_GE(counts_.Visits, 100000);
    EXPECT_EQ(scalar("select count(*) from 门诊就诊"), std::to_string(counts_.Visits));
    // This concatenates the first and last visit months, for example "2025-01 2026-12".
    EXPECT_EQ(scalar("select substr(min(就诊时间),1,7) || ' ' || substr(max(就诊时间),1,7) from 门诊就诊"), "2025-01 2026-12");
}

// Each statement counts the rows that break one rule; every count must be zero.
TEST_F(HospitalDatabase, RowsAgreeWithEachOther)
{
    // Money comparisons allow 0.005, half a cent, for rounding of stored amounts.
    const char* const broken[] = {
        "select count(*) from 门诊就诊 where abs(总金额 - (挂号费 + 检查费 + 化验费 + 治疗费 + 药品费)) > 0.005",
        "select count(*) from 门诊就诊 where abs(总金额 - 统筹支付 - 个人支付) > 0.005 or 统筹支付 < 0 or 个人支付 < 0",
        "select count(*) from 门诊就诊 v where abs(v.药品费 - (select ifnull(sum(金额), 0) from 门诊发药 f where f.就诊ID = v.就诊ID)) > 0.005",
        "select count(*) from 门诊发药 where abs(金额 - 数量 * 单价) > 0.005",
        "select count(*) from 门诊就诊 v join 病人 p on p.病人ID = v.病人ID where p.建档时间 > v.就诊时间",
        "select count(*) from 门诊发药 f join 门诊就诊 v on v.就诊ID = f.就诊ID where f.发药时间 <= v.就诊时间 or f.病人ID <> v.病人ID",
        "select count(*) from 门诊就诊 v left join 医生 d on d.医生编码 = v.医生编码 where d.科室编码 is null or d.科室编码 <> v.科室编码",
        "select count(*) from 门诊就诊 v left join 费别 f on f.费别编码 = v.费别编码 where f.医保标志 is null or f.医保标志 <> v.医保标志",
        "select count(*) from 门诊发药 f left join 药品字典 y on y.药品编码 = f.药品编码 where y.药品编码 is null",
        "select count(*) from 门诊就诊 v join 病人 p on p.病人ID = v.病人ID join 科室 k on k.科室编码 = v.科室编码 "
        "where (k.科室名称 in ('妇科', '产科') and p.性别 = '男') or (k.科室名称 = '儿科' and julianday(v.就诊时间) - julianday(p.出生日期) > 14 * 365.25)",
        // Dates are compared as text by the queries, so the form must be exact.
        "select count(*) from 门诊就诊 where 就诊时间 not glob '202[56]-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]'",
        "select count(*) from 门诊就诊 where date(就诊时间) is null or 就诊时间 < '2025-01-01 00:00:00' or 就诊时间 > '2026-12-31 23:59:59'",
        "select count(*) from (select 姓名 from 医生 group by 姓名 having count(*) > 1)",
    };
    for (const char* sql : broken)
        EXPECT_EQ(scalar(sql), "0") << sql;
}

// The value lists of the dictionary run here: code first, display text second; the program
// maps a chosen text back to the first code shown with it, so texts must not repeat.
TEST_F(HospitalDatabase, AnswersEveryDictionaryList)
{
    // dict.dat is found two folders above the test data path, under demo/folder.
    const fs::path dict = fs::path(VANTARO_TEST_DATA).parent_path().parent_path() / "demo" / "folder" / "dict.dat";
    std::istringstream lines(readFile(dict));
    std::string line;
    int lists = 0;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::string::size_type from = 0, semi;
        // Each field must end with ';', and any text after the last ';' is dropped. Fields are
        // trimmed of spaces, so "KS ; 1 ; select a, b from t;" gives three fields.
        while ((semi = line.find(';', from)) != std::string::npos) {
            std::string f = line.substr(from, semi - from);
            f.erase(0, f.find_first_not_of(' '));
            f.erase(f.find_last_not_of(' ') + 1);
            fields.push_back(f);
            from = semi + 1;
        }
        ASSERT_EQ(fields.size(), 3u) << line;
        // A third field of six characters or fewer is treated as no query, and the line is
        // skipped.
        if (fields[2].size() <= 6)
            continue;
        ++lists;
        const auto r = rows(fields[2]);
        ASSERT_FALSE(r.empty()) << fields[2];
        std::set<std::string> shown;
        for (const auto& row : r) {
            ASSERT_EQ(row.size(), 2u) << fields[2];
            EXPECT_FALSE(row[0].empty()) << fields[2];
            // insert returns false as its second member when the display text was already shown
            // for this list.
            EXPECT_TRUE(shown.insert(row[1]).second) << row[1] << " repeats in " << fields[2];
        }
    }
    // This guards against a dictionary with no lists passing the test without checking anything.
    EXPECT_GT(lists, 0);
}

} // namespace
} // namespace vantaro::demo
