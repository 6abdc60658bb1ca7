// Components and string lists: ownership, the component list and its
// index errors, names, class tests, and TStringList.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/ListError.h"
#include "platform/Component.h"
#include "platform/Exceptions.h"
#include "platform/Strings.h"

namespace {

// Null switches the record off. The test that checks destruction order points this at its own
// vector and sets it back to null before that vector goes, because other tests destroy TNoted
// objects too.
std::vector<std::string>* destroyed = nullptr;

class TNoted : public TComponent {
 public:
  TNoted(TComponent* owner, const std::string& name) : TComponent(owner) { SetName(name); }
  // This body runs before the base class destructor, so the name can still be read, and an owner
  // is noted ahead of the components it owns.
  ~TNoted() override {
    if (destroyed) destroyed->push_back(Name());
  }
  std::string ClassName() const override { return "TNoted"; }
};

class TNotedMore : public TNoted {
 public:
  using TNoted::TNoted;
  std::string ClassName() const override { return "TNotedMore"; }
};

TEST(Component, OwnerListsInCreationOrderAndDestroysLastFirst) {
  std::vector<std::string> order;
  destroyed = &order;
  {
    // The inner block destroys the owner while the vector and the pointer to it are still in
    // place; that destruction is what the last check reads.
    TComponent owner(nullptr);
    auto* a = new TNoted(&owner, "A");
    auto* b = new TNotedMore(&owner, "B");
    auto* c = new TNoted(&owner, "C");
    new TNoted(a, "A1");  // owned by A, not by the form
    ASSERT_EQ(owner.ComponentCount(), 3);
    EXPECT_EQ(owner.Components(0), a);
    EXPECT_EQ(owner.Components(1), b);
    EXPECT_EQ(owner.Components(2), c);
    EXPECT_EQ(c->ComponentIndex(), 2);
    EXPECT_EQ(owner.ComponentIndex(), -1);
    // The lookup ignores case, so "b" finds "B", and it covers only the owner's own list: A1
    // belongs to A and is not found.
    EXPECT_EQ(owner.FindComponent("b"), b);
    EXPECT_EQ(owner.FindComponent("A1"), nullptr);

    delete b;  // leaves the list, and the others move up
    EXPECT_EQ(owner.ComponentCount(), 2);
    EXPECT_EQ(owner.Components(1), c);
    EXPECT_EQ(c->ComponentIndex(), 1);
    // Drops the "B" that the delete just noted, so that only what the end of the block destroys is
    // left to compare.
    order.clear();
  }
  destroyed = nullptr;
  // Each destructor body runs before its own components go.
  EXPECT_EQ(order, (std::vector<std::string>{"C", "A", "A1"}));
}

TEST(Component, IndexOutsideTheListRaisesListError) {
  TComponent owner(nullptr);
  new TComponent(&owner);
  // With one component only index 0 exists: -1 lies below the list and 1 is the first index past
  // its end.
  for (int index : {-1, 1, 2, 32767}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(ListErrorOf([&] { owner.Components(index); }), "List index out of bounds");
  }
  EXPECT_NO_THROW(owner.Components(0));
}

TEST(Component, NameIsCutTo63Characters) {
  TComponent c(nullptr);
  EXPECT_EQ(c.Name(), "");
  std::string longName;
  // 70 characters make 140 bytes. The 63 that are kept take 126, so the limit counts characters
  // and does not split one.
  for (int i = 0; i < 70; ++i) longName += "\xC3\xA9";  // two bytes each
  c.SetName(longName);
  EXPECT_EQ(c.Name().size(), 126u);
  c.SetName("Edit1");
  EXPECT_EQ(c.Name(), "Edit1");
}

TEST(Component, ClassTestsHoldForDerivedClasses) {
  TNotedMore more(nullptr, "m");
  TNoted plain(nullptr, "p");
  EXPECT_TRUE(Is<TNoted>(&more));
  EXPECT_TRUE(Is<TComponent>(&more));
  EXPECT_TRUE(Is<TNotedMore>(&more));
  EXPECT_FALSE(Is<TNotedMore>(&plain));
  EXPECT_FALSE(Is<TNoted>(nullptr));
}

TEST(StringList, AddIndexOfAndObjects) {
  TStringList list;
  TComponent tag(nullptr);
  EXPECT_EQ(list.Add("Alpha"), 0);
  EXPECT_EQ(list.AddObject("beta", &tag), 1);
  // A text that differs only in case is still added as a new line; IndexOf then answers with the
  // earlier of the two.
  EXPECT_EQ(list.Add("ALPHA"), 2);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Strings(1), "beta");
  EXPECT_EQ(list.Objects(1), &tag);
  EXPECT_EQ(list.Objects(0), nullptr);
  EXPECT_EQ(list.IndexOf("alpha"), 0);  // first match, ASCII case ignored
  EXPECT_EQ(list.IndexOf("BETA"), 1);
  EXPECT_EQ(list.IndexOf("gamma"), -1);
  EXPECT_EQ(list.IndexOf("\xC3\xA9"), -1);
  list.Add("\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(list.IndexOf("\xC3\x89T\xC3\x89"), -1) << "only ASCII case is ignored";
  EXPECT_EQ(list.IndexOf("\xC3\xA9T\xC3\xA9"), 3);
  list.SetStrings(0, "first");
  EXPECT_EQ(list.Text(), "first\nbeta\nALPHA\n\xC3\xA9t\xC3\xA9\n");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Text(), "");
}

TEST(StringList, MissingLinesRaiseListError) {
  TStringList list;
  list.Add("only");
  EXPECT_EQ(ListErrorOf([&] { list.Strings(1); }), "List index out of bounds");
  EXPECT_EQ(ListErrorOf([&] { list.Strings(-1); }), "List index out of bounds");
  EXPECT_EQ(ListErrorOf([&] { list.Objects(5); }), "List index out of bounds");
  // Writing at the index just past the end raises the error too; it does not lengthen the list.
  EXPECT_EQ(ListErrorOf([&] { list.SetStrings(1, "x"); }), "List index out of bounds");
}

TEST(StringList, SetTextSplitsLines) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // A line feed, alone or after a carriage return, ends a line, and one at the very end opens no
  // further line. So "" has no lines but "\n" has one empty line, and a lone carriage return stays
  // in the text.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"\n", {""}},
      {"a\rb", {"a\rb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TStringList list;
    // The old line shows that SetText replaces the contents and does not add to them; "gone" does
    // the same for Assign below.
    list.Add("old");
    list.SetText(c.text);
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
    EXPECT_EQ(lines, c.lines);
  }
  TStringList source, copy;
  source.Add("x");
  source.Add("y");
  copy.Add("gone");
  copy.Assign(source);
  EXPECT_EQ(copy.Text(), "x\ny\n");
}

}  // namespace
