// Reading a query result behind its first rows, a slice at a time between the window's events: what
// the main window does on each turn of its event loop while the grid already shows the first rows.
#pragma once

#include "app/ColumnFit.h"

#include <chrono>
#include <string>
#include <vector>

namespace vantaro {

class TQuery;

class TResultLoad {
public:
    explicit TResultLoad(TQuery& query) : query_(query) {}

    // After an open: remembers the columns as the first rows showed them.
    void Began();
    // Reads for about `budget`; true while rows remain. The reading may also have ended elsewhere
    // (something that needed the whole result read it to the end), or been stopped.
    bool Step(std::chrono::milliseconds budget);
    // Once the reading is over: the whole result gave some column another type or size than the
    // first rows did, so the column widths fitted to them are fitted again.
    bool ColumnsChanged() const;
    // The status bar's word on the reading: rows read so far, that it was stopped, or the count.
    std::string StatusText() const;

private:
    TQuery& query_;
    std::vector<TFitField> firstShapes_;
};

} // namespace vantaro
