// The calling thread's session hooks (preparing, showing the prepared pages, designing) kept as they were
// when the guard was made and put back into that session when it goes out of scope, so a test that stops
// half-way at a failed ASSERT cannot leave its own hooks to the tests after it.
#pragma once

#include "report/engine/BandEngine.h"
#include "report/engine/Report.h"

namespace vantaro::test {

class ReportHooksGuard {
public:
    ReportHooksGuard() : hooks_(frEngineHooks()), prepare_(hooks_.Prepare), show_(hooks_.ShowPrepared), design_(hooks_.Design) {}
    ~ReportHooksGuard()
    {
        hooks_.Prepare = std::move(prepare_);
        hooks_.ShowPrepared = std::move(show_);
        hooks_.Design = std::move(design_);
    }
    ReportHooksGuard(const ReportHooksGuard&) = delete;
    ReportHooksGuard& operator=(const ReportHooksGuard&) = delete;

private:
    TfrEngineHooks& hooks_;
    decltype(TfrEngineHooks::Prepare) prepare_;
    decltype(TfrEngineHooks::ShowPrepared) show_;
    decltype(TfrEngineHooks::Design) design_;
};

// The band engine installed as the report's preparer for the guard's scope.
class BandEngineInstalled : public ReportHooksGuard {
public:
    BandEngineInstalled() { InstallBandEngine(); }
};

} // namespace vantaro::test
