#include "report/engine/export/ReportGrid.h"

#include "base/Error.h"
#include "report/engine/Views.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string_view>

namespace vantaro {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    // FNV-1a over the value's bytes.
    for (int i = 0; i < 8; ++i) {
        h ^= (v >> (i * 8)) & 0xFF;
        h *= 1099511628211ULL;
    }
    return h;
}

std::uint64_t MixText(std::uint64_t h, std::string_view s) {
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return Mix(h, s.size());
}

// The text with every number that is the page's number or the page count put as "#", so that
// "第 3 页 共 9 页" on every page reads the same.
std::string WithoutPageNumbers(const std::string& text, std::size_t pageNo, std::size_t pageCount) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (!IsDigit(text[i])) {
            out += text[i++];
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && IsDigit(text[j])) ++j;
        const std::string run = text.substr(i, j - i);
        if (run == std::to_string(pageNo) || run == std::to_string(pageCount)) out += '#';
        else out += run;
        i = j;
    }
    return out;
}

// Sorted values with those closer than the tolerance to the previous kept one dropped.
std::vector<int> Merged(const std::vector<int>& sorted, int tolerance) {
    std::vector<int> out;
    for (int v : sorted)
        if (out.empty() || v - out.back() >= tolerance) out.push_back(v);
    return out;
}

bool IsLabel(const TfrExportObject& o) {
    return o.Kind == TfrExportObject::TKind::Text && o.FrameTyp == 0 && o.FillColor == clNone && !o.Text.empty();
}

bool IsDecoration(const TfrExportObject& o) { return o.Kind == TfrExportObject::TKind::Text && o.Text.empty(); }

// Where a label's text is drawn; its rectangle when it has no lines.
Rect TextOf(const TfrExportObject& o) {
    if (o.Lines.empty()) return o.Bounds;
    Rect r = o.Lines.front().Bounds;
    for (const TfrExportLine& l : o.Lines) {
        r.left = std::min(r.left, l.Bounds.left);
        r.top = std::min(r.top, l.Bounds.top);
        r.right = std::max(r.right, l.Bounds.right);
        r.bottom = std::max(r.bottom, l.Bounds.bottom);
    }
    return r;
}

// Where an object sits on the grid: a label in the rows its text is drawn in, anything else in its
// rectangle. Across, a label first takes its whole width (a title centred over a table spans it).
Rect PlaceOf(const TfrExportObject& o) {
    if (!IsLabel(o)) return o.Bounds;
    const Rect t = TextOf(o);
    return Rect{o.Bounds.left, t.top, o.Bounds.right, t.bottom};
}

// Where an object's text prints (its rectangle when it is not a label), for reading order.
Rect PrintedOf(const TfrExportObject& o) { return IsLabel(o) ? TextOf(o) : o.Bounds; }

bool InGrid(const TfrExportObject& o) {
    return o.Kind == TfrExportObject::TKind::Text || o.Kind == TfrExportObject::TKind::Picture;
}

} // namespace

bool TReportGridFilter::WantsLines(const TfrExportObject& object) const { return IsLabel(object); }

