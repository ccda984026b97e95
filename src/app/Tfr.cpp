#include "app/Tfr.h"

#include "base/Codec.h"
#include "base/Colors.h"
#include "base/Error.h"
#include "base/IniFile.h"
#include "base/Rounding.h"
#include "base/TextOps.h"
#include "db/Query.h"
#include "report/engine/MemoFormat.h"
#include "report/engine/Page.h"
#include "report/engine/Report.h"
#include "report/engine/Views.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace vantaro {

namespace {

constexpr int kTitleBandHeight = 60;
constexpr int kFooterBandHeight = 20;
constexpr int kDetailBandHeight = 20;
const char* const kNoDataLine = "查询结果没有数据";
const char* const kTotalsLabel = "合计";
constexpr int kAllFrames = frftRight | frftBottom | frftLeft | frftTop;
// Display-format codes: user-defined date pattern; user-defined number pattern with "." decimals.
constexpr std::int32_t kDateFormat = 0x0204002C;
constexpr std::int32_t kFloatFormat = 0x0104002E;
constexpr const char* kDataSetName = "frDBDataSet1";
// The table's font is made smaller to fit its numbers down to this: a tiny number can still be read
// zoomed in, a cut one cannot be read at all.
constexpr int kSmallestFontSize = 1;

struct CellFormat {
    std::int32_t Code = 0;
    std::string Text; // empty: the cell keeps the default format
};

int Round(double v) { return static_cast<int>(RoundToInt64(v)); }

// A page margin of the configuration, in design pixels. A negative one would put the report off the
// paper (rows cut at the top or the side), so it is refused as one too large is.
int MarginValue(const std::string& text, const char* key)
{
    std::int32_t v = 0;
    if (!TryStrToInt(text, v))
        throw Error(std::string("页边距不是整数：vantaro.ini 的 [system] 中 ") + key + "=" + text + "，无法生成报表。");
    if (v < 0)
        throw Error(std::string("页边距不能是负数：vantaro.ini 的 [system] 中 ") + key + "=" + text + "，无法生成报表。");
    return v;
}

// The page's objects get names as the designer would give them, so the built report can be edited
// and saved as a template like any other.
class Namer {
public:
    void Name(TfrView& v)
    {
        if (!v.Name.empty())
            return;
        int& n = next_[v.NamePrefix];
        v.Name = v.NamePrefix + std::to_string(++n);
    }

private:
    std::map<std::string, int> next_;
};

} // namespace

TfrSettings ReadTfrSettings(const std::string& iniPath)
{
    IniFile ini(iniPath);
    const char* s = "system";
    TfrSettings r;
    r.DateMask = ini.ReadString(s, "DateMask");
    r.FloatMask = ini.ReadString(s, "FloatMask");
    r.HideZeros = ini.ReadBool(s, "HideZeros");
    r.AutoSetFontSize = ini.ReadBool(s, "AutoSetFontSize");
    r.AutoSetPageOrientation = ini.ReadBool(s, "AutoSetPageOrientation");
    r.AutoSetPageColumn = ini.ReadBool(s, "AutoSetPageColumn");
    r.AutoSetDeltailHeigh = ini.ReadBool(s, "AutoSetDeltailHeigh");
    r.AutoAddSpaceGrid = ini.ReadBool(s, "AutoAddSpaceGrid");
    r.FooterSums = ini.ReadBool(s, "FooterSums");
    // A margin or colour that is missing or cannot be read takes the value the program ships with,
    // rather than stopping every automatic report.
    auto margin = [&](const char* key) {
        std::int32_t v = 0;
        const std::string text = ini.ReadString(s, key);
        return TryStrToInt(text, v) ? text : std::string(kTfrDefaultMargin);
    };
    r.Left = margin("Left");
    r.Top = margin("Top");
    r.Right = margin("Right");
    r.Bottom = margin("Bottom");
    Color colour = 0;
    r.Backcolor = ini.ReadString(s, "Backcolor");
    if (!TryStringToColor(r.Backcolor, colour))
        r.Backcolor = kTfrDefaultBackcolor;
    return r;
}

// ---- TfrQuerySource ----

bool TfrQuerySource::Active() const { return query_.Active(); }

