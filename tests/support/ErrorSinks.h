// Errors (and, when asked, warnings) handed to the test instead of message boxes for the guard's
// scope; the boxes are back when it ends, so a test that stops at a failed ASSERT cannot leave a sink
// pointing at its own finished locals.
#pragma once

#include "app/ErrorReport.h"

#include <functional>
#include <string>
#include <utility>

namespace vantaro::test {

class ErrorSinks {
public:
    using ErrorSink = std::function<void(const std::string&)>;
    using WarningSink = std::function<void(const std::string& text, const std::string& detail)>;

    explicit ErrorSinks(ErrorSink errors, WarningSink warnings = {}) : warnings_(static_cast<bool>(warnings))
    {
        SetErrorSink(std::move(errors));
        if (warnings_)
            SetWarningSink(std::move(warnings));
    }
    ~ErrorSinks()
    {
        SetErrorSink({});
        if (warnings_)
            SetWarningSink({});
    }
    ErrorSinks(const ErrorSinks&) = delete;
    ErrorSinks& operator=(const ErrorSinks&) = delete;

private:
    bool warnings_;
};

} // namespace vantaro::test
