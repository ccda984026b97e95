// A second stage of work on a thread of its own: the producing thread hands items over as it finishes
// them, and the stage consumes them in order while the producer goes on with the next. At most `depth`
// items wait, so a fast producer is held back and memory stays bounded. A failure of the consumer
// stops the stage; the producer meets it as the same exception on its next Push, or at Finish.
#pragma once

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace vantaro {

// Whether long outputs (a report or a grid print to PDF) may take a second thread: not on a machine with
// one core, where handing pages over only costs. VANTARO_THREADS=1 keeps them on one, for timing the
// one-thread run beside the two-thread one; the bytes are the same.
inline bool SecondThreadAllowed() {
    const char* threads = std::getenv("VANTARO_THREADS");
    if (threads && threads[0] == '1' && threads[1] == '\0') return false;
    return std::thread::hardware_concurrency() != 1;
}

template <typename T>
class TPipelineStage {
public:
    TPipelineStage(std::function<void(T&)> consume, std::size_t depth = 8)
        : consume_(std::move(consume)), depth_(depth ? depth : 1), worker_([this] { Run(); }) {}

    // Drops what is still waiting (the work was abandoned) and waits for the item being consumed.
    ~TPipelineStage() {
        {
            std::lock_guard lock(mutex_);
            queue_.clear();
            closed_ = true;
        }
        changed_.notify_all();
        if (worker_.joinable()) worker_.join();
    }

    TPipelineStage(const TPipelineStage&) = delete;
    TPipelineStage& operator=(const TPipelineStage&) = delete;

    // Waits while `depth` items are waiting; rethrows the consumer's failure.
    void Push(T item) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return queue_.size() < depth_ || failure_; });
        if (failure_) std::rethrow_exception(failure_);
        queue_.push_back(std::move(item));
        lock.unlock();
        changed_.notify_all();
    }

    // Waits until every item is consumed and ends the thread; rethrows the consumer's failure.
    void Finish() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
        if (worker_.joinable()) worker_.join();
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    void Run() {
        for (;;) {
            T item;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !queue_.empty() || closed_; });
                if (queue_.empty()) return;
                item = std::move(queue_.front());
                queue_.pop_front();
            }
            changed_.notify_all();
            try {
                consume_(item);
            } catch (...) {
                std::lock_guard lock(mutex_);
                failure_ = std::current_exception();
                queue_.clear();
                closed_ = true;
            }
            if (failure_) {
                changed_.notify_all();
                return;
            }
        }
    }

    std::function<void(T&)> consume_;
    std::size_t depth_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<T> queue_;
    bool closed_ = false;
    std::exception_ptr failure_;
    std::thread worker_;  // last: starts once the rest is built
};

} // namespace vantaro
