#pragma once
// TDataSet: a set of rows with a current row, read through its fields.

#include <memory>
#include <string>
#include <vector>

#include "../Component.h"
#include "../Events.h"
#include "Field.h"

namespace platform_internal {
struct DataSetImpl;
}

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

  // Makes the first row whose fields hold the values the current row:
  // keyFields names the fields, keyValues gives their values in that order
  // as AsString writes them. False, with the current row as it was, when
  // no row holds them, a name is not a field, or the counts differ.
  bool Locate(const std::vector<std::string>& keyFields, const std::vector<std::string>& keyValues);
  // The same with the field names in one text, separated by ";" (so no
  // name in it can hold a ";").
  bool Locate(const std::string& keyFields, const std::vector<std::string>& keyValues);

  // Runs after every successful open, with the data set as Sender.
  TNotifyEvent AfterOpen;

  platform_internal::DataSetImpl& Impl() const { return *impl_; }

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
  std::unique_ptr<platform_internal::DataSetImpl> impl_;
};
