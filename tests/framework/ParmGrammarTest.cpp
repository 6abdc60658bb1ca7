// The column-text grammar, statement-kind lines, display items and the two
// split routines that the grammar is made of.
#include <gtest/gtest.h>

#include "tests/framework/Fixture.h"

namespace {

using namespace fixture;

// A column text and the fields expected from it, in the order of the record: group, column, type,
// key flag, key generator.
struct GrammarCase {
  const char* text;
  int group;
  const char* column;
  const char* type;
  const char* flag;
  const char* gen;
};

class ParmGrammar : public FrameworkTest {};

TEST_F(ParmGrammar, ColumnTextsGiveTheirFields) {
  // 67 characters in all, so a cut at 50 keeps the table prefix and 43 of the letters.
  const std::string longName = "TABLE1." + Repeat("C", 60);
  const std::string wideName = Repeat("\xC3\xA9", 60);  // 60 two-byte characters
  // Fields are split at single blanks. After the type, a first word P or F in any case is the flag
  // and the rest is the generator; any other word is the generator and the rest is the flag, so "x
  // y z" gives generator "x" and flag "Y Z". A double blank makes an empty field: in "1
  // TABLE1.CODE S" the column is empty and the name lands in the type, cut to ten characters.
  // Group 65537 keeps its low 16 bits, 1, and 32768 becomes -32768.
  const GrammarCase cases[] = {
      // The sample texts, both orders of flag and option, short texts.
      {"1 TABLE1.SEQNUM I P MaxPlusOne", 1, "TABLE1.SEQNUM", "I", "P", "MaxPlusOne"},
      {"1 TABLE1.SEQNUM I MaxPlusOne p", 1, "TABLE1.SEQNUM", "I", "P", "MaxPlusOne"},
      {"1 TABLE1.CODE S", 1, "TABLE1.CODE", "S", "", ""},
      {"2 TABLE1.CODE S f", 2, "TABLE1.CODE", "S", "F", ""},
      {"1 TABLE1.CODE S MaxPlusOne", 1, "TABLE1.CODE", "S", "", "MaxPlusOne"},
      {"1 TABLE1.CODE S P x y", 1, "TABLE1.CODE", "S", "P", "x y"},
      {"1 TABLE1.CODE S x y z", 1, "TABLE1.CODE", "S", "Y Z", "x"},
      {"1 TABLE1.CODE", 1, "TABLE1.CODE", "", "", ""},
      {"1  TABLE1.CODE S", 1, "", "TABLE1.COD", "", "S"},
      // Texts are stored as written; only the key flag is upper-cased.
      {"1 table1.seqnum i maxplusone", 1, "table1.seqnum", "i", "", "maxplusone"},
      {"1", 1, "", "", "", ""},
      {"1 TABLE1.CODE S P", 1, "TABLE1.CODE", "S", "P", ""},
      {"1 TABLE1.CODE S p  x", 1, "TABLE1.CODE", "S", "P", " x"},
      // Group numbers: sign, hexadecimal and their low 16 bits.
      {"-3 T.C S", -3, "T.C", "S", "", ""},
      {"+7 T.C S", 7, "T.C", "S", "", ""},
      {"$10 T.C S", 16, "T.C", "S", "", ""},
      {"65537 T.C S", 1, "T.C", "S", "", ""},
      {"32768 T.C S", -32768, "T.C", "S", "", ""},
      {"$FFFF T.C S", -1, "T.C", "S", "", ""},
      {"-2147483648 T.C S", 0, "T.C", "S", "", ""},
  };
  // No mode, so the scan has recorded nothing and the list holds only what the calls below append.
  auto form = MakeFixtureForm(SampleDesign(), "");
  const std::int16_t edit1 = form->IndexOf("Edit1");
  for (const GrammarCase& c : cases) {
    SCOPED_TRACE(c.text);
    TParmDescriptor* p = form->ParseControlDescriptor(c.text, edit1, "TEdit");
    ASSERT_NE(p, nullptr);
    // The returned pointer is the list's own tail record, not a copy.
    EXPECT_EQ(p, form->ParmLast);
    EXPECT_EQ(p->DataGroup, c.group);
    EXPECT_EQ(p->ColumnName.str(), c.column);
    EXPECT_EQ(p->DataType.str(), c.type);
    EXPECT_EQ(p->KeyFlag.str(), c.flag);
    EXPECT_EQ(p->KeyGen.str(), c.gen);
    EXPECT_EQ(p->ComponentIndex, edit1);
    EXPECT_EQ(p->ControlClass.str(), "TEdit");
    EXPECT_EQ(p->Next, nullptr);
  }
  // Every call appended one record, in call order.
  EXPECT_EQ(ParmList(*form).size(), std::size(cases));
  EXPECT_EQ(form->ParmFirst->ColumnName.str(), "TABLE1.SEQNUM");

  // Field capacities cut whole characters.
  TParmDescriptor* cut = form->ParseControlDescriptor("1 " + longName + " S", edit1, "TMemo");
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->ColumnName.str(), longName.substr(0, 50));
  EXPECT_EQ(cut->ControlClass.str(), "TMemo");
  cut = form->ParseControlDescriptor("1 " + wideName + " S", edit1, "TEdit");
  // Fifty characters here are 100 bytes: a cut by bytes would keep only 25 of them.
  EXPECT_EQ(cut->ColumnName.str(), Repeat("\xC3\xA9", 50));
  cut = form->ParseControlDescriptor("1 T.C S P " + Repeat("g", 30), edit1, "TEdit");
  EXPECT_EQ(cut->KeyGen.str(), Repeat("g", 20));
  // The first word is no flag, so it goes to the generator and the second word becomes the flag,
  // upper-cased and cut to 20.
  cut = form->ParseControlDescriptor("1 T.C S " + Repeat("g", 30) + " " + Repeat("k", 30), edit1, "TEdit");
  EXPECT_EQ(cut->KeyFlag.str(), Repeat("K", 20));
}