std::vector<TfrFieldInfo> TfrQuerySource::FieldList() const
{
    std::vector<TfrFieldInfo> list;
    for (int i = 0; i < query_.FieldCount(); ++i) {
        const TField& f = query_.Fields(i);
        list.push_back({f.FieldName, static_cast<int>(f.DataType())});
    }
    return list;
}

void TfrQuerySource::First() { query_.First(); }
bool TfrQuerySource::Eof() const { return query_.Eof(); }
void TfrQuerySource::Next() { query_.Next(); }
std::string TfrQuerySource::AsString(int field) const { return query_.Fields(field).AsString(); }
double TfrQuerySource::AsFloat(int field) const { return query_.Fields(field).AsFloat(); }
void TfrQuerySource::DisableControls() { query_.DisableControls(); }
void TfrQuerySource::EnableControls() { query_.EnableControls(); }

// ---- Tfr ----

TfrPackKind FieldKindOf(int dataType)
{
    switch (dataType) {
    case ftFloat:
    case ftCurrency:
        return fpFloat;
    case ftSmallint:
    case ftInteger:
    case ftWord:
        return fpInteger;
    case ftDate:
    case ftTime:
    case ftDateTime:
        return fpDate;
    default:
        return fpText;
    }
}

void Tfr::Run()
{
    if (!dataSet_ || !dataSet_->Active())
        return;
    if (!report_)
        throw Error("没有可生成的报表");
    dataSet_->DisableControls();
    struct Enable {
        TfrDataSource* d;
        ~Enable() { d->EnableControls(); }
    } enable{dataSet_};
    Measure();
    Build();
    // The page takes its orientation before the report is prepared, so one showing gives the
    // landscape pages already.
    report_->ShowReport();
}

