/*
 * Checks that TfrVariables keeps named values with case-insensitive names, where setting an
 * existing name replaces its value but keeps the first spelling, and out-of-range reads and writes
 * do no harm. Also checks that sorting reorders the list, that lookups follow the order, and that
 * ArrayElementName writes a whole-number double as an integer.
 */
#include "report/script/Variables.h"

#include <gtest/gtest.h>

using namespace vantaro;

TEST(TfrVariables, OrderedListIgnoringCase)
{
    TfrVariables l;
    l.SetVar("b", Variant(1));
    l.SetVar("A", Variant(2));
    l.SetVar("B", Variant(3)); // replaces "b"
    ASSERT_EQ(l.Count(), 2);
    EXPECT_EQ(l.Name(0), "b");
    EXPECT_EQ(l.Value(0).ToInt(), 3);
    EXPECT_TRUE(l.GetVar("missing").IsNull());
    // Index 5 is past the two entries: the read returns a Byte-kind value.
    EXPECT_EQ(l.Value(5).Kind(), VariantKind::Byte);
    l.SetValue(5, Variant(9)); // ignored
    l.Insert(0, "First");
    EXPECT_EQ(l.Name(0), "First");
    EXPECT_EQ(l.Value(0).ToInt(), 0);
    l.Delete(0);
    EXPECT_EQ(l.IndexOf("a"), 1);

    l.SetSorted(true);
    EXPECT_EQ(l.Name(0), "A");
    l.SetVar("aa", Variant(4));
    l.SetVar("中文", Variant(5));
    l.SetVar("0", Variant(6));
    std::vector<std::string> names;
    for (int i = 0; i < l.Count(); ++i)
        names.push_back(l.Name(i));
    // Letters compare without case, "0" sorts before them and the UTF-8 name sorts last.
    EXPECT_EQ(names, (std::vector<std::string>{"0", "A", "aa", "b", "中文"}));
    for (const std::string& n : names)
        EXPECT_EQ(l.Name(l.IndexOf(n)), n);
    // "AA" finds "aa" at index 2 because lookup ignores case.
    EXPECT_EQ(l.IndexOf("AA"), 2);
    EXPECT_EQ(l.IndexOf("ab"), -1);

    TfrVariables copy;
    copy.Assign(l);
    EXPECT_EQ(copy.Count(), l.Count());
    EXPECT_EQ(copy.GetVar("中文").ToInt(), 5);
}

TEST(TfrVariables, ArrayElementNames)
{
    EXPECT_EQ(ArrayElementName("A", Variant(2.0)), "Arr_A_2");
    EXPECT_EQ(ArrayElementName("A", Variant(2)), "Arr_A_2");
    EXPECT_EQ(ArrayElementName("A", Variant("x")), "Arr_A_x");
}
