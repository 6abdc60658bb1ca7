/*
 * Measures UTF-8 text in code points by counting the bytes that do not continue a sequence.
 */
#include "ShortString.h"

namespace {

// True for a byte that continues a UTF-8 sequence (10xxxxxx).
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string CutToChars(std::string_view s, std::size_t n) {
  std::size_t chars = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    if (!IsContinuation(static_cast<unsigned char>(s[i]))) {
      // Checked only where a character starts, so the nth keeps its continuation bytes: "éa" with
      // n = 1 stops at i = 2.
      if (chars == n) break;
      ++chars;
    }
    ++i;
  }
  return std::string(s.substr(0, i));
}

std::size_t CharCount(std::string_view s) {
  std::size_t chars = 0;
  for (unsigned char c : s)
    if (!IsContinuation(c)) ++chars;
  return chars;
}
