#include "TextSearch.h"

#include <cstring>

#include "Database.h"
#include "internal/DatabaseImpl.h"
#include "internal/Engine.h"

namespace {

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

std::vector<std::string> ContainsIndexStatements(TDatabase& db, const std::string& index, const std::string& table,
                                                 const std::string& column) {
  const platform_internal::Engine& engine = EngineOf(db);
  if (std::strcmp(engine.QtDriver(), "QPSQL") != 0) return {};
  // The index's expression is FoldedText's, collation and all: the planner
  // takes an index only for an expression of the same collation.
  return {"CREATE EXTENSION IF NOT EXISTS pg_trgm",
          "CREATE INDEX " + index + " ON " + table + " USING gin (" + engine.FoldedIndexTerm(column) + " gin_trgm_ops)"};
}

std::string LikePattern(const std::string& typed, TLikeMatch match) {
  std::string pattern = match == TLikeMatch::Contains ? "%" : "";
  for (char c : typed) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}
