// Data sets, fields, parameters and queries.
#include <QMetaType>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <limits>

#include "../SysUtils.h"
#include "../internal/DbImpl.h"
#include "Db.h"

using vcl_internal::DataSetImpl;
using vcl_internal::RowStore;
using vcl_internal::BindValue;

struct vcl_internal::BindValue {
  bool null = true;
  bool integer = false;
  int number = 0;
  std::string text;
};

// ---------------------------------------------------------------------------
// RowStore

void RowStore::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  rows_.clear();
  rows_.shrink_to_fit();
  blockBytes_ = blockCapacity_ = blockUsed_ = 0;
  write_ = nullptr;
}

std::size_t RowStore::BytesHeld() const { return blockBytes_ + rows_.capacity() * sizeof(const char*); }

void RowStore::BeginRow(std::size_t maxBytes) {
  if (blocks_.empty() || blockCapacity_ - blockUsed_ < maxBytes) {
    // A row larger than a block gets a block of its own.
    const std::size_t size = std::max(kBlockSize, maxBytes);
    blocks_.push_back(std::unique_ptr<char[]>(new char[size]));
    blockBytes_ += size;
    blockCapacity_ = size;
    blockUsed_ = 0;
  }
  write_ = blocks_.back().get() + blockUsed_;
  rows_.push_back(write_);
}

void RowStore::PutNull() { *write_++ = static_cast<char>(Null); }

void RowStore::PutInteger(std::int64_t value) {
  *write_++ = static_cast<char>(Integer);
  std::memcpy(write_, &value, sizeof value);
  write_ += sizeof value;
}

void RowStore::PutBytes(const char* data, std::size_t length) {
  *write_++ = static_cast<char>(Text);
  const auto len = static_cast<std::uint32_t>(length);
  std::memcpy(write_, &len, sizeof len);
  write_ += sizeof len;
  std::memcpy(write_, data, length);
  write_ += length;
}

void RowStore::PutUtf16(const char16_t* text, std::size_t length) {
  *write_++ = static_cast<char>(Text);
  char* lenAt = write_;
  write_ += sizeof(std::uint32_t);
  unsigned char* out = reinterpret_cast<unsigned char*>(write_);
  for (std::size_t i = 0; i < length; ++i) {
    std::uint32_t c = text[i];
    if (c < 0x80) {
      *out++ = static_cast<unsigned char>(c);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate
    }
    if (c < 0x800) {
      *out++ = static_cast<unsigned char>(0xC0 | (c >> 6));
      *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *out++ = static_cast<unsigned char>(0xE0 | (c >> 12));
      *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
      *out++ = static_cast<unsigned char>(0xF0 | (c >> 18));
      *out++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
      *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
  }
  const auto len = static_cast<std::uint32_t>(reinterpret_cast<char*>(out) - write_);
  std::memcpy(lenAt, &len, sizeof len);
  write_ = reinterpret_cast<char*>(out);
}

void RowStore::EndRow() {
  blockUsed_ = static_cast<std::size_t>(write_ - blocks_.back().get());
  write_ = nullptr;
}

RowStore::Cell RowStore::Get(std::size_t row, int column) const {
  const char* p = rows_[row];
  for (int c = 0;; ++c) {
    const auto tag = static_cast<Tag>(*p++);
    std::uint32_t len = 0;
    if (tag == Integer) {
      if (c == column) {
        Cell cell;
        cell.tag = Integer;
        std::memcpy(&cell.integer, p, sizeof cell.integer);
        return cell;
      }
      p += sizeof(std::int64_t);
    } else if (tag == Text) {
      std::memcpy(&len, p, sizeof len);
      p += sizeof len;
      if (c == column) {
        Cell cell;
        cell.tag = Text;
        cell.text = std::string_view(p, len);
        return cell;
      }
      p += len;
    } else if (c == column) {
      return Cell{};
    }
  }
}

// ---------------------------------------------------------------------------
// TField

TField::TField(TComponent* owner) : TComponent(owner) {}

TField::~TField() {
  if (dataSet_) dataSet_->RemovePersistentField(this);
}

void TField::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) dataSet_->RemovePersistentField(this);
  dataSet_ = nullptr;
  column_ = -1;
  if (dataSet) dataSet->AddPersistentField(this);
}

