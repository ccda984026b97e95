// What the main window keeps while a query result is read behind its first rows (a slice on each turn
// of its event loop): the columns as the first rows showed them, and the status bar's word on it.
#pragma once

#include "app/ColumnFit.h"

#include <string>
#include <vector>

namespace vantaro {

class TQuery;

class TResultLoad {
public:
    explicit TResultLoad(TQuery& query) : query_(query) {}

    // After an open: remembers the columns as the first rows showed them.
    void Began();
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