void TReportGridFilter::OnBeginPass(int pass, std::size_t pageCount) {
    pass_ = pass;
    pageCount_ = pageCount;
    if (pass != 1) return;
    // Columns of the whole report.
    edges_ = Merged(std::vector<int>(xs_.begin(), xs_.end()), EdgeTolerance);
    xs_.clear();
    if (edges_.size() < 2) edges_ = {0, edges_.empty() ? 100 : edges_[0] + 100};
    if (edges_.size() - 1 > 16384)
        throw Error("报表的对象有 " + std::to_string(edges_.size() - 1) + " 个不同的列位置，超过了工作表的 16384 列");

    // Page headers: the band rows the second page begins with that begin every later page alike
    // (the first page may have its title above them); footers likewise at the end of every page but
    // the last. A single page has nothing repeated.
    headers_.clear();
    footers_.clear();
    headerCount_ = footerCount_ = 0;
    const std::size_t n = pageKeys_.size();
    // Prepared pages that say which band printed each object: page headers and footers are what a
    // page header or footer printed, and under Once the first page's headers and the last page's
    // footers stay.
    byKinds_ = n > 0 && std::none_of(pageBands_.begin(), pageBands_.end(), [](std::uint8_t b) { return (b & 4) != 0; });
    if (byKinds_) {
        headerPage_ = footerPage_ = -1;
        for (std::size_t p = 0; p < n; ++p) {
            if (headerPage_ < 0 && (pageBands_[p] & 1)) headerPage_ = static_cast<long long>(p);
            if (pageBands_[p] & 2) footerPage_ = static_cast<long long>(p);
        }
        pageKeys_.clear();
        pageKeys_.shrink_to_fit();
        pageBands_.clear();
        BeginWrite();
        return;
    }
    pageBands_.clear();
    if (n >= 2 && Repeated != TRepeatedRows::EveryPage) {
        const auto& second = pageKeys_[1];
        for (std::size_t k = 0; k + 1 < second.size(); ++k) {
            bool all = true;
            for (std::size_t p = 1; p < n && all; ++p)
                all = pageKeys_[p].size() > k && pageKeys_[p][k].second == second[k].second;
            // With two pages the second alone proves nothing: the first must show the row as well.
            if (all && n == 2)
                all = std::any_of(pageKeys_[0].begin(), pageKeys_[0].end(), [&](const auto& b) { return b.first == second[k].first; });
            if (!all) break;
            headers_.insert(second[k].first);
            ++headerCount_;
        }
        const auto& first = pageKeys_[0];
        for (std::size_t k = 0; k + 1 < first.size(); ++k) {
            const auto& key = first[first.size() - 1 - k];
            if (headers_.count(key.first)) break;
            bool all = true;
            const std::size_t last = n == 2 ? 1 : n - 1;
            for (std::size_t p = 0; p < last && all; ++p)
                all = pageKeys_[p].size() > k && pageKeys_[p][pageKeys_[p].size() - 1 - k].second == key.second;
            if (all && n == 2)
                all = std::any_of(pageKeys_[1].begin(), pageKeys_[1].end(), [&](const auto& b) { return b.first == key.first; });
            if (!all) break;
            footers_.insert(key.first);
            ++footerCount_;
        }
    }
    // Under Once, headers stay where they first appear and footers where they last appear.
    headerPage_ = footerPage_ = -1;
    for (std::size_t p = 0; p < n; ++p) {
        std::vector<TBand> keysOnly;
        for (const auto& k : pageKeys_[p]) {
            TBand b;
            b.Key = k.first;
            keysOnly.push_back(b);
        }
        const std::vector<int> marks = RepeatedOf(keysOnly);
        if (headerPage_ < 0 && std::count(marks.begin(), marks.end(), 1) > 0) headerPage_ = static_cast<long long>(p);
        if (std::count(marks.begin(), marks.end(), -1) > 0) footerPage_ = static_cast<long long>(p);
    }
    pageKeys_.clear();
    pageKeys_.shrink_to_fit();
    BeginWrite();
}

void TReportGridFilter::OnBeginPage(std::size_t, const TfrEMFPage& page) {
    page_ = &page;
    objects_.clear();
}

void TReportGridFilter::OnObject(const TfrExportObject& object) {
    if (!InGrid(object)) return;
    if (pass_ == 0 && object.Kind == TfrExportObject::TKind::Text) {
        xs_.insert(object.Bounds.left);
        xs_.insert(object.Bounds.right);
    }
    objects_.push_back(object);
}

