/*
 * Checks TTabPressTracker::Press: a press on the same tab as the previous press, less than 300 ms
 * after it, gives Maximise with an "elapsed:tab" caption. A slower press on that tab gives
 * ClearCaption, and a quick press on another tab gives Nothing. Each press becomes the remembered
 * tab.
 */
#include "app/TabPressTracker.h"

#include <gtest/gtest.h>

using namespace vantaro;
using Kind = TTabPress::Kind;

TEST(TabPressTracker, QuickSecondPressOnTheSameTabMaximises)
{
    struct Step {
        std::uint32_t now;
        int tab;
        Kind kind;
        const char* caption;
    };
    const Step steps[] = {
        {10000, 0, Kind::ClearCaption, ""},
        {10180, 0, Kind::Maximise, "180:0"},
        {10480, 0, Kind::ClearCaption, ""}, // exactly 300 ms: too slow
        {10500, 1, Kind::Nothing, ""},      // quick, but another tab than at the last press
        {10600, 1, Kind::Maximise, "100:1"},
        {10601, 2, Kind::Nothing, ""},
    };
    TTabPressTracker tracker;
    for (const Step& s : steps) {
        const TTabPress p = tracker.Press(s.now, s.tab);
        EXPECT_EQ(p.What, s.kind) << s.now;
        EXPECT_EQ(p.Caption, s.caption) << s.now;
        EXPECT_EQ(tracker.RememberedTab(), s.tab);
    }
}

// The interval is taken in unsigned 32-bit arithmetic, so 0x10 − 0xFFFFFF00 wraps to 0x110 and
// stays under the 300 ms limit.
TEST(TabPressTracker, TickCountWrapsAround)
{
    TTabPressTracker tracker;
    tracker.Press(0xFFFFFF00u, 0);
    const TTabPress p = tracker.Press(0x00000010u, 0); // 0x110 = 272 ms later
    EXPECT_EQ(p.What, Kind::Maximise);
    EXPECT_EQ(p.Caption, "272:0");
}
