#include "app/ColumnFit.h"

#include "app/FooterSums.h"
#include "base/Rounding.h"
#include "db/Query.h"
#include "grid/DBGridEh.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace vantaro {

namespace {

enum class TFitKind { Number, DateTime, Sized };

TFitKind KindOf(int type)
{
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat:
        return TFitKind::Number;
    case ftDate: case ftTime: case ftDateTime:
        return TFitKind::DateTime;
    default:
        return TFitKind::Sized;
    }
}

// Width units of a field: the same figure weighs the field in the total and sizes its column.
long long UnitsOf(const TFitField& f)
{
    switch (KindOf(f.DataType)) {
    case TFitKind::Number: return 5;
    case TFitKind::DateTime: return 12;
    case TFitKind::Sized: break;
    }
    return f.Size > 4 ? f.Size / 2 : static_cast<long long>(f.Size) + 2;
}

int PixelWidth(double units, float scale)
{
    std::int64_t w = RoundToInt64(units * static_cast<double>(scale));
    return w > INT_MAX ? INT_MAX : w < INT_MIN ? INT_MIN : static_cast<int>(w);
}

} // namespace

bool FitsToText(const TFitField& f)
{
    if (f.Total || KindOf(f.DataType) != TFitKind::Sized)
        return true;
    const auto type = static_cast<TFieldType>(f.DataType);
    return IsIntegerType(type) || IsFloatType(type);
}

std::string ScaleText(float value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", static_cast<double>(value));
    return buf;
}

TColumnFitResult TColumnFit::Fit() const
{
    TColumnFitResult r;
    if (!AutoFitWidth || !DatasetOpen)
        return r;
    r.Applied = true;

    long long total = 0;
    for (const TFitField& f : Fields) {
        total += UnitsOf(f);
        r.Captions.push_back(std::to_string(total));
    }
    float scale = total > 0 ? static_cast<float>(static_cast<double>(GridWidth - 60) / static_cast<double>(total))
                            : 0.0f;
    r.Scale = scale;
    r.StatusText = ScaleText(scale);
    if (scale < 7)
        scale = 7;

    // Measured by the caller (titles at least): columns sized to their text first, and what they
    // leave goes to the text columns. Unmeasured: every column by its weight, as far as the scale asks.
    const bool measured = std::any_of(Fields.begin(), Fields.end(), [](const TFitField& f) { return f.TitleWidth > 0; });
    std::vector<std::optional<int>> widths(Fields.size());
    long long textUnits = 0;
    long long fixedPixels = 0;
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        const TFitField& f = Fields[i];
        if (!FitsToText(f))
            textUnits += UnitsOf(f);
        else if (measured)
            widths[i] = std::max(f.TextWidth, f.TitleWidth);
        else if (scale < 20 && total > 0)
            widths[i] = PixelWidth(static_cast<double>(UnitsOf(f)), scale);
        if (widths[i])
            fixedPixels += *widths[i];
    }
    const float textScale =
        measured && textUnits > 0
            ? static_cast<float>(static_cast<double>(GridWidth - 60 - fixedPixels) / static_cast<double>(textUnits))
            : scale;
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        const TFitField& f = Fields[i];
        if (FitsToText(f) || total <= 0)
            continue;
        const double units = static_cast<double>(UnitsOf(f));
        if (measured)
            widths[i] = std::max(f.TitleWidth, PixelWidth(units, textScale));
        else if (scale < 20)
            widths[i] = PixelWidth(units, scale);
    }

    for (std::size_t i = 0; i < Fields.size(); ++i) {
        const TFitField& f = Fields[i];
        TColumnFitting c;
        const TFitKind kind = KindOf(f.DataType);
        if (kind == TFitKind::DateTime)
            c.DisplayFormat = DateMask;
        else if (f.DataType == ftFloat || f.DataType == ftCurrency)
            c.DisplayFormat = FloatMask;
        if (!AutoFitWidthAtStart) {
            // The configuration was off at start-up: only the two widths the grid gets wrong, and
            // never narrower than a number or date needs.
            if (f.DataType == ftDateTime)
                c.Width = 80;
            else if (f.DataType == ftString)
                c.Width = 120;
            const int need = FitsToText(f) && f.TextWidth > 0 ? std::max(f.TextWidth, f.TitleWidth) : 0;
            if (need > (c.Width ? *c.Width : f.DefaultWidth))
                c.Width = need;
        } else {
            c.Width = widths[i];
        }
        r.Columns.push_back(std::move(c));
    }
    return r;
}

namespace {

// Room a data or footer cell needs beyond its text: the writer's margins (2 at the left, 3 at the
// right of right-aligned text) and one pixel to spare; a title cell has 4 at each side.
constexpr int kCellRoom = 6;
constexpr int kTitleRoom = 8;

int TextWidthIn(Canvas& canvas, const vantaro::Font& font, const std::string& text)
{
    canvas.SetFont(font);
    return canvas.TextWidth(text);
}

} // namespace

