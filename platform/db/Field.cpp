/*
 * Turns the cell where a data set's current row meets a field's column into text, an integer or a
 * null test, and keeps the values bound to statement parameters. The value getters go through one
 * lookup that fails unless the data set is open, the column is bound and there is a current row.
 * The line source methods pass on the cell's position instead of its text, and stepping through
 * lines moves the data set's own current row.
 */
#include "Field.h"

#include <limits>

#include "../DesignRegistry.h"
#include "../Exceptions.h"
#include "../SysUtils.h"
#include "../internal/DesignSetters.h"
#include "DataSet.h"
#include "internal/DataSetImpl.h"

using platform_internal::DataSetImpl;
using platform_internal::RowStore;

// ---- TField ----

TField::TField(TComponent* owner) : TComponent(owner) {}

TField::~TField() {
  if (dataSet_) dataSet_->RemovePersistentField(this);
}

void TField::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) dataSet_->RemovePersistentField(this);
  dataSet_ = nullptr;
  // With -1 the field reads as null, empty text or 0 until a column is bound again.
  column_ = -1;
  if (dataSet) dataSet->AddPersistentField(this);
}

namespace {

bool CurrentCell(const TDataSet* ds, int column, RowStore::Cell& cell) {
  if (!ds || !ds->Active() || column < 0) return false;
  const DataSetImpl& impl = ds->Impl();
  if (!impl.HasRow()) return false;
  cell = impl.rows->store.Get(impl.current, column);
  return true;
}

}  // namespace

bool TField::LineCell(platform_internal::RowCell& cell) const {
  if (!dataSet_ || !dataSet_->Active() || column_ < 0) return false;
  const DataSetImpl& impl = dataSet_->Impl();
  if (!impl.HasRow()) return false;
  // This is the address of the data set's own rows handle, not a copy, so it refers to other rows
  // once the data set is read again.
  cell.rows = &impl.rows;
  cell.row = impl.current;
  cell.column = column_;
  return true;
}

bool TField::HasLine() const { return dataSet_ && !dataSet_->Eof(); }

void TField::NextLine() {
  if (dataSet_) dataSet_->Next();
}

bool TField::LineCells(platform_internal::RowCell& first, std::size_t& count) const {
  if (!LineCell(first)) return false;
  // The current row counts too: with 10 rows and row 7 (0-based) current, the count is 3.
  count = dataSet_->Impl().RowCount() - first.row;
  return true;
}

void TField::EndLines() {
  if (dataSet_) dataSet_->Last();
}

std::string TField::AsString() const {
  RowStore::Cell cell;
  if (!CurrentCell(dataSet_, column_, cell)) return std::string();
  std::string scratch;
  return std::string(platform_internal::CellText(cell, scratch));
}

// A null or a missing row gives 0; only IsNull tells that from a stored 0.
int TField::AsInteger() const {
  RowStore::Cell cell;
  if (!CurrentCell(dataSet_, column_, cell)) return 0;
  switch (cell.tag) {
    case RowStore::Integer:
      // The stored integer can be wider than int: 3000000000 raises here instead of being cut down
      // by the cast.
      if (cell.integer < std::numeric_limits<int>::min() || cell.integer > std::numeric_limits<int>::max())
        throw EConvertError("'" + IntToStr(cell.integer) + "' is not a valid integer value");
      return static_cast<int>(cell.integer);
    case RowStore::Text: return StrToInt(cell.text);
    default: return 0;
  }
}

bool TField::IsNull() const {
  RowStore::Cell cell;
  if (!CurrentCell(dataSet_, column_, cell)) return true;
  return cell.tag == RowStore::Null;
}

// ---- TParam ----

void TParam::SetAsInteger(int value) {
  integer_ = value;
  text_ = IntToStr(value);
  isInteger_ = true;
  null_ = false;
}

int TParam::AsInteger() const {
  if (null_) return 0;
  return isInteger_ ? integer_ : StrToInt(text_);
}

// The text isn't checked for being a number here; AsInteger parses it on each call. Clearing
// isInteger_ also makes the query bind it as text.
void TParam::SetAsString(const std::string& value) {
  text_ = value;
  integer_ = 0;
  isInteger_ = false;
  null_ = false;
}

void RegisterFieldClasses() {
  using platform_internal::As;
  using platform_internal::Factory;
  TDesignClass field;  // no factory: only its derived classes are placed
  field.properties["DataSet"] = platform_internal::ReferenceSetter(&TField::SetDataSet, "a data set");
  field.properties["FieldName"] = platform_internal::StringSetter(&TField::SetFieldName);
  field.properties["Size"] = [](TComponent& c, const TDesignValue& v, TDesignContext&) {
    const int size = DesignInteger(v);
    if (size < 0) throw EDesignError("a field size cannot be negative");
    As<TField>(c).SetSize(size);
  };
  RegisterDesignClass("TField", field);

  TDesignClass integerField;
  integerField.create = Factory<TIntegerField>();
  // Naming TField as the parent is what gives this class DataSet, FieldName and Size, as it sets
  // only a factory itself.
  RegisterDesignClass("TIntegerField", integerField, "TField");

  TDesignClass stringField;
  stringField.create = Factory<TStringField>();
  RegisterDesignClass("TStringField", stringField, "TField");
}
