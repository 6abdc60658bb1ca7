// The standard controls on their widgets, driven as a user would.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/platform/ListError.h"
#include "platform/Testing.h"
#include "platform/Platform.h"

namespace {

// A form built in code, shown and active, so that keys reach it.
class ControlsTest : public ::testing::Test {
 protected:
  // The form has no owner, so TearDown deletes it. The controls that Add makes belong to the form
  // and go with it, which is why the tests do not delete them.
  void SetUp() override { form = new TForm(nullptr); }
  void TearDown() override { delete form; }

  template <class T>
  T* Add(int left, int top, int width, int height) {
    // The owner given here decides who destroys the control, while the parent set next decides
    // which window shows it. A control needs both to appear and to be cleaned up.
    T* c = new T(form);
    c->SetParent(form);
    c->SetBounds(left, top, width, height);
    return c;
  }
  // Tests that press keys or type call this after adding their controls. It sets the form's bounds
  // itself, and a failed ASSERT_TRUE ends only this helper, not the test that called it.
  void ShowActive() {
    form->SetBounds(0, 0, 500, 400);
    form->Show();
    ASSERT_TRUE(Testing::Activate(*form));
  }

  TForm* form = nullptr;
};

TEST_F(ControlsTest, EditHoldsAtMost255CharactersTypedOrSet) {
  TEdit* edit = Add<TEdit>(8, 8, 200, 24);
  std::string longText;
  // 300 characters of two bytes each. The 255 that stay take 510 bytes, so the limit is not one of
  // bytes.
  for (int i = 0; i < 300; ++i) longText += "\xC3\xA9";
  edit->SetText(longText);
  EXPECT_EQ(CharCount(edit->Text()), 255u);
  EXPECT_EQ(edit->Text().substr(0, 2), "\xC3\xA9");
  std::string faces;  // four bytes and two UTF-16 units each
  // 255 of these are 510 UTF-16 units. A limit counted in units would stop at 127 of them, so this
  // shows that whole characters are counted.
  for (int i = 0; i < 300; ++i) faces += "\xF0\x9F\x98\x80";
  edit->SetText(faces);
  EXPECT_EQ(CharCount(edit->Text()), 255u);
  edit->Clear();
  EXPECT_EQ(edit->Text(), "");

  ShowActive();
  Testing::TypeText(*edit, std::string(260, 'k'));
  EXPECT_EQ(edit->Text(), std::string(255, 'k'));
  edit->SetText("ab");
  Testing::TypeText(*edit, "c\xC3\xA4");
  EXPECT_EQ(edit->Text(), "abc\xC3\xA4") << "what the user types is what Text reads";
  edit->SetText(std::string(250, 'k'));
  // 250 characters and five faces make exactly 255, so the two letters after them find no room.
  // The check at byte 250 works because each 'k' before it is a single byte.
  Testing::TypeText(*edit, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80zz");
  EXPECT_EQ(CharCount(edit->Text()), 255u);
  EXPECT_EQ(edit->Text().substr(250), "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
}

TEST_F(ControlsTest, EditMaxLengthStopsTypingButNotTheProgram) {
  TEdit* edit = Add<TEdit>(8, 8, 200, 24);
  EXPECT_EQ(edit->MaxLength(), 255);
  edit->SetMaxLength(5);
  EXPECT_EQ(edit->MaxLength(), 5);
  ShowActive();
  // The sixth and seventh letters are refused one by one; what was typed before them stays.
  Testing::TypeText(*edit, "abcdefg");
  EXPECT_EQ(edit->Text(), "abcde");
  // A longer text from the program stays whole; typing does not lengthen
  // it, and what is deleted is gone.
  edit->SetText("0123456789");
  EXPECT_EQ(edit->Text(), "0123456789");
  // The box now holds ten characters with a limit of five, so nothing more can be typed. Backspace
  // leaves nine, still above the limit, and the next "x" is refused as well.
  Testing::TypeText(*edit, "x");
  EXPECT_EQ(edit->Text(), "0123456789");
  Testing::PressKey(*form, "Backspace");
  Testing::TypeText(*edit, "x");
  EXPECT_EQ(edit->Text(), "012345678");
  // Zero takes the smaller limit away and brings back the default of 255, so the nine characters
  // may grow again.
  edit->SetMaxLength(0);
  EXPECT_EQ(edit->MaxLength(), 255);
  Testing::TypeText(*edit, "x");
  EXPECT_EQ(edit->Text(), "012345678x");
}

// Neither database engine can store a NUL character: the box refuses it,
// typed or pasted, and keeps the rest.
TEST_F(ControlsTest, EditRefusesNulCharacters) {
  TEdit* edit = Add<TEdit>(8, 8, 200, 24);
  ShowActive();
  // The length is given because a string built from the bare literal would end at its first NUL,
  // leaving just "a".
  const std::string withNul("a\0b\0\0c", 6);
  Testing::TypeText(*edit, withNul);
  EXPECT_EQ(edit->Text(), "abc");
  Testing::Paste(*edit, withNul);
  EXPECT_EQ(edit->Text(), "abcabc");
}

// Modified: what the user typed and the program has not set since.
TEST_F(ControlsTest, EditAndMemoTellATypedChange) {
  TEdit* edit = Add<TEdit>(8, 8, 200, 24);
  TMemo* memo = Add<TMemo>(8, 40, 200, 100);
  ShowActive();
  // Texts set by the program are the state that later typing is compared with, so neither control
  // counts as modified yet.
  edit->SetText("Nuts");
  memo->Lines().Add("first");
  EXPECT_FALSE(edit->Modified());
  EXPECT_FALSE(memo->Modified());
  Testing::TypeText(*edit, "!");
  EXPECT_TRUE(edit->Modified());
  // Typed back as it was: no change.
  Testing::PressKey(*form, "Backspace");
  EXPECT_EQ(edit->Text(), "Nuts");
  EXPECT_FALSE(edit->Modified());
  Testing::TypeText(*edit, "?");
  // Clear is a change by the program, so it sets a new starting state and the typed "?" no longer
  // counts.
  edit->Clear();
  EXPECT_FALSE(edit->Modified());
  Testing::TypeText(*memo, "!");
  EXPECT_TRUE(memo->Modified());
  memo->Lines().Add("second");
  EXPECT_FALSE(memo->Modified()) << "the program's lines take in what was typed before";
  Testing::TypeText(*memo, "x");
  memo->SetText("other");
  EXPECT_FALSE(memo->Modified());
}

TEST_F(ControlsTest, MemoLinesReadAndWriteTheWidget) {
  TMemo* memo = Add<TMemo>(8, 8, 200, 100);
  // An empty memo has one empty line, unlike an empty TStringList, which has none.
  ASSERT_EQ(memo->Lines().Count(), 1);
  EXPECT_EQ(memo->Lines().Strings(0), "") << "line 0 of an empty memo is empty";
  EXPECT_EQ(memo->Text(), "");
  memo->Lines().Add("INSERT");
  memo->Lines().Add("UPDATE");
  EXPECT_EQ(memo->Text(), "INSERT\nUPDATE");
  // The two texts differ at the end: the memo's Text puts breaks only between lines, while Text of
  // its Lines ends the last line with one too.
  EXPECT_EQ(memo->Lines().Text(), "INSERT\nUPDATE\n");
  memo->Lines().SetStrings(1, "DELETE");
  EXPECT_EQ(memo->Lines().Strings(1), "DELETE");
  EXPECT_EQ(memo->Lines().IndexOf("delete"), 1);
  EXPECT_EQ(ListErrorOf([&] { memo->Lines().Strings(2); }), "List index out of bounds");

  ShowActive();
  Testing::TypeText(*memo, "\nmore");
  EXPECT_EQ(memo->Lines().Count(), 3);
  EXPECT_EQ(memo->Lines().Strings(2), "more");
  // The CR LF pair becomes a single line feed, and the break at the end opens no third line.
  memo->Lines().SetText("a\r\nb\n");
  EXPECT_EQ(memo->Text(), "a\nb");
  memo->Clear();
  EXPECT_EQ(memo->Lines().Strings(0), "");

  // An empty first line is kept when more lines follow.
  memo->Lines().Add("");
  // Text() reads "" both before and after an empty line is added, yet this line must go below that
  // one and not fill it as a first line would.
  memo->Lines().Add("second");
  EXPECT_EQ(memo->Text(), "\nsecond");
  EXPECT_EQ(memo->Lines().Strings(1), "second");
}

// The memo takes at most 255 characters from the user, counted as Text()
// reads them (a line break is one), and no NUL: what goes beyond is taken
// off the end of what was just typed or pasted, and the rest stays.
TEST_F(ControlsTest, MemoTakesAtMost255CharactersTypedOrPasted) {
  TMemo* memo = Add<TMemo>(8, 8, 200, 100);
  EXPECT_EQ(memo->MaxLength(), 255);
  std::string lines, crLfLines, faces;  // faces: two UTF-16 units each
  // Each text is longer than the limit: the lines come to 450 characters once every CR LF counts
  // as one break, and there are 150 faces. 255 characters of the lines are 85 times "ab" with its
  // break, so the cut falls just after a break.
  for (int i = 0; i < 150; ++i) {
    lines += "ab\n";
    crLfLines += "ab\r\n";
    faces += "\xF0\x9F\x98\x80";
  }
  struct Case {
    const char* what;
    std::string shown;  // set by the program first
    int maxLength;
    bool paste;  // else typed
    std::string input;
    std::string expected;
  };
  // Each row gives the text set first, the limit, and what the user then adds. Text from the
  // program is not cut, so a row may start above its limit, and then nothing can be added. After
  // 250 characters, five of the seven pasted letters fit: "bcdef". NULs take up no room, so "x"
  // and the six pasted characters give "xabc".
  const std::vector<Case> cases = {
      {"typed", "", 255, false, std::string(300, 'k'), std::string(255, 'k')},
      {"typed lines", "", 255, false, lines, CutToChars(lines, 255)},
      {"pasted", "", 255, true, std::string(300, 'k'), std::string(255, 'k')},
      {"pasted CR LF lines", "", 255, true, crLfLines, CutToChars(lines, 255)},
      {"pasted pairs", "", 255, true, faces, CutToChars(faces, 255)},
      {"pasted after other text", std::string(250, 'a'), 255, true, "bcdefgh", std::string(250, 'a') + "bcdef"},
      {"pasted NULs", "x", 255, true, std::string("a\0b\0\0c", 6), "xabc"},
      {"typed past MaxLength", "", 5, false, "abcdefg", "abcde"},
      {"pasted past MaxLength", "ab", 5, true, "cdefg", "abcde"},
      {"a longer text from the program", std::string(300, 'a'), 255, false, "x", std::string(300, 'a')},
      {"longer than MaxLength from the program", "0123456789", 5, true, "x", "0123456789"},
  };
  ShowActive();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One memo serves every row, so the limit and the text are both set again each time; nothing
    // of the row before remains.
    memo->SetMaxLength(c.maxLength);
    memo->SetText(c.shown);
    if (c.paste) Testing::Paste(*memo, c.input);
    else Testing::TypeText(*memo, c.input);
    EXPECT_EQ(memo->Text(), c.expected);
  }

  // Typed in the middle: the text after the cursor stays.
  memo->SetMaxLength(0);
  EXPECT_EQ(memo->MaxLength(), 255);
  memo->SetText(std::string(250, 'a') + "\nz");
  // Typing nothing puts the cursor in the memo's last line, from where Home goes to the place
  // before "z". The text has 252 characters, so three of the five presses are taken and "z" is not
  // pushed out.
  Testing::TypeText(*memo, "");
  Testing::PressKey(*form, "Home");
  for (int i = 0; i < 5; ++i) Testing::PressKey(*form, "x");
  EXPECT_EQ(memo->Text(), std::string(250, 'a') + "\nxxxz");
}

TEST_F(ControlsTest, ListBoxItemIndexRules) {
  TListBox* list = Add<TListBox>(8, 8, 150, 200);
  EXPECT_EQ(list->ItemIndex(), -1);
  list->SetItemIndex(0);
  EXPECT_EQ(list->ItemIndex(), -1) << "an empty list selects nothing";
  for (const char* s : {"zero", "one", "two"}) list->Items().Add(s);
  struct Case {
    int set;
    int expect;
  };
  // With three items, 0 to 2 are valid. An index outside them, on either side, clears the
  // selection and does not keep the former one: 3 follows 2 and gives -1. The rows depend on this
  // order, since most of the invalid ones need a selection to lose.
  const Case cases[] = {{1, 1}, {2, 2}, {3, -1}, {0, 0}, {-1, -1}, {2, 2}, {-5, -1}, {1000, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    list->SetItemIndex(c.set);
    EXPECT_EQ(list->ItemIndex(), c.expect);
  }
  list->SetItemIndex(1);
  // Emptying the list takes the selection with it, so no index is left pointing at a missing item.
  list->Items().Clear();
  EXPECT_EQ(list->ItemIndex(), -1);
  EXPECT_EQ(list->Items().Count(), 0);
  EXPECT_EQ(ListErrorOf([&] { list->Items().Strings(0); }), "List index out of bounds");
}

TEST_F(ControlsTest, ListBoxAnnouncesAddedRowsInBatches) {
  TListBox* list = Add<TListBox>(8, 8, 150, 200);
  for (int i = 0; i < 5000; ++i) list->Items().Add("row " + std::to_string(i));
  // The list itself knows every row at once; the view learns of them later.
  EXPECT_EQ(list->Items().Count(), 5000);
  EXPECT_EQ(list->Items().Strings(4999), "row 4999");
  // No events have been handled since the rows were added, so the view still has none of them.
  // Code that asks the view must first let events run or touch the selection.
  EXPECT_EQ(Testing::ViewRowCount(*list), 0);
  Testing::ProcessEvents();
  EXPECT_EQ(Testing::ViewRowCount(*list), 5000);
  list->Items().Add("late");
  // Index 5000 is the row "late", which the view has not been told of yet; it has to learn of the
  // row before it can select it.
  list->SetItemIndex(5000);  // touching the selection announces at once
  EXPECT_EQ(Testing::ViewRowCount(*list), 5001);
  EXPECT_EQ(list->ItemIndex(), 5000);
  EXPECT_EQ(Testing::ViewItemText(*list, 5000), "late");
  // A changed text in a row that the view already knows reaches it without waiting for events.
  list->Items().SetStrings(0, "first");
  EXPECT_EQ(Testing::ViewItemText(*list, 0), "first");
}

// The selected item is scrolled into sight: at once in a shown list, when
// it is shown in a hidden one.
TEST_F(ControlsTest, ListBoxScrollsToTheSelectedItemOnceShown) {
  TListBox* list = Add<TListBox>(8, 8, 150, 200);
  for (int i = 0; i < 3000; ++i) list->Items().Add("row " + std::to_string(i));
  // The form is not shown yet, so there is no visible area to scroll; the list has to remember
  // item 2500 until it appears.
  list->SetItemIndex(2500);
  ShowActive();
  Testing::ProcessEvents();
  EXPECT_EQ(list->ItemIndex(), 2500);
  EXPECT_TRUE(Testing::ViewShowsItem(*list, 2500));
  EXPECT_FALSE(Testing::ViewShowsItem(*list, 0));
  list->SetItemIndex(3);
  EXPECT_TRUE(Testing::ViewShowsItem(*list, 3));
  // Hidden again, the list takes a new item, and shows it when shown.
  form->Hide();
  list->SetItemIndex(1200);
  form->Show();
  Testing::ProcessEvents();
  EXPECT_TRUE(Testing::ViewShowsItem(*list, 1200));
  EXPECT_FALSE(Testing::ViewShowsItem(*list, 3));
}

// Type-ahead in a list of the list's own texts, in no order: a first
// letter (and the same letter again) goes to the next item after the
// selected one, more letters narrow the search from the selected item on,
// and the search wraps round; each selection is a click.
TEST_F(ControlsTest, ListBoxTypeAheadInAnUnorderedList) {
  TListBox* list = Add<TListBox>(8, 8, 150, 200);
  for (const char* s : {"pears", "Apples", "plums", "apricots", "Ärmel", "peaches"}) list->Items().Add(s);
  std::vector<int> clicks;
  // Notes the selected index at the moment of each click, so the vector holds the path of the
  // search and not only its end.
  list->OnClick = [&](TObject*) { clicks.push_back(list->ItemIndex()); };
  ShowActive();
  // Typing "PE" from 0 goes first to 2, the next item with "p", and then "pe" searches from there
  // and finds 5. "aa" from 3 wraps round to 1 and comes back to 3. "plz" stops at 2, as nothing
  // matches its third letter. Only ASCII case is ignored, so "ä" does not find "Ärmel" and the
  // selection stays at 0.
  const struct {
    int from;
    const char* typed;
    int selected;
  } cases[] = {
      {0, "p", 2},  {2, "p", 5},   {5, "p", 0},  {0, "PE", 5},  {0, "pea", 5}, {0, "ap", 1},
      {1, "a", 3},  {3, "aa", 3},  {0, "Ä", 4},  {0, "ä", 0},   {0, "plz", 2}, {4, "zz", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Clicking sets the item from which the search starts. That click is then cleared from the
    // record, so only those caused by typing are compared.
    Testing::ClickItem(*list, c.from);
    clicks.clear();
    Testing::TypeText(*list, c.typed);
    EXPECT_EQ(list->ItemIndex(), c.selected);
    // A search that finds nothing need not click at all; the selection must then still be the
    // starting item.
    EXPECT_EQ(clicks.empty() ? c.from : clicks.back(), c.selected) << "the last click is on the selected item";
  }
}

TEST_F(ControlsTest, ListBoxOnClickOnlyWhenTheUserSelects) {
  TListBox* list = Add<TListBox>(8, 8, 150, 200);
  for (const char* s : {"a", "b", "c", "d"}) list->Items().Add(s);
  std::vector<int> seen;
  list->OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, list);
    seen.push_back(list->ItemIndex());
  };
  ShowActive();

  list->SetItemIndex(2);
  EXPECT_TRUE(seen.empty()) << "setting ItemIndex is no click";

  Testing::ClickItem(*list, 1);
  EXPECT_EQ(seen, std::vector<int>{1});
  Testing::ClickItem(*list, 1);
  EXPECT_EQ(seen, (std::vector<int>{1, 1})) << "clicking the selected item clicks again";
  // The arrow keys move the selection as the mouse does, and each move calls OnClick once with the
  // new index already set.
  Testing::PressKey(*form, "Down");
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 2}));
  Testing::PressKey(*form, "Up");
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 2, 1}));

  list->SetEnabled(false);
  EXPECT_FALSE(list->Enabled());
  Testing::ClickItem(*list, 3);
  EXPECT_EQ(list->ItemIndex(), 1) << "a disabled list takes no clicks";
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(ControlsTest, ButtonAcceleratorAndClick) {
  TButton* save = Add<TButton>(8, 8, 89, 33);
  TButton* other = Add<TButton>(108, 8, 89, 33);
  save->SetCaption("&Save");
  other->SetCaption("Canc&el");
  int saves = 0, others = 0;
  save->OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, save);
    ++saves;
  };
  other->OnClick = [&](TObject*) { ++others; };
  EXPECT_EQ(save->Caption(), "&Save") << "the caption keeps its '&'";
  ShowActive();
  // The focus is on the other button, so Alt+S has to reach Save through its accelerator and not
  // through the focus.
  other->SetFocus();

  Testing::PressKey(*form, "s", true);
  EXPECT_EQ(saves, 1);
  Testing::PressKey(*form, "e", true);
  EXPECT_EQ(others, 1);
  // Neither caption marks "x", so this press must leave both counts alone.
  Testing::PressKey(*form, "x", true);
  Testing::PressKey(*form, "s");  // no Alt: no accelerator
  EXPECT_EQ(saves, 1);

  // Click called from code runs the handler just as a press by the user does; the next line does
  // the same with the mouse.
  save->Click();
  EXPECT_EQ(saves, 2);
  Testing::Click(*save);
  EXPECT_EQ(saves, 3);

  // While the button is disabled, all three ways of pressing it do nothing: the call from code,
  // the mouse and the accelerator.
  save->SetEnabled(false);
  save->Click();
  Testing::Click(*save);
  Testing::PressKey(*form, "s", true);
  EXPECT_EQ(saves, 3) << "a disabled button is not pressed";
  save->SetEnabled(true);
  save->SetCaption("&Update");
  Testing::PressKey(*form, "u", true);
  EXPECT_EQ(saves, 4) << "a new caption brings its own accelerator";
}

