// The automatic report builder: lays out a one-page banded report from the columns of a query result
// (title, parameter lines, a ruled table, shading of every second row, empty rows to fill the last
// page, page number and hospital name), plus the report variables and parameter lines the main
// window serves around it.
#pragma once

#include "app/QueryReader.h"
#include "app/SqlAssembly.h"
#include "base/Variant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantaro {

class TfrReport;
class TQuery;

// The configuration keys the builder uses. The caller reads them at the moment of use; margins and
// the shading colour stay as written and are converted by the builder, so a bad value stops it.
struct TfrSettings {
    std::string DateMask;
    std::string FloatMask;
    bool HideZeros = false;
    bool AutoSetFontSize = false;
    bool AutoSetPageOrientation = false;
    bool AutoSetPageColumn = false;
    bool AutoSetDeltailHeigh = false;
    bool AutoAddSpaceGrid = false;
    // A totals row under the data, as the grid shows one: "合计" under the first column and the sum
    // of every other numeric column.
    bool FooterSums = false;
    // The orientation the operator chose in the preview's page setup: 0 portrait, 1 landscape; -1
    // (the default) lets the width of the data decide.
    int Orientation = -1;
    std::string Left, Top, Right, Bottom;
    std::string Backcolor;
};

// What a margin or the shading colour reads as when its key is missing or cannot be read.
inline constexpr const char* kTfrDefaultMargin = "20";
inline constexpr const char* kTfrDefaultBackcolor = "clSilver";

// The builder's keys of section "system" of the configuration file.
TfrSettings ReadTfrSettings(const std::string& iniPath);

// One column of the result as the builder sees it.
struct TfrFieldInfo {
    std::string Name;
    int DataType = 0; // field data-type code
};

// The result the builder measures: its columns and, record by record, their values. The main window
// passes Query1 through TfrQuerySource; tests pass a table of their own.
class TfrDataSource {
public:
    virtual ~TfrDataSource() = default;
    virtual bool Active() const = 0;
    virtual std::vector<TfrFieldInfo> FieldList() const = 0;
    virtual void First() = 0;
    virtual bool Eof() const = 0;
    virtual void Next() = 0;
    // The current record's value of a column as text, and as a number (integer columns).
    virtual std::string AsString(int field) const = 0;
    virtual double AsFloat(int field) const = 0;
    virtual void DisableControls() {}
    virtual void EnableControls() {}
};

class TfrQuerySource : public TfrDataSource {
public:
    explicit TfrQuerySource(TQuery& query) : query_(query) {}
    bool Active() const override;
    std::vector<TfrFieldInfo> FieldList() const override;
    void First() override;
    bool Eof() const override;
    void Next() override;
    std::string AsString(int field) const override;
    double AsFloat(int field) const override;
    void DisableControls() override;
    void EnableControls() override;

private:
    TQuery& query_;
};

// How a column is laid out: text left, dates centred with the date format, numbers right.
enum TfrPackKind : std::uint8_t { fpText = 0, fpDate = 1, fpInteger = 2, fpFloat = 3 };
TfrPackKind FieldKindOf(int dataType);

struct TfrFieldPack {
    std::int32_t Index = 0;
    std::string Name;
    TfrPackKind Kind = fpText;
    std::int32_t Width = 0; // characters
};

// Page widths in report pixels of A4 portrait and landscape.
inline constexpr int kTfrPortraitWidth = 756;
inline constexpr int kTfrLandscapeWidth = 1069;
// The widest a text column is laid out, in characters: one long remark would otherwise squeeze every
// other column to a sliver. Longer texts wrap inside their cells.
inline constexpr int kTfrMaxTextWidth = 40;
// The fewest report pixels a character of a column may get: below it the table prints as grey lines,
// and the builder says how many columns a page can show instead.
inline constexpr double kTfrMinScale = 2.0;

class Tfr {
public:
    void SetReport(TfrReport* report) { report_ = report; }
    void SetDataSet(TfrDataSource* dataSet) { dataSet_ = dataSet; }
    void SetTitle(std::string title) { caption_ = std::move(title); }
    // Lines separated by CR LF.
    void SetParams(std::string params) { params_ = std::move(params); }
    void SetSettings(TfrSettings settings) { settings_ = std::move(settings); }

    // Nothing with no dataset or a closed one. Otherwise measures, builds and shows the report, with
    // the dataset's controls disabled meanwhile and enabled again however it ends.
    void Run();
    // Widths of the columns (walking every record: the dataset is left at its end) and the layout
    // decisions. Throws when there is nothing to lay out or a margin is not an integer.
    void Measure();
    // Replaces the report's pages by the one page laid out from the last Measure.
    void Build();

    const std::vector<TfrFieldPack>& FieldPacks() const { return packs_; }
    int TotalWidth() const { return total_; }
    float Scale() const { return scale_; }
    bool Landscape() const { return landscape_; }
    int Columns() const { return columns_; }
    int FontSize() const { return fontSize_; }
    int DetailHeight() const { return detailHeight_; }
    // The last Measure found no records: the columns are as wide as their titles and the page says
    // there is no data.
    bool NoRows() const { return noRows_; }
    // A text column was longer than kTfrMaxTextWidth: its cells wrap, and a row grows to its
    // longest cell.
    bool WrapsText() const { return wrapsText_; }

private:
    // Makes the table's font smaller until every numeric column's widest number fits its cell.
    void FitNumbers();

    TfrReport* report_ = nullptr;
    TfrDataSource* dataSet_ = nullptr;
    TfrSettings settings_;
    std::string caption_;
    std::string params_;

    std::vector<TfrFieldPack> packs_;
    std::vector<std::string> widest_; // per column, the longest text measured
    std::vector<double> sums_;        // per column, the total of its numbers
    int total_ = 0;
    float scale_ = 0;
    int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    bool landscape_ = false;
    int columns_ = 0;
    int fontSize_ = 9;
    bool hideZeros_ = false;
    int titleHeight_ = 60, detailHeight_ = 20, footerHeight_ = 20;
    std::string title_;
    std::string dateFormat_, floatFormat_;
    bool measured_ = false;
    bool noRows_ = false;
    // The result has a row of its own that a text column labels "合计" (the cross-tab's).
    bool ownTotals_ = false;
    bool wrapsText_ = false;
};

// The parameter lines of an automatic report: one per used slot with a value, "开始时间:" / "结束时间:"
// for the slots flagged "B" / "E", else the flag, ":" and the value; joined with CR LF.
std::string ReportParamText(const TSlots& slots);

// The template beside a query: its path with the extension replaced by ".frf".
std::string ReportTemplatePath(const std::string& queryPath);

// The values the main window gives reports that ask for a variable (letter case ignored):
// "BackColoreEnable" the shading flag, "单位名称" the hospital name, a flagged parameter's variable
// its value, "开始时间" / "结束时间" the run's start and end times. Any other name leaves parValue alone.
void GetReportValue(const std::string& parName, Variant& parValue, bool shading, const std::string& hospitalName,
                    const TSlots& slots, const TRunState& run);

} // namespace vantaro
