// Sizing the result grid's columns to the grid's width from the fields' types and sizes. The main
// window rebuilds the default columns, then applies what Fit() returns.
//
// A number, a date or a total is never cut: such a column is at least as wide as the widest text it
// shows (loaded rows and footer, measured by the caller) and its title. Text columns share what is
// left in proportion to their sizes, down to their title's width. Columns nobody measured follow the
// size weights alone.
#pragma once

#include "db/FieldType.h"

#include <optional>
#include <string>
#include <vector>

namespace vantaro {

class TDBGridEh;
class TQuery;

struct TFitField {
    int DataType = ftUnknown; // field data-type code
    int Size = 0;             // defined size
    // Pixels the column needs for the widest text it shows (its loaded rows and its footer, margins
    // included); 0: not measured.
    int TextWidth = 0;
    // Pixels its title needs (margins included); 0: not measured.
    int TitleWidth = 0;
    // The column shows a total in its footer, so it is never cut whatever its type.
    bool Total = false;
    // The width the grid's default column has; 0: unknown.
    int DefaultWidth = 0;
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

// Whether a field's column is sized to its widest text (numbers, dates and times) rather than sharing
// the room left.
bool FitsToText(const TFitField& field);

// Measures on the grid's canvas what column i (showing field i) needs: the widest display text of
// the rows loaded so far and of its footer rows, its title, and its present (default) width.
void MeasureFitFields(TDBGridEh& grid, std::vector<TFitField>& fields);

// Measures every column that shows a figure (number, date, total) in its own font, wherever the user
// moved it, and holds it at least as wide as its widest text and title: widened when narrower, and
// never dragged narrower (its MinWidth). Run after a layout of the user's is put over the fit.
void KeepFiguresWhole(TDBGridEh& grid);

// What the last measuring found, kept by the window so that a resize or a restore does not read
// every row again: valid while the result, its rows, the formats and the fonts stay the same.
struct TFitMeasures {
    std::string Key;
    std::vector<TFitField> Fields;
};

// The result grid's columns as the window and the commands both give them: with the fit on, the
// default columns rebuilt, their display formats set, the totals row set up, then the widths from a
// fit measured on the loaded rows. With it off the columns stay; the totals row is set up either way.
// `fit` holds the configuration, the grid width and the masks; its fields are read from the grid's
// dataset. Returns what the fit says (nothing applied when off).
TColumnFitResult FitResultGrid(TDBGridEh& grid, TColumnFit fit, bool footerSums, TFitMeasures* memo = nullptr);

// The field list of an open dataset (empty when closed).
std::vector<TFitField> FitFieldsOf(const TQuery& query);

// A 32-bit float as the status bar shows it: up to 15 significant digits, no trailing zeros
// (18.181818008422852 -> "18.1818180084229", 12.5 -> "12.5").
std::string ScaleText(float value);

} // namespace vantaro
