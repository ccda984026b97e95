// Writes the demo hospital database: reference tables, patients, two years of outpatient visits
// with their fees, and the drugs dispensed to them. Fixed seed, so every run writes the same rows.
#include "HospitalGenerator.h"

#include "HospitalData.h"
#include "base/Error.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vantaro::demo {
namespace {

// splitmix64: tiny, fast and identical on every platform and standard library, unlike the
// distributions of <random>.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}

    // The output depends only on the seed and on how many calls came before. Adding, removing or
    // reordering any call in fill changes every row generated after it.
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    int between(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
    // Takes the top 53 bits and scales them by 2^-53, so the result lies in [0, 1) and is never
    // 1.0. As a result, chance(1.0) is always true and chance(0) is always false.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return unit() < p; }
    // The container must be non-empty, because between(0, -1) has no valid range.
    template <class C> const auto& pick(const C& c) { return c[static_cast<std::size_t>(between(0, static_cast<int>(std::size(c)) - 1))]; }

private:
    std::uint64_t state_;
};

// Days since 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
int daysFromCivil(int y, int m, int d)
{
    // Counting March as the first month puts 29 February at the end of the computational year. For
    // 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080, and 4*146097+135080-719468 = 0.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    int y, m, d;
};

// This is the inverse of daysFromCivil, so civilFromDays(0) gives {1970, 1, 1}. Every date in the
// generated data passes through these two functions.
Civil civilFromDays(int z)
{
    z += 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = z - era * 146097;
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    const int d = doy - (153 * mp + 2) / 5 + 1;
    const int m = mp + (mp < 10 ? 3 : -9);
    return {yoe + era * 400 + (m <= 2), m, d};
}

// 0 = Monday ... 6 = Sunday.
int weekday(int days) { return (days % 7 + 7 + 3) % 7; }

// 'YYYY-MM-DD HH:MM:SS' for a moment given as seconds since 1970-01-01.
std::string dateTimeText(std::int64_t seconds)
{
    // Splits the moment into a day number and a second of the day. For example, 2*86400+3661
    // becomes day 2 and 3661 seconds, which prints as 1970-01-03 01:01:01.
    const int days = static_cast<int>(seconds / 86400);
    const int sod = static_cast<int>(seconds % 86400);
    const Civil c = civilFromDays(days);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.y, c.m, c.d, sod / 3600, sod / 60 % 60, sod % 60);
    return buf;
}

// Uses midnight, so birth dates are written with a 00:00:00 time part.
std::string dateText(int days) { return dateTimeText(static_cast<std::int64_t>(days) * 86400); }

