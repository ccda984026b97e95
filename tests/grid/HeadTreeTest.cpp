#include "grid/HeadTree.h"

#include "base/Error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantaro {
namespace {

// "A(B,C),D": captions of the nodes, children in brackets.
std::string Shape(const THeadTreeNode& node) {
    std::string s;
    for (const auto& c : node.Children()) {
        if (!s.empty()) s += ",";
        s += c->Text;
        if (!c->Children().empty()) s += "(" + Shape(*c) + ")";
    }
    return s;
}

struct TreeCase {
    std::vector<std::string> captions;
    std::string shape;
};

class TitleTreeShape : public ::testing::TestWithParam<TreeCase> {};

TEST_P(TitleTreeShape, GroupsLeadingParts) {
    THeadTree tree;
    for (const std::string& c : GetParam().captions) tree.AddLeaf(nullptr, c, 50, 0, 1);
    tree.BuildGroups();
    EXPECT_EQ(Shape(tree.Root()), GetParam().shape);
}

INSTANTIATE_TEST_SUITE_P(
    Captions, TitleTreeShape,
    ::testing::Values(TreeCase{{"A|B", "A|C", "D"}, "A(B,C),D"},
                      TreeCase{{"A||B", "A|C"}, "A(B,C)"},            // double separator acts as one
                      TreeCase{{"|A|B", "A|C"}, "A(B,C)"},            // a leading separator is ignored
                      TreeCase{{"A|", "A|C"}, "A|,A(C)"},             // "A|" has one part: a plain leaf
                      TreeCase{{"A|B", "X", "A|C"}, "A(B),X,A(C)"},   // not adjacent: two groups
                      TreeCase{{"A|X|1", "A|X|2", "A|Y"}, "A(X(1,2),Y)"},
                      TreeCase{{"住院|科室", "住院|床位", "门诊"}, "住院(科室,床位),门诊"},
                      // A run never crosses a parent: the second X forms its own group.
                      TreeCase{{"A|X|1", "X|2"}, "A(X(1)),X(2)"}));

TEST(TitleTree, GroupWidthSumsChildrenAndLines) {
    THeadTree tree;
    tree.AddLeaf(nullptr, "A|B", 50, 0, 1);
    tree.AddLeaf(nullptr, "A|H", -1, 0, 1);  // a hidden column inside the group adds nothing
    tree.AddLeaf(nullptr, "A|C", 30, 0, 1);
    tree.BuildGroups();
    ASSERT_EQ(tree.Root().Children().size(), 1u);
    EXPECT_EQ(tree.Root().Child()->Width, 50 + 1 + 0 + 30 + 1 - 1);
}

TEST(TitleTree, HeightsFillEveryColumnToTheBottom) {
    THeadTree tree;
    tree.AddLeaf(nullptr, "A|B", 50, 0, 1);
    tree.AddLeaf(nullptr, "A|C", 50, 0, 1);
    tree.AddLeaf(nullptr, "D", 50, 0, 1);
    tree.BuildGroups();
    // Every node measures 20 on its own.
    int h = tree.ComputeHeights([](const THeadTreeNode&) { return 20; });
    EXPECT_EQ(h, 40);
    const THeadTreeNode& a = *tree.Root().Child();
    EXPECT_EQ(a.Height, 20);
    EXPECT_EQ(a.Child()->Height, 20);
    EXPECT_EQ(tree.Leaves()[2]->Height, 40);  // D spans both levels
    EXPECT_EQ(a.Child()->Next(), a.Children()[1].get());
    EXPECT_EQ(a.Children()[1]->Next(), a.Child());  // siblings form a ring
}

TEST(TitleTree, GroupingAcrossLevelsIsRefused) {
    THeadTree tree;
    THeadTreeNode* a = tree.AddLeaf(nullptr, "A|X", 50, 0, 1);
    THeadTreeNode* b = tree.AddLeaf(nullptr, "B", 50, 0, 1);
    tree.Group(a, a, "A");
    EXPECT_THROW(
        {
            try {
                tree.Group(a, b, "Z");
            } catch (const Error& e) {
                EXPECT_STREQ(e.what(), "ATo not in level");
                throw;
            }
        },
        Error);
    THeadTreeNode stray;
    EXPECT_THROW(tree.Group(&stray, &stray, "Z"), Error);
}

} // namespace
} // namespace vantaro
