// Test support for the grid: a canvas with fixed, easily computed metrics, and a temporary SQLite
// program folder with a query bound to a data source.
#pragma once

#include "db/DataSource.h"
#include "db/Database.h"
#include "db/Query.h"
#include "platform/Canvas.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace vantaro::test {

// Every ASCII byte is 7 pixels wide, every other character 12; lines are the font's pixel height
// (12 when the font gives none).
class FixedCanvas : public Canvas {
public:
    void SetPen(const Pen& p) override { pen_ = p; }
    void SetBrush(const Brush& b) override { brush_ = b; }
    void SetFont(const Font& f) override { font_ = f; }
    const Pen& GetPen() const override { return pen_; }
    const Brush& GetBrush() const override { return brush_; }
    const Font& GetFont() const override { return font_; }
    void Save() override { stack_.push_back(font_); }
    void Restore() override {
        font_ = stack_.back();
        stack_.pop_back();
    }
    void IntersectClip(const Rect&) override {}
    void Line(int, int, int, int) override {}
    void Rectangle(const Rect&) override {}
    void FillRect(const Rect&, Color) override {}
    void TextOut(int x, int y, const std::string& text, const Rect*) override { texts.push_back({x, y, text}); }
    void DrawImage(const Image&, const Rect&) override {}
    int TextWidth(const std::string& text) override {
        int w = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (c < 0x80) w += 7;
            else if ((c & 0xC0) == 0xC0) w += 12;
        }
        return w;
    }
    FontMetrics GetFontMetrics() override {
        int h = font_.height != 0 ? std::abs(font_.height) : 12;
        return {h, h * 4 / 5, h - h * 4 / 5};
    }
    struct Text { int x, y; std::string text; };
    std::vector<Text> texts;

private:
    Pen pen_;
    Brush brush_;
    Font font_;
    std::vector<Font> stack_;
};


// An SQLite program folder (the embedded default database) with a query and a data source over it.
struct SqliteData {
    TempFolder folder;
    TDatabase db;
    TQuery query{&db};
    TDataSource source;

    SqliteData() {
        db.AliasName = "OVRA";
        db.DatabaseName = "his";
        db.IniFileName = folder / "vantaro.ini";
        // The embedded default connection expects the database file to exist.
        sqlite3* handle = nullptr;
        sqlite3_open((folder / "hospital.db").c_str(), &handle);
        sqlite3_close(handle);
        source.SetDataSet(&query);
    }
    void Exec(const std::string& sql) { db.ExecSQL(sql); }
    void Open(const std::string& sql) {
        query.Close();
        query.SQL().Clear();
        query.SQL().Add(sql);
        query.Open();
    }
};

} // namespace vantaro::test
