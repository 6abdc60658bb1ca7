// Statement texts from column records: quoting, clause lists and the built
// statements, character for character. The functions need no form, and
// nothing runs; the form's QuoteValue and AppendClause, thin forms of the
// same functions, are held to the same cases.

#include <gtest/gtest.h>

#include "tests/framework/Fixture.h"

using namespace fixture;

namespace {

struct QuoteCase {
  std::string value, type, expected;
};

TEST(StatementQuote, ValuesTakeTheirSqlForm) {
  // An empty value becomes NULL whatever its type. A value stays bare only if its type is exactly
  // "I" and it is an optional sign with digits, or exactly "N", where one decimal point is also
  // allowed; at least one digit is needed. Everything else is quoted with each apostrophe doubled,
  // so three apostrophes give 3 * 2 + 2 = 8. Spaces, exponents and the types "i" or "II" therefore
  // lead to quotes, and backslashes and line breaks pass unchanged.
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
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(QuoteSqlValue(c.value, c.type), c.expected) << c.value << " / " << c.type;
    // The form's function must agree with the free one on every case, so a change to the rule in
    // one place alone fails here.
    EXPECT_EQ(TDynSQLClass::QuoteValue(c.value, c.type), c.expected) << c.value << " / " << c.type;
  }
}

TEST(StatementQuote, FullLengthValueIsQuotedWhole) {
  const std::string apostrophes(255, '\'');
  // The longest growth for 255 characters: 510 apostrophes inside two quotes, 512 in all. A result
  // buffer sized for the typed length would cut it.
  EXPECT_EQ(QuoteSqlValue(apostrophes, "S"), "'" + std::string(510, '\'') + "'");
  EXPECT_EQ(TDynSQLClass::QuoteValue(apostrophes, "S"), "'" + std::string(510, '\'') + "'");
}

// One clause added, and the lists after it.
struct Step {
  // The first four fields are the input of one call. The value is already in SQL form, quoted or
  // NULL, because adding a clause does no quoting.
  std::string column, value;
  TStatementKind kind;
  std::string keyFlag;
  // The expected lists are the whole state after this step, not just what the step added, so each
  // step repeats the text of the steps before it.
  std::string columns, values, insertColumns, insertValues;
  int paramCount;
};

// Adds the steps' clauses to `start`, through AppendSqlClause and through
// the form's AppendClause (which reads the key flag and the kind's word),
// and checks both after every step.
void RunSteps(const std::vector<Step>& steps, const std::string& name, TClauseLists start = {}) {
  // A new form for each run, because AppendClause collects InsertColumns, InsertValues and
  // ParamCount in the form itself, and leftovers would join the next run's lists.
  auto form = MakeFixtureForm(Design(""), "");
  TClauseLists lists = start;
  // The form's function gets these two lists from its caller. Only they are taken over from
  // `start`, so a start value with insert lists or a count would reach AppendSqlClause but not the
  // form.
  std::string columns = start.ColumnList, values = start.ValueList;
  int n = 0;
  for (const Step& s : steps) {
    ++n;
    // The key flag counts only as exactly "P"; the comparison here has to match what AppendClause
    // does with the raw flag.
    AppendSqlClause(lists, s.kind, s.column, s.value, s.keyFlag == "P");
    form->AppendClause(s.column, s.value, columns, values, StatementKindWord(s.kind), s.keyFlag);
    // Puts the caller's two lists and the form's three members into one record, so that both ways
    // are checked by the same five comparisons.
    const TClauseLists byForm{columns, values, form->InsertColumns, form->InsertValues,
                              form->ParamCount};
    for (const auto& [by, l] :
         {std::pair{"AppendSqlClause", lists}, std::pair{"AppendClause", byForm}}) {
      SCOPED_TRACE(name + ", step " + std::to_string(n) + ", " + by);
      EXPECT_EQ(l.ColumnList, s.columns);
      EXPECT_EQ(l.ValueList, s.values);
      EXPECT_EQ(l.InsertColumns, s.insertColumns);
      EXPECT_EQ(l.InsertValues, s.insertValues);
      EXPECT_EQ(l.ParamCount, s.paramCount);
    }
  }
}