std::vector<TReportGridFilter::TBand> TReportGridFilter::Bands(std::size_t pageIndex) const {
    std::vector<std::size_t> order(objects_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return PlaceOf(objects_[a]).top < PlaceOf(objects_[b]).top; });
    std::vector<TBand> bands;
    for (std::size_t i : order) {
        const Rect r = PlaceOf(objects_[i]);
        if (bands.empty() || r.top >= bands.back().Bottom - EdgeTolerance) {
            TBand b;
            b.Top = r.top;
            b.Bottom = r.bottom;
            bands.push_back(b);
        }
        TBand& b = bands.back();
        b.Bottom = std::max(b.Bottom, r.bottom);
        b.Objects.push_back(i);
    }
    for (TBand& b : bands) {
        // Reading order: lines of print from the top, each from the left, by where the texts print
        // rather than by their rectangles. An object is on a line when it prints over at least half
        // the height of the line's lowest object (or half its own): a label centred beside a framed
        // figure reads with it, two lines of text beside a tall title do not read as one.
        std::stable_sort(b.Objects.begin(), b.Objects.end(),
                         [&](std::size_t x, std::size_t y) { return PrintedOf(objects_[x]).top < PrintedOf(objects_[y]).top; });
        std::vector<int> line(b.Objects.size(), 0);
        Rect tightest = b.Objects.empty() ? Rect{} : PrintedOf(objects_[b.Objects[0]]);
        for (std::size_t k = 1, first = 0; k < b.Objects.size(); ++k) {
            const Rect c = PrintedOf(objects_[b.Objects[k]]);
            const int overlap = std::min(tightest.bottom, c.bottom) - std::max(tightest.top, c.top);
            if (overlap <= 0 || 2 * overlap < std::min(tightest.Height(), c.Height())) {
                first = k;
                tightest = c;
            } else if (c.Height() < tightest.Height()) {
                tightest = c;
            }
            line[k] = static_cast<int>(first);
        }
        std::vector<std::size_t> rank(b.Objects.size());
        for (std::size_t k = 0; k < rank.size(); ++k) rank[k] = k;
        std::stable_sort(rank.begin(), rank.end(), [&](std::size_t x, std::size_t y) {
            if (line[x] != line[y]) return line[x] < line[y];
            return PrintedOf(objects_[b.Objects[x]]).left < PrintedOf(objects_[b.Objects[y]]).left;
        });
        std::vector<std::size_t> ordered;
        for (std::size_t k : rank) ordered.push_back(b.Objects[k]);
        b.Objects = std::move(ordered);
        // What the band row is to the page: a page header or footer when every object of it is.
        bool header = true, footer = true;
        for (std::size_t i : b.Objects) {
            const std::uint8_t kind = objects_[i].PageBand;
            b.Known = b.Known && kind != frpbUnknown;
            header = header && kind == frpbHeader;
            footer = footer && kind == frpbFooter;
        }
        b.Printed = header ? 1 : footer ? -1 : 0;
        std::uint64_t h = 1469598103934665603ULL;
        for (std::size_t i : b.Objects) {
            const TfrExportObject& o = objects_[i];
            h = Mix(h, static_cast<std::uint64_t>(o.Kind));
            h = Mix(h, static_cast<std::uint32_t>(o.Bounds.left));
            h = Mix(h, static_cast<std::uint32_t>(o.Bounds.top - b.Top));
            h = Mix(h, static_cast<std::uint32_t>(o.Bounds.Width()));
            h = Mix(h, static_cast<std::uint32_t>(o.Bounds.Height()));
            h = MixText(h, WithoutPageNumbers(o.Text, pageIndex + 1, pageCount_));
        }
        b.Key = h;
        b.KeyAtTop = Mix(h, static_cast<std::uint32_t>(b.Top));
    }
    return bands;
}

std::vector<int> TReportGridFilter::RepeatedOf(const std::vector<TBand>& bands) const {
    std::vector<int> marks(bands.size(), 0);
    if (byKinds_) {
        for (std::size_t b = 0; b < bands.size(); ++b) marks[b] = bands[b].Printed;
        return marks;
    }
    // A page's headers are one run of band rows, from the first that is one; its footers one run
    // back from the last.
    std::size_t i = 0;
    while (i < bands.size() && !headers_.count(bands[i].Key)) ++i;
    for (std::size_t k = 0; i < bands.size() && k < headerCount_ && headers_.count(bands[i].Key); ++i, ++k) marks[i] = 1;
    std::size_t j = bands.size();
    while (j > 0 && !footers_.count(bands[j - 1].Key)) --j;
    for (std::size_t k = 0; j > 0 && k < footerCount_ && footers_.count(bands[j - 1].Key) && marks[j - 1] == 0; --j, ++k)
        marks[j - 1] = -1;
    return marks;
}

int TReportGridFilter::ColumnFrom(int x) const {
    auto it = std::upper_bound(edges_.begin(), edges_.end(), x + EdgeTolerance);
    return it == edges_.begin() ? 0 : static_cast<int>(it - edges_.begin()) - 1;
}

int TReportGridFilter::ColumnTo(int x) const {
    auto it = std::lower_bound(edges_.begin(), edges_.end(), x - EdgeTolerance);
    return it == edges_.end() ? static_cast<int>(edges_.size()) - 1 : static_cast<int>(it - edges_.begin());
}

