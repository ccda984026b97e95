/*
 * Supplies a column's footer cells and the text they show. A footer shows static text, a field
 * value, or a total (sum, average, count). A total comes from an item the footer registers in the
 * grid's sum collection; SyncSumItem creates, retargets or drops that item whenever the value
 * type, field name or copied settings change, and the destructor drops it. GetFooterValue picks by
 * value type, and FooterTotalText formats by field type. For a sum, TotalTextIsExact checks the
 * formatted text against the fixed-point total digit for digit, and a mismatch gives
 * kTotalOutOfRange instead of the number.
 */
#include "grid/ColumnFooterEh.h"

#include "grid/DBGridEh.h"
#include "grid/GridFormat.h"
#include "grid/SumList.h"

#include "base/Locale.h"
#include "base/PictureFormat.h"
#include "base/Rounding.h"
#include "db/FieldText.h"
#include "db/Query.h"

#include <cmath>

namespace vantaro {

// ---- a footer --------------------------------------------------------------------------------------

TColumnFooterEh::~TColumnFooterEh() { DropSumItem(); }

void TColumnFooterEh::Changed() {
    if (TDBGridEh* g = column_ ? column_->Grid() : nullptr) g->Invalidate();
}

void TColumnFooterEh::SetValueType(TFooterValueType v) {
    // An unchanged value neither resyncs nor repaints.
    if (v == valueType_) return;
    valueType_ = v;
    SyncSumItem();
    Changed();
}

void TColumnFooterEh::SetFieldName(const std::string& v) {
    if (v == fieldName_) return;
    fieldName_ = v;
    SyncSumItem();
    Changed();
}

void TColumnFooterEh::SetValue(const std::string& v) {
    value_ = v;
    Changed();
}

void TColumnFooterEh::SetDisplayFormat(const std::string& v) {
    displayFormat_ = v;
    Changed();
}

TAlignment TColumnFooterEh::Alignment() const {
    return alignment_.Get([&] {
        TField* f = column_ ? column_->Field() : nullptr;
        return f ? f->Alignment : taLeftJustify;
    });
}

void TColumnFooterEh::SetAlignment(TAlignment v) {
    alignment_.Set(v);
    Changed();
}

Color TColumnFooterEh::Color() const {
    return color_.Get([&] {
        TDBGridEh* g = column_ ? column_->Grid() : nullptr;
        return g ? g->FooterColor() : clWindow;
    });
}

void TColumnFooterEh::SetColor(vantaro::Color v) {
    color_.Set(v);
    Changed();
}

Font TColumnFooterEh::Font() const {
    return font_.Get([&] {
        TDBGridEh* g = column_ ? column_->Grid() : nullptr;
        return g ? g->FooterFont() : vantaro::Font{};
    });
}

void TColumnFooterEh::SetFont(const vantaro::Font& v) {
    font_.Set(v);
    Changed();
}

void TColumnFooterEh::SetEndEllipsis(bool v) {
    endEllipsis_ = v;
    Changed();
}

void TColumnFooterEh::SetWordWrap(bool v) {
    wordWrap_ = v;
    Changed();
}

void TColumnFooterEh::RestoreDefaults() {
    alignment_.Reset();
    color_.Reset();
    font_.Reset();
    Changed();
}

void TColumnFooterEh::Assign(const TColumnFooterEh& o) {
    valueType_ = o.valueType_;
    fieldName_ = o.fieldName_;
    value_ = o.value_;
    displayFormat_ = o.displayFormat_;
    // The Assignable members are copied together with their assigned flags.
    alignment_ = o.alignment_;
    color_ = o.color_;
    font_ = o.font_;
    endEllipsis_ = o.endEllipsis_;
    wordWrap_ = o.wordWrap_;
    // The other footer's sum item is not shared: this footer reuses or creates its own.
    SyncSumItem();
    Changed();
}

void TColumnFooterEh::SyncSumItem() {
    TDBGridEh* g = column_ ? column_->Grid() : nullptr;
    // Without a grid nothing is registered until a later sync, such as the column's
    // SyncFooterSums.
    if (!g) return;
    TDBSumCollection& sums = g->SumList().SumCollection();
    TGroupOperation op;
    std::string field;
    switch (valueType_) {
    case TFooterValueType::fvtSum: op = TGroupOperation::goSum; break;
    case TFooterValueType::fvtAvg: op = TGroupOperation::goAvg; break;
    case TFooterValueType::fvtCount: op = TGroupOperation::goCount; break;
    // Static text, field values and any other type need no item, so an existing one is dropped.
    default: DropSumItem(); return;
    }
    // Counts use an empty field name, the key GetFooterValue looks them up by. Sums and averages
    // use the footer's field, else the column's.
    if (op != TGroupOperation::goCount) field = fieldName_.empty() ? column_->FieldName() : fieldName_;
    sums.BeginUpdate();
    // The item is created once and reused by later syncs, which only retarget it.
    if (!sum_) sum_ = &sums.Add();
    sum_->SetGroupOperation(op);
    sum_->SetFieldName(field);
    sums.EndUpdate();
}

void TColumnFooterEh::DropSumItem() {
    if (!sum_) return;
    TDBSum* item = sum_;
    // The pointer is cleared first, so the footer never keeps a removed item. Without a grid it is
    // only forgotten.
    sum_ = nullptr;
    if (TDBGridEh* g = column_ ? column_->Grid() : nullptr) g->SumList().SumCollection().Remove(item);
}

// ---- the collection --------------------------------------------------------------------------------

TColumnFooterEh& TColumnFootersEh::Add() {
    items_.push_back(std::make_unique<TColumnFooterEh>(column_));
    if (TDBGridEh* g = column_ ? column_->Grid() : nullptr) g->Invalidate();
    return *items_.back();
}

void TColumnFootersEh::Delete(int i) {
    // The index is not range-checked.
    items_.erase(items_.begin() + i);
    if (TDBGridEh* g = column_ ? column_->Grid() : nullptr) g->Invalidate();
}

void TColumnFootersEh::Clear() {
    items_.clear();
    if (TDBGridEh* g = column_ ? column_->Grid() : nullptr) g->Invalidate();
}

// ---- footer text -----------------------------------------------------------------------------------

namespace {

std::string CurrencyText(double v) {
    // The absolute value is formatted and the sign goes before the currency string, giving "-" +
    // CurrencyString + digits for negatives.
    std::string digits = FormatFixed(std::fabs(v), Locale().CurrencyDecimals, true, Locale());
    return (v < 0 ? "-" : "") + Locale().CurrencyString + digits;
}

} // namespace

std::string FooterTotalText(const TColumnFooterEh& footer, const TField& f, double v) {
    const std::string& own = footer.DisplayFormat();
    switch (f.DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        // Integer fields use the footer's format, then the field's, else the total rounded to a
        // whole number.
        if (!own.empty()) return FormatFloat(own, v);
        if (!f.DisplayFormat.empty()) return FormatFloat(f.DisplayFormat, v);
        return std::to_string(RoundToInt64(v));
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        if (!own.empty()) return FormatFloat(own, v);
        if (!f.DisplayFormat.empty()) return FormatFloat(f.DisplayFormat, v);
        // With neither format set, currency fields use the locale's currency form and other fields
        // plain float text.
        return f.Currency ? CurrencyText(v) : FloatText(v);
    // Non-numeric fields show "0".
    default: return "0";
    }
}

std::string FooterCountText(const TColumnFooterEh& footer, double v) {
    return footer.DisplayFormat().empty() ? FloatText(v) : FormatFloat(footer.DisplayFormat(), v);
}

std::string TotalOutOfRangeMessage(const TColumnEh& column) {
    // Builds the out-of-range message, with the column's caption in quotes.
    return "“" + column.Title().Caption() + "”列的合计超出了能精确计算的范围，没有写出错误的数字";
}

bool TotalTextIsExact(const std::string& text, const TFixedTotal& total) {
    // An invalid total is never exact.
    if (!total.Valid()) return false;
    std::string digits;
    int decimals = 0;
    bool fraction = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digits += c;
            if (fraction) ++decimals;
        } else if (c == Locale().DecimalSeparator) {
            fraction = true;
        } else if (c == 'e' || c == 'E') {
            // A text with an exponent is accepted as it stands.
            return true;  // a scientific form says how precise it is
        }
    }
    // A text with no digits at all is accepted.
    if (digits.empty()) return true;
    // The total in units of the last digit shown, rounded half away from zero as the formatter does.
    TFixedUnits u = total.Units() < 0 ? -total.Units() : total.Units();
    if (decimals <= 4) {
        TFixedUnits div = 1;
        for (int i = decimals; i < 4; ++i) div *= 10;
        const TFixedUnits rest = u % div;
        u = u / div + (rest * 2 >= div ? 1 : 0);
    } else {
        // Beyond four decimals the units are scaled up, with at most 30 steps.
        for (int i = 4; i < decimals && i < 30; ++i) u *= 10;
    }
    std::string exact;
    do {
        exact.insert(exact.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    } while (u > 0);
    const std::size_t first = digits.find_first_not_of('0');
    // Leading zeros are stripped and all zeros become "0". Text "0.00" against a zero total
    // compares "0" with "0".
    return (first == std::string::npos ? std::string("0") : digits.substr(first)) == exact;
}

