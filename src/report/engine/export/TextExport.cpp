#include "report/engine/export/TextExport.h"

#include "base/Codec.h"
#include "base/File.h"
#include "base/OutputText.h"
#include "report/engine/Views.h"

#include <algorithm>
#include <cmath>

namespace vantaro {

TReportTextExport::TReportTextExport(AtomicFile& out) : out_(out) {}

void TReportTextExport::OnBeginPage(std::size_t, const TfrEMFPage&) { lines_.clear(); }

void TReportTextExport::OnObject(const TfrExportObject& object) {
    if (object.Kind != TfrExportObject::TKind::Text) return;
    for (const TfrExportLine& l : object.Lines)
        if (!l.Text.empty()) lines_.push_back({l, object.Alignment});
}

void TReportTextExport::OnEndPage(std::size_t) {
    if (!firstPage_) buffer_ += "\f";
    firstPage_ = false;
    if (lines_.empty()) return;
    // One column is the page's average width of a half-width character; one line the usual line height.
    long long pixels = 0, columns = 0;
    std::vector<int> heights;
    for (const TPlaced& p : lines_) {
        pixels += p.Line.Bounds.Width();
        columns += static_cast<long long>(GbLength(p.Line.Text));
        heights.push_back(std::max(1, p.Line.Bounds.Height()));
    }
    const double column = columns > 0 && pixels > 0 ? std::max(1.0, static_cast<double>(pixels) / static_cast<double>(columns)) : 7.0;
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
        std::vector<TPlaced> row(lines_.begin() + static_cast<long>(i), lines_.begin() + static_cast<long>(j));
        std::sort(row.begin(), row.end(), [](const TPlaced& a, const TPlaced& b) { return a.Line.Bounds.left < b.Line.Bounds.left; });
        std::string text;
        long long width = 0;
        for (const TPlaced& p : row) {
            const std::string line = OutputText(p.Line.Text, TTextTarget::Utf8, replaced_);
            const long long w = static_cast<long long>(GbLength(line));
            const Rect& b = p.Line.Bounds;
            long long at = std::llround(b.left / column);
            const int h = p.Alignment & 3;
            if (h == frtaRight) at = std::llround(b.right / column) - w;
            else if (h == frtaCenter) at = std::llround((b.left + b.right) / 2.0 / column) - w / 2;
            // Text never overwrites text: a line that would is moved right behind a space.
            if (at < width + (width > 0 ? 1 : 0)) at = width + (width > 0 ? 1 : 0);
            text.append(static_cast<std::size_t>(at - width), ' ');
            text += line;
            width = at + w;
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