TEST_F(ControlsTest, PlacesAreDesignPixelsScaledToTheScreen) {
  TListBox* list = Add<TListBox>(15, 20, 162, 229);
  EXPECT_EQ(list->Left(), 15);
  EXPECT_EQ(list->Top(), 20);
  EXPECT_EQ(list->Width(), 162);
  EXPECT_EQ(list->Height(), 229);
  const double scale = Testing::DesignScale();
  // The control answers in design pixels, the widget in screen pixels. Each of the four numbers is
  // scaled and rounded by itself, so the expected values must be rounded in the same way.
  const Testing::ScreenRect g = Testing::WidgetGeometry(*list);
  EXPECT_EQ(g.left, std::lround(15 * scale));
  EXPECT_EQ(g.top, std::lround(20 * scale));
  EXPECT_EQ(g.width, std::lround(162 * scale));
  EXPECT_EQ(g.height, std::lround(229 * scale));

  for (const char* s : {"a", "b", "c"}) list->Items().Add(s);
  list->SetItemIndex(2);
  list->SetItemHeight(20);
  EXPECT_EQ(list->ItemHeight(), 20);
  // The item height is a design measure too and is scaled like the places.
  EXPECT_EQ(Testing::ViewRowHeight(*list), std::lround(20 * scale));
  list->SetItemHeight(30);
  EXPECT_EQ(Testing::ViewRowHeight(*list), std::lround(30 * scale));
  EXPECT_EQ(list->ItemIndex(), 2) << "a new item height keeps the selection";

  // A negative height is the em, a positive one the line cell.
  form->SetFont("System", -16);
  EXPECT_EQ(form->FontName(), "System");
  EXPECT_EQ(form->FontHeight(), -16);
  EXPECT_EQ(Testing::WidgetFontPixelSize(*list), std::lround(16 * scale));
  form->SetFont("System", 17);
  EXPECT_EQ(form->FontHeight(), 17);
  EXPECT_NEAR(Testing::WidgetLineHeight(*list), 17 * scale, 1.0);
  EXPECT_LT(Testing::WidgetFontPixelSize(*list), std::lround(17 * scale));
}

