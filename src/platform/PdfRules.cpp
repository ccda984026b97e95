// Rules of the PDF canvas: horizontal and vertical lines are collected over the page as filled
// rectangles and written once, joined where rules of one colour and thickness meet or overlap.
#include "platform/PdfCanvasDetail.h"

#include <algorithm>

namespace vantaro {

using namespace pdf;

PdfCanvas::Rule::Rule(Color color, bool horizontal, int across, int thickness, int from, int to)
    : line((static_cast<std::uint64_t>(color & 0xFFFFFF) << 33) | (static_cast<std::uint64_t>(horizontal) << 32) |
           (static_cast<std::uint32_t>(across) ^ 0x80000000u)),
      run((static_cast<std::uint64_t>(static_cast<std::uint32_t>(thickness)) << 32) |
          (static_cast<std::uint32_t>(from) ^ 0x80000000u)),
      to(to) {}

void PdfCanvas::SortRules() {
    // Rules arrive cell by cell: a page has a few dozen lines, and each line's runs come mostly in
    // order already. Rules are grouped by line (one pass through a small open-addressed table), the
    // groups put in order, and only each group's runs sorted, where that is needed at all.
    RuleOrder& o = ruleOrder_;
    const std::size_t n = rules_.size();
    o.groupOf.resize(n);
    o.groups.clear();
    std::size_t bits = 6;
    o.table.assign(std::size_t{1} << bits, 0);
    auto slotOf = [&](std::uint64_t line) {
        const std::size_t mask = o.table.size() - 1;
        std::size_t i = static_cast<std::size_t>((line * 0x9E3779B97F4A7C15ull) >> (64 - bits));
        while (o.table[i] != 0 && o.groups[o.table[i] - 1].line != line) i = (i + 1) & mask;
        return i;
    };
    for (std::size_t r = 0; r < n; ++r) {
        const std::uint64_t line = rules_[r].line;
        std::size_t i = slotOf(line);
        if (o.table[i] == 0) {
            o.groups.push_back({line, 0, 0});
            o.table[i] = static_cast<std::uint32_t>(o.groups.size());
            if (o.groups.size() * 2 > o.table.size()) {
                ++bits;
                o.table.assign(std::size_t{1} << bits, 0);
                for (std::size_t g = 0; g < o.groups.size(); ++g)
                    o.table[slotOf(o.groups[g].line)] = static_cast<std::uint32_t>(g + 1);
                i = slotOf(line);
            }
        }
        const std::uint32_t g = o.table[i] - 1;
        o.groupOf[r] = g;
        ++o.groups[g].count;
    }
    o.order.resize(o.groups.size());
    for (std::size_t g = 0; g < o.groups.size(); ++g) o.order[g] = static_cast<std::uint32_t>(g);
    std::sort(o.order.begin(), o.order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return o.groups[a].line < o.groups[b].line; });
    std::uint32_t start = 0;
    for (std::uint32_t g : o.order) {
        o.groups[g].next = start;
        start += o.groups[g].count;
    }
    // Grown only when a page has more rules than any before; the swap below hands back the last
    // page's room.
    if (o.sorted.size() < n) o.sorted.resize(n, rules_.front());
    for (std::size_t r = 0; r < n; ++r) o.sorted[o.groups[o.groupOf[r]].next++] = rules_[r];
    auto byRun = [](const Rule& a, const Rule& b) { return a.run < b.run; };
    auto first = o.sorted.begin();
    for (std::uint32_t g : o.order) {
        const auto last = first + static_cast<long>(o.groups[g].count);
        if (!std::is_sorted(first, last, byRun)) std::sort(first, last, byRun);
        first = last;
    }
    rules_.swap(o.sorted);
    rules_.resize(n, rules_.front());
}

void PdfCanvas::FlushRules() {
    if (rules_.empty()) return;
    EndText();
    SortRules();
    Color filled = 0xFFFFFFFF;
    for (std::size_t i = 0; i < rules_.size();) {
        const Rule& r = rules_[i];
        const int thickness = r.thickness(), from = r.from(), across = r.across();
        int to = r.to;
        std::size_t j = i + 1;
        while (j < rules_.size() && rules_[j].line == r.line && rules_[j].thickness() == thickness && rules_[j].from() <= to) {
            to = std::max(to, rules_[j].to);
            ++j;
        }
        if (r.color() != filled) {
            if (filled != 0xFFFFFFFF) content_ += "f\n";
            SetFill(r.color());
            filled = r.color();
        }
        if (r.horizontal()) {
            Box(content_, from, across, to - from, thickness);
        } else {
            Box(content_, across, from, thickness, to - from);
        }
        content_ += " re\n";
        i = j;
    }
    if (filled != 0xFFFFFFFF) content_ += "f\n";
    rules_.clear();
}
} // namespace vantaro