std::string GetFooterValue(const TColumnEh& column, int row) {
    const TColumnFooterEh& footer = column.UsedFooter(row);
    TDBGridEh* g = column.Grid();
    TQuery* ds = g ? g->DataSet() : nullptr;
    const bool open = ds && ds->Active();
    // Totals and counts of a result still being read are not known yet: an empty cell, never a part.
    const bool loading = open && ds->Loading();
    switch (footer.ValueType()) {
    case TFooterValueType::fvtSum:
    case TFooterValueType::fvtAvg: {
        // While the result is still loading the cell stays empty.
        if (loading) return {};
        const std::string name = footer.FieldName().empty() ? column.FieldName() : footer.FieldName();
        TField* f = open ? ds->FindField(name) : nullptr;
        // A field the dataset lacks, or a closed dataset, shows "0".
        if (!f) return "0";
        const TGroupOperation op =
            footer.ValueType() == TFooterValueType::fvtSum ? TGroupOperation::goSum : TGroupOperation::goAvg;
        TDBSum* sum = g->SumList().SumCollection().GetSumByOpAndFName(op, name);
        // With no matching sum item, zero is formatted the field's way.
        if (!sum) return FooterTotalText(footer, *f, 0.0);
        const std::string text = FooterTotalText(footer, *f, sum->SumValue.Value());
        // An average is rounded to a unit by its nature; a sum is shown exactly or not at all.
        if (!sum->SumValue.Valid() || (op == TGroupOperation::goSum && !TotalTextIsExact(text, sum->SumValue)))
            return kTotalOutOfRange;
        return text;
    }
    case TFooterValueType::fvtCount: {
        if (loading) return {};
        // The count item is looked up under the empty field name SyncSumItem gives it.
        TDBSum* sum = g ? g->SumList().SumCollection().GetSumByOpAndFName(TGroupOperation::goCount, "") : nullptr;
        const double v = sum ? sum->SumValue.Value() : 0.0;
        return FooterCountText(footer, v);
    }
    case TFooterValueType::fvtFieldValue: {
        if (!open || footer.FieldName().empty()) return {};
        TField& f = ds->FieldByName(footer.FieldName());
        const std::string& fmt = footer.DisplayFormat();
        // With no footer format, the field's own display text is used; with a format, only numeric
        // and date-time fields are shown.
        if (fmt.empty()) return f.DisplayText();
        if (f.IsNull()) return {};
        if (IsIntegerType(f.DataType()) || IsFloatType(f.DataType())) return FormatFloatMask(fmt, f.AsFloat());
        if (IsDateTimeType(f.DataType())) return FormatDateTimeMask(fmt, f.AsVariant().ToDouble());
        return {};
    }
    case TFooterValueType::fvtStaticText: return footer.Value();
    default: return {};
    }
}

} // namespace vantaro
