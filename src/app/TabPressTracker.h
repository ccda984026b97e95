// The double-press rule of the result tabs: two left presses on the same tab less than 300 ms apart
// maximise that tab; a slower press clears the diagnostic caption.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace vantaro {

struct TTabPress {
    enum class Kind { ClearCaption, Maximise, Nothing };
    Kind What = Kind::Nothing;
    std::string Caption; // for Maximise: elapsed milliseconds ":" tab index
    int Tab = 0;
};

class TTabPressTracker {
public:
    // Milliseconds since system start; differences wrap as unsigned 32-bit values.
    using Clock = std::function<std::uint32_t()>;

    explicit TTabPressTracker(Clock clock = {}) : clock_(std::move(clock)) {}
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    // A press now, by the tracker's clock (0 without one).
    std::uint32_t Now() const { return clock_ ? clock_() : 0; }
    TTabPress Press(int activeTab) { return Press(Now(), activeTab); }
    TTabPress Press(std::uint32_t now, int activeTab);
    int RememberedTab() const { return lastTab_; }

private:
    Clock clock_;
    std::uint32_t lastTime_ = 0;
    int lastTab_ = 0;
};

} // namespace vantaro
