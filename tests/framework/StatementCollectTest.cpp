// The form's side of a statement: the statement kind of a caption, the
// columns that the descriptors of each build mode give, and what
// ExecAddUpdate and ExecDelete refuse before anything runs.

#include <gtest/gtest.h>

#include <ostream>

#include "tests/framework/Fixture.h"

// Shows a record in failure messages.
void PrintTo(const TColumnValue& c, std::ostream* os) {
  *os << "{" << c.Table << "." << c.Column << " = '" << c.Value << "' " << c.DataType
      << (c.Key ? " key" : "") << (c.Generated ? " generated" : "") << " @" << c.ComponentIndex
      << "}";
}

using namespace fixture;

namespace {

// The match is on the whole caption, with case, ampersand and spaces counted: "&add", "Add" and
// "&Add " all miss. Whatever misses, the empty caption included, becomes an update, so a caption
// cannot yield a delete here; ExecDelete is the way to that.
TEST(StatementKind, OnlyExactAddInserts) {
  EXPECT_EQ(TDynSQLClass::KindOfCaption("&Add"), kInsert);
  for (const std::string caption : {"&add", "Add", "&Add ", "", "&Update"})
    EXPECT_EQ(TDynSQLClass::KindOfCaption(caption), kUpdate) << "'" << caption << "'";
}

// ---- collected columns ----

TEST(StatementCollect, SampleColumnsInBothModes) {
  for (const std::string mode : {"ParmBuild", "DynBuild"}) {
    auto form = SampleForm(mode);
    Fill(*form, "7", "A1", "Kid's kite");
    // The three kinds are collected in turn from one form that is filled once, so a collection
    // that altered a control or left something behind would show in the next round.
    for (const TStatementKind kind : {kInsert, kUpdate, kDelete}) {
      SCOPED_TRACE(mode + " " + StatementKindWord(kind));
      const TStatementColumns collected = form->CollectColumns(kind);
      // The control of a key that an INSERT generates is not read in
      // "ParmBuild" mode; a callback's fetch reads every control.
      const bool keyRead = mode == "DynBuild" || kind != kInsert;
      std::vector<TColumnValue> expected =
          SampleRecords(mode, {keyRead ? "7" : "", "A1", "Kid's kite"});
      // The sample records carry no usable component index, because it depends on the form that
      // was built. It is looked up by control name and filled in before the records are compared
      // whole.
      for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i].ComponentIndex = form->IndexOf(kSampleColumns[i].control);
      EXPECT_EQ(collected.Table, SampleTable(mode));
      EXPECT_EQ(collected.Columns, expected);
      EXPECT_EQ(collected.QueryIndex, form->IndexOf("Query1"));
      // Collecting reads the controls and changes none of them.
      EXPECT_EQ(TextOf(*form, "Edit1"), "7");
      EXPECT_EQ(TextOf(*form, "Edit2"), "A1");
      EXPECT_EQ(TextOf(*form, "Edit3"), "Kid's kite");
    }
  }
}

