// Single-handler events as the dataset and data source publish them. A component that hooks an
// event someone else already handles installs its handler with Chain, so the replaced handler still
// runs after its own.
#pragma once

#include <functional>
#include <utility>

namespace vantaro {

template <class... Args>
class TEvent {
public:
    using Handler = std::function<void(Args...)>;

    // Replaces the handler; returns the one it replaced.
    Handler Set(Handler h)
    {
        std::swap(h, handler_);
        return h;
    }
    // Installs h so that it runs first and then calls the handler it replaced.
    void Chain(Handler h)
    {
        if (!handler_) {
            handler_ = std::move(h);
            return;
        }
        handler_ = [h = std::move(h), previous = std::move(handler_)](Args... args) {
            h(args...);
            previous(args...);
        };
    }
    void Clear() { handler_ = nullptr; }
    const Handler& Get() const { return handler_; }
    explicit operator bool() const { return static_cast<bool>(handler_); }

    void operator()(Args... args) const
    {
        if (handler_)
            handler_(args...);
    }

private:
    Handler handler_;
};

} // namespace vantaro
