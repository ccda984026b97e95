/*
 * Reads one column of its TQuery's current row, a cell tagged Null, Int, Float or Text, and
 * converts it to a value or text according to the column's declared type. The constructor takes
 * default alignment, width, currency and precision from the column definition. Redefine moves
 * those defaults to a new type while keeping settings the caller changed. Conversions that cannot
 * read a cell throw through NotA, naming column and row. The ...At methods read another row by
 * holding a TRecordReader for one read.
 */
#include "db/Field.h"

#include "base/DateTime.h"
#include "base/Error.h"
#include "base/Locale.h"
#include "base/PictureFormat.h"
#include "base/Rounding.h"
#include "db/FieldText.h"
#include "db/Query.h"

#include <cmath>

namespace vantaro {

namespace {

TAlignment DefaultAlignment(TFieldType t)
{
    return IsIntegerType(t) || IsFloatType(t) ? taRightJustify : taLeftJustify;
}

int DefaultDisplayWidth(TFieldType t, int size)
{
    // A string column of zero or unknown size still gets width 1.
    if (IsStringType(t))
        return size > 0 ? size : 1;
    switch (t) {
    case ftSmallint: return 6;
    case ftInteger: case ftAutoInc: return 11;
    case ftWord: return 5;
    case ftLargeint: return 15;
    case ftBoolean: return 5;
    case ftDate: return 10;
    case ftTime: return 8;
    case ftDateTime: case ftTimeStamp: return 19;
    default: return 10;
    }
}

std::string DateText(TFieldType t, double days) { return DateTimeText(t, days); }

std::string IntText(std::int64_t v) { return std::to_string(v); }

} // namespace

// A value the column's type cannot read ('NaN' or 'Infinity' kept as text in a float column, a
// word in a number column): the message names the column and the row, so it can be found.
void TField::NotA(const char* what, std::string_view text) const
{
    // Exports and prints read rows through a record reader without moving the dataset: the row is
    // the one whose cell holds this very text.
    int row = dataSet_->RecNo();
    // Rows are matched by where the text is stored, not by its content, so equal text in another
    // row is not mistaken for this one. A non-text cell keeps RecNo.
    const TCell cell = dataSet_->CurrentCell(index_);
    if (cell.Tag == TCellTag::Text)
        for (int r = 0; r < dataSet_->RecordCount(); ++r) {
            const TCell at = dataSet_->CellAt(index_, r);
            if (at.Tag == TCellTag::Text && at.Text.data() == cell.Text.data()) {
                row = r + 1;
                break;
            }
        }
    throw Error("字段“" + FieldName + "”第 " + std::to_string(row) + " 行的值“" + std::string(text) + "”不是有效的" + what);
}

// Precision is the declared size for BCD columns, 15 otherwise.
TField::TField(TQuery& dataSet, int index, const TFieldDef& def)
    : FieldName(def.Name),
      Alignment(DefaultAlignment(def.DataType)),
      DisplayWidth(DefaultDisplayWidth(def.DataType, def.Size)),
      Currency(def.DataType == ftCurrency),
      Precision(def.DataType == ftBCD || def.DataType == ftFMTBcd ? def.Size : 15),
      dataSet_(&dataSet),
      index_(index),
      dataType_(def.DataType),
      size_(def.Size)
{
}

void TField::Redefine(const TFieldDef& def)
{
    // A setting changes only while it still equals the old type's default, so the caller's own
    // value survives. Example: a size-0 string column has width 1; redefined with size 40 it gets
    // 40.
    if (Alignment == DefaultAlignment(dataType_))
        Alignment = DefaultAlignment(def.DataType);
    if (DisplayWidth == DefaultDisplayWidth(dataType_, size_))
        DisplayWidth = DefaultDisplayWidth(def.DataType, def.Size);
    if (Currency == (dataType_ == ftCurrency))
        Currency = def.DataType == ftCurrency;
    dataType_ = def.DataType;
    size_ = def.Size;
}

bool TField::IsNull() const { return dataSet_->CurrentCell(index_).Tag == TCellTag::Null; }

Variant TField::AsVariant() const
{
    TCell c = dataSet_->CurrentCell(index_);
    switch (c.Tag) {
    case TCellTag::Null:
        return Variant::Null();
    case TCellTag::Text:
        return Variant(c.Text);
    case TCellTag::Int:
        // An Int cell follows the declared type: boolean, text, double, else a 64-bit integer.
        if (dataType_ == ftBoolean)
            return Variant(c.Int != 0);
        if (IsStringType(dataType_))
            return Variant(IntText(c.Int));
        if (IsFloatType(dataType_))
            return Variant(static_cast<double>(c.Int));
        return Variant::FromInt64(c.Int);
    case TCellTag::Float:
        if (IsDateTimeType(dataType_))
            return Variant::FromDateTime(c.Float);
        if (IsStringType(dataType_))
            return Variant(FloatText(c.Float));
        return Variant(c.Float);
    }
    return Variant::Null();
}

std::string TField::AsString() const
{
    TCell c = dataSet_->CurrentCell(index_);
    switch (c.Tag) {
    case TCellTag::Null:
        // Null gives empty text, while AsFloat, AsLargeInt and AsBoolean give 0 or false.
        return {};
    case TCellTag::Text:
        return std::string(c.Text);
    case TCellTag::Int:
        if (dataType_ == ftBoolean)
            return c.Int != 0 ? "True" : "False";
        return IntText(c.Int);
    case TCellTag::Float:
        if (IsDateTimeType(dataType_))
            return DateText(dataType_, c.Float);
        return FloatText(c.Float);
    }
    return {};
}

double TField::AsFloat() const
{
    TCell c = dataSet_->CurrentCell(index_);
    switch (c.Tag) {
    case TCellTag::Null:
        return 0;
    case TCellTag::Int:
        return static_cast<double>(c.Int);
    case TCellTag::Float:
        return c.Float;
    case TCellTag::Text: {
        double d;
        if (!TryStrToFloat(c.Text, d))
            NotA("数字", c.Text);
        return d;
    }
    }
    return 0;
}

std::int64_t TField::AsLargeInt() const
{
    TCell c = dataSet_->CurrentCell(index_);
    switch (c.Tag) {
    case TCellTag::Null:
        return 0;
    case TCellTag::Int:
        return c.Int;
    case TCellTag::Float:
        // The 9.2e18 bound keeps the rounded value within int64; NaN, infinities and larger
        // magnitudes throw.
        if (!std::isfinite(c.Float) || std::fabs(c.Float) >= 9.2e18)
            NotA("整数", FloatToStr(c.Float));
        return RoundToInt64(c.Float);
    case TCellTag::Text: {
        double d;
        std::int32_t i;
        // Text is tried as a 32-bit integer, then as a whole-valued float: "12.0" gives 12, "12.5"
        // throws.
        if (TryStrToInt(c.Text, i))
            return i;
        if (!TryStrToFloat(c.Text, d) || d != std::floor(d) || std::fabs(d) >= 9.2e18)
            NotA("整数", c.Text);
        return static_cast<std::int64_t>(d);
    }
    }
    return 0;
}

std::int32_t TField::AsInteger() const
{
    std::int64_t v = AsLargeInt();
    // Example: 3000000000 passes AsLargeInt but throws here.
    if (v < INT32_MIN || v > INT32_MAX)
        NotA("整数", std::to_string(v));
    return static_cast<std::int32_t>(v);
}

bool TField::AsBoolean() const
{
    TCell c = dataSet_->CurrentCell(index_);
    switch (c.Tag) {
    case TCellTag::Null: return false;
    case TCellTag::Int: return c.Int != 0;
    case TCellTag::Float: return c.Float != 0;
    case TCellTag::Text: return Variant(c.Text).ToBool();
    }
    return false;
}

std::string TField::DisplayText() const
{
    TCell c = dataSet_->CurrentCell(index_);
    if (c.Tag == TCellTag::Null)
        return {};
    // Binary blobs show a placeholder; memo types fall through to their text.
    if (IsBlobType(dataType_) && dataType_ != ftMemo && dataType_ != ftFmtMemo && dataType_ != ftOraClob)
        return dataType_ == ftGraphic ? "(GRAPHIC)" : "(BLOB)";
    if (c.Tag == TCellTag::Text || dataType_ == ftBoolean)
        return AsString();
    if (IsDateTimeType(dataType_) && c.Tag == TCellTag::Float)
        return DisplayFormat.empty() ? DateText(dataType_, c.Float)
                                     : FormatDateTime(DisplayFormat, c.Float, Locale());
    if (IsIntegerType(dataType_) || IsFloatType(dataType_)) {
        double v = c.Tag == TCellTag::Int ? static_cast<double>(c.Int) : c.Float;
        // DisplayFormat wins over Currency. With Currency, -3.5 at two decimals shows "-", then
        // the currency string, then 3.50 in locale notation.
        if (!DisplayFormat.empty())
            return FormatFloat(DisplayFormat, v);
        if (Currency) {
            std::string digits = FormatFixed(std::fabs(v), Locale().CurrencyDecimals, true, Locale());
            return (v < 0 ? "-" : "") + Locale().CurrencyString + digits;
        }
    }
    return AsString();
}

std::string TField::Text() const
{
    TCell c = dataSet_->CurrentCell(index_);
    if (!EditFormat.empty() && (c.Tag == TCellTag::Int || c.Tag == TCellTag::Float)
        && (IsIntegerType(dataType_) || IsFloatType(dataType_)))
        return FormatFloat(EditFormat, c.Tag == TCellTag::Int ? static_cast<double>(c.Int) : c.Float);
    return AsString();
}

std::string TField::AsStringAt(int row) const
{
    // Kept as a named local so the row stays selected through AsString without moving the dataset.
    TRecordReader reader(*dataSet_, row);
    return AsString();
}

std::string TField::DisplayTextAt(int row) const
{
    TRecordReader reader(*dataSet_, row);
    return DisplayText();
}

} // namespace vantaro