namespace {

bool CurrentCell(const TDataSet* ds, int column, RowStore::Cell& cell) {
  if (!ds || !ds->Active() || column < 0) return false;
  const DataSetImpl& impl = ds->Impl();
  if (!impl.HasRow()) return false;
  cell = impl.rows.Get(impl.current, column);
  return true;
}

}  // namespace

std::string TField::AsString() const {
  RowStore::Cell cell;
  if (!CurrentCell(dataSet_, column_, cell)) return std::string();
  switch (cell.tag) {
    case RowStore::Integer: return IntToStr(cell.integer);
    case RowStore::Text: return std::string(cell.text);
    default: return std::string();
  }
}

int TField::AsInteger() const {
  RowStore::Cell cell;
  if (!CurrentCell(dataSet_, column_, cell)) return 0;
  switch (cell.tag) {
    case RowStore::Integer:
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

// ---------------------------------------------------------------------------
// TParam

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

void TParam::SetAsString(const std::string& value) {
  text_ = value;
  integer_ = 0;
  isInteger_ = false;
  null_ = false;
}

// ---------------------------------------------------------------------------
// TDataSet

TDataSet::TDataSet(TComponent* owner) : TComponent(owner), impl_(std::make_unique<DataSetImpl>()) {}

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
    openPending_ = false;
    Open();
  }
}

void TDataSet::Open() {
  if (active_) return;
  impl_->rows.Clear();
  impl_->columnNames.clear();
  impl_->integerColumns.clear();
  try {
    OpenCursor();
    BindFields();
  } catch (...) {
    impl_->rows.Clear();
    for (TField* f : persistent_) f->column_ = -1;
    CloseCursor();
    throw;
  }
  active_ = true;
  First();
  // Called directly, so that an exception from the handler leaves Open.
  if (AfterOpen) AfterOpen(this);
}

void TDataSet::Close() {
  if (!active_) return;
  active_ = false;
  CloseCursor();
  impl_->rows.Clear();
  impl_->current = 0;
  impl_->eof = impl_->bof = true;
  for (TField* f : persistent_) f->column_ = -1;
  for (auto& f : dynamic_) f->dataSet_ = nullptr;
  dynamic_.clear();
}

void TDataSet::BindFields() {
  const auto& names = impl_->columnNames;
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
      if (f->column_ < 0) {
        const std::string label = f->Name().empty() ? f->FieldName() : f->Name() + " (" + f->FieldName() + ")";
        throw EDatabaseError(Name() + ": field " + label + " is not a column of the result");
      }
    }
    return;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::unique_ptr<TField> f;
    if (impl_->integerColumns[i]) f = std::make_unique<TIntegerField>(nullptr);
    else f = std::make_unique<TStringField>(nullptr);
    f->SetFieldName(names[i]);
    f->dataSet_ = this;
    f->column_ = static_cast<int>(i);
    dynamic_.push_back(std::move(f));
  }
}