void Tfr::Measure()
{
    measured_ = false;
    dateFormat_ = settings_.DateMask;
    floatFormat_ = settings_.FloatMask;

    packs_.clear();
    std::vector<TfrFieldInfo> fields = dataSet_ ? dataSet_->FieldList() : std::vector<TfrFieldInfo>{};
    for (std::size_t i = 0; i < fields.size(); ++i)
        packs_.push_back({static_cast<std::int32_t>(i), Trim(fields[i].Name), FieldKindOf(fields[i].DataType), 0});

    noRows_ = true;
    ownTotals_ = false;
    // The widest text each column shows, as its cells will show it.
    widest_.assign(packs_.size(), std::string());
    sums_.assign(packs_.size(), 0.0);
    std::vector<std::int32_t> shownWidth(packs_.size(), 0);
    if (dataSet_ && !packs_.empty()) {
        char buf[400];
        for (dataSet_->First(); !dataSet_->Eof(); dataSet_->Next()) {
            noRows_ = false;
            for (std::size_t i = 0; i < packs_.size(); ++i) {
                TfrFieldPack& p = packs_[i];
                std::string text;
                if (p.Kind == fpInteger || p.Kind == fpFloat)
                    sums_[i] += dataSet_->AsFloat(p.Index);
                if (p.Kind == fpInteger) {
                    // Integers count as if printed with two decimals: 123 takes the room of 123.00.
                    const auto end = std::to_chars(buf, buf + sizeof buf, dataSet_->AsFloat(p.Index),
                                                   std::chars_format::fixed, 2).ptr;
                    text.assign(buf, end);
                } else {
                    text = Trim(dataSet_->AsString(p.Index));
                    // A result that brings its own totals row (the cross-tab's) is not totalled again.
                    if (text == kTotalsLabel)
                        ownTotals_ = true;
                }
                p.Width = std::max<std::int32_t>(p.Width, static_cast<std::int32_t>(GbLength(text)));
                // A float cell shows its number through the float format, separators and all: the
                // column gets at least the room of that text.
                if (p.Kind == fpFloat && !text.empty() && !floatFormat_.empty())
                    text = FormatValue(Variant(dataSet_->AsFloat(p.Index)), kFloatFormat, floatFormat_);
                const auto shown = static_cast<std::int32_t>(GbLength(text));
                if (shown > shownWidth[i] || widest_[i].empty()) {
                    widest_[i] = text;
                    shownWidth[i] = std::max(shownWidth[i], shown);
                }
            }
        }
    }

    if (settings_.FooterSums && !noRows_ && !ownTotals_) {
        // The totals are the widest numbers of their columns, as the grid's footer shows them.
        for (std::size_t i = 1; i < packs_.size(); ++i) {
            TfrFieldPack& p = packs_[i];
            if (p.Kind != fpInteger && p.Kind != fpFloat)
                continue;
            char buf[400];
            const auto end = std::to_chars(buf, buf + sizeof buf, sums_[i], std::chars_format::fixed, 2).ptr;
            std::string text(buf, end);
            p.Width = std::max<std::int32_t>(p.Width, static_cast<std::int32_t>(GbLength(text)));
            if (p.Kind == fpFloat && !floatFormat_.empty())
                text = FormatValue(Variant(sums_[i]), kFloatFormat, floatFormat_);
            if (GbLength(text) >= static_cast<std::size_t>(shownWidth[i])) {
                widest_[i] = text;
                shownWidth[i] = static_cast<std::int32_t>(GbLength(text));
            }
        }
        // The label of the row.
        if (!packs_.empty())
            packs_[0].Width = std::max<std::int32_t>(packs_[0].Width, static_cast<std::int32_t>(GbLength(kTotalsLabel)));
    }

    total_ = 0;
    wrapsText_ = false;
    for (auto& p : packs_) {
        if (p.Kind == fpDate)
            p.Width = static_cast<std::int32_t>(GbLength(dateFormat_)) - 2;
        else if (p.Kind == fpFloat && p.Width <= 6)
            p.Width += 2;
        // A date format shorter than two characters would give the column a negative width.
        p.Width = std::max(p.Width + 1, 0);
        // With nothing measured the titles are all the page shows: each one is readable.
        if (noRows_)
            p.Width = std::max(p.Width, static_cast<std::int32_t>(GbLength(p.Name)) + 1);
        if (p.Kind == fpFloat)
            p.Width = std::max(p.Width, shownWidth[static_cast<std::size_t>(&p - packs_.data())] + 1);
        if (p.Kind == fpText && p.Width > kTfrMaxTextWidth) {
            p.Width = kTfrMaxTextWidth;
            wrapsText_ = true;
        }
        total_ += p.Width;
    }
    if (total_ <= 0)
        throw Error("查询结果没有可以排版的列（没有字段，或只有日期字段而日期格式太短），无法生成报表。");

    fontSize_ = 9;
    hideZeros_ = settings_.HideZeros;
    titleHeight_ = kTitleBandHeight;
    detailHeight_ = kDetailBandHeight;
    footerHeight_ = kFooterBandHeight;

    left_ = MarginValue(settings_.Left, "Left");
    right_ = MarginValue(settings_.Right, "Right");
    top_ = MarginValue(settings_.Top, "Top");
    bottom_ = MarginValue(settings_.Bottom, "Bottom");

    title_ = caption_;

    landscape_ = false;
    columns_ = 0;
    const long long avail = static_cast<long long>(kTfrPortraitWidth) - left_ - right_;
    const long long tenTimes = static_cast<long long>(total_) * 10;
    if (settings_.Orientation >= 0) {
        // Laid out for the paper the operator chose: every column on it, scaled to its width.
        landscape_ = settings_.Orientation == 1;
        const long long width = (landscape_ ? kTfrLandscapeWidth : kTfrPortraitWidth) - left_ - right_;
        if (!landscape_ && static_cast<double>(width) / 2 > static_cast<double>(tenTimes) && settings_.AutoSetPageColumn) {
            columns_ = 2;
            scale_ = static_cast<float>(static_cast<double>(width) / 2 / total_);
        } else {
            scale_ = static_cast<float>(static_cast<double>(width) / total_);
        }
    } else if (tenTimes > avail + 300) {
        if (settings_.AutoSetPageOrientation) {
            landscape_ = true;
            scale_ = static_cast<float>(static_cast<double>(kTfrLandscapeWidth - left_ - right_) / total_);
        } else {
            scale_ = static_cast<float>(static_cast<double>(avail) / total_);
        }
    } else if (static_cast<double>(avail) / 2 > static_cast<double>(tenTimes)) {
        if (settings_.AutoSetPageColumn) {
            columns_ = 2;
            scale_ = static_cast<float>(static_cast<double>(avail) / 2 / total_);
        } else {
            scale_ = static_cast<float>(static_cast<double>(avail) / total_);
        }
    } else {
        scale_ = static_cast<float>(static_cast<double>(avail) / total_);
    }
    if (scale_ <= 0)
        throw Error("页边距太大：vantaro.ini 的 [system] 中 Left=" + settings_.Left + "、Right=" + settings_.Right +
                    " 使页面上没有可以排版的宽度，无法生成报表。");
    if (scale_ < kTfrMinScale) {
        // The columns, in order, that fit the widest page at the smallest readable scale.
        const long long widest = (settings_.AutoSetPageOrientation ? kTfrLandscapeWidth : kTfrPortraitWidth) - left_ - right_;
        std::size_t fit = 0;
        double used = 0;
        while (fit < packs_.size() && used + packs_[fit].Width * kTfrMinScale <= static_cast<double>(widest))
            used += packs_[fit++].Width * kTfrMinScale;
        throw Error("查询结果有 " + std::to_string(packs_.size()) + " 列，一页纸只能排下前 " + std::to_string(fit) +
                    " 列：再多的列印出来只是一些灰线，无法生成自动报表。请在查询中只选需要打印的列，或用导出得到全部的列。");
    }

    if (settings_.AutoSetFontSize) {
        if (scale_ < 4)
            fontSize_ = 6;
        else if (scale_ < 9)
            fontSize_ = Round(scale_) + 1;
        else
            fontSize_ = 10;
    }
    FitNumbers();
    if (settings_.AutoSetDeltailHeigh)
        detailHeight_ = Round(20.0 / 10 * fontSize_);
    measured_ = true;
}