// The working values that ExecAddUpdate and ExecDelete join their
// statements from, as the collector of each build mode gives them. An
// INSERT's fallback lists go to the caller's TCollected when it passes
// one, else to the form's fallback fields.
TEST(StatementCollect, CollectorsGiveTheWorkingValues) {
  for (const std::string mode : {"ParmBuild", "DynBuild"}) {
    auto form = SampleForm(mode);
    Fill(*form, "7", "A1", "Kid's kite");
    const std::string table = SampleTable(mode);
    const bool parm = mode == "ParmBuild";
    for (const bool withCollected : {false, true}) {
      SCOPED_TRACE(mode + (withCollected ? " with TCollected" : ""));
      TCollected collected;
      TCollected* into = withCollected ? &collected : nullptr;
      std::string target, columns, values;
      // The outputs start at values that a correct INSERT must replace: query at -1, which is no
      // component, and generateKey at 0, where 1 is expected.
      std::int16_t query = -1, generateKey = 0;
      if (parm) form->CollectParmAddUpdate(target, columns, values, "&Add", query, generateKey, into);
      else form->CollectDynAddUpdate(target, columns, values, "&Add", query, generateKey, into);
      EXPECT_EQ(target, table);
      EXPECT_EQ(columns, "SEQNUM,CODE,DESCRIPTION");
      // The typed 7 does not appear: the generated key becomes an expression over the table's own
      // maximum. The text columns are quoted, and the quote inside a value is doubled, so Kid's
      // gives 'Kid''s kite'.
      EXPECT_EQ(values, "Max(SEQNUM) + 1,'A1','Kid''s kite'");
      EXPECT_EQ(query, form->IndexOf("Query1"));
      EXPECT_EQ(generateKey, 1);
      // The two arms differ in value category, so the result is a temporary copy whose life the
      // reference extends. It therefore holds the lists as they stood at this point, whichever
      // place they came from.
      const TCollected& fallback =
          withCollected ? collected
                        : TCollected{{}, form->InsertColumns, form->InsertValues, form->ParamCount};
      EXPECT_EQ(fallback.InsertColumns, "SEQNUM,CODE,DESCRIPTION");
      // The fallback list differs from the working one just in the key: :Data0 stands where
      // Max(SEQNUM) + 1 stood, and ParamCount counts that one parameter.
      EXPECT_EQ(fallback.InsertValues, ":Data0,'A1','Kid''s kite'");
      EXPECT_EQ(fallback.ParamCount, 1);
      // With a TCollected passed, the form's own fallback fields must stay empty; without one they
      // hold the lists. The two places are not both filled.
      EXPECT_EQ(FallbackEmpty(*form), withCollected);
      EXPECT_EQ(collected.Columns.Columns.size(), withCollected ? 3u : 0u);
      // The collectors are called directly here, so nothing has emptied the form's fallback fields
      // since the INSERT. Left as they are, they would fail the FallbackEmpty check after the
      // update in the round without a TCollected.
      form->InsertColumns.clear();
      form->InsertValues.clear();
      form->ParamCount = 0;

      target = columns = values = "";
      query = -1;
      // Starting from 0 again, the check below shows that an update does not raise the flag,
      // rather than that it lowers one left by the INSERT.
      generateKey = 0;
      if (parm) form->CollectParmAddUpdate(target, columns, values, "&Update", query, generateKey, into);
      else form->CollectDynAddUpdate(target, columns, values, "&Update", query, generateKey, into);
      // For an update the same two outputs change their meaning: columns holds the assignments
      // without the key, and values holds the condition that picks the row. The integer key is
      // written without quotes.
      EXPECT_EQ(columns, "CODE = 'A1',DESCRIPTION = 'Kid''s kite'");
      EXPECT_EQ(values, "SEQNUM = 7");
      EXPECT_EQ(generateKey, 0);
      EXPECT_TRUE(FallbackEmpty(*form));

      // A delete has one text output, the key condition, so CODE and DESCRIPTION do not appear in
      // it although both controls are filled.
      std::string where;
      target = "";
      query = -1;
      if (parm) form->CollectParmDelete(target, where, query, into);
      else form->CollectDynDelete(target, where, query, into);
      EXPECT_EQ(target, table);
      EXPECT_EQ(where, "SEQNUM = 7");
      EXPECT_EQ(query, form->IndexOf("Query1"));
    }
  }
}