TEST(StatementClause, WorkedInsertGrowsColumnByColumn) {
  // The two value lists differ only at the generated key: the statement's list keeps "Max(SEQNUM)
  // + 1", while the fallback's list gets ":Data0" in its place and the count rises to 1. Ordinary
  // values are copied into both.
  RunSteps({{"SEQNUM", "Max(SEQNUM) + 1", kInsert, "P", "SEQNUM", "Max(SEQNUM) + 1", "SEQNUM",
             ":Data0", 1},
            {"CODE", "'A1'", kInsert, "", "SEQNUM,CODE", "Max(SEQNUM) + 1,'A1'", "SEQNUM,CODE",
             ":Data0,'A1'", 1},
            {"DESCRIPTION", "'Kid''s kite'", kInsert, "", "SEQNUM,CODE,DESCRIPTION",
             "Max(SEQNUM) + 1,'A1','Kid''s kite'", "SEQNUM,CODE,DESCRIPTION",
             ":Data0,'A1','Kid''s kite'", 1}},
           "worked example");
}

// In these cases the number is 0 in the first column and otherwise one more than the parameters
// counted so far: 0 + 1 = 1 after a plain column, 1 + 1 = 2 for a second generated key. It is thus
// neither the column's position nor the count, and numbers can be skipped. The key flag plays no
// part, as column C shows.
TEST(StatementClause, ParameterNumbering) {
  // Generated keys in the first and third of three columns: 0 and 2.
  RunSteps({{"A", "Max(A) + 1", kInsert, "P", "A", "Max(A) + 1", "A", ":Data0", 1},
            {"B", "'x'", kInsert, "", "A,B", "Max(A) + 1,'x'", "A,B", ":Data0,'x'", 1},
            {"C", "Max(C) + 1", kInsert, "", "A,B,C", "Max(A) + 1,'x',Max(C) + 1", "A,B,C",
             ":Data0,'x',:Data2", 2}},
           "first and third");
  // The first generated key after another column: 1.
  RunSteps({{"B", "'x'", kInsert, "", "B", "'x'", "B", "'x'", 0},
            {"A", "Max(A) + 1", kInsert, "P", "B,A", "'x',Max(A) + 1", "B,A", "'x',:Data1", 1}},
           "after another column");
  // Two generated keys side by side: 0 and 2, ParamCount 2.
  RunSteps({{"A", "Max(A) + 1", kInsert, "P", "A", "Max(A) + 1", "A", ":Data0", 1},
            {"B", "Max(B) + 1", kInsert, "P", "A,B", "Max(A) + 1,Max(B) + 1", "A,B",
             ":Data0,:Data2", 2}},
           "two keys");
}

TEST(StatementClause, OnlyTheColumnsOwnExpressionIsAParameter) {
  // A value turns into a parameter only when it is the bare expression naming its own column. The
  // first value is the same words inside quotes, and the second names CODE while it belongs to
  // DESCRIPTION, so both stay as they are and the count stays 0.
  RunSteps({{"CODE", "'Max(CODE) + 1'", kInsert, "", "CODE", "'Max(CODE) + 1'", "CODE",
             "'Max(CODE) + 1'", 0},
            {"DESCRIPTION", "Max(CODE) + 1", kInsert, "", "CODE,DESCRIPTION",
             "'Max(CODE) + 1',Max(CODE) + 1", "CODE,DESCRIPTION", "'Max(CODE) + 1',Max(CODE) + 1",
             0}},
           "foreign expression");
}

