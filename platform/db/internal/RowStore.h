#pragma once
// The row store behind an open data set. Only the library's own .cpp files
// include this header.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vcl_internal {

// The rows of an open data set, copied out of the statement so that the
// statement can be finished at once (an open data set holds no lock).
//
// Rows are packed back to back into large blocks; each row is its cells in
// column order, each cell a tag byte followed by its value:
//   Null     nothing
//   Integer  8 bytes, a signed 64-bit integer
//   Text     4 bytes of length, then that many bytes of UTF-8
// A row never straddles two blocks, so one pointer per row finds it.
class RowStore {
 public:
  enum Tag : std::uint8_t { Null = 0, Integer = 1, Text = 2 };

  struct Cell {
    Tag tag = Null;
    std::int64_t integer = 0;
    std::string_view text;
  };

  void Clear();
  std::size_t RowCount() const { return rows_.size(); }
  // Bytes held: the blocks and the row index.
  std::size_t BytesHeld() const;

  // Writing a row: BeginRow with an upper bound of the row's size, then one
  // Put call per column, then EndRow.
  void BeginRow(std::size_t maxBytes);
  void PutNull();
  void PutInteger(std::int64_t value);
  // Text given as UTF-16 (converted here, without an intermediate string).
  void PutUtf16(const char16_t* text, std::size_t length);
  void PutBytes(const char* data, std::size_t length);
  void EndRow();

  Cell Get(std::size_t row, int column) const;

 private:
  static constexpr std::size_t kBlockSize = 1 << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t blockBytes_ = 0;     // of all blocks
  std::size_t blockCapacity_ = 0;  // of the last block
  std::size_t blockUsed_ = 0;
  char* write_ = nullptr;
  std::vector<const char*> rows_;
};

}  // namespace vcl_internal
