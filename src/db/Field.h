// TField: one column of an open dataset, reading the current record; TFieldDef: the column's
// definition as the engine reported it.
#pragma once

#include "base/Variant.h"
#include "db/FieldType.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vantaro {

class TQuery;

enum TAlignment { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
enum TFieldKind { fkData = 0, fkCalculated = 1, fkLookup = 2 };

struct TFieldDef {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int Precision = 0;
};

class TField {
public:
    TField(TQuery& dataSet, int index, const TFieldDef& def);
    // The column proved of another type or size once every row was read: type, size and the defaults
    // they decide follow; what was set by hand stays.
    void Redefine(const TFieldDef& def);

    TQuery& DataSet() const { return *dataSet_; }
    int Index() const { return index_; }      // position in the dataset's field list
    int FieldNo() const { return index_ + 1; }

    std::string FieldName;
    // Caption for grids and reports; the field name until set.
    const std::string& DisplayLabel() const { return displayLabel_.empty() ? FieldName : displayLabel_; }
    void SetDisplayLabel(std::string label) { displayLabel_ = std::move(label); }

    TFieldType DataType() const { return dataType_; }
    int Size() const { return size_; }
    bool Visible = true;
    TAlignment Alignment;         // numbers right-justified, the rest left
    int DisplayWidth;             // characters; defaults by type and size
    std::string DisplayFormat;    // picture string for numbers and dates
    std::string EditFormat;
    bool Currency;                // display as money (on for currency fields)
    int Precision;                // significant digits of floats (15), scale of decimals
    TFieldKind FieldKind = fkData;
    std::string KeyFields;        // lookup fields: the key fields of this dataset
    TQuery* LookupDataSet = nullptr;
    std::string LookupKeyFields;
    std::string LookupResultField;
    bool ReadOnly = true;
    // Query results are read-only: nothing can be written back.
    bool CanModify() const { return false; }

    // Value of the current record. Accessors throw vantaro::Error when the dataset is closed or a
    // text cannot be read as the number asked for; a null reads as "" / 0.
    bool IsNull() const;
    Variant AsVariant() const;
    std::string AsString() const;
    double AsFloat() const;
    std::int32_t AsInteger() const;
    std::int64_t AsLargeInt() const;
    bool AsBoolean() const;
    // Text for display: DisplayFormat applied to numbers and dates, money with the currency sign,
    // blobs as "(BLOB)"-style markers.
    std::string DisplayText() const;
    // Text for editing: the value without display formatting.
    std::string Text() const;
    // The same texts at a row (0-based) other than the current one, without moving the dataset.
    std::string AsStringAt(int row) const;
    std::string DisplayTextAt(int row) const;

private:
    [[noreturn]] void NotA(const char* what, std::string_view text) const;

    TQuery* dataSet_;
    int index_;
    TFieldType dataType_;
    int size_;
    std::string displayLabel_;
};

} // namespace vantaro