// For an UPDATE the same two lists have another meaning: ColumnList holds the assignments, joined
// by commas, and ValueList holds the key condition, joined by " and ". The insert lists and the
// count stay empty.
TEST(StatementClause, UpdateSplitsKeysFromOrdinaryColumns) {
  // Keys NO and LINE, ordinary QTY.
  RunSteps({{"NO", "12", kUpdate, "P", "", "NO = 12", "", "", 0},
            {"LINE", "'b'", kUpdate, "P", "", "NO = 12 and LINE = 'b'", "", "", 0},
            {"QTY", "2.5", kUpdate, "", "QTY = 2.5", "NO = 12 and LINE = 'b'", "", "", 0}},
           "keys and quantity");
  // "F", "p" and an empty flag are ordinary; an empty value is NULL as given.
  RunSteps({{"A", "1", kUpdate, "F", "A = 1", "", "", "", 0},
            {"B", "2", kUpdate, "p", "A = 1,B = 2", "", "", "", 0},
            {"C", "NULL", kUpdate, "", "A = 1,B = 2,C = NULL", "", "", "", 0},
            {"K", "NULL", kUpdate, "P", "A = 1,B = 2,C = NULL", "K = NULL", "", "", 0}},
           "ordinary flags");
}

TEST(StatementClause, DeleteTakesOnlyKeysAndLeavesTheColumnList) {
  TClauseLists start;
  // A marker text instead of an empty list: if a DELETE wrote to the column list, the marker would
  // change, whereas an empty list could hide a reset.
  start.ColumnList = "untouched";
  RunSteps({{"SEQNUM", "7", kDelete, "P", "untouched", "SEQNUM = 7", "", "", 0},
            {"CODE", "'A1'", kDelete, "", "untouched", "SEQNUM = 7", "", "", 0},
            {"LINE", "NULL", kDelete, "P", "untouched", "SEQNUM = 7 and LINE = NULL", "", "", 0}},
           "delete", start);
}

// ---- built statements ----

struct BuildCase {
  std::string name;
  TStatementKind kind;
  std::string table;
  std::vector<TColumnValue> columns;
  // An empty fallback means that none is built, which is expected for each statement without a
  // generated key.
  std::string statement, fallback;
  int paramCount;
};

// Compares the statement, the fallback and the parameter count with EXPECT, so one wrong text does
// not hide the others. The result is returned for callers that also look at the clause lists.
TBuiltStatement CheckBuilt(const BuildCase& c) {
  SCOPED_TRACE(c.name);
  const TBuiltStatement built = BuildStatement(c.kind, c.table, c.columns);
  EXPECT_EQ(built.Statement, c.statement);
  EXPECT_EQ(built.FallbackSQL, c.fallback);
  EXPECT_EQ(built.Lists.ParamCount, c.paramCount);
  return built;
}

// The sample columns, in both editors' spellings.
TEST(StatementBuild, WorkedExample) {
  for (const std::string mode : {"ParmBuild", "DynBuild"}) {
    SCOPED_TRACE(mode);
    // The two modes differ in the spelling of the table name, and the statement must repeat it as
    // given.
    const std::string t = SampleTable(mode);
    // The generated key's value is not used.
    const TBuiltStatement add = CheckBuilt(
        {"add", kInsert, t, SampleRecords(mode, {"99", "A1", "Kid's kite"}),
         "INSERT INTO " + t + "(SEQNUM,CODE,DESCRIPTION) select Max(SEQNUM) + 1,'A1','Kid''s kite' from " + t,
         "INSERT INTO " + t + " (SEQNUM,CODE,DESCRIPTION) values (:Data0,'A1','Kid''s kite')", 1});
    // The lists hold the same pieces as the fallback text, so a difference here points to the
    // clause step and not to the final assembly.
    EXPECT_EQ(add.Lists.InsertColumns, "SEQNUM,CODE,DESCRIPTION");
    EXPECT_EQ(add.Lists.InsertValues, ":Data0,'A1','Kid''s kite'");
    // The key is of a number type and goes out bare, and it appears in the condition only, never
    // in the SET list.
    CheckBuilt({"update", kUpdate, t, SampleRecords(mode, {"7", "A1", "Kid's kite"}),
                "UPDATE " + t + " SET CODE = 'A1',DESCRIPTION = 'Kid''s kite' WHERE SEQNUM = 7", "", 0});
    CheckBuilt({"update, empty code", kUpdate, t, SampleRecords(mode, {"7", "", "Kid's kite"}),
                "UPDATE " + t + " SET CODE = NULL,DESCRIPTION = 'Kid''s kite' WHERE SEQNUM = 7", "", 0});
    CheckBuilt({"delete", kDelete, t, SampleRecords(mode, {"7", "A1", "Kid's kite"}),
                "DELETE FROM " + t + " WHERE SEQNUM = 7", "", 0});
    // Only an INSERT generates the key; an UPDATE takes its value.
    CheckBuilt({"update of a generated key", kUpdate, t, SampleRecords(mode, {"8", "A1", "x"}),
                "UPDATE " + t + " SET CODE = 'A1',DESCRIPTION = 'x' WHERE SEQNUM = 8", "", 0});
    // An empty key gives a condition that matches nothing.
    CheckBuilt({"delete, empty key", kDelete, t, SampleRecords(mode, {"", "A1", "x"}),
                "DELETE FROM " + t + " WHERE SEQNUM = NULL", "", 0});
  }
}