// The class name passed in chooses the grammar: for TQuery the whole line goes into DataType, cut
// to ten characters, so "UPDATE TABLE1" becomes "UPDATE TAB". Even "7 T.C S", a valid column text,
// is not taken apart and its group stays 0.
TEST_F(ParmGrammar, StatementKindLinesAreStoredAsTheirType) {
  auto form = MakeFixtureForm(SampleDesign(), "");
  const std::int16_t query = form->IndexOf("Query1");
  struct {
    const char* line;
    const char* type;
  } cases[] = {{"INSERT", "INSERT"}, {"UPDATE TABLE1", "UPDATE TAB"}, {"", ""}, {"7 T.C S", "7 T.C S"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TParmDescriptor* p = form->ParseControlDescriptor(c.line, query, "TQuery");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->DataType.str(), c.type);
    EXPECT_EQ(p->ColumnName.str(), "");
    EXPECT_EQ(p->KeyFlag.str(), "");
    EXPECT_EQ(p->KeyGen.str(), "");
    EXPECT_EQ(p->DataGroup, 0);
    EXPECT_EQ(p->ComponentIndex, query);
    EXPECT_EQ(p->ControlClass.str(), "TQuery");
  }
}

TEST_F(ParmGrammar, GroupTokenThatDoesNotConvertLeavesAnEmptyRecordAtTheTail) {
  auto form = MakeFixtureForm(SampleDesign(), "");
  // A good record first, to show that the failures below leave earlier records alone.
  form->ParseControlDescriptor("1 TABLE1.CODE S", 4, "TEdit");
  // The second text starts with a blank, so its token is empty. 4294967296 does not fit 32 bits
  // and is refused, unlike 65537, which converts and then loses its high bits.
  for (const char* text : {"x TABLE1.CODE S", " TABLE1.CODE S", "4294967296 T.C S", "1x T.C", "$ T.C"}) {
    SCOPED_TRACE(text);
    // Everything up to the first blank, which is what the message must quote; for the text with a
    // leading blank that is a pair of quotes with nothing between them.
    const std::string token = std::string(text).substr(0, std::string(text).find(' '));
    try {
      form->ParseControlDescriptor(text, 6, "TEdit");
      // Reached only if the call above did not throw.
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "'" + token + "' is not a valid integer value");
    }
    const TParmDescriptor* last = form->ParmLast;
    // The index 6 and the class passed in are not stored, because the conversion fails first.
    EXPECT_EQ(last->ComponentIndex, -1);
    EXPECT_EQ(last->ControlClass.str(), "");
    EXPECT_EQ(last->ColumnName.str(), "");
    EXPECT_EQ(last->DataType.str(), "");
    EXPECT_EQ(last->DataGroup, 0);
  }
  // The good record plus one for each of the five failing texts: a failed record is not taken off
  // the list.
  EXPECT_EQ(ParmList(*form).size(), 6u);
  EXPECT_EQ(form->ParmFirst->ColumnName.str(), "TABLE1.CODE");
}

