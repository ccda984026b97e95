// A bounded map from strings to values for results worth keeping per string (text widths, shaped
// text): open addressing over one array of slots, the entries kept in order of arrival, so a look-up
// touches two places in memory instead of a chain of nodes. It grows with what it holds; when it holds
// its capacity it starts again empty: a long report repeats a few strings often and many once, and the
// few come back at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantaro {

template <typename V>
class TStringCache {
public:
    explicit TStringCache(std::size_t capacity) : capacity_(std::clamp<std::size_t>(capacity, 1, 0x7FFFFFFF)) {}

    // The value kept for the key, or null. Stays valid until the cache is cleared (by Clear, or by an
    // Insert that finds it full).
    const V* Find(std::string_view key) const {
        if (slots_.empty()) return nullptr;
        const std::uint64_t h = Hash(key);
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            const std::uint64_t slot = slots_[i];
            if (slot == 0) return nullptr;
            const auto& entry = entries_[(slot & 0xFFFFFFFFu) - 1];
            if ((slot >> 32) == (h >> 32) && entry.first == key) return &entry.second;
        }
    }

    // Keeps the value for a key not yet present (emptying the cache first when it is full).
    const V& Insert(std::string_view key, V value) {
        if (entries_.size() >= capacity_) Clear();
        if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
        entries_.emplace_back(std::string(key), std::move(value));
        Place(Hash(key), entries_.size());
        return entries_.back().second;
    }

    void Clear() {
        entries_.clear();
        std::fill(slots_.begin(), slots_.end(), 0);
    }

    std::size_t Size() const { return entries_.size(); }

private:
    // The lower half picks the slot; the upper half is compared before the key.
    static std::uint64_t Hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

    void Place(std::uint64_t h, std::size_t number) {
        std::size_t i = h & mask_;
        while (slots_[i] != 0) i = (i + 1) & mask_;
        slots_[i] = (h & 0xFFFFFFFF00000000u) | static_cast<std::uint64_t>(number);
    }

    void Grow() {
        const std::size_t n = slots_.empty() ? 16 : slots_.size() * 2;
        slots_.assign(n, 0);
        mask_ = n - 1;
        for (std::size_t k = 0; k < entries_.size(); ++k) Place(Hash(entries_[k].first), k + 1);
    }

    std::size_t capacity_;
    std::size_t mask_ = 0;
    std::vector<std::uint64_t> slots_;  // upper half of the hash, entry number + 1 (0: free)
    std::deque<std::pair<std::string, V>> entries_;
};

} // namespace vantaro