// Owns one connection, which the destructor closes. Copying is deleted so the handle can never be
// closed twice.
class Database {
public:
    explicit Database(const std::string& path)
    {
        // SQLite can return a handle even when opening fails. It is read for the message and
        // closed before throwing, and a null handle means nothing could be allocated.
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
            const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw Error("cannot create " + path + ": " + msg);
        }
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(const std::string& sql)
    {
        char* err = nullptr;
        // The string may hold several statements separated by semicolons, as kSchema and kIndexes
        // do. The error text comes from sqlite3_malloc, so it is released with sqlite3_free.
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string msg = err ? err : "unknown error";
            sqlite3_free(err);
            throw Error(msg + " in: " + sql);
        }
    }
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// A prepared INSERT: bind the row's values in column order, then run().
class Insert {
public:
    // One statement is prepared per table and reused for every row, which is why each binder only
    // advances col_.
    Insert(Database& db, const std::string& sql) : db_(db.handle())
    {
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK)
            throw Error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
    }
    ~Insert() { sqlite3_finalize(stmt_); }
    Insert(const Insert&) = delete;
    Insert& operator=(const Insert&) = delete;

    Insert& text(std::string_view v)
    {
        // SQLite parameters are numbered from 1, so the pre-increment gives the first bind column
        // 1. SQLITE_TRANSIENT makes SQLite copy the bytes, so temporary strings such as the result
        // of dateTimeText can be passed.
        check(sqlite3_bind_text(stmt_, ++col_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Insert& integer(std::int64_t v)
    {
        check(sqlite3_bind_int64(stmt_, ++col_, v));
        return *this;
    }
    // Money is counted in fen throughout, so sums stay exact until the value is stored.
    Insert& money(std::int64_t fen)
    {
        // Converts fen to yuan, so 12350 fen is stored as 123.5.
        check(sqlite3_bind_double(stmt_, ++col_, static_cast<double>(fen) / 100.0));
        return *this;
    }
    Insert& real(double v)
    {
        check(sqlite3_bind_double(stmt_, ++col_, v));
        return *this;
    }
    Insert& null()
    {
        check(sqlite3_bind_null(stmt_, ++col_));
        return *this;
    }
    // Reset, clearing the bindings and setting col_ back to 0 let the next row bind from column 1
    // again.
    void run()
    {
        if (sqlite3_step(stmt_) != SQLITE_DONE)
            throw Error(sqlite3_errmsg(db_));
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        col_ = 0;
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            throw Error(sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    int col_ = 0;
};

// Every insert in fill uses positional values, so the order of the bind calls there must follow
// each table's column order here. The view joins each visit to its patient, department, doctor and
// payment kind.
const char* const kSchema = R"SQL(
create table 医院信息描述表 (
  fHospitalCode  VARCHAR(20)  not null primary key,
  fHospitalName  VARCHAR(60)  not null,
  fGrade         VARCHAR(20),
  fAddress       VARCHAR(100),
  fTelephone     VARCHAR(20)
);
create table 科室 (
  科室编码  VARCHAR(10) not null primary key,
  科室名称  VARCHAR(30) not null,
  科室类别  VARCHAR(10) not null,
  位置      VARCHAR(40)
);
create table 医生 (
  医生编码  VARCHAR(10) not null primary key,
  姓名      VARCHAR(20) not null,
  性别      VARCHAR(2)  not null,
  科室编码  VARCHAR(10) not null references 科室(科室编码),
  职称      VARCHAR(20) not null,
  挂号费    DECIMAL(12,2) not null
);
create table 费别 (
  费别编码  VARCHAR(4)  not null primary key,
  费别名称  VARCHAR(20) not null,
  医保标志  INTEGER     not null,
  统筹比例  DECIMAL(5,2) not null
);
create table 病人 (
  病人ID    INTEGER     not null primary key,
  门诊号    VARCHAR(12) not null unique,
  姓名      VARCHAR(20) not null,
  性别      VARCHAR(2)  not null,
  出生日期  DATETIME    not null,
  身份证号  VARCHAR(18),
  联系电话  VARCHAR(20),
  住址      VARCHAR(100),
  费别编码  VARCHAR(4)  not null references 费别(费别编码),
  建档时间  DATETIME    not null
);
create table 门诊就诊 (
  就诊ID    INTEGER     not null primary key,
  病人ID    INTEGER     not null references 病人(病人ID),
  科室编码  VARCHAR(10) not null references 科室(科室编码),
  医生编码  VARCHAR(10) not null references 医生(医生编码),
  就诊时间  DATETIME    not null,
  初复诊    VARCHAR(4)  not null,
  诊断      VARCHAR(60) not null,
  费别编码  VARCHAR(4)  not null references 费别(费别编码),
  医保标志  INTEGER     not null,
  挂号费    DECIMAL(12,2) not null,
  检查费    DECIMAL(12,2) not null,
  化验费    DECIMAL(12,2) not null,
  治疗费    DECIMAL(12,2) not null,
  药品费    DECIMAL(12,2) not null,
  总金额    DECIMAL(12,2) not null,
  统筹支付  DECIMAL(12,2) not null,
  个人支付  DECIMAL(12,2) not null
);
create table 药品字典 (
  药品编码  VARCHAR(12) not null primary key,
  药品名称  VARCHAR(60) not null,
  规格      VARCHAR(30) not null,
  单位      VARCHAR(6)  not null,
  剂型      VARCHAR(10) not null,
  药品类别  VARCHAR(10) not null,
  零售价    DECIMAL(12,2) not null,
  生产厂家  VARCHAR(60) not null
);
create table 门诊发药 (
  发药ID    INTEGER     not null primary key,
  就诊ID    INTEGER     not null references 门诊就诊(就诊ID),
  病人ID    INTEGER     not null references 病人(病人ID),
  药品编码  VARCHAR(12) not null references 药品字典(药品编码),
  数量      DECIMAL(12,2) not null,
  单价      DECIMAL(12,2) not null,
  金额      DECIMAL(12,2) not null,
  发药时间  DATETIME    not null,
  药房      VARCHAR(20) not null,
  发药人    VARCHAR(20) not null
);
create view 门诊就诊视图 as
  select v.就诊ID, v.就诊时间, v.病人ID, p.门诊号, p.姓名 as 病人姓名, p.性别,
         v.科室编码, k.科室名称, v.医生编码, d.姓名 as 医生姓名, d.职称,
         v.初复诊, v.诊断, v.费别编码, f.费别名称, v.医保标志,
         v.挂号费, v.检查费, v.化验费, v.治疗费, v.药品费, v.总金额, v.统筹支付, v.个人支付
  from 门诊就诊 v
  join 病人 p on p.病人ID = v.病人ID
  join 科室 k on k.科室编码 = v.科室编码
  join 医生 d on d.医生编码 = v.医生编码
  join 费别 f on f.费别编码 = v.费别编码;
)SQL";

// Created after the rows are in: building an index once is much faster than keeping it up to
// date row by row.
const char* const kIndexes = R"SQL(
create index 医生_科室 on 医生(科室编码);
create index 病人_姓名 on 病人(姓名);
create index 门诊就诊_就诊时间 on 门诊就诊(就诊时间);
create index 门诊就诊_科室时间 on 门诊就诊(科室编码, 就诊时间);
create index 门诊就诊_医生时间 on 门诊就诊(医生编码, 就诊时间);
create index 门诊就诊_病人 on 门诊就诊(病人ID, 就诊时间);
create index 门诊发药_发药时间 on 门诊发药(发药时间);
create index 门诊发药_药品 on 门诊发药(药品编码, 发药时间);
create index 门诊发药_就诊 on 门诊发药(就诊ID);
analyze;
)SQL";

// Outpatient numbers run from 100000001 to 100040000, so they always fit the nine-digit format.
constexpr int kPatients = 40000;
// The period is inclusive at both ends. Both years have 365 days, so the visit loop runs over 730
// days.
const int kFirstDay = daysFromCivil(2025, 1, 1);
const int kLastDay = daysFromCivil(2026, 12, 31);

// All days are counted as days since 1970-01-01.
struct Patient {
    int regDay;
    int birthDay;
    bool male;
    int payment; // index into kPaymentKinds
};

struct Doctor {
    std::string code;
    int title; // index into kTitles
};

// 18-digit resident identity number with its ISO 7064 MOD 11-2 check character.
std::string identityNumber(Rng& rng, int birthDay, bool male)
{
    const Civil b = civilFromDays(birthDay);
    char body[40];
    // Builds 17 digits: four fixed digits, two random ones, the eight-digit birth date, two random
    // digits, and a last digit that is odd for male and even for female. The weighted sum modulo
    // 11 then selects the check character.
    std::snprintf(body, sizeof body, "3601%02d%04d%02d%02d%02d%d", rng.between(1, 12), b.y, b.m, b.d,
                  rng.between(0, 99), rng.between(0, 4) * 2 + (male ? 1 : 0));
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (body[i] - '0') * weights[i];
    return std::string(body, 17) + "10X98765432"[sum % 11];
}

std::string personName(Rng& rng, bool male)
{
    // The name is a surname plus one given character, with a 70% chance of a second one.
    std::string name(rng.pick(kSurnames));
    const auto& given = male ? kMaleGiven : kFemaleGiven;
    name += rng.pick(given);
    if (rng.chance(0.7))
        name += rng.pick(given);
    return name;
}

double ageAt(const Patient& p, int day) { return (day - p.birthDay) / 365.25; }

// Answers whether a patient may be sent to the department on that day, judged by the patient's age
// at that date and by sex.
bool suits(const Department& d, const Patient& p, int day)
{
    const double age = ageAt(p, day);
    switch (d.patients) {
    case Patients::Anyone: return true;
    case Patients::Adults: return age >= 14.0;
    case Patients::Children: return age < 14.0;
    case Patients::Women: return !p.male && age >= 16.0;
    case Patients::Expectant: return !p.male && age >= 20.0 && age < 42.0;
    }
    return true;
}

// Fee in fen: whole or half yuan within the profile's range, or nothing.
std::int64_t fee(Rng& rng, const FeeProfile& f)
{
    // A profile with hi of 0 or less, or a failed draw, adds no fee. For example, lo 20 and hi 60
    // give 2000 to 6000 fen, plus 50 fen three times in ten.
    if (f.hi <= 0 || !rng.chance(f.p))
        return 0;
    return static_cast<std::int64_t>(rng.between(f.lo, f.hi)) * 100 + (rng.chance(0.3) ? 50 : 0);
}

// Outpatient load of one day: weekdays are busy, weekends and public holidays quiet, winter
// busier; the second year grows a little.
int visitsOn(Rng& rng, int day)
{
    const Civil c = civilFromDays(day);
    static const double month[13] = {0, 1.15, 0.85, 1.00, 0.98, 0.95, 0.92, 1.02, 1.03, 0.97, 0.93, 1.05, 1.12};
    const int wd = weekday(day);
    // For a January 2026 weekday that is not a holiday: 215 * 1.15 * 1.06 = 262.085. After the
    // random factor of 0.9 to just under 1.1, the result lies between 235 and 288 visits.
    double n = wd < 5 ? 215.0 : wd == 5 ? 100.0 : 75.0;
    n *= month[c.m];
    if (c.y == 2026)
        n *= 1.06;
    // The holidays are fixed calendar dates: 1 January, 1 to 5 May and 1 to 7 October.
    const bool holiday = (c.m == 1 && c.d == 1) || (c.m == 5 && c.d <= 5) || (c.m == 10 && c.d <= 7);
    if (holiday)
        n *= 0.45;
    n *= 0.9 + 0.2 * rng.unit();
    return static_cast<int>(n);
}

int secondOfDay(Rng& rng, const Department& d)
{
    if (d.roundTheClock) {
        // Emergencies peak in the evening and thin out after midnight.
        static const int hourWeight[24] = {3, 2, 2, 1, 1, 1, 2, 3, 5, 6, 6, 6, 5, 5, 6, 6, 6, 6, 7, 8, 8, 7, 5, 4};
        int total = 0;
        for (int w : hourWeight)
            total += w;
        // The hour weights total 111, and r walks through them. For example, r=4 passes hour 0
        // (weight 3), leaving 1, which falls inside hour 1.
        int r = rng.between(0, total - 1), h = 0;
        while (r >= hourWeight[h])
            r -= hourWeight[h++];
        return h * 3600 + rng.between(0, 3599);
    }
    // Other departments see 65% of patients between 08:00 and 11:59:59 and the rest between 14:00
    // and 17:29:59.
    if (rng.chance(0.65))
        return 8 * 3600 + rng.between(0, 4 * 3600 - 1);
    return 14 * 3600 + rng.between(0, 3 * 3600 + 1799);
}

HospitalCounts fill(Database& db)
{
    // The fixed seed makes the output repeatable only as long as the order of every rng call below
    // stays the same.
    Rng rng(20250101);
    HospitalCounts counts;
    const auto& depts = departments();
    const auto& drugList = drugs();

    {
        // Each table's statement lives in its own block, so it is finalized once that table is
        // filled.
        Insert ins(db, "insert into 医院信息描述表 values (?,?,?,?,?)");
        ins.text("360100001").text("南江市第一人民医院").text("三级甲等").text("南江市东城区人民路128号").text("0791-86120120").run();
    }
    {
        Insert ins(db, "insert into 科室 values (?,?,?,?)");
        for (const auto& d : depts)
            ins.text(d.code).text(d.name).text(d.kind).text(d.place).run();
    }
    {
        Insert ins(db, "insert into 费别 values (?,?,?,?)");
        // The payment-kind table stores the fund share as a fraction, so a percentage of 70 is
        // stored as 0.7.
        for (const auto& k : kPaymentKinds)
            ins.text(k.code).text(k.name).integer(k.insured).real(k.fundPercent / 100.0).run();
    }
    {
        Insert ins(db, "insert into 药品字典 values (?,?,?,?,?,?,?,?)");
        for (std::size_t i = 0; i < drugList.size(); ++i) {
            const Drug& g = drugList[i];
            char code[32];
            // The code comes from the list position (index 0 becomes YP0001). The dispensing loop
            // rebuilds codes the same way, from index g + 1.
            std::snprintf(code, sizeof code, "YP%04zu", i + 1);
            ins.text(code).text(g.name).text(g.strength).text(g.unit).text(g.form).text(g.category).money(g.priceFen)
                .text(kMakers[static_cast<std::size_t>(g.maker)]).run();
        }
    }

    // Doctors: names unique across the hospital, because the doctor list is chosen by name.
    std::vector<std::vector<Doctor>> doctorsOf(depts.size());
    {
        Insert ins(db, "insert into 医生 values (?,?,?,?,?,?)");
        std::unordered_set<std::string> names;
        int serial = 0;
        for (std::size_t di = 0; di < depts.size(); ++di) {
            for (int k = 0; k < depts[di].doctors; ++k) {
                // Each department's first doctor gets title 0, the next two get 1 or 2, and the
                // rest get 2 or 3.
                const int title = k == 0 ? 0 : k <= 2 ? rng.between(1, 2) : rng.between(2, 3);
                const bool male = rng.chance(0.55);
                std::string name;
                // Draws again until the name is new to the hospital. The loop has no limit on
                // attempts.
                do
                    name = personName(rng, male);
                while (!names.insert(name).second);
                char code[32];
                std::snprintf(code, sizeof code, "D%04d", ++serial);
                ins.text(code).text(name).text(male ? "男" : "女").text(depts[di].code).text(kTitles[static_cast<std::size_t>(title)].name)
                    .money(kTitles[static_cast<std::size_t>(title)].feeYuan * 100).run();
                // doctorsOf is indexed like depts, so a visit's department index also selects its
                // doctors.
                doctorsOf[di].push_back({code, title});
                ++counts.Doctors;
            }
        }
    }

    // Patients, in order of registration, so that the ones a day may see form a prefix.
    std::vector<Patient> patients(kPatients);
    {
        const int reference = daysFromCivil(2025, 7, 1);
        for (Patient& p : patients) {
            const double a = rng.unit();
            // Ages are split as 15% aged 0 to 13, 30% aged 14 to 39, 35% aged 40 to 64 and 20%
            // aged 65 to 92, all measured at 1 July 2025.
            const int age = a < 0.15 ? rng.between(0, 13) : a < 0.45 ? rng.between(14, 39) : a < 0.80 ? rng.between(40, 64) : rng.between(65, 92);
            p.birthDay = reference - age * 365 - rng.between(0, 364);
            p.male = rng.chance(0.48);
            // Walks the cumulative patient shares. For example, with shares of 60 and 30 and r=75,
            // 60 is subtracted and 15 stops at the second kind.
            int r = rng.between(0, 99), k = 0;
            while (r >= kPaymentKinds[static_cast<std::size_t>(k)].patientPercent)
                r -= kPaymentKinds[static_cast<std::size_t>(k++)].patientPercent;
            p.payment = k;
            // Most patients were registered before the period; the rest arrive during it.
            p.regDay = rng.chance(0.7) ? rng.between(daysFromCivil(2012, 1, 1), kFirstDay - 1) : rng.between(kFirstDay, kLastDay);
            // Prevents a registration date before the birth date, which can happen for children
            // born during the period.
            p.regDay = std::max(p.regDay, p.birthDay);
        }
        // Patient IDs are assigned from the sorted position, so IDs rise with registration date.
        // The visit loop's prefix scan depends on this order.
        std::stable_sort(patients.begin(), patients.end(), [](const Patient& a, const Patient& b) { return a.regDay < b.regDay; });

        Insert ins(db, "insert into 病人 values (?,?,?,?,?,?,?,?,?,?)");
        for (std::size_t i = 0; i < patients.size(); ++i) {
            const Patient& p = patients[i];
            char number[32];
            std::snprintf(number, sizeof number, "%09zu", 100000001 + i);
            ins.integer(static_cast<std::int64_t>(i) + 1).text(number).text(personName(rng, p.male)).text(p.male ? "男" : "女")
                .text(dateText(p.birthDay));
            // Young children often have no identity card yet, and some patients leave no phone.
            if (ageAt(p, p.regDay) < 16.0 && rng.chance(0.5))
                ins.null();
            else
                ins.text(identityNumber(rng, p.birthDay, p.male));
            if (rng.chance(0.08))
                ins.null();
            else {
                static const int prefixes[] = {133, 135, 137, 138, 139, 150, 151, 152, 158, 159, 177, 180, 186, 187, 189, 199};
                char phone[32];
                // Produces a three-digit prefix followed by eight zero-padded digits, always
                // eleven digits in total.
                std::snprintf(phone, sizeof phone, "%d%08d", rng.pick(prefixes), rng.between(0, 99999999));
                ins.text(phone);
            }
            std::string address = "南江市";
            address += rng.pick(kDistricts);
            address += rng.pick(kStreets);
            address += std::to_string(rng.between(1, 399)) + "号";
            ins.text(address).text(kPaymentKinds[static_cast<std::size_t>(p.payment)].code)
                .text(dateTimeText(static_cast<std::int64_t>(p.regDay) * 86400 + rng.between(8 * 3600, 17 * 3600))).run();
            ++counts.Patients;
        }
    }

    // Visits day by day, each day's visits in order of time so that visit numbers follow the clock.
    Insert visitIns(db, "insert into 门诊就诊 values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    Insert drugIns(db, "insert into 门诊发药 values (?,?,?,?,?,?,?,?,?,?)");
    // The key puts the patient index above the department index, which occupies the low 8 bits.
    std::unordered_set<std::uint64_t> seen; // patient and department pairs met before
    std::int64_t visitId = 0, dispenseId = 0;
    // The first registered patients are the ones registered before the current day. The value only
    // grows as the days advance.
    std::size_t registered = 0;

    struct Planned {
        int second;
        std::size_t dept;
        std::size_t patient;
    };
    std::vector<Planned> day;
    std::vector<int> chosen;
    // Each department keeps a pool of up to 600 patient indexes from which follow-up visits are
    // drawn.
    std::vector<std::vector<std::size_t>> recentOf(depts.size());

    for (int d = kFirstDay; d <= kLastDay; ++d) {
        // Patients registered on an earlier day: a visit never comes before its patient's record.
        while (registered < patients.size() && patients[registered].regDay < d)
            ++registered;
        const Civil c = civilFromDays(d);
        const bool winter = c.m == 12 || c.m <= 2;

        std::vector<int> weights(depts.size());
        int total = 0;
        for (std::size_t i = 0; i < depts.size(); ++i) {
            // In winter, a winter-peak department's weight is multiplied by 16 instead of 10, so a
            // weight of 5 becomes 80 instead of 50.
            weights[i] = depts[i].weight * (winter && depts[i].winterPeak ? 16 : 10);
            total += weights[i];
        }

        day.clear();
        const int n = visitsOn(rng, d);
        for (int k = 0; k < n; ++k) {
            int r = rng.between(0, total - 1);
            std::size_t di = 0;
            while (r >= weights[di])
                r -= weights[di++];
            // Many visits are follow-ups of the department's recent patients; the others come
            // from the whole register, the newly registered somewhat more often.
            std::vector<std::size_t>& recent = recentOf[di];
            std::size_t pi = 0;
            bool found = false;
            // If no suitable patient is found within 60 draws the visit is dropped, so a day can
            // have fewer than n visits. The recent pool is used only once it holds at least 50
            // patients.
            for (int tries = 0; tries < 60 && !found; ++tries) {
                if (recent.size() >= 50 && rng.chance(0.45))
                    pi = rng.pick(recent);
                else if (registered > 3000 && rng.chance(0.25))
                    pi = registered - 1 - static_cast<std::size_t>(rng.between(0, 2999));
                else
                    pi = static_cast<std::size_t>(rng.between(0, static_cast<int>(registered) - 1));
                found = suits(depts[di], patients[pi], d);
            }
            if (!found)
                continue;
            if (recent.size() < 600)
                recent.push_back(pi);
            else
                recent[static_cast<std::size_t>(rng.between(0, 599))] = pi;
            day.push_back({secondOfDay(rng, depts[di]), di, pi});
        }
        // Sorting each day by time, with days processed in order, makes visit IDs rise with the
        // visit time.
        std::stable_sort(day.begin(), day.end(), [](const Planned& a, const Planned& b) { return a.second < b.second; });

        for (const Planned& v : day) {
            const Department& dept = depts[v.dept];
            const Patient& p = patients[v.patient];
            const Doctor& doc = rng.pick(doctorsOf[v.dept]);
            const PaymentKind& pay = kPaymentKinds[static_cast<std::size_t>(p.payment)];
            const std::int64_t when = static_cast<std::int64_t>(d) * 86400 + v.second;
            // The first meeting of a patient and department is labelled as a first visit, and any
            // later meeting as a return visit.
            const bool first = seen.insert(static_cast<std::uint64_t>(v.patient) << 8 | v.dept).second;
            // The ID is advanced before the drugs are dispensed, so dispensing rows refer to the
            // visit row written after them. This works because foreign keys are off.
            ++visitId;

            // Uses the same title fee that was stored for the doctor, so the registration fee
            // always matches the doctor's table.
            const std::int64_t registration = kTitles[static_cast<std::size_t>(doc.title)].feeYuan * 100;
            const std::int64_t exam = fee(rng, dept.exam), lab = fee(rng, dept.lab), treatment = fee(rng, dept.treatment);

            std::int64_t drugFen = 0;
            if (rng.chance(dept.drugChance)) {
                // Herbal decoctions in traditional medicine, otherwise one to four drugs of the
                // department's usual list.
                const bool herbal = rng.chance(0.6) && std::any_of(dept.drugs.begin(), dept.drugs.end(), [&](int g) {
                    return drugList[static_cast<std::size_t>(g)].category == "中草药";
                });
                chosen.clear();
                for (int g : dept.drugs)
                    if ((drugList[static_cast<std::size_t>(g)].category == "中草药") == herbal)
                        chosen.push_back(g);
                // Capped at the number of candidates, so a short list yields fewer drugs than
                // drawn.
                const int want = std::min(static_cast<int>(chosen.size()),
                                          herbal ? rng.between(6, 9) : rng.chance(0.5) ? 1 : rng.between(2, 4));
                // Partial Fisher-Yates: the first `want` entries become a random choice without repeats.
                for (int k = 0; k < want; ++k)
                    std::swap(chosen[static_cast<std::size_t>(k)], chosen[static_cast<std::size_t>(rng.between(k, static_cast<int>(chosen.size()) - 1))]);
                chosen.resize(static_cast<std::size_t>(want));
                const int doses = rng.between(5, 7);
                // Every drug of the visit shares one dispensing time, 10 to 45 minutes after the
                // visit, and one pharmacist.
                const std::int64_t handedOut = when + rng.between(10 * 60, 45 * 60);
                const std::string pharmacist(rng.pick(kPharmacists));
                for (int g : chosen) {
                    const Drug& drug = drugList[static_cast<std::size_t>(g)];
                    // Herbal quantities are a multiple of 3 times the number of doses, for example
                    // 4 * 3 * 6 = 72. Other drugs get a quantity of 1, 2 or 3.
                    const int qty = herbal ? rng.between(3, 10) * 3 * doses : rng.chance(0.7) ? 1 : rng.between(2, 3);
                    const std::int64_t amount = static_cast<std::int64_t>(qty) * drug.priceFen;
                    char code[32];
                    std::snprintf(code, sizeof code, "YP%04d", g + 1);
                    drugIns.integer(++dispenseId).integer(visitId).integer(static_cast<std::int64_t>(v.patient) + 1).text(code)
                        .integer(qty).money(drug.priceFen).money(amount).text(dateTimeText(handedOut))
                        .text(herbal ? "中药房" : "西药房").text(pharmacist).run();
                    drugFen += amount;
                }
            }

            const std::int64_t sum = registration + exam + lab + treatment + drugFen;
            // The fund pays its share of everything but the registration fee, to the fen, rounded
            // half up as the cashier's system does.
            const std::int64_t fund = ((sum - registration) * pay.fundPercent + 50) / 100;
            visitIns.integer(visitId).integer(static_cast<std::int64_t>(v.patient) + 1).text(dept.code).text(doc.code)
                .text(dateTimeText(when)).text(first ? "初诊" : "复诊").text(rng.pick(dept.diagnoses)).text(pay.code)
                .integer(pay.insured).money(registration).money(exam).money(lab).money(treatment).money(drugFen).money(sum)
                .money(fund).money(sum - fund).run();
        }
    }
    // The ID counters start at 0 and rise by one per row, so their final values are the row
    // counts.
    counts.Visits = visitId;
    counts.Dispensings = dispenseId;
    return counts;
}

} // namespace

HospitalCounts GenerateHospital(const std::string& path)
{
    const std::filesystem::path target = path;
    // Written beside the target and renamed over it, so a failed run never leaves half a database.
    const std::filesystem::path temp = target.string() + ".tmp";
    const auto start = std::chrono::steady_clock::now();
    try {
        // Clears a temporary file left by an earlier failed run, so SQLite starts from an empty
        // file.
        std::filesystem::remove(temp);
        HospitalCounts counts;
        {
            // The block closes the database before the rename, so the file is complete and
            // released when it is moved.
            Database db(temp.string());
            // Journaling and syncing are turned off for speed. A crash can only damage the
            // temporary file, which is never renamed. Foreign keys are off because dispensing rows
            // are inserted before their visits.
            db.exec("pragma journal_mode = off; pragma synchronous = off; pragma foreign_keys = off;");
            // The whole build runs in one transaction, which is committed after the indexes are
            // created.
            db.exec("begin");
            db.exec(kSchema);
            counts = fill(db);
            db.exec(kIndexes);
            db.exec("commit");
        }
        // Replaces any existing file at the target. The reported time includes the rename.
        std::filesystem::rename(temp, target);
        counts.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return counts;
    } catch (const std::filesystem::filesystem_error& e) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw Error(e.what());
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw;
    }
}

} // namespace vantaro::demo
