#include "base/Pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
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

TEST(PipelineStage, AtMostDepthItemsWait) {
    std::atomic<int> pushed{0}, consumed{0}, most{0};
    TPipelineStage<int> stage([&](int&) {
        most = std::max(most.load(), pushed.load() - consumed.load());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++consumed;
    }, 3);
    for (int i = 0; i < 200; ++i) {
        stage.Push(i);
        ++pushed;
    }
    stage.Finish();
    // Three waiting, one being consumed.
    EXPECT_LE(most.load(), 4);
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

TEST(PipelineStage, AnAbandonedStageDropsWhatWaitsAndEndsItsThread) {
    std::atomic<int> consumed{0};
    {
        TPipelineStage<int> stage([&](int&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++consumed;
        }, 50);
        for (int i = 0; i < 50; ++i) stage.Push(i);
    }
    EXPECT_LT(consumed.load(), 50);
}

} // namespace
} // namespace vantaro
