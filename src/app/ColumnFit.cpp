#include "app/ColumnFit.h"

#include "base/Rounding.h"
#include "db/Query.h"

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

    for (const TFitField& f : Fields) {
        TColumnFitting c;
        const TFitKind kind = KindOf(f.DataType);
        if (kind == TFitKind::DateTime)
            c.DisplayFormat = DateMask;
        else if (f.DataType == ftFloat || f.DataType == ftCurrency)
            c.DisplayFormat = FloatMask;
        if (!AutoFitWidthAtStart) {
            // The configuration was off at start-up: only the two widths the grid gets wrong.
            if (f.DataType == ftDateTime)
                c.Width = 80;
            else if (f.DataType == ftString)
                c.Width = 120;
        } else if (scale < 20 && total > 0) {
            c.Width = PixelWidth(static_cast<double>(UnitsOf(f)), scale);
        }
        r.Columns.push_back(std::move(c));
    }
    return r;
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