TEST(StatementBuild, ColumnVariants) {
  // Each record gives table, column, value, type, key flag and generated flag; the last two may be
  // left out. One generated column is enough to turn the INSERT from VALUES into a select from the
  // table and to add a fallback. With two, the fallback has :Data0 and :Data2, following the
  // numbering above, and the typed 5 and 6 are ignored. In the last case the typed x', Max(SEQNUM)
  // + 1, ' remains one quoted value, so only the key counts as a parameter.
  const std::vector<BuildCase> cases = {
      {"two generated keys", kInsert, "T",
       {{"T", "A", "5", "I", true, true}, {"T", "B", "6", "I", true, true}},
       "INSERT INTO T(A,B) select Max(A) + 1,Max(B) + 1 from T",
       "INSERT INTO T (A,B) values (:Data0,:Data2)", 2},
      {"no generated key", kInsert, "T",
       {{"T", "A", "5", "I", true}, {"T", "B", "b", "S"}},
       "INSERT INTO T(A,B) VALUES (5,'b')", "", 0},
      {"one column", kInsert, "T", {{"T", "A", "5", "I", true}}, "INSERT INTO T(A) VALUES (5)", "", 0},
      // The statement names the table it is given, not the columns' own.
      {"columns of two tables", kUpdate, "TWO",
       {{"ONE", "A", "5", "I", true}, {"TWO", "B", "b", "S"}},
       "UPDATE TWO SET B = 'b' WHERE A = 5", "", 0},
      {"column without a name", kUpdate, "LONE", {{"LONE", "", "v", "S"}},
       "UPDATE LONE SET  = 'v' WHERE ", "", 0},
      {"a memo's lines", kUpdate, "T",
       {{"T", "A", "5", "I", true}, {"T", "B", "line 1\nline 2", "S"}},
       "UPDATE T SET B = 'line 1\nline 2' WHERE A = 5", "", 0},
      {"callback values", kUpdate, "Second",
       {{"First", "A", "4", "N", true}, {"Second", "B", "given", "T"}, {"", "C", "3", "I"}},
       "UPDATE Second SET B = 'given',C = 3 WHERE A = 4", "", 0},
      // A value that contains the expression stays a quoted value in both inserts.
      {"Max( inside a value", kInsert, "TABLE1",
       SampleRecords("ParmBuild", {"", "Max(SEQNUM) + 1", "x', Max(SEQNUM) + 1, '"}),
       "INSERT INTO TABLE1(SEQNUM,CODE,DESCRIPTION) select Max(SEQNUM) + 1,'Max(SEQNUM) + 1',"
       "'x'', Max(SEQNUM) + 1, ''' from TABLE1",
       "INSERT INTO TABLE1 (SEQNUM,CODE,DESCRIPTION) values (:Data0,'Max(SEQNUM) + 1',"
       "'x'', Max(SEQNUM) + 1, ''')",
       1},
  };
  for (const BuildCase& c : cases) CheckBuilt(c);
}

}  // namespace
