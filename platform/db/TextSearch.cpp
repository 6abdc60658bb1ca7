/*
 * Builds the SQL text and the parameter values for searching a text column ignoring case, and for
 * the indexes that serve it. The folding functions ask the connected engine for its expressions,
 * while the index for text inside a value depends on the driver: a trigram index on PostgreSQL, a
 * full-text table with triggers on SQLite. SearchIndexName ties creation, rebuild and the
 * existence check together, so these must be given the same stored table and column names.
 */
#include "TextSearch.h"

#include <cstring>

#include "Database.h"
#include "Query.h"
#include "internal/DatabaseImpl.h"
#include "internal/Engine.h"

namespace {

// Opens a closed connection first, so even a function that only builds text may connect.
const platform_internal::Engine& EngineOf(TDatabase& db) {
  if (!db.Connected()) db.Open();
  return *db.Impl().engine;
}

}  // namespace

std::string FoldedText(TDatabase& db, const std::string& column) { return EngineOf(db).FoldedText(column); }

std::string FoldedPattern(TDatabase& db, const std::string& parameter) {
  return EngineOf(db).FoldedPattern(parameter);
}

std::string FoldedIndexStatement(TDatabase& db, const std::string& index, const std::string& table,
                                 const std::string& column, const std::string& then) {
  return "CREATE INDEX " + index + " ON " + table + " (" + EngineOf(db).FoldedIndexTerm(column) +
         (then.empty() ? "" : ", " + then) + ")";
}

namespace {

bool IsPostgreSQL(TDatabase& db) { return std::strcmp(EngineOf(db).QtDriver(), "QPSQL") == 0; }

// An SQL string literal of the text.
std::string Literal(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string SearchIndexName(const std::string& table, const std::string& column) {
  return table + "_" + column + "_search";
}

std::vector<std::string> ContainsIndexStatements(TDatabase& db, const std::string& table, const std::string& column) {
  const std::string index = db.WriteIdentifier(SearchIndexName(table, column));
  const std::string t = db.WriteIdentifier(table), c = db.WriteIdentifier(column);
  if (IsPostgreSQL(db)) {
    // The index's expression is FoldedText's, collation and all: the
    // planner takes an index only for an expression of the same collation.
    return {"CREATE EXTENSION IF NOT EXISTS pg_trgm",
            "CREATE INDEX " + index + " ON " + t + " USING gin (" + EngineOf(db).FoldedIndexTerm(c) + " gin_trgm_ops)"};
  }
  // The suffix is added before the name is written, since after a quoted name it would fall
  // outside the quotes.
  auto trigger = [&](const std::string& suffix) { return db.WriteIdentifier(SearchIndexName(table, column) + suffix); };
  // An FTS5 table with external content keeps no copy of the text, so removing an entry takes the
  // old rowid and the old value that was indexed.
  const std::string forget = "INSERT INTO " + index + " (" + index + ", rowid, " + c + ") VALUES ('delete', old.rowid, old." + c + ");";
  const std::string add = "INSERT INTO " + index + " (rowid, " + c + ") VALUES (new.rowid, new." + c + ");";
  // The statements run in this order; the rebuild at the end indexes the rows that were there
  // before the triggers.
  return {"CREATE VIRTUAL TABLE " + index + " USING fts5(" + c + ", content=" + Literal(table) + ", tokenize='trigram')",
          "CREATE TRIGGER " + trigger("_insert") + " AFTER INSERT ON " + t + " BEGIN " + add + " END",
          "CREATE TRIGGER " + trigger("_delete") + " AFTER DELETE ON " + t + " BEGIN " + forget + " END",
          "CREATE TRIGGER " + trigger("_update") + " AFTER UPDATE ON " + t + " BEGIN " + forget + " " + add + " END",
          SearchRebuildStatement(db, table, column)};
}

std::string SearchRebuildStatement(TDatabase& db, const std::string& table, const std::string& column) {
  const std::string index = db.WriteIdentifier(SearchIndexName(table, column));
  return "INSERT INTO " + index + " (" + index + ") VALUES ('rebuild')";
}

bool HasSearchIndex(TDatabase& db, const std::string& table, const std::string& column) {
  if (IsPostgreSQL(db)) return false;
  TQuery q(nullptr);
  q.SetDatabaseName(db.DatabaseName());
  q.SQL().Add("select 1 from sqlite_master where type = 'table' and name = :name");
  q.Prepare();
  // Bound as the plain stored name, without WriteIdentifier, because sqlite_master holds names
  // without quotes.
  q.Params(0).SetAsString(SearchIndexName(table, column));
  q.Open();
  q.First();
  const bool found = !q.Eof();
  q.Close();
  return found;
}

std::optional<std::string> SearchPhrase(const std::string& typed) {
  int characters = 0;
  std::string phrase = "\"";
  for (char c : typed) {
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes: né is three bytes but
    // two characters, so it gives no phrase.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
  }
  if (characters < 3) return std::nullopt;
  return phrase + "\"";
}

std::string LikePattern(const std::string& typed, TLikeMatch match) {
  std::string pattern = match == TLikeMatch::Contains ? "%" : "";
  for (char c : typed) {
    // For 50% the pattern is 50\%% as a prefix and %50\%% for Contains; empty text leaves only
    // wildcards.
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}
