// The report export filters the program offers: Excel workbook, CSV, web page and text, registered
// with the engine in this order (the save dialog lists them so). Calling it again changes nothing.
#pragma once

namespace vantaro {

void InstallReportExportFilters();

} // namespace vantaro
