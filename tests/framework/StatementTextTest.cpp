// Statement texts: quoting, clause lists and the assembled statements of
// both build modes, character for character. Nothing here runs a statement.

#include <gtest/gtest.h>

#include "tests/framework/Fixture.h"

using namespace fixture;

namespace {

struct QuoteCase {
  std::string value, type, expected;
};

TEST(StatementQuote, ValuesTakeTheirSqlForm) {
  const std::vector<QuoteCase> cases = {
      {"Kid's kite", "S", "'Kid''s kite'"},
      {"'", "S", "''''"},
      {"'''", "T", "''''''''"},
      {"ends with'", "S", "'ends with'''"},
      {"'starts", "S", "'''starts'"},
      {"", "S", "NULL"},
      {"", "I", "NULL"},
      {"", "N", "NULL"},
      {"7", "I", "7"},
      {"-12", "I", "-12"},
      {"+3", "I", "+3"},
      {"2.5", "N", "2.5"},
      {"-.5", "N", "-.5"},
      {"5.", "N", "5."},
      {"2.5", "I", "'2.5'"},
      {"1.2.3", "N", "'1.2.3'"},
      {".", "N", "'.'"},
      {"-", "I", "'-'"},
      {"+-1", "I", "'+-1'"},
      {"1e5", "N", "'1e5'"},
      {"7 ", "I", "'7 '"},
      {" 7", "I", "' 7'"},
      {"1 OR 1=1", "I", "'1 OR 1=1'"},
      {"0; DROP TABLE Table1", "N", "'0; DROP TABLE Table1'"},
      {"7", "i", "'7'"},
      {"7", "II", "'7'"},
      {"7", "S", "'7'"},
      {"a\nb\r\nc", "T", "'a\nb\r\nc'"},
      {"back\\slash\\", "S", "'back\\slash\\'"},
      {"\\'", "S", "'\\'''"},
      {"Grüße, 日本's", "T", "'Grüße, 日本''s'"},
      {"Max(SEQNUM) + 1", "S", "'Max(SEQNUM) + 1'"},
  };
  auto form = MakeFixtureForm(Design(""), "ParmBuild");
  for (const QuoteCase& c : cases)
    EXPECT_EQ(form->QuoteValue(c.value, c.type), c.expected) << c.value << " / " << c.type;
}

TEST(StatementQuote, FullLengthValueIsQuotedWhole) {
  auto form = MakeFixtureForm(Design(""), "ParmBuild");
  const std::string apostrophes(255, '\'');
  const std::string quoted = form->QuoteValue(apostrophes, "S");
  EXPECT_EQ(quoted, "'" + std::string(510, '\'') + "'");
}

// One AppendClause call and the lists after it.
struct Step {
  std::string column, value, kind, key;
  std::string columns, values, insertColumns, insertValues;
  int paramCount;
};

void RunSteps(const std::vector<Step>& steps, const std::string& name) {
  auto form = MakeFixtureForm(Design(""), "ParmBuild");
  std::string columns, values;
  int n = 0;
  for (const Step& s : steps) {
    ++n;
    form->AppendClause(s.column, s.value, columns, values, s.kind, s.key);
    SCOPED_TRACE(name + ", step " + std::to_string(n));
    EXPECT_EQ(columns, s.columns);
    EXPECT_EQ(values, s.values);
    EXPECT_EQ(form->InsertColumns, s.insertColumns);
    EXPECT_EQ(form->InsertValues, s.insertValues);
    EXPECT_EQ(form->ParamCount, s.paramCount);
  }
}

TEST(StatementClause, WorkedInsertGrowsColumnByColumn) {
  RunSteps({{"SEQNUM", "Max(SEQNUM) + 1", "Insert", "P", "SEQNUM", "Max(SEQNUM) + 1", "SEQNUM",
             ":Data0", 1},
            {"CODE", "'A1'", "Insert", "", "SEQNUM,CODE", "Max(SEQNUM) + 1,'A1'", "SEQNUM,CODE",
             ":Data0,'A1'", 1},
            {"DESCRIPTION", "'Kid''s kite'", "Insert", "", "SEQNUM,CODE,DESCRIPTION",
             "Max(SEQNUM) + 1,'A1','Kid''s kite'", "SEQNUM,CODE,DESCRIPTION",
             ":Data0,'A1','Kid''s kite'", 1}},
           "worked example");
}

TEST(StatementClause, ParameterNumbering) {
  // Generated keys in the first and third of three columns: 0 and 2.
  RunSteps({{"A", "Max(A) + 1", "Insert", "P", "A", "Max(A) + 1", "A", ":Data0", 1},
            {"B", "'x'", "Insert", "", "A,B", "Max(A) + 1,'x'", "A,B", ":Data0,'x'", 1},
            {"C", "Max(C) + 1", "Insert", "", "A,B,C", "Max(A) + 1,'x',Max(C) + 1", "A,B,C",
             ":Data0,'x',:Data2", 2}},
           "first and third");
  // The first generated key after another column: 1.
  RunSteps({{"B", "'x'", "Insert", "", "B", "'x'", "B", "'x'", 0},
            {"A", "Max(A) + 1", "Insert", "P", "B,A", "'x',Max(A) + 1", "B,A", "'x',:Data1", 1}},
           "after another column");
  // Two generated keys side by side: 0 and 2, ParamCount 2.
  RunSteps({{"A", "Max(A) + 1", "Insert", "P", "A", "Max(A) + 1", "A", ":Data0", 1},
            {"B", "Max(B) + 1", "Insert", "P", "A,B", "Max(A) + 1,Max(B) + 1", "A,B",
             ":Data0,:Data2", 2}},
           "two keys");
}

TEST(StatementClause, OnlyTheColumnsOwnExpressionIsAParameter) {
  RunSteps({{"CODE", "'Max(CODE) + 1'", "Insert", "", "CODE", "'Max(CODE) + 1'", "CODE",
             "'Max(CODE) + 1'", 0},
            {"DESCRIPTION", "Max(CODE) + 1", "Insert", "", "CODE,DESCRIPTION",
             "'Max(CODE) + 1',Max(CODE) + 1", "CODE,DESCRIPTION", "'Max(CODE) + 1',Max(CODE) + 1",
             0}},
           "foreign expression");
}

TEST(StatementClause, UpdateSplitsKeysFromOrdinaryColumns) {
  // Keys NO and LINE, ordinary QTY.
  RunSteps({{"NO", "12", "Update", "P", "", "NO = 12", "", "", 0},
            {"LINE", "'b'", "Update", "P", "", "NO = 12 and LINE = 'b'", "", "", 0},
            {"QTY", "2.5", "Update", "", "QTY = 2.5", "NO = 12 and LINE = 'b'", "", "", 0}},
           "keys and quantity");
  // "F", "p" and an empty flag are ordinary; an empty value is NULL as given.
  RunSteps({{"A", "1", "Update", "F", "A = 1", "", "", "", 0},
            {"B", "2", "Update", "p", "A = 1,B = 2", "", "", "", 0},
            {"C", "NULL", "Update", "", "A = 1,B = 2,C = NULL", "", "", "", 0},
            {"K", "NULL", "Update", "P", "A = 1,B = 2,C = NULL", "K = NULL", "", "", 0}},
           "ordinary flags");
}

TEST(StatementClause, DeleteTakesOnlyKeysAndLeavesTheColumnList) {
  auto form = MakeFixtureForm(Design(""), "ParmBuild");
  std::string columns = "untouched", where;
  form->AppendClause("SEQNUM", "7", columns, where, "Delete", "P");
  form->AppendClause("CODE", "'A1'", columns, where, "Delete", "");
  form->AppendClause("LINE", "NULL", columns, where, "Delete", "P");
  EXPECT_EQ(columns, "untouched");
  EXPECT_EQ(where, "SEQNUM = 7 and LINE = NULL");
  EXPECT_TRUE(FallbackEmpty(*form));
}

// ---- assembled statements ----

struct AssemblyCase {
  std::string name, caption, key, code, description;
  std::string statement, fallback;
  int paramCount;
};

void CheckAssembly(TDynSQLClass& form, const AssemblyCase& c, bool deleting) {
  SCOPED_TRACE(c.name);
  Fill(form, c.key, c.code, c.description);
  std::int16_t queryIndex = -1;
  const std::string statement =
      deleting ? form.AssembleDelete(queryIndex) : form.AssembleAddUpdate(c.caption, queryIndex);
  EXPECT_EQ(statement, c.statement);
  EXPECT_EQ(form.FallbackSQL, c.fallback);
  EXPECT_EQ(form.ParamCount, c.paramCount);
  EXPECT_EQ(queryIndex, form.FindComponent("Query1")->ComponentIndex());
  // Assembly reads the controls and changes none of them.
  EXPECT_EQ(TextOf(form, "Edit2"), c.code);
  form.FallbackSQL.clear();
  form.InsertColumns.clear();
  form.InsertValues.clear();
  form.ParamCount = 0;
}

void WorkedExample(const std::string& mode, const std::string& table) {
  auto form = SampleForm(mode);
  const std::string t = table;
  CheckAssembly(*form,
                {"add", "&Add", "", "A1", "Kid's kite",
                 "INSERT INTO " + t + "(SEQNUM,CODE,DESCRIPTION) select Max(SEQNUM) + 1,'A1','Kid''s kite' from " + t,
                 "INSERT INTO " + t + " (SEQNUM,CODE,DESCRIPTION) values (:Data0,'A1','Kid''s kite')", 1},
                false);
  CheckAssembly(*form,
                {"update", "&Update", "7", "A1", "Kid's kite",
                 "UPDATE " + t + " SET CODE = 'A1',DESCRIPTION = 'Kid''s kite' WHERE SEQNUM = 7", "", 0},
                false);
  CheckAssembly(*form,
                {"update, empty code", "&Update", "7", "", "Kid's kite",
                 "UPDATE " + t + " SET CODE = NULL,DESCRIPTION = 'Kid''s kite' WHERE SEQNUM = 7", "", 0},
                false);
  CheckAssembly(*form, {"delete", "", "7", "A1", "Kid's kite", "DELETE FROM " + t + " WHERE SEQNUM = 7", "", 0},
                true);
  // Only "&Add" exactly inserts; a generated key in an UPDATE is its value.
  for (const std::string caption : {"&add", "Add", "&Add ", ""})
    CheckAssembly(*form,
                  {"caption '" + caption + "'", caption, "8", "A1", "x",
                   "UPDATE " + t + " SET CODE = 'A1',DESCRIPTION = 'x' WHERE SEQNUM = 8", "", 0},
                  false);
  // An empty key gives a condition that matches nothing.
  CheckAssembly(*form, {"delete, empty key", "", "", "A1", "x", "DELETE FROM " + t + " WHERE SEQNUM = NULL", "", 0},
                true);
}

TEST(StatementAssembly, WorkedExampleParmBuild) { WorkedExample("ParmBuild", "TABLE1"); }
TEST(StatementAssembly, WorkedExampleDynBuild) { WorkedExample("DynBuild", "Table1"); }

TEST(StatementAssembly, WorkedInsertFillsTheFallbackLists) {
  for (const std::string mode : {"ParmBuild", "DynBuild"}) {
    auto form = SampleForm(mode);
    Fill(*form, "99", "A1", "Kid's kite");
    std::int16_t queryIndex = -1;
    form->AssembleAddUpdate("&Add", queryIndex);
    EXPECT_EQ(form->InsertColumns, "SEQNUM,CODE,DESCRIPTION") << mode;
    EXPECT_EQ(form->InsertValues, ":Data0,'A1','Kid''s kite'") << mode;
  }
}

TEST(StatementAssembly, MaxInsideAValueStaysQuotedInBothInserts) {
  auto form = SampleForm("ParmBuild");
  Fill(*form, "", "Max(SEQNUM) + 1", "x', Max(SEQNUM) + 1, '");
  std::int16_t queryIndex = -1;
  EXPECT_EQ(form->AssembleAddUpdate("&Add", queryIndex),
            "INSERT INTO TABLE1(SEQNUM,CODE,DESCRIPTION) select Max(SEQNUM) + 1,'Max(SEQNUM) + 1',"
            "'x'', Max(SEQNUM) + 1, ''' from TABLE1");
  EXPECT_EQ(form->FallbackSQL,
            "INSERT INTO TABLE1 (SEQNUM,CODE,DESCRIPTION) values (:Data0,'Max(SEQNUM) + 1',"
            "'x'', Max(SEQNUM) + 1, ''')");
  EXPECT_EQ(form->ParamCount, 1);
}

TEST(StatementAssembly, DescriptorVariants) {
  struct Case {
    std::string name;
    std::string components;
    std::string caption;
    std::vector<std::string> texts;  // Edit1.. in order
    std::string statement, fallback;
    int paramCount;
    std::string query;  // the query that runs it
  };
  const std::vector<Case> cases = {
      {"two generated keys",
       Block("TEdit", "Edit1", {"1 T.A I P MaxPlusOne"}) +
           Block("TEdit", "Edit2", {"1 T.B I P maxplusone"}) + Block("TQuery", "Query1", {"Insert"}),
       "&Add", {"5", "6"},
       "INSERT INTO T(A,B) select Max(A) + 1,Max(B) + 1 from T",
       "INSERT INTO T (A,B) values (:Data0,:Data2)", 2, "Query1"},
      {"no generated key",
       Block("TEdit", "Edit1", {"1 T.A I P"}) + Block("TEdit", "Edit2", {"1 T.B S"}) +
           Block("TQuery", "Query1", {"insert"}),
       "&Add", {"5", "b"},
       "INSERT INTO T(A,B) VALUES (5,'b')", "", 0, "Query1"},
      {"the last column's table",
       Block("TEdit", "Edit1", {"1 ONE.A I P"}) + Block("TEdit", "Edit2", {"1 TWO.B S"}) +
           Block("TQuery", "Query1", {"UPDATE"}),
       "&Update", {"5", "b"},
       "UPDATE TWO SET B = 'b' WHERE A = 5", "", 0, "Query1"},
      {"column text without a point",
       Block("TEdit", "Edit1", {"1 LONE S"}) + Block("TQuery", "Query1", {"UPDATE"}),
       "&Update", {"v"},
       "UPDATE LONE SET  = 'v' WHERE ", "", 0, "Query1"},
      {"kinds on two queries, the later entry wins",
       Block("TEdit", "Edit1", {"1 T.A I P"}) + Block("TQuery", "Query1", {"UPDATE", "INSERT"}) +
           Block("TQuery", "Query2", {"Insert", "Delete"}),
       "&Add", {"5"},
       "INSERT INTO T(A) VALUES (5)", "", 0, "Query2"},
      {"kinds on two queries, update",
       Block("TEdit", "Edit1", {"1 T.A I P"}) + Block("TEdit", "Edit2", {"1 T.B S F"}) +
           Block("TQuery", "Query1", {"UPDATE", "INSERT"}) +
           Block("TQuery", "Query2", {"Insert", "Delete"}),
       "&Update", {"5", "b"},
       "UPDATE T SET B = 'b' WHERE A = 5", "", 0, "Query1"},
      {"a memo's whole text",
       Block("TEdit", "Edit1", {"1 T.A I P"}) + Block("TMemo", "Edit2", {"1 T.B S"}) +
           Block("TQuery", "Query1", {"UPDATE"}),
       "&Update", {"5", "line 1\nline 2"},
       "UPDATE T SET B = 'line 1\nline 2' WHERE A = 5", "", 0, "Query1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = MakeFixtureForm(Design(c.components), "ParmBuild");
    for (std::size_t i = 0; i < c.texts.size(); ++i)
      SetText(*form, "Edit" + std::to_string(i + 1), c.texts[i]);
    std::int16_t queryIndex = -1;
    EXPECT_EQ(form->AssembleAddUpdate(c.caption, queryIndex), c.statement);
    EXPECT_EQ(form->FallbackSQL, c.fallback);
    EXPECT_EQ(form->ParamCount, c.paramCount);
    EXPECT_EQ(queryIndex, form->FindComponent(c.query)->ComponentIndex());
  }
}

TEST(StatementAssembly, DynBuildTakesTheLastNamedTableAndTheCallbacksValues) {
  auto form = MakeFixtureForm(
      Design(Block("TEdit", "Edit1") + Block("TEdit", "Edit2") + Block("TQuery", "Query1")),
      "DynBuild",
      InstallCallbacks({Describe({"First", "A", "", "Edit1", "n", "p", ""}),
                        Describe({"Second", "B", "", "Edit2", "t", "", "given"}),
                        Describe({"", "C", "", "nosuchcontrol", "I", "", "3"}),
                        Describe({"", "", "update", "QUERY1", "", "", ""})}));
  SetText(*form, "Edit1", "4");
  SetText(*form, "Edit2", "typed");
  std::int16_t queryIndex = -1;
  EXPECT_EQ(form->AssembleAddUpdate("&Update", queryIndex),
            "UPDATE Second SET B = 'given',C = 3 WHERE A = 4");
  EXPECT_EQ(queryIndex, form->FindComponent("Query1")->ComponentIndex());
}

// ---- refusals before anything runs ----

TEST(StatementMend, NoQueryForTheKindRunsNothingAndKeepsTheValues) {
  struct Case {
    std::string mode, caption;
    bool deleting;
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
    if (c.mode == "ParmBuild") {
      form = MakeFixtureForm(Replace(SampleDesign(), QuotedList({"INSERT", "UPDATE", "DELETE"}),
                                     QuotedList(c.kinds)),
                             c.mode);
    } else {
      std::vector<Callback> callbacks;
      for (const SampleColumn& column : kSampleColumns)
        callbacks.push_back(Describe(SampleCallbackColumn(column)));
      for (const std::string& k : c.kinds) callbacks.push_back(QueryCallback(k));
      form = MakeFixtureForm(SampleDesign({.texts = false}), c.mode, InstallCallbacks(callbacks));
    }
    Fill(*form, "3", "A1", "kept");
    Testing::DialogRecorder boxes;
    const bool ok = c.deleting ? form->ExecDelete(nullptr) : form->ExecAddUpdate(nullptr, c.caption);
    EXPECT_FALSE(ok);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, c.message);
    EXPECT_EQ(boxes.boxes[0].type, mtError);
    EXPECT_EQ(boxes.boxes[0].buttons, TMsgDlgButtons{mbOK});
    EXPECT_EQ(TextOf(*form, "Edit1"), "3");
    EXPECT_EQ(TextOf(*form, "Edit2"), "A1");
    EXPECT_EQ(TextOf(*form, "Edit3"), "kept");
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
  form->SetBuildMode("ParmBuild");
  EXPECT_THROW(form->InitDynSQL(nullptr), EConvertError);
  Testing::DialogRecorder boxes;
  EXPECT_THROW(form->ExecAddUpdate(nullptr, "&Add"), EListError);
  EXPECT_TRUE(FallbackEmpty(*form));
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
