// String lists and component ownership.
#include <gtest/gtest.h>

#include "vcl/classes.h"

namespace {

using vcl::String;

// Checks two contracts: text splits into lines and joins back with a newline after each line, and
// a component destroys the components it owns. The tests use plain local objects, so no
// application or window has to exist first.
TEST(SplitLines, LinesEndAtNewlinesAndAFinalNewlineAddsNoLine) {
  const std::pair<String, std::vector<String>> cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"\n", {""}},
      {"a\n\nb\n", {"a", "", "b"}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(vcl::SplitLines(text), lines) << text;
}

TEST(TStringList, AddInsertDeleteAndText) {
  vcl::TStringList list;
  EXPECT_EQ(list.Add("b"), 0);
  list.Insert(0, "a");
  EXPECT_EQ(list.Add("c"), 2);
  EXPECT_EQ(list.Text(), "a\nb\nc\n");
  EXPECT_EQ(list.IndexOf("c"), 2);
  EXPECT_EQ(list.IndexOf("z"), -1);
  list.Delete(1);
  EXPECT_EQ(list.Lines(), (std::vector<String>{"a", "c"}));
  // Two lines are left, so index 2 is one past the end; a bad index throws rather than being
  // clamped.
  EXPECT_THROW(list.Get(2), vcl::Exception);
  EXPECT_THROW(list.Insert(5, "x"), vcl::Exception);
  list.SetText("x\ny\n");
  EXPECT_EQ(list.Lines(), (std::vector<String>{"x", "y"}));
}

TEST(TComponent, OwnerDestroysWhatItOwnsAndForgetsWhatIsDeleted) {
  int destroyed = 0;
  struct Probe : vcl::TComponent {
    Probe(vcl::TComponent* owner, int& counter) : TComponent(owner), counter_(counter) {}
    ~Probe() override { ++counter_; }
    int& counter_;
  };
  {
    vcl::TComponent owner(nullptr);
    auto* a = new Probe(&owner, destroyed);
    a->Name = "a";
    auto* b = new Probe(&owner, destroyed);
    b->Name = "b";
    EXPECT_EQ(owner.FindComponent("b"), b);
    // Deleting a child must unregister it, or the owner would delete it again at the end of the
    // block.
    delete a;
    EXPECT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.FindComponent("a"), nullptr);
  }
  // One from the explicit delete of a, one from the owner destroying b.
  EXPECT_EQ(destroyed, 2);
}

}  // namespace
