#pragma once
// Lists of text lines with an optional object per line.

#include <cstddef>
#include <string>
#include <vector>

#include "Component.h"

namespace platform_internal {
struct RowCell;
}

// A value that a list can take as a line: its text, and, when the value is
// a cell of shared rows (a field of an open data set), that cell, so that
// a list may refer to it instead of copying the text.
class TLineSource {
 public:
  virtual ~TLineSource() = default;
  // The line's text now.
  virtual std::string LineText() const = 0;
  // False when the value is no cell of shared rows now (no open data set,
  // no current row).
  virtual bool LineCell(platform_internal::RowCell& cell) const = 0;

  // Walking the value's rows (TStrings::AddFieldValues). The default is a
  // single line: the value itself.
  // True while there is a current row.
  virtual bool HasLine() const { return !walked_; }
  // On to the next row.
  virtual void NextLine() { walked_ = true; }
  // When the rows from the current one to the end are consecutive cells of
  // shared rows: the first of them and their count; false otherwise.
  virtual bool LineCells(platform_internal::RowCell& first, std::size_t& count) const;
  // Past the last row, as NextLine from every row would leave it.
  virtual void EndLines() { walked_ = true; }

 private:
  bool walked_ = false;
};

class TStrings {
 public:
  virtual ~TStrings() = default;

  virtual int Count() const = 0;
  // Raise EListError for an index outside 0 .. Count() - 1.
  virtual std::string Strings(int index) const = 0;
  virtual void SetStrings(int index, const std::string& s) = 0;
  virtual TObject* Objects(int index) const = 0;
  // Appends a line; returns its index.
  virtual int AddObject(const std::string& s, TObject* object) = 0;
  virtual void Clear() = 0;

  int Add(const std::string& s) { return AddObject(s, nullptr); }
  // Appends a value that stands for a cell of rows, such as a field's
  // value in its data set's current row, as Add(value.LineText()) does. A
  // list box keeps a reference to the rows instead of a copy of the text.
  virtual int AddFieldValue(const TLineSource& value);
  // AddFieldValue for each row of the value from the current one on, each
  // followed by NextLine, until there is no row; returns the lines added.
  // A list box takes consecutive cells of shared rows as one reference.
  virtual int AddFieldValues(TLineSource& value);
  // Edits in the middle: a line put before line `index` (Count() appends),
  // a line taken out. Raise EListError outside the list. A list box
  // announces each to its view as that one line coming or going.
  virtual void Insert(int index, const std::string& s);
  virtual void Delete(int index);
  // Insert for a value that stands for a cell of rows (AddFieldValue).
  virtual void InsertFieldValue(int index, const TLineSource& value);
  // After edits that made the lines, in order, the value's rows from the
  // first to the last (a data set edited by the same steps): a list box
  // refers to those rows as one run again; the lines do not change. False
  // when the list keeps its lines as they are (the default).
  virtual bool FollowFieldValues(const TLineSource& value);
  // First line equal to s ignoring ASCII case, or -1.
  virtual int IndexOf(const std::string& s) const;
  // Every line followed by a line break ("\n").
  virtual std::string Text() const;
  // Replaces the lines with those of text, split at "\n" (a "\r" before it
  // is dropped); a final line break adds no empty line.
  virtual void SetText(const std::string& text);
  void Assign(const TStrings& other);
};

// A plain list in memory. It does not own its objects.
class TStringList : public TStrings {
 public:
  int Count() const override { return static_cast<int>(items_.size()); }
  std::string Strings(int index) const override;
  void SetStrings(int index, const std::string& s) override;
  TObject* Objects(int index) const override;
  int AddObject(const std::string& s, TObject* object) override;
  void Clear() override { items_.clear(); }
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;

 private:
  struct Item {
    std::string text;
    TObject* object;
  };
  void Check(int index) const;
  std::vector<Item> items_;
};
