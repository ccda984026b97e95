// Tab-separated text and CSV exports of the grid. Text is UTF-8 (the clipboard's plain text and the
// files the export command writes); rows are separated by CR LF, with no line break after the last.
#pragma once

#include "gridprint/export/GridExport.h"

namespace vantaro {

class TDBGridEhExportAsText : public TDBGridEhExport {
public:
    // Starts the output with the UTF-8 byte-order mark, so spreadsheet programs take the file for
    // UTF-8 rather than guess a code page.
    bool ByteOrderMark = false;
    // What separates rows: CR LF in files; the Linux clipboard takes LF.
    std::string LineBreak = "\r\n";

protected:
    void WritePrefix() override;
    void WriteTitle(const TColumnsEhList& columns) override;
    void WriteRecord(const TColumnsEhList& columns) override;
    void WriteDataCell(TColumnEh& column, const TColCellParamsEh& params) override;
    void WriteFooter(const TColumnsEhList& columns, int footerRow) override;
    void WriteFooterCell(int dataCol, int footerRow, const std::string& text, TAlignment alignment,
                         vantaro::Color background, const vantaro::Font& font, TColumnEh& column) override;

    // CR LF before every row but the first.
    virtual void WriteRowSeparator();
    // The cell separator before every cell but the first of its row.
    virtual void WriteCellSeparator();
    // One cell's text as it goes out (UTF-8 made valid); `number` when the cell holds a number.
    virtual void WriteCellText(const std::string& text, bool number);

private:
    bool firstRow_ = true;
    bool firstCell_ = true;
};

class TDBGridEhExportAsCSV : public TDBGridEhExportAsText {
public:
    // The separator every new CSV exporter starts with.
    static constexpr char DefaultSeparator = ';';
    TDBGridEhExportAsCSV() : separator_(DefaultSeparator) {}
    char Separator() const { return separator_; }
    void SetSeparator(char c) { separator_ = c; }

protected:
    void WriteCellSeparator() override;
    // Every value quoted, embedded double quotes doubled; a text a spreadsheet would run as a
    // formula gets a leading apostrophe (numbers never do).
    void WriteCellText(const std::string& text, bool number) override;

private:
    char separator_;
};

} // namespace vantaro
