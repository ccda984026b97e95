// The report's program-wide hooks (preparing, showing the prepared pages, designing) kept as they were
// when the guard was made and put back when it goes out of scope, so a test that stops half-way at a
// failed ASSERT cannot leave its own hooks to the tests after it.
#pragma once

#include "report/engine/BandEngine.h"
#include "report/engine/Report.h"

namespace vantaro::test {

class ReportHooksGuard {
public:
    ReportHooksGuard()
        : prepare_(TfrReport::PrepareHook), show_(TfrReport::ShowPreparedHook), design_(TfrReport::DesignHook)
    {
    }
    ~ReportHooksGuard()
    {
        TfrReport::PrepareHook = std::move(prepare_);
        TfrReport::ShowPreparedHook = std::move(show_);
        TfrReport::DesignHook = std::move(design_);
    }
    ReportHooksGuard(const ReportHooksGuard&) = delete;
    ReportHooksGuard& operator=(const ReportHooksGuard&) = delete;

private:
    decltype(TfrReport::PrepareHook) prepare_;
    decltype(TfrReport::ShowPreparedHook) show_;
    decltype(TfrReport::DesignHook) design_;
};

// The band engine installed as the report's preparer for the guard's scope.
class BandEngineInstalled : public ReportHooksGuard {
public:
    BandEngineInstalled() { InstallBandEngine(); }
};

} // namespace vantaro::test
