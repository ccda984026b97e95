#include "report/engine/export/TextExport.h"

#include "base/Codec.h"
#include "base/File.h"
#include "base/OutputText.h"
#include "report/engine/Views.h"

#include <algorithm>
#include <cmath>

namespace vantaro {

TReportTextExport::TReportTextExport(AtomicFile& out) : out_(out) {}

void TReportTextExport::OnBeginPass(int pass, std::size_t) {
    pass_ = pass;
    if (pass != 1) return;
    // Edges closer than the tolerance are one; one character column is the report's average width of
    // a half-width character.
    for (int x : xs_)
        if (edges_.empty() || x - edges_.back() >= EdgeTolerance) edges_.push_back(x);
    xs_.clear();
    const double column = chars_ > 0 && pixels_ > 0 ? std::max(1.0, static_cast<double>(pixels_) / static_cast<double>(chars_)) : 7.0;
    // Each edge as far right of the one before as the pixels between them say, and far enough right of
    // every edge an object begins at for the object's widest line and a blank after it.
    std::vector<std::vector<std::pair<std::size_t, long long>>> ending(edges_.size());
    for (const auto& [span, width] : widest_) {
        const auto [from, to] = std::pair<std::size_t, std::size_t>{
            static_cast<std::size_t>(std::upper_bound(edges_.begin(), edges_.end(), span.first + EdgeTolerance) - edges_.begin()) - 1,
            static_cast<std::size_t>(std::lower_bound(edges_.begin(), edges_.end(), span.second - EdgeTolerance) - edges_.begin())};
        if (to < edges_.size() && to > from) ending[to].emplace_back(from, width);
    }
    widest_.clear();
    at_.assign(edges_.size(), 0);
    for (std::size_t i = 0; i < edges_.size(); ++i) {
        at_[i] = i == 0 ? std::llround(edges_[0] / column)
                        : at_[i - 1] + std::max<long long>(0, std::llround((edges_[i] - edges_[i - 1]) / column));
        for (const auto& [from, width] : ending[i]) at_[i] = std::max(at_[i], at_[from] + width + 1);
    }
}

std::pair<long long, long long> TReportTextExport::Columns(int left, int right) const {
    if (edges_.empty()) return {0, 1};
    auto from = std::upper_bound(edges_.begin(), edges_.end(), left + EdgeTolerance);
    const std::size_t a = from == edges_.begin() ? 0 : static_cast<std::size_t>(from - edges_.begin()) - 1;
    auto to = std::lower_bound(edges_.begin(), edges_.end(), right - EdgeTolerance);
    const std::size_t b = to == edges_.end() ? edges_.size() - 1 : static_cast<std::size_t>(to - edges_.begin());
    return {at_[a], std::max(at_[a] + 1, at_[b])};
}

void TReportTextExport::OnBeginPage(std::size_t, const TfrEMFPage&) { lines_.clear(); }

void TReportTextExport::OnObject(const TfrExportObject& object) {
    if (object.Kind != TfrExportObject::TKind::Text) return;
    if (pass_ == 0) {
        long long widest = 0;
        for (const TfrExportLine& l : object.Lines) {
            if (l.Text.empty()) continue;
            const auto w = static_cast<long long>(GbLength(l.Text));
            widest = std::max(widest, w);
            pixels_ += l.Bounds.Width();
            chars_ += w;
        }
        if (widest == 0) return;
        xs_.insert(object.Bounds.left);
        xs_.insert(object.Bounds.right);
        long long& w = widest_[{object.Bounds.left, object.Bounds.right}];
        w = std::max(w, widest);
        return;
    }
    for (const TfrExportLine& l : object.Lines)
        if (!l.Text.empty()) lines_.push_back({l, object.Alignment, object.Bounds.left, object.Bounds.right});
}

void TReportTextExport::OnEndPage(std::size_t) {
    if (pass_ == 0) return;
    if (!firstPage_) buffer_ += "\f";
    firstPage_ = false;
    if (lines_.empty()) return;
    std::vector<int> heights;
    for (const TPlaced& p : lines_) heights.push_back(std::max(1, p.Line.Bounds.Height()));
    std::stable_sort(lines_.begin(), lines_.end(), [](const TPlaced& a, const TPlaced& b) {
        return a.Line.Bounds.top != b.Line.Bounds.top ? a.Line.Bounds.top < b.Line.Bounds.top : a.Line.Bounds.left < b.Line.Bounds.left;
    });
    std::nth_element(heights.begin(), heights.begin() + static_cast<long>(heights.size() / 2), heights.end());
    const int lineHeight = heights[heights.size() / 2];
    // Lines whose tops lie within half a line of a text row's first line share that row.
    std::vector<std::pair<std::size_t, std::size_t>> rows;
    for (std::size_t i = 0; i < lines_.size();) {
        std::size_t j = i;
        while (j < lines_.size() && lines_[j].Line.Bounds.top - lines_[i].Line.Bounds.top < lineHeight / 2 + 1) ++j;
        rows.emplace_back(i, j);
        i = j;
    }
    // One text line per usual step between rows; a larger gap keeps blank lines.
    std::vector<int> steps;
    for (std::size_t r = 1; r < rows.size(); ++r)
        steps.push_back(lines_[rows[r].first].Line.Bounds.top - lines_[rows[r - 1].first].Line.Bounds.top);
    int pitch = lineHeight;
    if (!steps.empty()) {
        std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() / 2), steps.end());
        pitch = std::max(lineHeight, steps[steps.size() / 2]);
    }

    int lastTop = lines_.front().Line.Bounds.top;
    bool firstRow = true;
    for (const auto& [i, j] : rows) {
        const int top = lines_[i].Line.Bounds.top;
        if (!firstRow) {
            buffer_ += "\r\n";
            const int blank = static_cast<int>(std::lround(static_cast<double>(top - lastTop) / pitch)) - 1;
            for (int k = 0; k < std::min(blank, 200); ++k) buffer_ += "\r\n";
        }
        firstRow = false;
        lastTop = top;
        // Each line at its place in its object's columns: from the left edge, ending before the right
        // edge's column, or centred between them.
        std::vector<std::pair<long long, const TPlaced*>> row;
        for (std::size_t k = i; k < j; ++k) {
            const TPlaced& p = lines_[k];
            const long long w = static_cast<long long>(GbLength(p.Line.Text));
            const auto [from, to] = Columns(p.Left, p.Right);
            const long long room = std::max(w, to - 1 - from);
            const int h = p.Alignment & 3;
            long long at = from;
            if (h == frtaRight) at = from + room - w;
            else if (h == frtaCenter) at = from + (room - w) / 2;
            row.emplace_back(at, &p);
        }
        std::stable_sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string text;
        long long width = 0;
        for (auto [at, p] : row) {
            // Text never overwrites text: a line that would (objects on top of each other) is moved
            // right behind a space.
            if (at < width + (width > 0 ? 1 : 0)) at = width + (width > 0 ? 1 : 0);
            text.append(static_cast<std::size_t>(at - width), ' ');
            const std::string line = OutputText(p->Line.Text, TTextTarget::Utf8, replaced_);
            text += line;
            width = at + static_cast<long long>(GbLength(line));
        }
        buffer_ += text;
    }
    if (buffer_.size() > (1 << 20)) {
        out_.Write(buffer_);
        buffer_.clear();
    }
}

void TReportTextExport::OnEndDoc() {
    out_.Write(buffer_);
    buffer_.clear();
}

} // namespace vantaro
