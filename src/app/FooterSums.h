// The result grid's totals row: with the [system] key FooterSums on, one footer row with "合计" under
// the first column and the sum of every numeric column, formatted with FloatMask.
#pragma once

#include <string>

namespace vantaro {

class TDBGridEh;

// Sets up (on) or removes (off) the totals row on the grid's present columns and its sum list. Runs
// again after every rebuild of the columns, which takes their footers with them.
void ConfigureFooterSums(TDBGridEh& grid, bool on, const std::string& floatMask);

} // namespace vantaro
