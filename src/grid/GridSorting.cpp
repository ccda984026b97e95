/*
 * Keeps a process-wide, lock-guarded table from dataset class names to sorting providers, with the
 * in-memory provider for query datasets registered from the start. A grid finds its provider by
 * passing DataSetClassChain to GetDatasetFeaturesForClassChain. The memory provider turns the
 * grid's sort-marked columns into keys, and SortRecordsInMemory builds a permutation of row
 * indexes that it installs with SetRecordOrder.
 */
#include "grid/GridSorting.h"

#include "grid/DBGridEh.h"

#include "base/Codec.h"
#include "base/TextOps.h"
#include "db/Query.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace vantaro {

namespace {

// One per process, as the class names it is keyed by; grids on any thread read it, so every use
// holds the lock.
struct Registry {
    std::mutex lock;
    std::vector<std::pair<std::string, std::shared_ptr<TDatasetFeaturesEh>>> entries;
    // Query datasets sort without any registration call, and a later RegisterDatasetFeaturesEh for
    // "TQuery" replaces this entry.
    Registry() { entries.emplace_back("TQuery", std::make_shared<TMemorySortFeaturesEh>()); }
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// One sort key's values, prepared once so that comparing two rows touches only flat arrays.
struct PreparedKey {
    // The kind values are ordered on purpose: the comparator compares kinds first, so nulls sort
    // before numbers and numbers before texts.
    enum : std::uint8_t { Null = 0, Number = 1, Text = 2 };
    std::vector<std::uint8_t> kind;
    std::vector<double> number;
    std::vector<std::string_view> text;  // GB2312 bytes (ASCII texts point into the result)
    bool descending = false;
};

} // namespace

void RegisterDatasetFeaturesEh(const std::string& className, std::shared_ptr<TDatasetFeaturesEh> features) {
    Registry& registry = TheRegistry();
    const std::lock_guard<std::mutex> hold(registry.lock);
    auto& e = registry.entries;
    for (auto& [name, f] : e)
        if (SameText(name, className)) {
            f = std::move(features);
            return;
        }
    e.emplace_back(className, std::move(features));
}

void UnregisterDatasetFeaturesEh(const std::string& className) {
    Registry& registry = TheRegistry();
    const std::lock_guard<std::mutex> hold(registry.lock);
    std::erase_if(registry.entries, [&](const auto& entry) { return SameText(entry.first, className); });
}

std::shared_ptr<TDatasetFeaturesEh> GetDatasetFeaturesForClassChain(const std::vector<std::string>& classChain) {
    Registry& registry = TheRegistry();
    const std::lock_guard<std::mutex> hold(registry.lock);
    // The outer loop walks the chain, so the nearest registered class wins whenever its entry was
    // added; nullptr means no class in the chain is registered.
    for (const std::string& cls : classChain)
        for (const auto& [name, f] : registry.entries)
            if (SameText(name, cls)) return f;
    return nullptr;
}

const std::vector<std::string>& DataSetClassChain(const TQuery&) {
    static const std::vector<std::string> chain{"TQuery", "TDBDataSet", "TBDEDataSet", "TDataSet"};
    return chain;
}

void SortRecordsInMemory(TQuery& dataSet, const std::vector<TSortKeyEh>& keys) {
    dataSet.CheckActive();
    const TResultSet& result = dataSet.Result();
    const std::size_t n = result.RowCount();
    // With no keys or fewer than two rows there is nothing to order, and an existing reordering is
    // dropped by setting an empty order.
    if (keys.empty() || n < 2) {
        if (dataSet.Reordered()) dataSet.SetRecordOrder({});
        return;
    }

    // Converted texts live here until the order is made; equal texts are converted once.
    std::deque<std::string> converted;
    // Keys are views of the result's cell texts and values are views of strings in the deque. The
    // deque keeps element addresses when it grows, so the views stay valid until the sort ends.
    std::unordered_map<std::string_view, std::string_view> conversions;
    std::vector<PreparedKey> prepared(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        PreparedKey& p = prepared[k];
        const int col = keys[k].FieldIndex;
        p.descending = keys[k].Descending;
        p.kind.resize(n);
        const unsigned seen = result.SeenTags(col);
        // The number and text arrays are sized only when the column's seen tags say such cells
        // occur, so a text-only column allocates no numbers.
        const bool hasNumbers = seen & ((1u << unsigned(TCellTag::Int)) | (1u << unsigned(TCellTag::Float)));
        const bool hasTexts = seen & (1u << unsigned(TCellTag::Text));
        if (hasNumbers) p.number.resize(n);
        if (hasTexts) p.text.resize(n);
        for (std::size_t r = 0; r < n; ++r) {
            TCell c = result.Get(col, r);
            switch (c.Tag) {
            case TCellTag::Null: p.kind[r] = PreparedKey::Null; break;
            case TCellTag::Int:
                p.kind[r] = PreparedKey::Number;
                p.number[r] = static_cast<double>(c.Int);
                break;
            case TCellTag::Float:
                p.kind[r] = PreparedKey::Number;
                p.number[r] = c.Float;
                break;
            case TCellTag::Text:
                p.kind[r] = PreparedKey::Text;
                if (IsAscii(c.Text)) {
                    p.text[r] = c.Text;
                } else {
                    // Only non-ASCII texts are converted, once per distinct text; ASCII bytes are
                    // the same in GB2312 and are used in place.
                    auto [it, added] = conversions.try_emplace(c.Text);
                    if (added) it->second = converted.emplace_back(Utf8ToGb(c.Text));
                    p.text[r] = it->second;
                }
                break;
            }
        }
    }

    auto compare = [&](std::uint32_t a, std::uint32_t b) {
        for (const PreparedKey& p : prepared) {
            int c = 0;
            if (p.kind[a] != p.kind[b]) {
                c = p.kind[a] < p.kind[b] ? -1 : 1;
            } else if (p.kind[a] == PreparedKey::Number) {
                double x = p.number[a], y = p.number[b];
                c = x < y ? -1 : (y < x ? 1 : 0);
            } else if (p.kind[a] == PreparedKey::Text) {
                // string_view compare orders bytes as unsigned values, so GB2312 bytes above 0x7F
                // sort after ASCII.
                c = p.text[a].compare(p.text[b]);
            }
            // The first key that differs decides, and a descending key flips the test. Rows equal
            // on every key return false, so stable_sort keeps them in load order.
            if (c != 0) return p.descending ? c > 0 : c < 0;
        }
        return false;
    };
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), compare);
    dataSet.SetRecordOrder(std::move(order));
}

void TMemorySortFeaturesEh::ApplySorting(TDBGridEh& grid, TQuery& dataSet, bool) {
    std::vector<TSortKeyEh> keys;
    // Keys follow SortMarkedColumns order, so the first usable column is the primary key. A column
    // without a field or a marker adds nothing, an up marker gives a descending key, and isReopen
    // is ignored.
    for (TColumnEh* col : grid.SortMarkedColumns()) {
        TField* f = col->Field();
        TSortMarkerEh m = col->Title().SortMarker();
        if (!f || m == TSortMarkerEh::smNoneEh) continue;
        keys.push_back(TSortKeyEh{f->Index(), m == TSortMarkerEh::smUpEh});
    }
    SortRecordsInMemory(dataSet, keys);
}

} // namespace vantaro