void Tfr::FitNumbers()
{
    // A number cut or wrapped in its cell reads as another number: the table's font gets smaller
    // until the widest number of every numeric column fits its cell on one line.
    TfrMemoView probe;
    probe.FrameTyp = static_cast<std::uint16_t>(kAllFrames);
    for (std::size_t i = 0; i < packs_.size(); ++i) {
        const TfrFieldPack& p = packs_[i];
        if ((p.Kind != fpInteger && p.Kind != fpFloat) || i >= widest_.size() || widest_[i].empty())
            continue;
        // Integers are shown as they are, without the two decimals they were counted with.
        std::string shown = widest_[i];
        if (p.Kind == fpInteger && shown.size() > 3 && shown.compare(shown.size() - 3, 3, ".00") == 0)
            shown.resize(shown.size() - 3);
        const int cell = Round(p.Width * static_cast<double>(scale_));
        probe.Memo = {shown};
        for (;;) {
            probe.SetProperty("font.size", fontSize_);
            if (probe.AutoWidth() <= cell || fontSize_ <= kSmallestFontSize)
                break;
            --fontSize_;
        }
    }
}

void Tfr::Build()
{
    if (!report_)
        throw Error("没有可生成的报表");
    if (!measured_)
        throw Error("报表的列还没有测量，无法生成报表。");
    // Converted before anything is touched, so a bad colour leaves the report as it was.
    const Color shade = StringToColor(settings_.Backcolor);

    const int P = landscape_ ? kTfrLandscapeWidth : kTfrPortraitWidth;
    const int W = P - left_ - right_;
    const int T = top_;
    const int H = detailHeight_;
    const int F = footerHeight_;

    report_->Pages.Clear();
    TfrPage& page = report_->Pages.Add();
    page.Margins = Rect{left_, top_, right_, bottom_};
    // Through the property, so the paper turns with the orientation.
    page.SetProperty("Orientation", landscape_ ? poLandscape : poPortrait);

    Namer namer;
    auto add = [&](auto view) {
        auto* v = static_cast<decltype(view.get())>(page.Add(std::move(view)));
        return v;
    };
    auto band = [&](int kind, int top, int height) {
        auto* b = add(std::make_unique<TfrBandView>());
        b->SetBandType(kind);
        b->SetBounds(0, top, 0, height);
        return b;
    };
    auto cell = [&](int x, int y, int w, int h, const std::string& text, int alignment, const CellFormat& format,
                    int frame) {
        auto* m = add(std::make_unique<TfrMemoView>());
        m->Alignment = alignment;
        m->SetBounds(x, y, w, h);
        m->SetProperty("Memo", text);
        m->SetProperty("font.size", fontSize_);
        m->SetProperty("HideZeros", hideZeros_);
        m->FrameTyp = static_cast<std::uint16_t>(frame);
        if (!format.Text.empty()) {
            m->Format = format.Code;
            m->FormatString = format.Text;
        }
    };

    // Two parameter lines fit beside the title; each further one moves the table down by a line, so
    // that all of them stay on the sheet and inside the page header, which repeats them on every page.
    const std::vector<std::string> lines = SplitLines(params_);
    const int extraLines = std::max(0, static_cast<int>(lines.size()) - 2);
    const int R = T + 12 * extraLines; // where the rows under the title block are reckoned from

    // An empty result gets a line under the column titles saying so.
    const int headerHeight = titleHeight_ + (R - T) + (noRows_ ? H : 0);
    // Every page holds the header, the footer and at least one row; margins that leave less room
    // would have the preparation start page after page without ever placing a row.
    const int room = page.BottomEdge() - page.TopEdge();
    if (room < headerHeight + H + F)
        throw Error("页边距太大：vantaro.ini 的 [system] 中 Top=" + settings_.Top + "、Bottom=" + settings_.Bottom +
                    " 只给报表留下 " + std::to_string(std::max(room, 0)) + " 像素的高度，页眉、一行数据和页脚需要 " +
                    std::to_string(headerHeight + H + F) + " 像素，无法生成报表。");
    band(btPageHeader, T, headerHeight);

    auto* title = add(std::make_unique<TfrMemoView>());
    title->SetBounds(left_, T, W, titleHeight_);
    title->SetProperty("font.size", 18);
    title->SetProperty("font.style", 2);
    title->Alignment = frtaCenter;
    title->SetProperty("Memo", title_);

    std::vector<int> widths;
    int tableWidth = 0;
    for (const auto& p : packs_) {
        widths.push_back(Round(p.Width * static_cast<double>(scale_)));
        tableWidth += widths.back();
    }
    const bool twoColumns = columns_ > 1;
    // Each column of the data band is one table wide, and the second one ends at the right margin;
    // the band's default column width would lay the second table over the first.
    const int columnGap = twoColumns ? std::max(0, W - columns_ * tableWidth) : 0;
    const int columnStep = tableWidth + columnGap;

    auto* detail = band(btMasterData, R + 100, H);
    // Long texts wrap in their capped columns: the row grows to its tallest cell, and every cell of
    // the row (stretched objects) to the row.
    if (wrapsText_)
        detail->Flags |= flStretched;
    detail->Columns = columns_;
    if (twoColumns) {
        detail->ColumnWidth = tableWidth;
        detail->ColumnGap = columnGap;
    }
    detail->FormatString = kDataSetName;
    detail->Name = "bdetail";

    auto* shading = add(std::make_unique<TfrMemoView>());
    // As wide as the table, so the fill stays inside the cells of its own column.
    shading->SetBounds(left_, R + 100, tableWidth, H);
    shading->FrameTyp = frftNone;
    // Two records share a printed row when the band has two columns: the shading goes by rows, not by
    // records, or one column would be all grey and the other all white.
    shading->HighlightCondition = twoColumns ? "(([line#] + 1) mod 4 > 1) and BackColoreEnable"
                                             : "[line#] mod 2 and BackColoreEnable";
    shading->HighlightFillColor = shade;

    int y = R + 16;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        auto* m = add(std::make_unique<TfrMemoView>());
        m->SetBounds(left_ + 10, y, 8 * static_cast<int>(GbLength(*it)), 13);
        m->Memo = {*it};
        m->SetProperty("font.size", 8);
        m->SetProperty("font.style", 1);
        y -= 12;
    }

    int x = left_;
    for (std::size_t i = 0; i < packs_.size(); ++i) {
        const TfrFieldPack& p = packs_[i];
        const int w = widths[i];
        int alignment = frtaLeft;
        CellFormat format;
        switch (p.Kind) {
        case fpDate:
            alignment = frtaCenter;
            // The column's kind decides the category: a date pattern without "-" (yyyy/mm/dd) is
            // still a date pattern, and a number pattern with a negative section still a number.
            format = {kDateFormat, dateFormat_};
            break;
        case fpInteger:
            alignment = frtaRight;
            break;
        case fpFloat:
            alignment = frtaRight;
            format = {kFloatFormat, floatFormat_};
            break;
        case fpText:
            break;
        }
        // The header and the empty rows are drawn once per column of the data band: the page header
        // and the child band do not repeat across columns by themselves.
        for (int c = 0; c < std::max(columns_, 1); ++c)
            cell(x + c * columnStep, R + 30, w, 30, p.Name, frtaCenter, {}, kAllFrames);
        cell(x, R + 100, w, H, "[Query1.\"" + p.Name + "\"]", alignment, format, kAllFrames);
        if (settings_.AutoAddSpaceGrid)
            for (int c = 0; c < std::max(columns_, 1); ++c)
                cell(x + c * columnStep, R + 300, w, H, {}, alignment, format, kAllFrames);
        x += w;
    }

    if (noRows_)
        cell(left_, R + 60, std::min(W, std::max(tableWidth, 8 * static_cast<int>(GbLength(kNoDataLine)))), H, kNoDataLine, frtaLeft,
             {}, frftNone);

    auto* footer = band(btPageFooter, R + 400, F);
    footer->FormatString = kDataSetName;
    footer->Name = "bfooter";

    const bool totals = settings_.FooterSums && !noRows_ && !ownTotals_ && !packs_.empty();
    if (totals) {
        // The totals row right under the last record; the empty rows (below) follow it.
        auto* masterFooter = band(btMasterFooter, R + 250, H);
        masterFooter->Name = "btotals";
        int tx = left_;
        for (std::size_t i = 0; i < packs_.size(); ++i) {
            const TfrFieldPack& p = packs_[i];
            const bool number = i > 0 && (p.Kind == fpInteger || p.Kind == fpFloat);
            std::string text = i == 0 ? std::string(kTotalsLabel) : std::string();
            if (number)
                text = "[SUM([Query1.\"" + p.Name + "\"])]";
            // A count's total is a whole number, an amount's takes the float format.
            const CellFormat format = number && p.Kind == fpFloat ? CellFormat{kFloatFormat, floatFormat_} : CellFormat{};
            cell(tx, R + 250, widths[i], H, text, number ? frtaRight : i == 0 ? frtaCenter : frtaLeft, format, kAllFrames);
            tx += widths[i];
        }
        if (settings_.AutoAddSpaceGrid)
            masterFooter->ChildBand = "filler";
    }
    if (settings_.AutoAddSpaceGrid) {
        // The band holds nothing but the script, so it takes no room: once its script has filled the
        // page down to the last 20 pixels, a band of a row's height would not fit any more and would
        // open a page of its own with nothing on it but the headers. With a totals row the script
        // runs in a child of the totals band, which prints after it.
        auto* filler = totals ? band(btChild, R + 280, 0) : band(btMasterFooter, R + 250, 0);
        if (totals)
            filler->Name = "filler";
        // At the end of the data, empty ruled rows fill the rest of the last page.
        filler->Script = {" while FreeSpace >20 do ", "ShowBand(Child1)"};
        auto* child = band(btChild, R + 300, H);
        child->Name = "child1";
    }

    cell(left_, R + 400, W, F, "第[page#]页", frtaCenter, {}, frftNone);
    cell(left_, R + 400, 280, F, "[单位名称]", frtaLeft, {}, frftNone);

    for (const auto& o : page.Objects)
        namer.Name(*o);
}

