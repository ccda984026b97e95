#include "grid/HeadTree.h"

#include "base/Error.h"

#include <algorithm>

namespace vantaro {

namespace {

// Position just past the first part of a caption and the separator after it (leading separators
// belong to what is removed, as they do not count as parts).
std::size_t FirstPartEnd(const std::string& caption) {
    std::size_t i = caption.find_first_not_of('|');
    if (i == std::string::npos) return caption.size();
    std::size_t sep = caption.find('|', i);
    return sep == std::string::npos ? caption.size() : sep + 1;
}

std::string FirstPart(const std::string& caption) {
    std::vector<std::string> parts = SplitCaption(caption);
    return parts.empty() ? std::string() : parts.front();
}

int SubtreeOf(const THeadTreeNode& node) {
    int best = 0;
    for (const auto& c : node.Children()) best = std::max(best, c->Height + c->SubtreeHeight());
    return best;
}

} // namespace

std::vector<std::string> SplitCaption(const std::string& caption) {
    // In UTF-8 the byte "|" never occurs inside a multi-byte character, so a plain byte split is safe.
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < caption.size()) {
        std::size_t j = caption.find('|', i);
        if (j == std::string::npos) j = caption.size();
        if (j > i) parts.push_back(caption.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

THeadTreeNode* THeadTreeNode::Next() const {
    if (!Host) return const_cast<THeadTreeNode*>(this);
    const auto& sib = Host->children_;
    for (std::size_t i = 0; i < sib.size(); ++i)
        if (sib[i].get() == this) return sib[(i + 1) % sib.size()].get();
    return nullptr;
}

int THeadTreeNode::SubtreeHeight() const {
    return IsLeaf() ? 0 : SubtreeOf(*this);
}

THeadTree::THeadTree() : root_(std::make_unique<THeadTreeNode>()) {}

void THeadTree::Clear() {
    root_ = std::make_unique<THeadTreeNode>();
    leaves_.clear();
}

THeadTreeNode* THeadTree::AddLeaf(TColumnEh* column, const std::string& caption, int width, int indent,
                                  int vline) {
    auto node = std::make_unique<THeadTreeNode>();
    node->Text = caption;
    node->Width = width;
    node->WIndent = indent;
    node->VLineWidth = vline;
    node->Column = column;
    node->Host = root_.get();
    leaves_.push_back(node.get());
    root_->children_.push_back(std::move(node));
    return leaves_.back();
}

bool THeadTree::Contains(const THeadTreeNode* node) const {
    while (node && node->Host) node = node->Host;
    return node == root_.get();
}

THeadTreeNode* THeadTree::Group(THeadTreeNode* from, THeadTreeNode* to, const std::string& caption) {
    if (!from || !Contains(from)) throw Error("Node not in Tree");
    THeadTreeNode* parent = from->Host;
    if (!to || to->Host != parent) throw Error("ATo not in level");
    auto& sib = parent->children_;
    auto pos = [&](const THeadTreeNode* n) {
        return std::find_if(sib.begin(), sib.end(), [n](const auto& p) { return p.get() == n; }) - sib.begin();
    };
    auto a = pos(from), b = pos(to);
    if (b < a) throw Error("ATo not in level");

    auto group = std::make_unique<THeadTreeNode>();
    group->Text = caption;
    group->Host = parent;
    group->VLineWidth = from->VLineWidth;
    int width = 0;
    for (auto k = a; k <= b; ++k) {
        sib[k]->Host = group.get();
        width += sib[k]->Width + sib[k]->VLineWidth;
        group->children_.push_back(std::move(sib[k]));
    }
    group->Width = width - group->VLineWidth;
    sib.erase(sib.begin() + a, sib.begin() + b + 1);
    THeadTreeNode* g = group.get();
    sib.insert(sib.begin() + a, std::move(group));
    return g;
}

void THeadTree::BuildGroups() {
    bool changed = true;
    while (changed) {
        changed = false;
        for (std::size_t i = 0; i < leaves_.size() && !changed; ++i) {
            std::vector<std::string> parts = SplitCaption(leaves_[i]->Text);
            if (parts.size() < 2) continue;
            const std::string& p = parts.front();
            std::size_t j = i;
            // A run stops where the next leaf hangs under another parent: grouping across parents is
            // impossible, and the rest of such a run forms a group of its own at its own level.
            while (j + 1 < leaves_.size() && leaves_[j + 1]->Host == leaves_[i]->Host &&
                   FirstPart(leaves_[j + 1]->Text) == p)
                ++j;
            // Each leaf loses its own first part and the separator after it.
            for (std::size_t k = i; k <= j; ++k) {
                std::string& t = leaves_[k]->Text;
                t.erase(0, FirstPartEnd(t));
                t.erase(0, t.find_first_not_of('|') == std::string::npos ? 0 : t.find_first_not_of('|'));
            }
            Group(leaves_[i], leaves_[j], p);
            changed = true;
        }
    }
}

int THeadTree::Measure(THeadTreeNode& parent, const MeasureFn& measure) {
    int g = 0;
    for (auto& c : parent.children_) {
        int sub = c->IsLeaf() ? 0 : Measure(*c, measure);
        c->Height = measure(*c);  // own height for now
        g = std::max(g, c->Height + sub);
    }
    for (auto& c : parent.children_) c->Height = c->IsLeaf() ? g : g - SubtreeOf(*c);
    return g;
}

int THeadTree::ComputeHeights(const MeasureFn& measure) {
    int h = Measure(*root_, measure);
    root_->Height = h;
    return h;
}

} // namespace vantaro
