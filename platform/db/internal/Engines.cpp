#include "Engines.h"

#include "postgresql/PostgreSQL.h"
#include "sqlite/SQLite.h"

namespace platform_internal {

// The one place that reads the driver word, besides the alias file's
// parser, which refuses a word of no engine.
const Engine* EngineFor(const std::string& driver) {
  if (driver == "sqlite") return &SQLiteEngine();
  if (driver == "postgresql") return &PostgreSQLEngine();
  return nullptr;
}

}  // namespace platform_internal