TEST_F(ControlsTest, TabFollowsTabOrderAndSkipsNonTabStops) {
  TEdit* a = Add<TEdit>(8, 8, 100, 24);
  TEdit* b = Add<TEdit>(8, 40, 100, 24);
  TEdit* c = Add<TEdit>(8, 72, 100, 24);
  TEdit* skipped = Add<TEdit>(8, 104, 100, 24);
  skipped->SetTabStop(false);
  // The tab order is made to differ from the order of creation: c, a, b. Following creation order
  // would fail at the first Tab.
  c->SetTabOrder(0);
  a->SetTabOrder(1);
  b->SetTabOrder(2);
  ShowActive();

  c->SetFocus();
  EXPECT_TRUE(c->Focused());
  EXPECT_EQ(FocusedControl(), c);
  Testing::PressKey(*form, "Tab");
  EXPECT_TRUE(a->Focused());
  EXPECT_FALSE(c->Focused());
  Testing::PressKey(*form, "Tab");
  EXPECT_TRUE(b->Focused());
  Testing::PressKey(*form, "Tab");
  EXPECT_TRUE(c->Focused()) << "Tab wraps round and never lands on a non-tab-stop";

  Testing::Click(*skipped);
  EXPECT_TRUE(skipped->Focused()) << "a non-tab-stop still takes the focus by click";
  EXPECT_FALSE(skipped->TabStop());
}

