// Test support for grid printing: the test program's application, a grid over an SQLite table, and the texts of
// recorded pages read back from the Metafiles.
#pragma once

#include "../grid/GridFixture.h"
#include "support/QtApp.h"

#include "grid/DBGridEh.h"
#include "gridprint/PrintDBGridEh.h"
#include "gridprint/PrinterPreview.h"
#include "platform/Metafile.h"

#include <QApplication>

#include <string>
#include <vector>

namespace vantaro::test {

inline QApplication& PrintApp() { return QtApp<QApplication>(); }

struct PageText {
    int x, y;
    std::string text;
    int fontHeight;
};

inline std::vector<PageText> TextsOf(const Metafile& page) {
    std::vector<PageText> out;
    Font font;
    for (const Metafile::Command& c : page.Commands()) {
        if (const auto* f = std::get_if<Metafile::SetFontCmd>(&c)) font = f->font;
        if (const auto* t = std::get_if<Metafile::TextCmd>(&c)) out.push_back({t->x, t->y, t->text, font.PixelHeight()});
    }
    return out;
}

inline int CountText(const Metafile& page, const std::string& text) {
    int n = 0;
    for (const PageText& t : TextsOf(page)) n += t.text == text;
    return n;
}

inline bool HasText(const Metafile& page, const std::string& text) { return CountText(page, text) > 0; }

// A grid over table t (id integer, name text, amount float) with n rows: id i, name "r<i>",
// amount i * 1.25; a footer row with the sum of amount and the count under id.
class PrintGrid : public ::testing::Test {
protected:
    void SetUp() override {
        PrintApp();
        data.Exec("create table t (id integer, name varchar(40), amount float)");
    }
    void Fill(int n, int firstId = 1) {
        data.Exec("begin");
        for (int i = firstId; i < firstId + n; ++i)
            data.Exec("insert into t values (" + std::to_string(i) + ", 'r" + std::to_string(i) + "', " +
                      std::to_string(i * 1.25) + ")");
        data.Exec("commit");
    }
    void Open(const std::string& sql = "select id, name, amount from t order by id") {
        grid.SetDataSource(&data.source);
        data.Open(sql);
        grid.SetFooterRowCount(1);
        Column("amount").Footer().SetValueType(TFooterValueType::fvtSum);
        Column("id").Footer().SetValueType(TFooterValueType::fvtCount);
        grid.SumList().SetActive(true);
        print.SetDBGridEh(&grid);
    }
    TColumnEh& Column(const std::string& field) {
        for (int i = 0; i < grid.Columns().Count(); ++i)
            if (grid.Columns()[i].FieldName() == field) return grid.Columns()[i];
        throw std::runtime_error("no column " + field);
    }
    // Texts of a page that are whole numbers in the first column's place, in order.
    std::vector<std::string> Column0(const Metafile& page, int x0) {
        std::vector<std::string> out;
        for (const PageText& t : TextsOf(page))
            if (t.x < x0 && !t.text.empty() && std::isdigit(static_cast<unsigned char>(t.text[0])))
                out.push_back(t.text);
        return out;
    }

    SqliteData data;
    TDBGridEh grid;
    TPrintDBGridEh print;
    TPrinterPreview target;
};

} // namespace vantaro::test