void TDataSet::AddPersistentField(TField* field) {
  // Persistent fields keep the component order of their owner.
  auto at = std::find_if(persistent_.begin(), persistent_.end(), [field](TField* f) {
    return f->Owner() == field->Owner() && field->Owner() && f->ComponentIndex() > field->ComponentIndex();
  });
  persistent_.insert(at, field);
  field->dataSet_ = this;
  field->column_ = -1;
  if (active_) {
    for (std::size_t i = 0; i < impl_->columnNames.size(); ++i)
      if (CompareText(impl_->columnNames[i], field->FieldName()) == 0) field->column_ = static_cast<int>(i);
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
  impl_->eof = !active_ || impl_->rows.RowCount() == 0;
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

void TDataSet::Last() {
  const std::size_t n = active_ ? impl_->rows.RowCount() : 0;
  impl_->current = n ? n - 1 : 0;
  impl_->bof = n == 0;
  impl_->eof = true;
}

int TDataSet::MoveBy(int distance) {
  const long long n = active_ ? static_cast<long long>(impl_->rows.RowCount()) : 0;
  if (n == 0) {
    impl_->eof = impl_->bof = true;
    return 0;
  }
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
int TDataSet::RecordCount() const { return active_ ? static_cast<int>(impl_->rows.RowCount()) : 0; }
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

// ---------------------------------------------------------------------------
// TQuery

// The statement's lines: any change closes the query and drops its
// prepared form.
class TQuery::Lines : public TStringList {
 public:
  explicit Lines(TQuery& query) : query_(query) {}
  void SetStrings(int index, const std::string& s) override {
    Changing();
    TStringList::SetStrings(index, s);
  }
  int AddObject(const std::string& s, TObject* object) override {
    Changing();
    return TStringList::AddObject(s, object);
  }
  void Clear() override {
    Changing();
    TStringList::Clear();
  }

 private:
  void Changing() {
    query_.Close();
    query_.UnPrepare();
  }
  TQuery& query_;
};

TQuery::TQuery(TComponent* owner) : TDataSet(owner), sql_(std::make_unique<Lines>(*this)) {}

TQuery::~TQuery() { Close(); }

TStrings& TQuery::SQL() { return *sql_; }

namespace {

// Finds the ":name" placeholders outside quoted text ('...' with '' for an
// apostrophe, "..."). Returns the text with each placeholder replaced by
// "?" and the names in order of appearance. "::" (a type cast) is kept.
std::string ParsePlaceholders(const std::string& text, std::vector<std::string>& names) {
  std::string out;
  out.reserve(text.size());
  const std::size_t n = text.size();
  auto isNameChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (std::size_t i = 0; i < n;) {
    const char c = text[i];
    if (c == '\'' || c == '"') {
      // Up to the closing quote; a doubled quote stays inside.
      std::size_t j = i + 1;
      while (j < n) {
        if (text[j] == c) {
          if (j + 1 < n && text[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      const std::size_t end = std::min(n, j + 1);
      out.append(text, i, end - i);
      i = end;
    } else if (c == ':' && i + 1 < n && text[i + 1] == ':') {
      out += "::";
      i += 2;
    } else if (c == ':' && i + 1 < n && isNameChar(text[i + 1])) {
      std::size_t j = i + 1;
      while (j < n && isNameChar(text[j])) ++j;
      names.push_back(text.substr(i + 1, j - i - 1));
      out += '?';
      i = j;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

QSqlDatabase ConnectionOf(const std::string& databaseName, const std::string& queryName) {
  TDatabase* db = TDatabase::Find(databaseName);
  if (!db)
    throw EDatabaseError(queryName + ": no database component has the database name '" + databaseName + "'");
  // A query may be opened before its database component has reached its
  // loaded step (a later component of the form): it connects it.
  if (!db->Connected()) db->Open();
  return db->Impl().db;
}

}  // namespace

void TQuery::Prepare() {
  std::vector<std::string> names;
  ParsePlaceholders(sql_->Text(), names);
  params_.clear();
  for (auto& name : names) {
    TParam p;
    p.name_ = name;
    params_.push_back(std::move(p));
  }
  prepared_ = true;
}

void TQuery::UnPrepare() {
  prepared_ = false;
  params_.clear();
}

TParam& TQuery::Params(int index) {
  if (index < 0 || index >= ParamCount()) throw EListError();
  return params_[static_cast<std::size_t>(index)];
}

namespace {

// Runs the query's statement: as it stands, or prepared with the parameters
// bound by position. A failure raises EDBEngineError with the database's
// message.
void RunStatement(QSqlQuery& q, const std::string& text, bool prepared, const std::vector<BindValue>& params) {
  bool ok;
  if (!prepared) {
    ok = q.exec(QString::fromStdString(text));
  } else {
    std::vector<std::string> names;
    const std::string positional = ParsePlaceholders(text, names);
    ok = q.prepare(QString::fromStdString(positional));
    if (ok) {
      for (const BindValue& p : params) {
        if (p.null) q.addBindValue(QVariant());
        else if (p.integer) q.addBindValue(p.number);
        else q.addBindValue(QString::fromStdString(p.text));
      }
      ok = q.exec();
    }
  }
  if (!ok) throw EDBEngineError(vcl_internal::DbErrorText(q.lastError()));
}

bool IsIntegerType(int typeId) {
  switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<BindValue> TQuery::BindValues() const {
  std::vector<BindValue> values;
  for (const TParam& p : params_) values.push_back({p.null_, p.isInteger_, p.integer_, p.text_});
  return values;
}

void TQuery::OpenCursor() {
  QSqlDatabase db = ConnectionOf(databaseName_, Name());
  DataSetImpl& impl = Impl();
  {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    RunStatement(q, sql_->Text(), prepared_, BindValues());
    if (!q.isSelect()) throw EDatabaseError(Name() + ": the statement returns no rows");
    const QSqlRecord record = q.record();
    const int columns = record.count();
    for (int i = 0; i < columns; ++i) {
      impl.columnNames.push_back(record.fieldName(i).toStdString());
      impl.integerColumns.push_back(IsIntegerType(record.field(i).metaType().id()));
    }
    std::vector<QVariant> values(static_cast<std::size_t>(columns));
    std::vector<QString> texts(static_cast<std::size_t>(columns));
    std::vector<char> kinds(static_cast<std::size_t>(columns));  // 'n', 'i', 't' (UTF-16), 'b' (bytes)
    while (q.next()) {
      std::size_t bound = 0;
      for (int i = 0; i < columns; ++i) {
        const auto k = static_cast<std::size_t>(i);
        QVariant& v = values[k];
        v = q.value(i);
        if (v.isNull()) {
          kinds[k] = 'n';
          bound += 1;
          continue;
        }
        const int type = v.typeId();
        if (IsIntegerType(type) || (type == QMetaType::ULongLong &&
                                    v.toULongLong() <= static_cast<qulonglong>(std::numeric_limits<qint64>::max()))) {
          kinds[k] = 'i';
          bound += 9;
        } else if (type == QMetaType::QByteArray) {
          kinds[k] = 'b';
          bound += 5 + static_cast<std::size_t>(v.toByteArray().size());
        } else {
          texts[k] = v.toString();
          kinds[k] = 't';
          bound += 5 + 3 * static_cast<std::size_t>(texts[k].size());
        }
      }
      impl.rows.BeginRow(bound);
      for (int i = 0; i < columns; ++i) {
        const auto k = static_cast<std::size_t>(i);
        switch (kinds[k]) {
          case 'n': impl.rows.PutNull(); break;
          case 'i': impl.rows.PutInteger(values[k].toLongLong()); break;
          case 'b': {
            const QByteArray bytes = values[k].toByteArray();
            impl.rows.PutBytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            break;
          }
          default:
            impl.rows.PutUtf16(reinterpret_cast<const char16_t*>(texts[k].utf16()),
                               static_cast<std::size_t>(texts[k].size()));
        }
      }
      impl.rows.EndRow();
    }
    if (q.lastError().isValid() && q.lastError().type() != QSqlError::NoError)
      throw EDBEngineError(vcl_internal::DbErrorText(q.lastError()));
    // Done with the statement: it holds no lock once the rows are copied.
    q.finish();
  }
}

void TQuery::ExecSQL() {
  QSqlDatabase db = ConnectionOf(databaseName_, Name());
  QSqlQuery q(db);
  q.setForwardOnly(true);
  rowsAffected_ = -1;
  RunStatement(q, sql_->Text(), prepared_, BindValues());
  rowsAffected_ = q.numRowsAffected();
  q.finish();
}