TEST_F(ControlsTest, FocusIsRecordedBeforeTheWindowShows) {
  TEdit* a = Add<TEdit>(8, 8, 100, 24);
  TEdit* b = Add<TEdit>(8, 40, 100, 24);
  // The second box is chosen because the first might get the focus by default when the window
  // opens. The form must remember the choice while hidden and carry it out when shown.
  b->SetFocus();
  EXPECT_TRUE(b->Focused());
  EXPECT_FALSE(a->Focused());
  ShowActive();
  EXPECT_TRUE(b->Focused());
  EXPECT_EQ(FocusedControl(), b);
}

TEST_F(ControlsTest, FlatControlsDrawAPlainFrame) {
  TListBox* list = Add<TListBox>(8, 8, 100, 100);
  TMemo* memo = Add<TMemo>(120, 8, 100, 100);
  TEdit* edit = Add<TEdit>(8, 120, 100, 24);
  EXPECT_TRUE(list->Ctl3D());
  for (TControl* c : {static_cast<TControl*>(list), static_cast<TControl*>(memo),
                      static_cast<TControl*>(edit)}) {
    SCOPED_TRACE(c->ClassName());
    EXPECT_FALSE(Testing::DrawnFlat(*c));
    c->SetCtl3D(false);
    EXPECT_FALSE(c->Ctl3D());
    EXPECT_TRUE(Testing::DrawnFlat(*c));
    // Turning the property on again must bring the raised or sunken frame back, so the switch
    // works both ways on a control that exists already.
    c->SetCtl3D(true);
    EXPECT_FALSE(Testing::DrawnFlat(*c));
  }
}

