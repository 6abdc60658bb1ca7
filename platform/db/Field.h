#pragma once
// Fields, the columns of a data set's current row, and the parameters of a
// prepared statement.

#include <string>

#include "../Component.h"
#include "../Strings.h"

class TDataSet;

// A field is a line source: a list takes its value in the current row by
// reference to the data set's rows (TStrings::AddFieldValue).
class TField : public TComponent, public TLineSource {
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

  // TLineSource: AsString, and the current row's cell of the field's column.
  std::string LineText() const override { return AsString(); }
  bool LineCell(platform_internal::RowCell& cell) const override;
  // The data set's rows: its current row on to its end.
  bool HasLine() const override;
  void NextLine() override;
  bool LineCells(platform_internal::RowCell& first, std::size_t& count) const override;
  void EndLines() override;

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

// Registers TField's properties, TIntegerField and TStringField for designs.
void RegisterFieldClasses();
