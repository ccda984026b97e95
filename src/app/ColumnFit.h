// Sizing the result grid's columns to the grid's width from the fields' types and sizes. The main
// window rebuilds the default columns, then applies what Fit() returns.
#pragma once

#include "db/FieldType.h"

#include <optional>
#include <string>
#include <vector>

namespace vantaro {

class TQuery;

struct TFitField {
    int DataType = ftUnknown; // field data-type code
    int Size = 0;             // defined size
};

// What becomes of column i (the column showing field i); nothing set means leave it as built.
struct TColumnFitting {
    std::optional<std::string> DisplayFormat;
    std::optional<int> Width;
};

struct TColumnFitResult {
    bool Applied = false;              // false: the columns are not touched at all
    std::vector<std::string> Captions; // window caption after each field, in turn
    float Scale = 0;                   // pixels per width unit, as computed (before the lower bound)
    std::string StatusText;            // the scale as the status bar shows it
    std::vector<TColumnFitting> Columns;
};

class TColumnFit {
public:
    std::vector<TFitField> Fields;
    int GridWidth = 0;
    bool AutoFitWidth = false;        // read from the configuration at the moment of the fit
    bool AutoFitWidthAtStart = false; // the copy read at start-up
    bool DatasetOpen = false;
    std::string DateMask;
    std::string FloatMask;

    TColumnFitResult Fit() const;
};

// The field list of an open dataset (empty when closed).
std::vector<TFitField> FitFieldsOf(const TQuery& query);

// A 32-bit float as the status bar shows it: up to 15 significant digits, no trailing zeros
// (18.181818008422852 -> "18.1818180084229", 12.5 -> "12.5").
std::string ScaleText(float value);

} // namespace vantaro
