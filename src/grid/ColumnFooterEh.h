// Footer cells of a column: what footer row k shows (a total, a field's value in the current record
// or a fixed text) and how. Totals come from the grid's sum list; print and export read the same
// footers through FooterValue.
#pragma once

#include "base/FixedTotal.h"
#include "grid/ColumnEh.h"
#include "grid/GridTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace vantaro {

class TColumnEh;
class TDBSum;

class TColumnFooterEh {
public:
    explicit TColumnFooterEh(TColumnEh* column) : column_(column) {}
    ~TColumnFooterEh();
    TColumnFooterEh(const TColumnFooterEh&) = delete;
    TColumnFooterEh& operator=(const TColumnFooterEh&) = delete;

    TColumnEh* Column() const { return column_; }

    TFooterValueType ValueType() const { return valueType_; }
    void SetValueType(TFooterValueType v);
    // Field to total or show; empty means the column's field (for totals).
    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(const std::string& v);
    // Text of fvtStaticText.
    const std::string& Value() const { return value_; }
    void SetValue(const std::string& v);
    const std::string& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const std::string& v);
    // The column's field alignment until assigned (left without a field).
    TAlignment Alignment() const;
    void SetAlignment(TAlignment v);
    // The grid's FooterColor until assigned.
    vantaro::Color Color() const;
    void SetColor(vantaro::Color v);
    // The grid's FooterFont until assigned.
    vantaro::Font Font() const;
    void SetFont(const vantaro::Font& v);
    bool EndEllipsis() const { return endEllipsis_; }
    void SetEndEllipsis(bool v);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v);

    bool AlignmentAssigned() const { return alignment_.Assigned(); }
    bool ColorAssigned() const { return color_.Assigned(); }
    bool FontAssigned() const { return font_.Assigned(); }
    void RestoreDefaults();
    // Copies every setting (assigned flags included) of another footer.
    void Assign(const TColumnFooterEh& other);

    // The sum-list item this footer totals through (none for other value types).
    TDBSum* SumItem() const { return sum_; }
    // Grid internals: brings the sum item in line with the value type and field name.
    void SyncSumItem();
    void DropSumItem();

private:
    void Changed();

    TColumnEh* column_;
    TFooterValueType valueType_ = TFooterValueType::fvtNon;
    std::string fieldName_;
    std::string value_;
    std::string displayFormat_;
    Assignable<TAlignment> alignment_;
    Assignable<vantaro::Color> color_;
    Assignable<vantaro::Font> font_;
    bool endEllipsis_ = false;
    bool wordWrap_ = false;
    TDBSum* sum_ = nullptr;
};

class TColumnFootersEh {
public:
    explicit TColumnFootersEh(TColumnEh* column) : column_(column) {}

    int Count() const { return static_cast<int>(items_.size()); }
    TColumnFooterEh& Items(int i) const { return *items_.at(static_cast<std::size_t>(i)); }
    TColumnFooterEh& operator[](int i) const { return Items(i); }
    TColumnFooterEh& Add();
    void Delete(int i);
    void Clear();

private:
    TColumnEh* column_;
    std::vector<std::unique_ptr<TColumnFooterEh>> items_;
};

// The text of footer row k of a column: a formatted total, the current record's field value, the
// static text, or empty. Raises the dataset's error when an fvtFieldValue footer names a field the
// dataset does not have.
std::string GetFooterValue(const TColumnEh& column, int row);

// A total (sum or average) of the field as a footer shows it: the footer's DisplayFormat, else the
// field's, else by the field's type. Printing formats its own totals of the printed rows with it.
std::string FooterTotalText(const TColumnFooterEh& footer, const TField& field, double value);
// A count as a footer shows it.
std::string FooterCountText(const TColumnFooterEh& footer, double value);
// A total beyond what can be summed exactly: the footer cell says so instead of a figure.
inline constexpr const char* kTotalOutOfRange = "超出范围";
// The error an export or a print raises for such a total, naming the column by its title.
std::string TotalOutOfRangeMessage(const TColumnEh& column);
// Whether the text a total was formatted to shows exactly the total rounded to the decimals it shows:
// the formatter holds 15 significant digits, so a longer total would come out as another number.
bool TotalTextIsExact(const std::string& text, const TFixedTotal& total);

} // namespace vantaro
