#pragma once
// A text of bounded capacity, counted in characters (Unicode code points).
// Storing a longer text cuts it to the capacity without notice; a cut never
// splits a UTF-8 sequence.

#include <cstddef>
#include <string>
#include <string_view>

// The first n characters of s (all of s when it is shorter).
std::string CutToChars(std::string_view s, std::size_t n);
// The number of characters (code points) in s.
std::size_t CharCount(std::string_view s);

template <std::size_t N>
class ShortString {
 public:
  static constexpr std::size_t Capacity = N;

  ShortString() = default;
  ShortString(const char* s) : text_(CutToChars(s ? s : "", N)) {}
  ShortString(std::string_view s) : text_(CutToChars(s, N)) {}
  ShortString(const std::string& s) : text_(CutToChars(s, N)) {}
  template <std::size_t M>
  ShortString(const ShortString<M>& other) : text_(CutToChars(other.str(), N)) {}

  ShortString& operator=(std::string_view s) {
    text_ = CutToChars(s, N);
    return *this;
  }
  ShortString& operator=(const std::string& s) { return *this = std::string_view(s); }
  ShortString& operator=(const char* s) { return *this = std::string_view(s ? s : ""); }
  template <std::size_t M>
  ShortString& operator=(const ShortString<M>& other) {
    return *this = std::string_view(other.str());
  }

  const std::string& str() const { return text_; }
  operator const std::string&() const { return text_; }
  const char* c_str() const { return text_.c_str(); }
  bool empty() const { return text_.empty(); }
  std::size_t Length() const { return CharCount(text_); }
  void Clear() { text_.clear(); }

  friend bool operator==(const ShortString& a, const ShortString& b) { return a.text_ == b.text_; }
  friend bool operator==(const ShortString& a, std::string_view b) { return a.text_ == b; }
  template <std::size_t M>
  friend bool operator==(const ShortString& a, const ShortString<M>& b) { return a.text_ == b.str(); }
  friend bool operator==(const ShortString& a, const std::string& b) { return a.text_ == b; }
  friend bool operator==(const ShortString& a, const char* b) { return a.text_ == b; }
  friend std::string operator+(const ShortString& a, std::string_view b) {
    return a.text_ + std::string(b);
  }
  friend std::string operator+(std::string_view a, const ShortString& b) {
    return std::string(a) + b.text_;
  }

 private:
  std::string text_;
};

using String255 = ShortString<255>;
