#pragma once
// Keeping a box's text within a count of characters (Unicode code points,
// as the library's texts count them) while the user types and pastes. Qt's
// own limits count UTF-16 units, which may cut a character outside the
// Basic Multilingual Plane in half. Only the library's own .cpp files
// include this header.

#include <QString>

namespace platform_internal {

// The characters of s: its UTF-16 units less the second half of each pair.
inline int CharCountOf(const QString& s) {
  int n = 0;
  for (QChar c : s)
    if (!c.isLowSurrogate()) ++n;
  return n;
}

// Removes whole characters of s just before `pos`, one at a time, while
// `excess` is above 0 and there is one; `pos` and `excess` follow.
inline void DropCharsBefore(QString& s, int& pos, int& excess) {
  while (excess > 0 && pos > 0) {
    int start = pos - 1;
    if (start > 0 && s[start].isLowSurrogate() && s[start - 1].isHighSurrogate()) --start;
    s.remove(start, pos - start);
    pos = start;
    --excess;
  }
}

}  // namespace platform_internal