void TReportGridFilter::OnEndPage(std::size_t index) {
    const std::vector<TBand> bands = Bands(index);
    if (pass_ == 0) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> keys;
        keys.reserve(bands.size());
        std::uint8_t kinds = 0;
        for (const TBand& b : bands) {
            keys.emplace_back(b.Key, b.KeyAtTop);
            kinds |= static_cast<std::uint8_t>((b.Printed > 0 ? 1 : b.Printed < 0 ? 2 : 0) | (b.Known ? 0 : 4));
        }
        pageKeys_.push_back(std::move(keys));
        pageBands_.push_back(kinds);
        objects_.clear();
        return;
    }

    // The band rows that stay on this page.
    const std::vector<int> marks = RepeatedOf(bands);
    TGridPage page;
    page.Index = index;
    // Objects stay in the order they were drawn; band rows refer to them by their new place.
    std::vector<bool> keep(objects_.size(), false);
    int headerBottom = -1;
    for (std::size_t b = 0; b < bands.size(); ++b) {
        bool kept = true;
        if (marks[b] != 0) {
            if (Repeated == TRepeatedRows::LeftOut) kept = false;
            else if (Repeated == TRepeatedRows::Once)
                kept = static_cast<long long>(index) == (marks[b] > 0 ? headerPage_ : footerPage_);
        }
        if (kept)
            for (std::size_t i : bands[b].Objects) keep[i] = true;
        if (kept && marks[b] > 0) headerBottom = std::max(headerBottom, bands[b].Bottom);
    }
    std::vector<std::size_t> placeOf(objects_.size(), 0);
    for (std::size_t i = 0; i < objects_.size(); ++i)
        if (keep[i]) {
            placeOf[i] = page.Objects.size();
            page.Objects.push_back(std::move(objects_[i]));
        }
    for (const TBand& b : bands) {
        if (!keep[b.Objects.front()]) continue;
        std::vector<std::size_t> row;
        for (std::size_t i : b.Objects) row.push_back(placeOf[i]);
        page.BandRows.push_back(std::move(row));
    }
    objects_.clear();

    // Rows between the distinct top and bottom edges of what stays.
    std::vector<Rect> places;
    for (const TfrExportObject& o : page.Objects) places.push_back(PlaceOf(o));
    // A label as tall as a neighbour of its band row takes that neighbour's rows: a total beside its
    // framed figure, a page number beside the hospital's name, stay on one row.
    for (const auto& row : page.BandRows)
        for (std::size_t i : row) {
            const TfrExportObject& o = page.Objects[i];
            if (!IsLabel(o)) continue;
            for (std::size_t j : row)
                if (j != i && !IsDecoration(page.Objects[j]) && std::abs(page.Objects[j].Bounds.top - o.Bounds.top) < EdgeTolerance &&
                    std::abs(page.Objects[j].Bounds.bottom - o.Bounds.bottom) < EdgeTolerance) {
                    places[i].top = o.Bounds.top;
                    places[i].bottom = o.Bounds.bottom;
                    break;
                }
        }
    std::vector<int> ys;
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (IsDecoration(page.Objects[i])) continue;
        ys.push_back(places[i].top);
        ys.push_back(places[i].bottom);
    }
    std::sort(ys.begin(), ys.end());
    const std::vector<int> rows = Merged(ys, EdgeTolerance);
    for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
        page.RowHeights.push_back(rows[r + 1] - rows[r]);
        if (rows[r + 1] <= headerBottom + EdgeTolerance) page.HeaderRows = static_cast<int>(r + 1);
    }
    if (page.RowHeights.empty() && !page.Objects.empty()) page.RowHeights.push_back(1);

    // Each object in its own cells, in the order it was drawn: one that finds its cells taken gets the
    // free cells of its area, or a row of its own below the page. Objects without text come last and
    // only where nothing else is; under texts they lend them their fill.
    const int cols = ColumnCount();
    std::vector<std::vector<int>> owner(page.RowHeights.size(), std::vector<int>(static_cast<std::size_t>(cols), -1));
    std::vector<std::size_t> cellOf(page.Objects.size(), 0);
    auto isFree = [&](int r0, int c0, int rs, int cs) {
        for (int r = r0; r < r0 + rs; ++r)
            for (int c = c0; c < c0 + cs; ++c)
                if (owner[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] >= 0) return false;
        return true;
    };
    auto take = [&](int r0, int c0, int rs, int cs, std::size_t object) {
        for (int r = r0; r < r0 + rs; ++r)
            for (int c = c0; c < c0 + cs; ++c) owner[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = static_cast<int>(object);
        cellOf[object] = page.Cells.size();
        page.Cells.push_back({r0, c0, rs, cs, object});
        page.Placed[object] = true;
    };
    // A label whose width is wanted by a later object gives up what its text does not cover.
    auto narrow = [&](int r0, int c0, int rs, int cs) {
        for (int r = r0; r < r0 + rs; ++r)
            for (int c = c0; c < c0 + cs; ++c) {
                const int o = owner[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                if (o < 0 || !IsLabel(page.Objects[static_cast<std::size_t>(o)])) continue;
                TGridCell& cell = page.Cells[cellOf[static_cast<std::size_t>(o)]];
                const Rect t = TextOf(page.Objects[static_cast<std::size_t>(o)]);
                const int t0 = std::max(cell.Col, std::min(ColumnFrom(t.left), cols - 1));
                const int t1 = std::min(cell.Col + cell.ColSpan, std::max(t0 + 1, ColumnTo(t.right)));
                if (c >= t0 && c < t1) continue;
                for (int rr = cell.Row; rr < cell.Row + cell.RowSpan; ++rr)
                    for (int cc = cell.Col; cc < cell.Col + cell.ColSpan; ++cc)
                        if (cc < t0 || cc >= t1) owner[static_cast<std::size_t>(rr)][static_cast<std::size_t>(cc)] = -1;
                cell.Col = t0;
                cell.ColSpan = t1 - t0;
            }
    };
    page.Placed.assign(page.Objects.size(), false);
    const int rowCount = static_cast<int>(page.RowHeights.size());
    auto area = [&](const Rect& b, int& r0, int& rs, int& c0, int& cs) {
        if (rows.size() < 2) {
            r0 = 0;
            rs = 1;
        } else {
            auto from = std::upper_bound(rows.begin(), rows.end(), b.top + EdgeTolerance);
            r0 = std::clamp(static_cast<int>(from - rows.begin()) - 1, 0, rowCount - 1);
            auto to = std::lower_bound(rows.begin(), rows.end(), b.bottom - EdgeTolerance);
            const int r1 = to == rows.end() ? rowCount : static_cast<int>(to - rows.begin());
            rs = std::max(1, std::min(r1, rowCount) - r0);
        }
        c0 = std::min(ColumnFrom(b.left), cols - 1);
        cs = std::max(1, std::min(ColumnTo(b.right), cols) - c0);
    };
    for (int decorations = 0; decorations < 2; ++decorations) {
        for (std::size_t i = 0; i < page.Objects.size(); ++i) {
            const bool decoration = IsDecoration(page.Objects[i]);
            if (decoration != (decorations == 1)) continue;
            int r0, rs, c0, cs;
            area(places[i], r0, rs, c0, cs);
            if (!decoration && !isFree(r0, c0, rs, cs)) narrow(r0, c0, rs, cs);
            if (isFree(r0, c0, rs, cs)) {
                take(r0, c0, rs, cs, i);
                continue;
            }
            if (decoration) {
                // Shading behind texts: they take its fill where they have none.
                const TfrExportObject& d = page.Objects[i];
                if (d.FillColor == clNone) continue;
                for (int r = r0; r < r0 + rs; ++r)
                    for (int c = c0; c < c0 + cs; ++c) {
                        const int o = owner[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                        if (o >= 0 && page.Objects[static_cast<std::size_t>(o)].FillColor == clNone && !IsDecoration(page.Objects[static_cast<std::size_t>(o)]))
                            page.Objects[static_cast<std::size_t>(o)].FillColor = d.FillColor;
                    }
                continue;
            }
            bool placed = false;
            for (int r = r0; r < r0 + rs && !placed; ++r)
                for (int c = c0; c < c0 + cs && !placed; ++c)
                    if (isFree(r, c, 1, 1)) {
                        int w = 1;
                        while (c + w < c0 + cs && isFree(r, c + w, 1, 1)) ++w;
                        take(r, c, 1, w, i);
                        placed = true;
                    }
            if (placed) continue;
            page.RowHeights.push_back(std::max(1, places[i].Height()));
            owner.emplace_back(static_cast<std::size_t>(cols), -1);
            take(static_cast<int>(page.RowHeights.size()) - 1, c0, 1, cs, i);
        }
    }
    std::sort(page.Cells.begin(), page.Cells.end(),
              [](const TGridCell& a, const TGridCell& b) { return a.Row != b.Row ? a.Row < b.Row : a.Col < b.Col; });
    WritePage(page);
}

void TReportGridFilter::OnEndDoc() { EndWrite(); }

} // namespace vantaro
