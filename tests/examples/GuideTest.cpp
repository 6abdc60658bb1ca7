// The framework guide, docs/framework.md, against the code it describes.
//
// - A code block right after a line "<!-- quote: PATH -->" must stand, line
//   for line and in one piece, in the file PATH of the source tree.
// - Its statements must be what the base form builds. A table with the
//   header "| box | descriptor | typed |" (control texts) or
//   "| box | TableName | ColumnName | Option | DataType | KeyFlag | typed |"
//   (callbacks) describes the boxes of a form and their values; the
//   "| button | statement |" tables after it give the statements of that
//   form, which the test builds on a form of its own, with a statement
//   query (or query callbacks) for all three kinds. A line
//   "<!-- descriptors: PATH -->" before a descriptor table ties it to a
//   design: each box there must carry the descriptor of its row.
// - "| type | typed | in the statement |" rows are values and their SQL.
// - Every statement written as code anywhere in the guide must be one of
//   the statements checked.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/framework/Fixture.h"

namespace {

using Lines = std::vector<std::string>;

std::string SourcePath(const std::string& relative) {
  return std::string(VORNIK_SOURCE_DIR) + "/" + relative;
}

Lines ReadLines(const std::string& relative) {
  std::ifstream in(SourcePath(relative));
  EXPECT_TRUE(in) << "cannot read " << relative;
  Lines lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

const Lines& Guide() {
  static const Lines lines = ReadLines("docs/framework.md");
  return lines;
}

// The file named by a marker line "<!-- NAME: PATH -->", or "".
std::string Marker(const std::string& line, const std::string& name) {
  const std::string open = "<!-- " + name + ": ", close = " -->";
  if (line.rfind(open, 0) != 0 || line.size() < open.size() + close.size() ||
      line.compare(line.size() - close.size(), close.size(), close) != 0)
    return "";
  return line.substr(open.size(), line.size() - open.size() - close.size());
}

// The cells of a table row, trimmed, with a cell's enclosing backticks
// removed and "(empty)" read as an empty text.
Lines Cells(const std::string& row) {
  Lines cells;
  std::stringstream in(row.substr(1));
  for (std::string cell; std::getline(in, cell, '|');) {
    const auto b = cell.find_first_not_of(' '), e = cell.find_last_not_of(' ');
    cell = b == std::string::npos ? "" : cell.substr(b, e - b + 1);
    if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`')
      cell = cell.substr(1, cell.size() - 2);
    if (cell == "(empty)") cell.clear();
    cells.push_back(cell);
  }
  return cells;
}

struct Table {
  std::size_t line;  // of the header, counted from 0
  Lines header;
  std::vector<Lines> rows;
  std::string design;  // from a "descriptors" marker right above it
};

std::vector<Table> Tables(const Lines& lines) {
  std::vector<Table> tables;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("|", 0) != 0) continue;
    Table t{i, Cells(lines[i]), {}, i > 0 ? Marker(lines[i - 1], "descriptors") : ""};
    for (i += 2; i < lines.size() && lines[i].rfind("|", 0) == 0; ++i)
      t.rows.push_back(Cells(lines[i]));
    tables.push_back(std::move(t));
  }
  return tables;
}

TEST(FrameworkGuide, QuotedBlocksStandInTheirFiles) {
  int quotes = 0;
  const Lines& guide = Guide();
  for (std::size_t i = 0; i + 1 < guide.size(); ++i) {
    const std::string path = Marker(guide[i], "quote");
    if (path.empty()) continue;
    ASSERT_EQ(guide[i + 1].rfind("```", 0), 0u) << "no code block after line " << i + 1;
    Lines block;
    std::size_t j = i + 2;
    for (; j < guide.size() && guide[j].rfind("```", 0) != 0; ++j) block.push_back(guide[j]);
    ASSERT_LT(j, guide.size()) << "the block after line " << i + 1 << " does not end";
    ASSERT_FALSE(block.empty());
    const Lines file = ReadLines(path);
    bool found = false;
    for (std::size_t at = 0; !found && at + block.size() <= file.size(); ++at)
      found = std::equal(block.begin(), block.end(), file.begin() + at);
    EXPECT_TRUE(found) << "docs/framework.md line " << i + 3 << ": the block that starts\n  "
                       << block[0] << "\nis not in " << path << " as it stands";
    ++quotes;
  }
  EXPECT_GT(quotes, 0) << "the guide quotes nothing";
}

// The descriptor that a design gives a box: the first quoted text of its
// Text or Lines property.
std::string DesignDescriptor(const Lines& design, const std::string& box) {
  bool inBlock = false;
  for (const std::string& line : design) {
    if (!line.empty() && line[0] != ' ' && line[0] != '#') inBlock = line.rfind(box + ":", 0) == 0;
    if (!inBlock) continue;
    for (const char* property : {"  Text = \"", "  Lines = \""}) {
      if (line.rfind(property, 0) != 0) continue;
      const std::size_t from = std::string(property).size();
      return line.substr(from, line.find('"', from) - from);
    }
  }
  return "(no descriptor in the design)";
}

// A form with the boxes of a descriptor table, their values typed in.
std::unique_ptr<fixture::TFixtureForm> FormOf(const Table& boxes) {
  using namespace fixture;
  std::string components;
  std::unique_ptr<TFixtureForm> form;
  if (boxes.header.size() == 3) {  // control texts
    for (const Lines& row : boxes.rows) components += Block("TEdit", row[0], {row[1]});
    components += Block("TQuery", "Query1", {"INSERT", "UPDATE", "DELETE"});
    form = MakeFixtureForm(Design(components), "ParmBuild");
  } else {  // callbacks: one per statement kind on Query1, then one per row
    std::vector<Callback> callbacks = {QueryCallback("Insert"), QueryCallback("Update"),
                                       QueryCallback("Delete")};
    for (const Lines& row : boxes.rows) {
      components += Block("TEdit", row[0]);
      callbacks.push_back(Describe({row[1], row[2], row[3], row[0], row[4], row[5], ""}));
    }
    components += Block("TQuery", "Query1");
    form = MakeFixtureForm(Design(components), "DynBuild", InstallCallbacks(std::move(callbacks)));
  }
  for (const Lines& row : boxes.rows) SetText(*form, row[0], row.back());
  return form;
}

TEST(FrameworkGuide, StatementsAreThoseTheBaseFormBuilds) {
  Testing::DialogRecorder boxes;
  const Lines descriptorHeader = {"box", "descriptor", "typed"};
  const Lines callbackHeader = {"box", "TableName", "ColumnName", "Option", "DataType", "KeyFlag",
                                "typed"};
  const Table* form = nullptr;
  std::set<std::string> checked;
  for (const Table& t : Tables(Guide())) {
    SCOPED_TRACE("docs/framework.md line " + std::to_string(t.line + 1));
    if (t.header == descriptorHeader || t.header == callbackHeader) {
      form = &t;
      if (t.design.empty()) continue;
      const Lines design = ReadLines(t.design);
      for (const Lines& row : t.rows)
        EXPECT_EQ(DesignDescriptor(design, row[0]), row[1]) << row[0] << " in " << t.design;
    } else if (t.header == Lines{"type", "typed", "in the statement"}) {
      for (const Lines& row : t.rows) {
        EXPECT_EQ(QuoteSqlValue(row[1], row[0]), row[2]) << row[1] << " / " << row[0];
        checked.insert(row[2]);
      }
    } else if (t.header == Lines{"button", "statement"}) {
      ASSERT_NE(form, nullptr) << "statements without the boxes they come from";
      auto built = FormOf(*form);
      for (const Lines& row : t.rows) {
        const TStatementKind kind = row[0].rfind("Add", 0) == 0 ? TStatementKind::Insert
                                    : row[0] == "Update"        ? TStatementKind::Update
                                                                : TStatementKind::Delete;
        const TStatementColumns columns = built->CollectColumns(kind);
        const TBuiltStatement statement = BuildStatement(kind, columns.Table, columns.Columns);
        EXPECT_GE(columns.QueryIndex, 0) << row[0] << ": no query runs it";
        EXPECT_EQ(row[0] == "Add, fallback" ? statement.FallbackSQL : statement.Statement, row[1])
            << row[0];
        checked.insert(row[1]);
      }
    }
  }
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;

  // Every statement that the guide writes as code is one of those.
  const std::regex statement("`((INSERT INTO|UPDATE|DELETE FROM) [^`]*)`");
  int statements = 0;
  for (std::size_t i = 0; i < Guide().size(); ++i) {
    const std::string& line = Guide()[i];
    for (std::sregex_iterator m(line.begin(), line.end(), statement), end; m != end; ++m) {
      EXPECT_TRUE(checked.count((*m)[1])) << "docs/framework.md line " << i + 1
                                          << ": the statement " << (*m)[1] << " is not checked";
      ++statements;
    }
  }
  EXPECT_GT(statements, 0) << "the guide shows no statement";
}

}  // namespace
