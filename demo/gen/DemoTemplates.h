// Report templates of the demo query library, built through the report object model: a daily report
// grouped by department, departments with their doctors and visits, a cross band of months and the
// diagnoses of each department in a band that splits across pages, and a daily report under the
// clinic's logo in every picture kind. Each is saved as the ".frf" beside
// its query, so the report button uses it when AutoUseTemplate is on.
#pragma once

#include <string>
#include <vector>

namespace vantaro::demo {

// The query names (file stems in the query library) that get a template.
std::vector<std::string> DemoTemplateNames();

// Writes every template into the query library folder, the logos read from `logoFolder`; returns
// the files written.
std::vector<std::string> WriteDemoTemplates(const std::string& libraryFolder, const std::string& logoFolder);

} // namespace vantaro::demo
