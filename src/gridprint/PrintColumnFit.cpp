#include "gridprint/PrintColumnFit.h"

#include <algorithm>
#include <cstdint>

namespace vantaro {

namespace {

int LeastOf(const TPrintFitColumn& c) { return c.Figure ? c.Need : std::min(c.Least, c.Need); }

// Widths of the columns `which` in `room` pixels: each at least its least width; what is left goes to
// the text columns in proportion to what they lack of their full width, never beyond it.
void Spread(const std::vector<TPrintFitColumn>& columns, const std::vector<int>& which, int room,
            std::vector<int>& widths) {
    std::int64_t least = 0, lacking = 0;
    for (int i : which) {
        const TPrintFitColumn& c = columns[static_cast<std::size_t>(i)];
        least += LeastOf(c);
        lacking += c.Need - LeastOf(c);
    }
    const std::int64_t extra = std::max<std::int64_t>(room - least, 0);
    for (int i : which) {
        const TPrintFitColumn& c = columns[static_cast<std::size_t>(i)];
        const std::int64_t lack = c.Need - LeastOf(c);
        std::int64_t w = LeastOf(c);
        if (extra >= lacking)
            w = c.Need;
        else if (lacking > 0)
            w += lack * extra / lacking;
        widths[static_cast<std::size_t>(i)] = static_cast<int>(std::min<std::int64_t>(w, std::max(room, 1)));
    }
}

} // namespace

TPrintFitResult FitPrintColumns(const std::vector<TPrintFitColumn>& columns, int usable) {
    TPrintFitResult r;
    const int n = static_cast<int>(columns.size());
    r.Widths.assign(columns.size(), 0);
    if (n == 0) return r;
    usable = std::max(usable, 1);
    std::vector<int> all(columns.size());
    for (int i = 0; i < n; ++i) all[static_cast<std::size_t>(i)] = i;
    std::int64_t least = 0;
    for (const TPrintFitColumn& c : columns) least += LeastOf(c);
    if (least <= usable) {
        Spread(columns, all, usable, r.Widths);
        r.Sheets.push_back(all);
        return r;
    }

    // Sheets across. The key columns: the leading columns that name a row, at their full width while
    // they take at most a third of the sheet; else the first of them alone, as narrow as it reads when
    // its full width takes more than half the sheet, and none when even that does.
    auto keyWidth = [&](int count, bool full) {
        std::int64_t w = 0;
        for (int i = 0; i < count; ++i) {
            const TPrintFitColumn& c = columns[static_cast<std::size_t>(i)];
            w += full ? c.Need : LeastOf(c);
        }
        return w;
    };
    int keys = 0;
    bool full = true;
    while (keys + 1 < n && columns[static_cast<std::size_t>(keys)].KeyCandidate && keyWidth(keys + 1, true) <= usable / 3)
        ++keys;
    if (keys == 0 && n > 1 && columns[0].KeyCandidate) {
        full = keyWidth(1, true) <= usable / 2;
        keys = keyWidth(1, full) <= usable / 2 ? 1 : 0;
    }
    r.Keys = keys;
    const int keyRoom = static_cast<int>(keyWidth(keys, full));
    for (int i = 0; i < keys; ++i) {
        const TPrintFitColumn& c = columns[static_cast<std::size_t>(i)];
        r.Widths[static_cast<std::size_t>(i)] = full ? c.Need : LeastOf(c);
    }
    const int room = usable - keyRoom;
    std::vector<int> sheet;
    std::int64_t used = 0;
    auto close = [&] {
        if (sheet.empty()) return;
        Spread(columns, sheet, room, r.Widths);
        std::vector<int> cols;
        for (int i = 0; i < keys; ++i) cols.push_back(i);
        cols.insert(cols.end(), sheet.begin(), sheet.end());
        r.Sheets.push_back(std::move(cols));
        sheet.clear();
        used = 0;
    };
    for (int i = keys; i < n; ++i) {
        const int w = LeastOf(columns[static_cast<std::size_t>(i)]);
        if (!sheet.empty() && used + w > room) close();
        sheet.push_back(i);
        used += w;
    }
    close();
    return r;
}

} // namespace vantaro
