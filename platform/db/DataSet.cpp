/*
 * Keeps a current row over the rows that a derived class's OpenCursor fetches. Open runs the
 * cursor, ties fields to result columns and goes to the first row; Close undoes this. A field
 * points back to its data set and holds a column index, -1 while it has no column. Moves and
 * Locate change only the row index and the two end flags, and an inactive set acts as an empty
 * one.
 */
#include "DataSet.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "../Exceptions.h"
#include "../SysUtils.h"
#include "internal/DataSetImpl.h"

using platform_internal::DataSetImpl;

TDataSet::TDataSet(TComponent* owner) : TComponent(owner), impl_(std::make_unique<DataSetImpl>()) {}

// Close is not called: from here CloseCursor would reach only this class's empty version, so a
// derived class must release its cursor itself. Persistent fields are not owned and may live on,
// hence the cut links.
TDataSet::~TDataSet() {
  for (TField* f : persistent_) {
    f->dataSet_ = nullptr;
    f->column_ = -1;
  }
  persistent_.clear();
  for (auto& f : dynamic_) f->dataSet_ = nullptr;
  dynamic_.clear();
}

void TDataSet::SetActive(bool active) {
  if (active) Open();
  else Close();
}

void TDataSet::SetActiveOnLoad(bool active) {
  openPending_ = active;
  if (!active) Close();
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  if (openPending_) {
    // Cleared before Open, so that an open that raises is not left pending.
    openPending_ = false;
    Open();
  }
}

void TDataSet::Open() {
  if (active_) return;
  impl_->rows = platform_internal::NoRows();
  try {
    OpenCursor();
    BindFields();
  } catch (...) {
    // CloseCursor also runs when OpenCursor itself raised, so an override must cope with a cursor
    // that was never fully opened.
    impl_->rows = platform_internal::NoRows();
    for (TField* f : persistent_) f->column_ = -1;
    CloseCursor();
    throw;
  }
  // Must precede First, which reports the end at once for an inactive set.
  active_ = true;
  First();
  // Called directly, so that an exception from the handler leaves Open.
  if (AfterOpen) AfterOpen(this);
}

void TDataSet::Close() {
  if (!active_) return;
  active_ = false;
  CloseCursor();
  impl_->rows = platform_internal::NoRows();
  impl_->current = 0;
  impl_->eof = impl_->bof = true;
  for (TField* f : persistent_) f->column_ = -1;
  // Dynamic fields die here: a pointer got from Fields or FindField is no longer valid after
  // Close, unlike one to a persistent field.
  for (auto& f : dynamic_) f->dataSet_ = nullptr;
  dynamic_.clear();
}

void TDataSet::BindFields() {
  const auto& names = impl_->ColumnNames();
  auto columnOf = [&names](const std::string& fieldName) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (CompareText(names[i], fieldName) == 0) return static_cast<int>(i);
    return -1;
  };
  for (auto& f : dynamic_) f->dataSet_ = nullptr;
  dynamic_.clear();
  if (!persistent_.empty()) {
    for (TField* f : persistent_) {
      f->column_ = columnOf(f->FieldName());
      // Fields bound before the missing one keep their columns until Open's handler resets them
      // all.
      if (f->column_ < 0) {
        const std::string label = f->Name().empty() ? f->FieldName() : f->Name() + " (" + f->FieldName() + ")";
        throw EDatabaseError(Name() + ": field " + label + " is not a column of the result");
      }
    }
    return;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::unique_ptr<TField> f;
    if (impl_->rows->integerColumns[i]) f = std::make_unique<TIntegerField>(nullptr);
    else f = std::make_unique<TStringField>(nullptr);
    f->SetFieldName(names[i]);
    f->dataSet_ = this;
    f->column_ = static_cast<int>(i);
    dynamic_.push_back(std::move(f));
  }
}

// Goes before the first field of the same owner with a higher index: 3 lands between 2 and 5. A
// field without an owner goes last. On an open set an unknown column raises nothing and leaves -1.
void TDataSet::AddPersistentField(TField* field) {
  // Persistent fields keep the component order of their owner.
  auto at = std::find_if(persistent_.begin(), persistent_.end(), [field](TField* f) {
    return f->Owner() == field->Owner() && field->Owner() && f->ComponentIndex() > field->ComponentIndex();
  });
  persistent_.insert(at, field);
  field->dataSet_ = this;
  field->column_ = -1;
  if (active_) {
    const auto& names = impl_->ColumnNames();
    for (std::size_t i = 0; i < names.size(); ++i)
      if (CompareText(names[i], field->FieldName()) == 0) field->column_ = static_cast<int>(i);
  }
}

