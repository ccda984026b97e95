// Column-set files: the grid's whole column collection as a component stream ("TPF0") whose root is a
// TColumnsWrapper with the single property Columns. The reader takes untrusted bytes: it checks every
// length against what remains, and the columns change only when the whole stream was read.
#pragma once

#include <string>
#include <string_view>

namespace vantaro {

class TDBGridColumnsEh;

// The stream of the columns.
std::string WriteColumnSet(const TDBGridColumnsEh& columns);
// Replaces all columns by persistent copies of those in the stream. A stream that is not a column
// set, is cut short or names an unknown class or property raises vantaro::Error and leaves the
// columns as they were.
void ReadColumnSet(std::string_view bytes, TDBGridColumnsEh& columns);

} // namespace vantaro