TEST(StatementCollect, DescriptorVariants) {
  struct Case {
    std::string name;
    std::string components;
    TStatementKind kind;
    std::vector<std::string> texts;  // Edit1.. in order
    std::string table;
    std::vector<TColumnValue> columns;  // components counted from 0 in the case's design
    std::string query;                  // the query that runs it
  };
  // A descriptor such as "1 T.A I P MaxPlusOne" gives the group number, table and column, type,
  // key mark and key generation. A key with MaxPlusOne, in either case, is collected with an empty
  // value on insert, so the typed 5 and 6 are dropped; a key without it keeps its 5. Where columns
  // name different tables, the last one gives the statement's table. Where two queries take
  // inserts, Query2 wins, while an update still goes to Query1.
  const std::vector<Case> cases = {
      {"two generated keys",
       Block("TEdit", "Edit1", {"1 T.A I P MaxPlusOne"}) +
           Block("TEdit", "Edit2", {"1 T.B I P maxplusone"}) + Block("TQuery", "Query1", {"Insert"}),
       kInsert, {"5", "6"}, "T",
       {{"T", "A", "", "I", true, true, 0}, {"T", "B", "", "I", true, true, 1}}, "Query1"},
      {"no generated key",
       Block("TEdit", "Edit1", {"1 T.A I P"}) + Block("TEdit", "Edit2", {"1 T.B S"}) +
           Block("TQuery", "Query1", {"insert"}),
       kInsert, {"5", "b"}, "T",
       {{"T", "A", "5", "I", true, false, 0}, {"T", "B", "b", "S", false, false, 1}}, "Query1"},
      {"the last column's table",
       Block("TEdit", "Edit1", {"1 ONE.A I P"}) + Block("TEdit", "Edit2", {"1 TWO.B S"}) +
           Block("TQuery", "Query1", {"UPDATE"}),
       kUpdate, {"5", "b"}, "TWO",
       {{"ONE", "A", "5", "I", true, false, 0}, {"TWO", "B", "b", "S", false, false, 1}}, "Query1"},
      {"column text without a point",
       Block("TEdit", "Edit1", {"1 LONE S"}) + Block("TQuery", "Query1", {"UPDATE"}),
       kUpdate, {"v"}, "LONE", {{"LONE", "", "v", "S", false, false, 0}}, "Query1"},
      {"kinds on two queries, the later entry wins",
       Block("TEdit", "Edit1", {"1 T.A I P"}) + Block("TQuery", "Query1", {"UPDATE", "INSERT"}) +
           Block("TQuery", "Query2", {"Insert", "Delete"}),
       kInsert, {"5"}, "T", {{"T", "A", "5", "I", true, false, 0}}, "Query2"},
      {"kinds on two queries, update",
       Block("TEdit", "Edit1", {"1 T.A I P"}) + Block("TEdit", "Edit2", {"1 T.B S F"}) +
           Block("TQuery", "Query1", {"UPDATE", "INSERT"}) +
           Block("TQuery", "Query2", {"Insert", "Delete"}),
       kUpdate, {"5", "b"}, "T",
       {{"T", "A", "5", "I", true, false, 0}, {"T", "B", "b", "S", false, false, 1}}, "Query1"},
      {"a memo's whole text",
       Block("TEdit", "Edit1", {"1 T.A I P"}) + Block("TMemo", "Edit2", {"1 T.B S"}) +
           Block("TQuery", "Query1", {"UPDATE"}),
       kUpdate, {"5", "line 1\nline 2"}, "T",
       {{"T", "A", "5", "I", true, false, 0}, {"T", "B", "line 1\nline 2", "S", false, false, 1}},
       "Query1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = MakeFixtureForm(Design(c.components), "ParmBuild");
    // texts[0] goes to Edit1, texts[1] to Edit2 and so on. The memo in the last case is named
    // Edit2 so that this loop reaches it too.
    for (std::size_t i = 0; i < c.texts.size(); ++i)
      SetText(*form, "Edit" + std::to_string(i + 1), c.texts[i]);
    const TStatementColumns collected = form->CollectColumns(c.kind);
    EXPECT_EQ(collected.Table, c.table);
    EXPECT_EQ(collected.Columns, c.columns);
    EXPECT_EQ(collected.QueryIndex, form->IndexOf(c.query));
  }
}

TEST(StatementCollect, DynBuildTakesTheLastNamedTableAndTheCallbacksValues) {
  // The first three callbacks describe columns and the fourth a query. Their lower-case type, key
  // and statement words, and the control name QUERY1, must still be recognised.
  auto form = MakeFixtureForm(
      Design(Block("TEdit", "Edit1") + Block("TEdit", "Edit2") + Block("TQuery", "Query1")),
      "DynBuild",
      InstallCallbacks({Describe({"First", "A", "", "Edit1", "n", "p", ""}),
                        Describe({"Second", "B", "", "Edit2", "t", "", "given"}),
                        Describe({"", "C", "", "nosuchcontrol", "I", "", "3"}),
                        Describe({"", "", "update", "QUERY1", "", "", ""})}));
  SetText(*form, "Edit1", "4");
  SetText(*form, "Edit2", "typed");
  const TStatementColumns collected = form->CollectColumns(kUpdate);
  // The third column names no table, so it does not replace "Second", the last name that was
  // given.
  EXPECT_EQ(collected.Table, "Second");
  // Edit1's text fills the empty value of A, but the value "given" wins over the text typed in
  // Edit2. A column whose control does not exist keeps its callback's value and gets the index -1.
  EXPECT_EQ(collected.Columns,
            (std::vector<TColumnValue>{
                {"First", "A", "4", "N", true, false, form->IndexOf("Edit1")},
                {"Second", "B", "given", "T", false, false, form->IndexOf("Edit2")},
                {"", "C", "3", "I", false, false, -1}}));
  EXPECT_EQ(collected.QueryIndex, form->IndexOf("Query1"));
}

// ---- refusals before anything runs ----

TEST(StatementMend, NoQueryForTheKindRunsNothingAndKeepsTheValues) {
  struct Case {
    std::string mode, caption;
    bool deleting;
    // Each case leaves out exactly the kind that it then asks for, so the form has a working query
    // for the other two.
    std::vector<std::string> kinds;  // the kinds the form's query runs
    std::string message;
  };
  const std::vector<Case> cases = {
      {"ParmBuild", "&Add", false, {"UPDATE", "DELETE"}, "No query runs Insert statements"},
      {"ParmBuild", "&Update", false, {"INSERT", "DELETE"}, "No query runs Update statements"},
      {"ParmBuild", "", true, {"INSERT", "UPDATE"}, "No query runs Delete statements"},
      {"DynBuild", "&Add", false, {"Update", "Delete"}, "No query runs Insert statements"},
      {"DynBuild", "&Update", false, {"Insert", "Delete"}, "No query runs Update statements"},
      {"DynBuild", "", true, {"Insert", "Update"}, "No query runs Delete statements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode + " " + c.message);
    std::unique_ptr<TFixtureForm> form;
    // In "ParmBuild" mode the kinds are a list in the design, so the list is replaced there. In
    // "DynBuild" mode each kind is a callback of its own, added after those of the columns.
    if (c.mode == "ParmBuild") {
      form = MakeFixtureForm(Replace(SampleDesign(), DesignQuotedList({"INSERT", "UPDATE", "DELETE"}),
                                     DesignQuotedList(c.kinds)),
                             c.mode);
    } else {
      std::vector<Callback> callbacks = SampleColumnCallbacks();
      for (const std::string& k : c.kinds) callbacks.push_back(QueryCallback(k));
      form = MakeFixtureForm(SampleDesign({.texts = false}), c.mode, InstallCallbacks(callbacks));
    }
    Fill(*form, "3", "A1", "kept");
    Testing::DialogRecorder boxes;
    // ExecDelete takes no caption, which is why the delete cases leave theirs empty.
    const bool ok = c.deleting ? form->ExecDelete(nullptr) : form->ExecAddUpdate(nullptr, c.caption);
    EXPECT_FALSE(ok);
    // This one is an ASSERT because the lines below index the first box.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, c.message);
    EXPECT_EQ(boxes.boxes[0].type, mtError);
    EXPECT_EQ(boxes.boxes[0].buttons, TMsgDlgButtons{mbOK});
    EXPECT_EQ(TextOf(*form, "Edit1"), "3");
    EXPECT_EQ(TextOf(*form, "Edit2"), "A1");
    EXPECT_EQ(TextOf(*form, "Edit3"), "kept");
    // An empty SQL text shows that the refusal came before a statement was handed to the query.
    EXPECT_TRUE(SqlOf(*form).empty());
    EXPECT_TRUE(FallbackEmpty(*form));
  }
}

TEST(StatementMend, QueryEntryThatNamesNoQueryRunsNothing) {
  // A callback that claims a query but names no registered control, and
  // leaves the index of an edit box in its record.
  auto callbacks = SampleCallbacks();
  callbacks[1] = [](TDynDescriptor& d, const String255&) {
    d.Option = "Insert";
    d.ControlName = "Query9";
    d.ControlClass = "TQuery";
    // The index belongs to a real component, so a range check alone would accept it; the refusal
    // must come because that component is no query.
    d.ComponentIndex = gForm->IndexOf("Edit1");
  };
  auto form = MakeFixtureForm(SampleDesign({.texts = false}), "DynBuild", InstallCallbacks(callbacks));
  Fill(*form, "", "A1", "kept");
  Testing::DialogRecorder boxes;
  EXPECT_FALSE(form->ExecAddUpdate(nullptr, "&Add"));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "No query runs Insert statements");
  EXPECT_EQ(TextOf(*form, "Edit2"), "A1");
  EXPECT_TRUE(FallbackEmpty(*form));
}

TEST(StatementMend, ExceptionDuringAssemblyEmptiesTheFallbackState) {
  // The second edit's group number does not convert: its record stays in the
  // list with no control, after the generated key of the first.
  auto form = MakeFixtureForm(Design(Block("TEdit", "Edit1", {"1 T.A I P MaxPlusOne"}) +
                                     Block("TEdit", "Edit2", {"x T.B S"}) +
                                     Block("TQuery", "Query1", {"INSERT"})),
                              "");
  // The form is made with an empty mode, and the mode is set and InitDynSQL called by hand, so
  // that the conversion error arises inside the EXPECT_THROW below.
  form->SetBuildMode("ParmBuild");
  EXPECT_THROW(form->InitDynSQL(nullptr), EConvertError);
  Testing::DialogRecorder boxes;
  // Unlike a missing query, which gives a box and the result false, this error passes out to the
  // caller. The fallback fields must be emptied on that way out too, or a later statement could
  // find the remains of this insert.
  EXPECT_THROW(form->ExecAddUpdate(nullptr, "&Add"), EListError);
  EXPECT_TRUE(FallbackEmpty(*form));
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
