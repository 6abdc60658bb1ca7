/*
 * Packs rows into heap blocks as tagged cells and reads them back by walking a row from its first
 * cell. The Put calls advance one shared write pointer without checking for space, so they rely on
 * the bound given to BeginRow. EndRow then makes the space used permanent. Blocks never move once
 * allocated, so row pointers and the text views from Get hold until Clear or destruction.
 */
#include "RowStore.h"

#include <algorithm>
#include <cstring>

namespace vcl_internal {

void RowStore::Clear() {
  // clear alone would keep the vectors' capacity; shrink_to_fit asks for that memory back too.
  blocks_.clear();
  blocks_.shrink_to_fit();
  rows_.clear();
  rows_.shrink_to_fit();
  blockBytes_ = blockCapacity_ = blockUsed_ = 0;
  write_ = nullptr;
}

std::size_t RowStore::BytesHeld() const { return blockBytes_ + rows_.capacity() * sizeof(const char*); }

void RowStore::BeginRow(std::size_t maxBytes) {
  // Space left in the old block is given up, as only the last block is written to.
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
  // The value follows a one-byte tag and may be unaligned, hence memcpy instead of a cast.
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

// The length counts UTF-16 units. One unit yields at most 3 bytes and a surrogate pair 4, so 5 + 3
// * length bytes hold the cell.
void RowStore::PutUtf16(const char16_t* text, std::size_t length) {
  *write_++ = static_cast<char>(Text);
  // The UTF-8 length is known only after the conversion, so its four bytes are filled in last.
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
      // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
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
  // Without this, the next row would start at the same place and overwrite this one.
  blockUsed_ = static_cast<std::size_t>(write_ - blocks_.back().get());
  write_ = nullptr;
}

// Cells have no index, so the cost grows with the column number. Nothing checks the row or column:
// both must exist, or the walk runs past the row.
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

}  // namespace vcl_internal
