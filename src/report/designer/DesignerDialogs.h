// The designer's small dialogs (band kind, band data source, group, restrictions, text, report, page
// and designer options) and the plain rules behind the page options.
#pragma once

#include "report/designer/DesignerModel.h"
#include "report/designer/DesignerSettings.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace vantaro {

class TfrPage;
class TfrReport;

// The page options dialog's entries as typed: paper in tenths of a millimetre via millimetre texts,
// margins and the column gap as millimetre texts.
struct TfrPageOptionsInput {
    int Orientation = 0;
    int PaperSize = 9;  // 256 = custom
    std::string PaperWidthMm, PaperHeightMm;
    int Bin = -1;
    std::string MarginLeft, MarginTop, MarginRight, MarginBottom;  // millimetres
    bool UseMargins = true;
    bool PrintToPrevPage = false;
    int Columns = 1;
    std::string ColumnGap;  // millimetres
};

// The entries the dialog shows for a page (pixels × 5 / 18 as millimetres).
TfrPageOptionsInput PageOptionsOf(const TfrPage& page);
// Applies the entries: an unparsable custom size falls back to paper 9, an unparsable margin or gap
// makes all margins and the gap 0; millimetres become round(mm × 18 / 5) pixels; the paper is rebuilt.
void ApplyPageOptions(TfrPage& page, const TfrPageOptionsInput& in);

bool frChooseBandKind(QWidget* parent, const std::vector<bool>& enabled, int& kind);
bool frEditBandDataSource(QWidget* parent, std::string& source, const std::vector<std::string>& datasets);
// The data source of a cross-data band: its own dataset (or record count) in `source`, or, in `pairs`,
// a dataset for each horizontal band it crosses (band name, shown dataset name; an empty dataset means
// none). `bands` are the bands offered, `datasets` the shown data source names.
bool frEditCrossDataSource(QWidget* parent, std::string& source, std::vector<std::pair<std::string, std::string>>& pairs,
                           const std::vector<std::string>& bands, const std::vector<std::string>& datasets);
// The "插入字段" dialog: a dataset, several of its fields and their placement; false when cancelled or
// when no field is chosen. `fieldsOf` lists a dataset's fields by shown name.
bool frChooseFieldsToInsert(QWidget* parent, const std::vector<std::string>& datasets,
                            const std::function<std::vector<std::string>(const std::string&)>& fieldsOf,
                            TfrFieldInsertion& choice);
bool frEditGroupCondition(QWidget* parent, std::string& condition);
bool frEditRestrictions(QWidget* parent, int& bits);

// The highlight of a text object: condition, font style (stored encoding), font colour, background
// (clNone = transparent).
struct TfrHighlight {
    std::string Condition;
    int FontStyle = 2;
    unsigned FontColor = 0;
    unsigned FillColor = 0xFFFFFF;
};
bool frEditHighlight(QWidget* parent, TfrHighlight& h);
// The display format of text objects ("变量格式"): format code and format text.
bool frEditDisplayFormat(QWidget* parent, std::int32_t& code, std::string& formatText);
bool frEditMemoText(QWidget* parent, const std::string& caption, std::vector<std::string>& lines);
bool frEditReportOptions(QWidget* parent, TfrReport& report);
bool frEditPageOptions(QWidget* parent, TfrPage& page, bool& unlimitedHeight);
bool frEditDesignerOptions(QWidget* parent, TfrDesignerSettings& settings);

} // namespace vantaro
