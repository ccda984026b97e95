// The tree of multi-level column titles: leaves are columns, group nodes are the shared leading parts
// of captions split on "|". Built and measured by the grid's layout, read by painting and printing.
#pragma once

#include "platform/Canvas.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantaro {

class TColumnEh;

class THeadTreeNode {
public:
    std::string Text;        // this node's caption part (a leaf keeps what remains of its caption)
    int Width = 0;           // pixels
    int Height = 0;          // pixels: a group's own row; a leaf reaches down to the bottom of the titles
    int WIndent = 0;         // room kept for the sort marker (0 or 16)
    int VLineWidth = 0;      // 1 with column lines
    TColumnEh* Column = nullptr;  // leaves only
    THeadTreeNode* Host = nullptr;  // parent

    const std::vector<std::unique_ptr<THeadTreeNode>>& Children() const { return children_; }
    THeadTreeNode* Child() const { return children_.empty() ? nullptr : children_.front().get(); }
    // Next sibling in the ring of siblings: the last child leads back to the first.
    THeadTreeNode* Next() const;
    bool IsLeaf() const { return Column != nullptr || children_.empty(); }
    // Sum of the heights from this node's bottom edge down to the bottom of the title row.
    int SubtreeHeight() const;

private:
    friend class THeadTree;
    std::vector<std::unique_ptr<THeadTreeNode>> children_;
};

// Splits a caption into its parts: maximal runs without "|"; empty parts are dropped.
std::vector<std::string> SplitCaption(const std::string& caption);

class THeadTree {
public:
    THeadTree();
    THeadTreeNode& Root() { return *root_; }
    const THeadTreeNode& Root() const { return *root_; }

    void Clear();
    // Appends a leaf under the root.
    THeadTreeNode* AddLeaf(TColumnEh* column, const std::string& caption, int width, int indent, int vline);
    // Moves the consecutive siblings from..to under a new group node placed where from was.
    // Throws "ATo not in level" when they are not consecutive siblings, "Node not in Tree" when from
    // is not in this tree.
    THeadTreeNode* Group(THeadTreeNode* from, THeadTreeNode* to, const std::string& caption);

    // Groups leaves by the leading parts of their captions until nothing changes. Leaves must be in
    // column order (as AddLeaf made them).
    void BuildGroups();

    // Measures a node's own height; the grid supplies it (fonts differ for leaves and groups).
    using MeasureFn = std::function<int(const THeadTreeNode&)>;
    // Assigns heights bottom-up and returns the height of the whole tree.
    int ComputeHeights(const MeasureFn& measure);

    // Leaves in column order.
    const std::vector<THeadTreeNode*>& Leaves() const { return leaves_; }

private:
    bool Contains(const THeadTreeNode* node) const;
    int Measure(THeadTreeNode& parent, const MeasureFn& measure);

    std::unique_ptr<THeadTreeNode> root_;
    std::vector<THeadTreeNode*> leaves_;
};

} // namespace vantaro
