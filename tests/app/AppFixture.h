// A small program folder in a temporary directory (configuration, query library, dictionary and an
// SQLite database, all in the encodings the program expects) and the Qt application for UI tests.
#pragma once

#include "app/ErrorReport.h"
#include "base/Codec.h"
#include "platform/UserSettings.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace vantaro::test {

// The application of the test program, created before the first test and destroyed after the last
// one, while the libraries it cleans up after are still there.
QApplication& App();

// The demo program folder the build lays out beside the test programs.
inline std::filesystem::path DemoFolder()
{
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() / "program";
}

// Whether the build has laid the demo folder out (its query library and database); tests of the demo
// are skipped without it.
inline bool DemoFolderBuilt()
{
    const std::filesystem::path folder = DemoFolder();
    return std::filesystem::exists(folder / "查询库") && std::filesystem::exists(folder / "hospital.db");
}

// How many pictures of the demo clinic's logo (a red block, a blue disc, a green triangle) stand side
// by side in the top third of a page: for each colour, the separate runs of columns that show it.
inline std::vector<int> LogosInColour(const QImage& page)
{
    auto red = [](QRgb p) { return qRed(p) > 180 && qGreen(p) < 100 && qBlue(p) < 100; };
    auto blue = [](QRgb p) { return qBlue(p) > 150 && qRed(p) < 100 && qGreen(p) < 130; };
    auto green = [](QRgb p) { return qGreen(p) > 100 && qRed(p) < 100 && qBlue(p) < 100; };
    std::vector<int> runs;
    for (auto is : {+red, +blue, +green}) {
        int count = 0, gap = 1 << 20;
        for (int x = 0; x < page.width(); ++x) {
            int hits = 0;
            for (int y = 0; y < page.height() / 3; ++y) hits += is(page.pixel(x, y));
            if (hits >= 3) {
                if (gap > 4) ++count;  // pictures stand well apart; a column or two may miss inside one
                gap = 0;
            } else {
                ++gap;
            }
        }
        runs.push_back(count);
    }
    return runs;
}

inline void WriteGb(const std::filesystem::path& path, const std::string& utf8)
{
    std::ofstream(path, std::ios::binary) << EncodeText(utf8, TextEncoding::Gb);
}

inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void Exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

class ProgramFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        namespace fs = std::filesystem;
        temp_ = std::make_unique<TempFolder>("vantaro-app");
        folder = temp_->Path();
        fs::create_directories(folder / "查询库");
        WriteGb(folder / "vantaro.ini",
                "[system]\r\nDblClickMaxSize=1\r\nAutoFitWidth=1\r\nBackColoreEnable=1\r\nDateMask=yyyy-mm-dd\r\n");
        WriteGb(folder / "dict.dat",
                "RQ;esDate;;\r\n"
                "KS;esCombobox;select 编号,名称 from 科室表 order by 编号;\r\n"
                "LX;esStringList;select 编号,名称 from 科室表 order by 编号;\r\n"
                "MC;esString;;\r\n"
                "JE;esNumber;;\r\n"
                "JZ;esCheckBox;;\r\n");
        WriteGb(folder / "查询库" / "门诊日报.qry",
                "select * from 门诊 where 1=1\r\n"
                "{and 日期>=<0|开始日期|RQ|[TODAY] 00:00:00|B>}\r\n"
                "{and <1|结束日期|RQ|[TODAY] 23:59:59|E> >= 日期}\r\n"
                "{and 科室=<3|科室|KS||>}\r\n"
                "{and 类型=<5|类型|LX|外科|>}\r\n"
                "{and 名称 like <2|名称|MC|%|>}\r\n"
                "{and 急诊=<4|急诊|JZ|1|>}\r\n");
        WriteGb(folder / "查询库" / "无参数.qry", "select 1\r\n");
        WriteGb(folder / "查询库" / "越界.qry", "select 1 {and a=<0|甲|MC|x|>} {and b=<8|乙|MC||>}\r\n");
        if (withDatabase) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open((folder / "hospital.db").string().c_str(), &db), SQLITE_OK);
            Exec(db, "create table 医院信息描述表 (fHospitalName varchar(60));"
                     "insert into 医院信息描述表 values (' 示范人民医院  ');"
                     "create table 科室表 (编号 varchar(4), 名称 varchar(20));"
                     "insert into 科室表 values ('01', '内科'), ('02', '外科 ');");
            sqlite3_close(db);
        }
        // Every test opens the window as for the first time.
        std::filesystem::remove(UserSettings::DefaultPath());
        SetErrorSink([this](const std::string& text) { errors.push_back(text); });
    }

    void TearDown() override
    {
        SetErrorSink({});
        temp_.reset();
    }

    std::string Folder() const { return folder.string() + "/"; }

    bool withDatabase = true;
    std::unique_ptr<TempFolder> temp_;
    std::filesystem::path folder;
    std::vector<std::string> errors;
};

} // namespace vantaro::test
