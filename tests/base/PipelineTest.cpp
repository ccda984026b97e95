#include "base/Pipeline.h"

#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vantaro {
namespace {

TEST(PipelineStage, ConsumesEveryItemInOrderOnAnotherThread) {
    std::vector<int> seen;
    std::thread::id consumer;
    TPipelineStage<int> stage([&](int& v) {
        seen.push_back(v);
        consumer = std::this_thread::get_id();
    }, 2);
    for (int i = 0; i < 1000; ++i) stage.Push(i);
    stage.Finish();
    ASSERT_EQ(seen.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
    EXPECT_NE(consumer, std::this_thread::get_id());
}

// A consumer slower than its producer: each item is held until the producer has filled the queue
// behind it, so the bound is what stops the producer. Three waiting and one in hand, never more.
TEST(PipelineStage, AtMostDepthItemsWait) {
    constexpr int kItems = 200;
    std::atomic<int> pushed{0}, consumed{0}, most{0};
    std::atomic<bool> heldBack{true};
    TPipelineStage<int> stage([&](int&) {
        const int full = std::min(kItems, consumed.load() + 4);
        if (heldBack && !test::WaitFor([&] { return pushed.load() >= full; }))
            heldBack = false;  // the producer stopped early: the bound is smaller; stop holding items
        most = std::max(most.load(), pushed.load() - consumed.load());
        ++consumed;
    }, 3);
    for (int i = 0; i < kItems; ++i) {
        stage.Push(i);
        ++pushed;
    }
    stage.Finish();
    EXPECT_TRUE(heldBack) << "the producer was stopped with fewer than three items waiting";
    EXPECT_EQ(most.load(), 4);
    EXPECT_EQ(consumed.load(), kItems);
}

TEST(PipelineStage, TheConsumersFailureReachesTheProducerAndStopsTheWork) {
    std::atomic<int> consumed{0};
    TPipelineStage<int> stage([&](int& v) {
        if (v == 5) throw std::runtime_error("disk full");
        ++consumed;
    }, 1);
    std::string said;
    try {
        for (int i = 0; i < 100000; ++i) stage.Push(i);
        stage.Finish();
    } catch (const std::runtime_error& e) {
        said = e.what();
    }
    EXPECT_EQ(said, "disk full");
    EXPECT_EQ(consumed.load(), 5);
}

// An item that counts itself dropped when it goes without having been consumed.
struct CountedItem {
    std::atomic<int>* dropped = nullptr;
    bool consumed = false;
    CountedItem() = default;
    explicit CountedItem(std::atomic<int>& counter) : dropped(&counter) {}
    CountedItem(CountedItem&& other) noexcept : dropped(std::exchange(other.dropped, nullptr)), consumed(other.consumed) {}
    CountedItem& operator=(CountedItem&& other) noexcept {
        dropped = std::exchange(other.dropped, nullptr);
        consumed = other.consumed;
        return *this;
    }
    ~CountedItem() {
        if (dropped && !consumed) ++*dropped;
    }
};

// The consumer holds the first item until the abandoned stage has dropped the others; it then ends
// without taking any of them.
TEST(PipelineStage, AnAbandonedStageDropsWhatWaitsAndEndsItsThread) {
    std::atomic<int> consumed{0}, dropped{0};
    std::atomic<bool> started{false};
    bool droppedWhileHeld = false;
    {
        TPipelineStage<CountedItem> stage([&](CountedItem& item) {
            started = true;
            if (consumed == 0) droppedWhileHeld = test::WaitFor([&] { return dropped.load() > 0; });
            item.consumed = true;
            ++consumed;
        }, 50);
        for (int i = 0; i < 50; ++i) stage.Push(CountedItem(dropped));
        ASSERT_TRUE(test::WaitFor([&] { return started.load(); }));
    }
    EXPECT_TRUE(droppedWhileHeld);
    EXPECT_EQ(consumed.load(), 1);
    EXPECT_EQ(dropped.load(), 49);
}

} // namespace
} // namespace vantaro
