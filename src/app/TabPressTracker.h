// The double-press rule of the result tabs: two left presses on the same tab less than 300 ms apart
// maximise that tab; a slower press clears the diagnostic caption.
#pragma once

#include <cstdint>
#include <string>

namespace vantaro {

struct TTabPress {
    enum class Kind { ClearCaption, Maximise, Nothing };
    Kind What = Kind::Nothing;
    std::string Caption; // for Maximise: elapsed milliseconds ":" tab index
    int Tab = 0;
};

class TTabPressTracker {
public:
    // `now` in milliseconds since system start; differences wrap as unsigned 32-bit values.
    TTabPress Press(std::uint32_t now, int activeTab);
    int RememberedTab() const { return lastTab_; }

private:
    std::uint32_t lastTime_ = 0;
    int lastTab_ = 0;
};

} // namespace vantaro
