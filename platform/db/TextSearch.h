#pragma once
// Searching a text column ignoring case, as the database's engine does it
// so that an index serves it. A condition is
//
//   FoldedText(db, column) LIKE FoldedPattern(db, ":pattern") ESCAPE '\'
//
// with the parameter a LikePattern of the typed text (no typed text goes
// into the statement), and rows come in the order of FoldedText. An index
// made by FoldedIndexStatement serves a pattern with a fixed start (a
// prefix) and that order; a pattern that starts with a wildcard reads
// the whole table.
//
// SQLite ignores the case of ASCII letters (its LIKE); PostgreSQL folds
// with lower() and orders the folded text byte by byte.

#include <optional>
#include <string>
#include <vector>

class TDatabase;

// `column` as SQL writes it (TDatabase::WriteIdentifier).
std::string FoldedText(TDatabase& db, const std::string& column);
// `parameter` as the statement writes it (":pattern").
std::string FoldedPattern(TDatabase& db, const std::string& parameter);
// CREATE INDEX `index` ON `table` over the folded column, then the other
// columns given (the key, which orders rows of the same name); all names
// as SQL writes them.
std::string FoldedIndexStatement(TDatabase& db, const std::string& index, const std::string& table,
                                 const std::string& column, const std::string& then = "");

// The statements that make an index serving FoldedText(column) LIKE a
// pattern that starts with a wildcard (a text in the middle of a value) of
// three characters or more, named SearchIndexName(table, column); table
// and column by their stored names.
//  - PostgreSQL: a trigram index (its pg_trgm extension, made when the
//    server has it and it is not yet made), which the planner takes by
//    itself.
//  - SQLite: a full-text table of trigrams over the table's rows (FTS5,
//    external content by rowid) and the triggers that keep it current;
//    statements ask for it (SearchPhrase, HasSearchIndex). A VACUUM may
//    renumber the rows of a table without an INTEGER PRIMARY KEY: the
//    index is then made again with SearchRebuildStatement.
std::vector<std::string> ContainsIndexStatements(TDatabase& db, const std::string& table, const std::string& column);
// The stored name of that index: TABLE_COLUMN_search.
std::string SearchIndexName(const std::string& table, const std::string& column);
// SQLite: the statement that fills the full-text table from its table again.
std::string SearchRebuildStatement(TDatabase& db, const std::string& table, const std::string& column);
// True when the database holds SQLite's full-text table of that column
// (always false on PostgreSQL, whose index needs no statement of its own).
bool HasSearchIndex(TDatabase& db, const std::string& table, const std::string& column);
// The full-text query that finds the typed text anywhere in a value, a
// phrase of its characters; none for fewer than three characters, which
// the full-text table does not find.
std::optional<std::string> SearchPhrase(const std::string& typed);

// The typed text as a LIKE pattern with the backslash as escape: its own
// '%', '_' and '\' are matched as characters.
enum class TLikeMatch { Prefix, Contains };
std::string LikePattern(const std::string& typed, TLikeMatch match);