TEST_F(ControlsTest, LabelAndVisibility) {
  TLabel* label = Add<TLabel>(8, 8, 100, 20);
  label->SetCaption("&Code");
  EXPECT_EQ(label->Caption(), "&Code");
  // Measured while the caption is short enough to fit, so this is the design width in screen
  // pixels, the least that the label may shrink to later.
  const int designWidth = Testing::WidgetGeometry(*label).width;
  label->SetCaption("Description of the primary key, far wider than the label was drawn");
  EXPECT_GT(Testing::WidgetGeometry(*label).width, designWidth) << "a label fits its caption";
  // Only the widget grows with the caption; the width in the design stays as it was set.
  EXPECT_EQ(label->Width(), 100);
  const int fitted = Testing::WidgetGeometry(*label).width;
  form->SetFont("System", -30);
  EXPECT_GT(Testing::WidgetGeometry(*label).width, fitted) << "and fits it again in a larger font";
  label->SetCaption("C");
  EXPECT_EQ(Testing::WidgetGeometry(*label).width, designWidth) << "the design width is the least";
  EXPECT_FALSE(label->TabStop());
  EXPECT_TRUE(label->Visible());
  label->SetVisible(false);
  // The label is hidden before the window first opens, so showing the form must not bring it up
  // along with the other controls.
  ShowActive();
  EXPECT_FALSE(label->Visible());
  EXPECT_FALSE(Testing::WidgetShown(*label));
  label->SetVisible(true);
  EXPECT_TRUE(Testing::WidgetShown(*label));

  // A control without a parent never shows as a window of its own.
  TEdit loose(nullptr);
  loose.SetVisible(true);
  EXPECT_TRUE(loose.Visible());
  EXPECT_FALSE(Testing::WidgetShown(loose));
  // Without a parent the label leaves the window but still belongs to the form, which deletes it
  // in the end. Its Visible setting is kept, so giving it the parent again is enough to show it.
  label->SetParent(nullptr);
  EXPECT_FALSE(Testing::WidgetShown(*label));
  label->SetParent(form);
  EXPECT_TRUE(Testing::WidgetShown(*label));
}

}  // namespace
