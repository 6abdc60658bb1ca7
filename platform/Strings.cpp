/*
 * Builds the general list operations from a few primitives that a concrete list supplies (Count,
 * Strings, Objects, AddObject, Clear), and implements those primitives for the in-memory list over
 * one vector. The base Insert and Delete empty the list and refill it, so they work for a list
 * that can only append, at a cost that grows with its length. The in-memory list replaces both
 * with a single vector edit.
 */
#include "Strings.h"

#include <utility>
#include <vector>

#include "Exceptions.h"
#include "SysUtils.h"

int TStrings::AddFieldValue(const TLineSource& value) { return Add(value.LineText()); }

// Leaves the value past its last row, so a second call with the same value adds nothing.
int TStrings::AddFieldValues(TLineSource& value) {
  int added = 0;
  for (; value.HasLine(); value.NextLine()) {
    AddFieldValue(value);
    ++added;
  }
  return added;
}

// The lines are copied out before Clear drops them. Inserting "x" at 1 into a, b, c saves b, c and
// then a, and refills the list as a, x, b, c. Objects go back with their lines; the new line has
// none.
void TStrings::Insert(int index, const std::string& s) {
  const int n = Count();
  if (index < 0 || index > n) throw EListError();
  std::vector<std::pair<std::string, TObject*>> after;
  after.reserve(static_cast<std::size_t>(n - index));
  for (int i = index; i < n; ++i) after.emplace_back(Strings(i), Objects(i));
  std::vector<std::pair<std::string, TObject*>> before;
  before.reserve(static_cast<std::size_t>(index));
  for (int i = 0; i < index; ++i) before.emplace_back(Strings(i), Objects(i));
  Clear();
  for (const auto& [text, object] : before) AddObject(text, object);
  AddObject(s, nullptr);
  for (const auto& [text, object] : after) AddObject(text, object);
}

void TStrings::Delete(int index) {
  const int n = Count();
  if (index < 0 || index >= n) throw EListError();
  std::vector<std::pair<std::string, TObject*>> kept;
  kept.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    if (i != index) kept.emplace_back(Strings(i), Objects(i));
  Clear();
  for (const auto& [text, object] : kept) AddObject(text, object);
}

void TStrings::InsertFieldValue(int index, const TLineSource& value) { Insert(index, value.LineText()); }

bool TStrings::FollowFieldValues(const TLineSource&) { return false; }

void TStringList::Insert(int index, const std::string& s) {
  if (index < 0 || index > Count()) throw EListError();
  items_.insert(items_.begin() + index, Item{s, nullptr});
}

void TStringList::Delete(int index) {
  Check(index);
  items_.erase(items_.begin() + index);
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
    // Only a "\r" directly before a "\n" is dropped: "a\r\nb\r" gives "a" and "b\r".
    if (len > 0 && text[end - 1] == '\r' && end < text.size()) --len;
    Add(text.substr(start, len));
    start = end + 1;
  }
}

void TStrings::Assign(const TStrings& other) {
  // Without this test, Clear would empty the source too and the lines would be lost.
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
