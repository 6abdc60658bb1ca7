#include "Strings.h"

#include "Exceptions.h"
#include "SysUtils.h"

int TStrings::AddFieldValue(const TLineSource& value) { return Add(value.LineText()); }

int TStrings::AddFieldValues(TLineSource& value) {
  int added = 0;
  for (; value.HasLine(); value.NextLine()) {
    AddFieldValue(value);
    ++added;
  }
  return added;
}

bool TLineSource::LineCells(platform_internal::RowCell&, std::size_t&) const { return false; }

int TStrings::IndexOf(const std::string& s) const {
  const int n = Count();
  for (int i = 0; i < n; ++i)
    if (CompareText(Strings(i), s) == 0) return i;
  return -1;
}

std::string TStrings::Text() const {
  std::string out;
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    out += Strings(i);
    out += '\n';
  }
  return out;
}

void TStrings::SetText(const std::string& text) {
  Clear();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::size_t len = end - start;
    if (len > 0 && text[end - 1] == '\r' && end < text.size()) --len;
    Add(text.substr(start, len));
    start = end + 1;
  }
}

void TStrings::Assign(const TStrings& other) {
  if (&other == this) return;
  Clear();
  const int n = other.Count();
  for (int i = 0; i < n; ++i) AddObject(other.Strings(i), other.Objects(i));
}

void TStringList::Check(int index) const {
  if (index < 0 || index >= Count()) throw EListError();
}

std::string TStringList::Strings(int index) const {
  Check(index);
  return items_[static_cast<std::size_t>(index)].text;
}

void TStringList::SetStrings(int index, const std::string& s) {
  Check(index);
  items_[static_cast<std::size_t>(index)].text = s;
}

TObject* TStringList::Objects(int index) const {
  Check(index);
  return items_[static_cast<std::size_t>(index)].object;
}

int TStringList::AddObject(const std::string& s, TObject* object) {
  items_.push_back({s, object});
  return Count() - 1;
}