void TDataSet::RemovePersistentField(TField* field) {
  persistent_.erase(std::remove(persistent_.begin(), persistent_.end(), field), persistent_.end());
  field->dataSet_ = nullptr;
  field->column_ = -1;
}

void TDataSet::First() {
  impl_->current = 0;
  impl_->bof = true;
  impl_->eof = !active_ || impl_->RowCount() == 0;
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

void TDataSet::Last() {
  const std::size_t n = active_ ? impl_->RowCount() : 0;
  impl_->current = n ? n - 1 : 0;
  impl_->bof = n == 0;
  impl_->eof = true;
}

// Stops at the ends: with 5 rows, from row 3, a distance of 4 aims at 7, lands on 4, sets eof and
// returns 1. Landing exactly on the last row leaves eof false, so a loop on Next still visits that
// row.
int TDataSet::MoveBy(int distance) {
  const long long n = active_ ? static_cast<long long>(impl_->RowCount()) : 0;
  if (n == 0) {
    impl_->eof = impl_->bof = true;
    return 0;
  }
  // Returns before the flags are cleared, so a move by 0 keeps Eof and Bof.
  if (distance == 0) return 0;
  const long long from = static_cast<long long>(impl_->current);
  long long to = from + distance;
  impl_->eof = impl_->bof = false;
  if (to >= n) {
    to = n - 1;
    impl_->eof = true;
  } else if (to < 0) {
    to = 0;
    impl_->bof = true;
  }
  impl_->current = static_cast<std::size_t>(to);
  return static_cast<int>(to - from);
}

bool TDataSet::Eof() const { return !active_ || impl_->eof; }
bool TDataSet::Bof() const { return !active_ || impl_->bof; }
int TDataSet::RecordCount() const { return active_ ? static_cast<int>(impl_->RowCount()) : 0; }
int TDataSet::RecNo() const { return active_ && impl_->HasRow() ? static_cast<int>(impl_->current) : -1; }

int TDataSet::FieldCount() const {
  return static_cast<int>(persistent_.empty() ? dynamic_.size() : persistent_.size());
}

TField& TDataSet::Fields(int index) const {
  if (index < 0 || index >= FieldCount()) throw EListError();
  const auto i = static_cast<std::size_t>(index);
  return persistent_.empty() ? *dynamic_[i] : *persistent_[i];
}

TField* TDataSet::FindField(const std::string& name) const {
  for (int i = 0; i < FieldCount(); ++i)
    if (CompareText(Fields(i).FieldName(), name) == 0) return &Fields(i);
  return nullptr;
}

bool TDataSet::Locate(const std::string& keyFields, const std::vector<std::string>& keyValues) {
  std::vector<std::string> names;
  std::istringstream text(keyFields);
  // A trailing ";" adds no name, but "A;;B" gives an empty one in the middle; spaces are kept.
  for (std::string name; std::getline(text, name, ';');) names.push_back(name);
  return Locate(names, keyValues);
}

bool TDataSet::Locate(const std::vector<std::string>& keyFields, const std::vector<std::string>& keyValues) {
  using platform_internal::RowStore;
  struct Key {
    int column;
    const std::string* value;
    bool integer;  // the value as AsString writes an integer
    std::int64_t number;
  };
  std::vector<Key> keys;
  for (const std::string& name : keyFields) {
    const TField* field = FindField(name);
    if (!field || field->column_ < 0 || keys.size() >= keyValues.size()) return false;
    const std::string& value = keyValues[keys.size()];
    Key key{field->column_, &value, false, 0};
    // The round trip through IntToStr keeps the match textual: "007" parses as 7 but is written
    // "7", so it matches no integer cell. Text that is empty or overflows fails too.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), key.number);
    key.integer = error == std::errc() && end == value.data() + value.size() && IntToStr(key.number) == value;
    keys.push_back(key);
  }
  if (!active_ || keys.empty() || keys.size() != keyValues.size()) return false;
  const RowStore& store = impl_->rows->store;
  std::vector<RowStore::ColumnReader> readers;
  readers.reserve(keys.size());
  for (const Key& k : keys) readers.emplace_back(store, k.column, 0);
  std::string scratch;
  const std::size_t n = impl_->RowCount();
  for (std::size_t row = 0; row < n; ++row) {
    bool all = true;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // Each reader steps on every row, even after a mismatch; skipping one would leave its column
      // rows behind the others.
      const RowStore::Cell cell = readers[i].Next();
      if (!all) continue;
      const Key& k = keys[i];
      if (cell.tag == RowStore::Integer) all = k.integer && cell.integer == k.number;
      else all = platform_internal::CellText(cell, scratch) == *k.value;
    }
    if (!all) continue;
    impl_->current = row;
    impl_->bof = row == 0;
    // False even on the last row, unlike after Last.
    impl_->eof = false;
    return true;
  }
  return false;
}
