#pragma once
// TDatabase: one connection to the database that an alias names, in
// autocommit mode. Queries reach it through its DatabaseName. The
// components that forms own and whose aliases resolve to the same server
// settings use one server connection between them (PostgreSQL; SQLite
// keeps one per component); a component whose statement would run inside
// a transaction that another one left open there takes a connection of its
// own first. A TDatabase without an owner always has its own.

#include <memory>
#include <string>

#include "../Component.h"
#include "TableSchema.h"

namespace platform_internal {
struct DatabaseImpl;
}

class TDatabase : public TComponent {
 public:
  explicit TDatabase(TComponent* owner);
  ~TDatabase() override;
  std::string ClassName() const override { return "TDatabase"; }

  const std::string& AliasName() const { return aliasName_; }
  void SetAliasName(const std::string& alias);
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& name);
  bool LoginPrompt() const { return loginPrompt_; }
  void SetLoginPrompt(bool prompt) { loginPrompt_ = prompt; }

  bool Connected() const;
  // Connecting resolves the alias and opens the connection; a failure
  // raises EDatabaseError naming the alias and the cause. While a design is
  // loading, SetConnected(true) is kept until the loaded step.
  void SetConnected(bool connected);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }
  // What a design's "Connected" sets: true connects in the loaded step.
  void SetConnectedOnLoad(bool connected);
  void Loaded() override;

  // The schema of a table (TableSchema.h), `table` written as SQL writes
  // it: bare, or quoted for an exact name. Connects when not connected.
  // Read once per table while the connection lasts. Raises EDatabaseError
  // naming the alias when the table does not exist.
  TTableSchema TableSchema(const std::string& table);
  // How SQL writes the stored name `name` so that it names exactly that:
  // bare where a bare name does (a plain name that is no keyword, and on
  // PostgreSQL has no capitals), else quoted by the driver.
  std::string WriteIdentifier(const std::string& name);

  // The TDatabase with that database name (ASCII case ignored), or nullptr.
  static TDatabase* Find(const std::string& databaseName);

  platform_internal::DatabaseImpl& Impl() const { return *impl_; }

 private:
  std::string aliasName_;
  std::string databaseName_;
  bool loginPrompt_ = true;
  bool connectPending_ = false;
  std::unique_ptr<platform_internal::DatabaseImpl> impl_;
};

// Registers TDatabase and its properties for designs.
void RegisterDatabaseClass();
