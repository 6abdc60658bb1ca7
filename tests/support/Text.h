#pragma once
// Small text helpers that the tests share.

#include <gtest/gtest.h>

#include <string>

namespace vornik_test {

// The text with its first `from` (which must be there: a test failure
// otherwise) replaced by `to`.
inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "the text has no '" << from << "'";
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// `s` written `n` times.
inline std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace vornik_test