// ---- the main window's side ----

std::string ReportParamText(const TSlots& slots)
{
    std::vector<std::string> lines;
    for (const TQryPack& s : slots) {
        if (!s.Used || s.Value.empty())
            continue;
        if (s.Flag == "B")
            lines.push_back("开始时间:" + s.Value);
        else if (s.Flag == "E")
            lines.push_back("结束时间:" + s.Value);
        else
            lines.push_back(s.Flag + ":" + s.Value);
    }
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}

std::string ReportTemplatePath(const std::string& queryPath)
{
    return std::filesystem::path(queryPath).replace_extension(".frf").string();
}

void GetReportValue(const std::string& parName, Variant& parValue, bool shading, const std::string& hospitalName,
                    const TSlots& slots, const TRunState& run)
{
    if (SameText(parName, "BackColoreEnable")) {
        parValue = shading;
        return;
    }
    if (SameText(parName, "单位名称")) {
        parValue = hospitalName;
        return;
    }
    for (const TQryPack& s : slots) {
        if (SameText(s.Report.VarName, parName)) {
            parValue = s.Report.VarValue;
            break;
        }
    }
    if (SameText(parName, "开始时间"))
        parValue = run.StartTime;
    else if (SameText(parName, "结束时间"))
        parValue = run.EndTime;
}

} // namespace vantaro