namespace {

// What one column needs for its title, its footer and (for figures) its loaded rows, in its fonts.
void MeasureColumn(TDBGridEh& grid, TColumnEh& column, TFitField& f, Canvas& canvas)
{
    TQuery* ds = grid.DataSet();
    const int loaded = ds && ds->Active() ? ds->LoadedCount() : 0;
    f.DefaultWidth = column.Width();
    f.TitleWidth = TextWidthIn(canvas, column.Title().Font(), column.Title().Caption()) + kTitleRoom;
    int widest = 0;
    for (int k = 0; k < grid.FooterRowCount(); ++k) {
        const TColumnFooterEh& footer = column.UsedFooter(k);
        const TFooterValueType type = footer.ValueType();
        f.Total = f.Total || type == TFooterValueType::fvtSum || type == TFooterValueType::fvtAvg ||
                  type == TFooterValueType::fvtCount;
        const std::string text = GetFooterValue(column, k);
        if (!text.empty())
            widest = std::max(widest, TextWidthIn(canvas, footer.Font(), text) + kCellRoom);
    }
    if (FitsToText(f) && loaded > 0) {
        // Figures of one column differ in width mostly by their length: only texts about as long
        // as the longest so far are measured.
        canvas.SetFont(column.Font());
        std::size_t longest = 0;
        TRecordReader reader(*ds, 0);
        for (int row = 0; row < loaded; ++row) {
            if (row > 0)
                reader.Go(row);
            const std::string text = column.DisplayText();
            if (text.size() + 2 < longest)
                continue;
            longest = std::max(longest, text.size());
            widest = std::max(widest, canvas.TextWidth(text) + kCellRoom);
        }
    }
    f.TextWidth = widest;
}

// A figure column (number, date, total) measured as `f`: never narrower than its widest text and its
// title, even when dragged.
void HoldFigures(TColumnEh& column, const TFitField& f)
{
    if (!FitsToText(f) || f.TextWidth <= 0)
        return;
    const int need = std::max(f.TextWidth, f.TitleWidth);
    column.SetMinWidth(need);
    if (column.Width() < need)
        column.SetWidth(need);
}

} // namespace

void MeasureFitFields(TDBGridEh& grid, std::vector<TFitField>& fields)
{
    TDBGridColumnsEh& columns = grid.Columns();
    Canvas& canvas = grid.MeasureCanvas();
    canvas.Save();
    const int n = std::min(columns.Count(), static_cast<int>(fields.size()));
    for (int i = 0; i < n; ++i)
        MeasureColumn(grid, columns[i], fields[static_cast<std::size_t>(i)], canvas);
    canvas.Restore();
}

void KeepFiguresWhole(TDBGridEh& grid)
{
    TDBGridColumnsEh& columns = grid.Columns();
    Canvas& canvas = grid.MeasureCanvas();
    canvas.Save();
    columns.BeginUpdate();
    for (int i = 0; i < columns.Count(); ++i) {
        TColumnEh& column = columns[i];
        const TField* field = column.Field();
        if (!field)
            continue;
        TFitField f{static_cast<int>(field->DataType()), field->Size()};
        MeasureColumn(grid, column, f, canvas);
        HoldFigures(column, f);
    }
    columns.EndUpdate();
    canvas.Restore();
}

TColumnFitResult FitResultGrid(TDBGridEh& grid, TColumnFit fit, bool footerSums, TFitMeasures* memo)
{
    TQuery* ds = grid.DataSet();
    fit.DatasetOpen = ds && ds->Active();
    fit.Fields = ds ? FitFieldsOf(*ds) : std::vector<TFitField>{};
    TColumnFitResult formats = fit.Fit();
    if (!formats.Applied) {
        ConfigureFooterSums(grid, footerSums, fit.FloatMask);
        return formats;
    }
    TDBGridColumnsEh& columns = grid.Columns();
    // Emptied, the collection is refilled with one default column per field.
    columns.Clear();
    const int n = std::min(columns.Count(), static_cast<int>(formats.Columns.size()));
    columns.BeginUpdate();
    for (int i = 0; i < n; ++i)
        if (const auto& format = formats.Columns[static_cast<std::size_t>(i)].DisplayFormat)
            columns[i].SetDisplayFormat(*format);
    columns.EndUpdate();
    // The totals belong to the widths: a total is never cut either.
    ConfigureFooterSums(grid, footerSums, fit.FloatMask);
    const std::string key = std::to_string(ds->GetBookmark().Generation) + "|" + std::to_string(ds->LoadedCount()) + "|" +
                            std::to_string(ds->Loading()) + "|" + fit.DateMask + "|" + fit.FloatMask + "|" +
                            std::to_string(footerSums) + "|" + std::to_string(grid.Font().size) + "|" +
                            std::to_string(grid.TitleFont().size) + "|" + std::to_string(grid.FooterFont().size);
    if (memo && memo->Key == key && memo->Fields.size() == fit.Fields.size()) {
        fit.Fields = memo->Fields;
    } else {
        MeasureFitFields(grid, fit.Fields);
        if (memo)
            *memo = {key, fit.Fields};
    }
    TColumnFitResult result = fit.Fit();
    columns.BeginUpdate();
    for (int i = 0; i < n; ++i) {
        if (const auto& width = result.Columns[static_cast<std::size_t>(i)].Width)
            columns[i].SetWidth(*width);
        HoldFigures(columns[i], fit.Fields[static_cast<std::size_t>(i)]);
    }
    columns.EndUpdate();
    return result;
}

std::vector<TFitField> FitFieldsOf(const TQuery& query)
{
    std::vector<TFitField> fields;
    if (!query.Active())
        return fields;
    for (int i = 0; i < query.FieldCount(); ++i) {
        const TField& f = query.Fields(i);
        fields.push_back({static_cast<int>(f.DataType()), f.Size()});
    }
    return fields;
}

} // namespace vantaro