TEST_F(ParmGrammar, SplitBeforeAndAfter) {
  // Both routines split at the first occurrence, so "a.b.c" gives "a" and "b.c". Without a match,
  // or with an empty separator, the whole text is before and nothing after. "1  x" keeps the
  // second blank in the remainder, which is why a double blank in a column text yields an empty
  // field.
  struct {
    const char* s;
    const char* sep;
    const char* before;
    const char* after;
  } cases[] = {
      {"TABLE1.SEQNUM", ".", "TABLE1", "SEQNUM"},
      {"SEQNUM", ".", "SEQNUM", ""},
      {"SEQNUM.", ".", "SEQNUM", ""},
      {".SEQNUM", ".", "", "SEQNUM"},
      {"a.b.c", ".", "a", "b.c"},
      {"abc", "", "abc", ""},
      {"", ".", "", ""},
      {"Kid's kite", "'", "Kid", "s kite"},
      {"1  x", " ", "1", " x"},
      {"Ab", "a", "Ab", ""},  // exact comparison
      // A longer separator: the text after the character where it starts.
      {"a::b", "::", "a", ":b"},
      // Characters, not bytes: the separator and the text around it.
      {"\xC3\xA9t\xC3\xA9.\xC3\xA0", ".", "\xC3\xA9t\xC3\xA9", "\xC3\xA0"},
      {"a\xC3\xA9" "b", "\xC3\xA9", "a", "b"},
  };
  auto form = MakeFixtureForm(SampleDesign(), "");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " | " + c.sep);
    EXPECT_EQ(form->SplitBefore(c.s, c.sep).str(), c.before);
    EXPECT_EQ(form->SplitAfter(c.s, c.sep).str(), c.after);
  }
}

TEST_F(ParmGrammar, DisplayItemsGiveOneRecordPerListBox) {
  // ListBox2 mixes its items on purpose: the keywords match in any case, "Other thing" is ignored,
  // and the order of group and column does not matter.
  const char* design = R"(ListBox1: TListBox
  Items = "Display TABLE1.DESCRIPTION", "DataGroup 1"
ListBox2: TListBox
  Items = "datagroup 65538", "Other thing", "DISPLAY A.B C", "Display", "display X.Y"
ListBox3: TListBox
  Items = "Display T.C", "DataGroup one", "Display U.V"
)";
  auto form = MakeFixtureForm(Design(design), "");
  // The argument is a component index; the three list boxes are the only components in front, so
  // they are 0, 1 and 2.
  form->AddDisplayDescriptors(0);
  form->AddDisplayDescriptors(1);
  ASSERT_NE(form->DisplayFirst, nullptr);
  const TDisplayDescriptor* first = form->DisplayFirst;
  EXPECT_EQ(first->DisplayColumn.str(), "TABLE1.DESCRIPTION");
  EXPECT_EQ(first->DataGroup, 1);
  EXPECT_EQ(first->ComponentIndex, 0);
  const TDisplayDescriptor* second = first->Next;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second, form->DisplayLast);
  // A later item overwrites an earlier one; a bare keyword sets an empty value.
  EXPECT_EQ(second->DisplayColumn.str(), "X.Y");
  // 65538 keeps its low 16 bits, 65538 - 65536 = 2, as in the column texts.
  EXPECT_EQ(second->DataGroup, 2);
  EXPECT_EQ(second->ComponentIndex, 1);
  // Items are cleared once the whole list box has been read without an error.
  EXPECT_EQ(form->Get<TListBox>("ListBox1").Items().Count(), 0);
  EXPECT_EQ(form->Get<TListBox>("ListBox2").Items().Count(), 0);

  // A group value that does not convert: the record keeps what came before,
  // the items stay.
  try {
    form->AddDisplayDescriptors(2);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'one' is not a valid integer value");
  }
  const TDisplayDescriptor* third = form->DisplayLast;
  ASSERT_NE(third, second);
  EXPECT_EQ(second->Next, third);
  // The items are read in order and the second one fails, so "Display U.V" is never reached and
  // the first column stands.
  EXPECT_EQ(third->DisplayColumn.str(), "T.C");
  EXPECT_EQ(third->DataGroup, 0);
  EXPECT_EQ(form->Get<TListBox>("ListBox3").Items().Count(), 3);
}

}  // namespace
