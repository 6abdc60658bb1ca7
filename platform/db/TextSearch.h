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

// The statements that make an index named `index` serving
// FoldedText(column) LIKE a pattern that starts with a wildcard (a text in
// the middle of a value) of three characters or more; none where the
// engine has no such index. PostgreSQL: a trigram index (its pg_trgm
// extension, made when the server has it and it is not yet made). All
// names as SQL writes them.
std::vector<std::string> ContainsIndexStatements(TDatabase& db, const std::string& index, const std::string& table,
                                                 const std::string& column);

// The typed text as a LIKE pattern with the backslash as escape: its own
// '%', '_' and '\' are matched as characters.
enum class TLikeMatch { Prefix, Contains };
std::string LikePattern(const std::string& typed, TLikeMatch match);
