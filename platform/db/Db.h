#pragma once
// Database components: connections, queries, fields and parameters.

#include <memory>
#include <string>
#include <vector>

#include "../Component.h"
#include "../Events.h"
#include "../Exceptions.h"
#include "../Strings.h"

namespace vcl_internal {
struct DatabaseImpl;
struct DataSetImpl;
struct BindValue;
}  // namespace vcl_internal

// One connection to the database that an alias names. Every TDatabase opens
// its own connection, in autocommit mode. Queries reach it through its
// DatabaseName.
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

  // The TDatabase with that database name (ASCII case ignored), or nullptr.
  static TDatabase* Find(const std::string& databaseName);

  vcl_internal::DatabaseImpl& Impl() const { return *impl_; }

 private:
  std::string aliasName_;
  std::string databaseName_;
  bool loginPrompt_ = true;
  bool connectPending_ = false;
  std::unique_ptr<vcl_internal::DatabaseImpl> impl_;
};

class TDataSet;

// A column of a data set's current row.
class TField : public TComponent {
 public:
  explicit TField(TComponent* owner);
  ~TField() override;
  std::string ClassName() const override { return "TField"; }

  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& name) { fieldName_ = name; }
  TDataSet* DataSet() const { return dataSet_; }
  // Makes this a persistent field of the data set (appended to its fields).
  void SetDataSet(TDataSet* dataSet);
  int Size() const { return size_; }
  void SetSize(int size) { size_ = size; }

  // The value in the current row: an integer in decimal, a missing value
  // (or no current row) as an empty text.
  virtual std::string AsString() const;
  // Raises EConvertError when the value is not an integer.
  virtual int AsInteger() const;
  bool IsNull() const;

 private:
  friend class TDataSet;
  std::string fieldName_;
  TDataSet* dataSet_ = nullptr;
  int size_ = 0;
  int column_ = -1;  // result column bound while the data set is open
};

class TIntegerField : public TField {
 public:
  using TField::TField;
  std::string ClassName() const override { return "TIntegerField"; }
};

class TStringField : public TField {
 public:
  explicit TStringField(TComponent* owner) : TField(owner) { SetSize(20); }
  std::string ClassName() const override { return "TStringField"; }
};

// A parameter of a prepared statement, bound by position.
class TParam {
 public:
  const std::string& Name() const { return name_; }
  void SetAsInteger(int value);
  int AsInteger() const;
  void SetAsString(const std::string& value);
  bool IsNull() const { return null_; }

 private:
  friend class TQuery;
  std::string name_;
  std::string text_;
  int integer_ = 0;
  bool isInteger_ = false;
  bool null_ = true;
};

// A set of rows with a current row.
class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* owner);
  ~TDataSet() override;
  std::string ClassName() const override { return "TDataSet"; }

  bool Active() const { return active_; }
  // While a design is loading, SetActive(true) is kept until the loaded step.
  void SetActive(bool active);
  // What a design's "Active" sets: true opens in the loaded step.
  void SetActiveOnLoad(bool active);
  void Open();
  void Close();
  void Loaded() override;

  void First();
  void Next();
  void Prior();
  void Last();
  // Moves by `distance` rows, stopping at the first and the last row;
  // returns the number of rows actually moved.
  int MoveBy(int distance);
  // At the end: Next has gone past the last row, or there are no rows.
  bool Eof() const;
  bool Bof() const;
  int RecordCount() const;
  int RecNo() const;  // 0-based position of the current row, -1 without rows

  // The persistent fields when the data set has any, else one field per
  // result column; by position. Raises EListError outside the list.
  int FieldCount() const;
  TField& Fields(int index) const;
  TField* FindField(const std::string& name) const;

  // Runs after every successful open, with the data set as Sender.
  TNotifyEvent AfterOpen;

  vcl_internal::DataSetImpl& Impl() const { return *impl_; }

 protected:
  // Runs the data set's statement and returns its rows (derived classes).
  virtual void OpenCursor() = 0;
  virtual void CloseCursor() {}

 private:
  friend class TField;
  friend class TQuery;
  void BindFields();
  void AddPersistentField(TField* field);
  void RemovePersistentField(TField* field);

  bool active_ = false;
  bool openPending_ = false;
  std::vector<TField*> persistent_;
  std::vector<std::unique_ptr<TField>> dynamic_;
  std::unique_ptr<vcl_internal::DataSetImpl> impl_;
};

// A query: an SQL text run on the connection of a TDatabase.
class TQuery : public TDataSet {
 public:
  explicit TQuery(TComponent* owner);
  ~TQuery() override;
  std::string ClassName() const override { return "TQuery"; }

  // The database name of the TDatabase whose connection runs the
  // statements; a query connects that TDatabase when it is not connected.
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& name) { databaseName_ = name; }
  // The statement's lines; changing them closes the query and unprepares it.
  TStrings& SQL();

  // Prepares the statement; its ":name" placeholders (outside quoted text)
  // become Params, in the order in which they appear.
  void Prepare();
  void UnPrepare();
  bool Prepared() const { return prepared_; }
  int ParamCount() const { return static_cast<int>(params_.size()); }
  // Raises EListError outside the list.
  TParam& Params(int index);

  // Runs a statement that returns no rows; a failure raises EDatabaseError
  // (EDBEngineError for a statement the database rejects) with the
  // database's own message.
  void ExecSQL();
  // Rows changed by the last ExecSQL.
  int RowsAffected() const { return rowsAffected_; }

 protected:
  void OpenCursor() override;

 private:
  class Lines;
  std::vector<vcl_internal::BindValue> BindValues() const;
  std::string databaseName_;
  std::unique_ptr<TStrings> sql_;
  std::vector<TParam> params_;
  bool prepared_ = false;
  int rowsAffected_ = -1;
};

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner) : TComponent(owner) {}
  std::string ClassName() const override { return "TDataSource"; }
  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet) { dataSet_ = dataSet; }

 private:
  TDataSet* dataSet_ = nullptr;
};
