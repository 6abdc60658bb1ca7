// Run-time routines: conversions, case rules, short strings, StrPas and the
// free-memory probe.
#include <gtest/gtest.h>

#include <string>

#include "platform/Exceptions.h"
#include "platform/ShortString.h"
#include "platform/SysUtils.h"

namespace {

// Checks fixed inputs against exact results, so each expectation pins one rule of the run-time
// library. Integer texts run through a table that drives both the non-throwing and the throwing
// conversion, which must agree on every row. The string tests tell characters from bytes by using
// UTF-8 text whose characters differ in width. The tests share no data, but the last one swaps a
// process-wide probe and has to put it back before it ends.
struct IntCase {
  const char* text;
  bool ok;
  int value;
};

TEST(StrToInt, FollowsTheGrammar) {
  // The sign comes before the $ prefix, so "-$10" is 16 negated. "$80000000" is one past the
  // largest int and is refused, not wrapped to a negative number. Leading zeros don't count
  // towards overflow.
  const IntCase cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {"   7", true, 7},
      {"+15", true, 15},
      {"-15", true, -15},
      {"$1F", true, 31},
      {"$ff", true, 255},
      {"-$10", true, -16},
      {"  -$7FFFFFFF", true, -2147483647},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"$7FFFFFFF", true, 2147483647},
      {"0000000000000000000000012", true, 12},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$80000000", false, 0},
      {"99999999999999999999999", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"+-1", false, 0},
      {"12 ", false, 0},
      {"1 2", false, 0},
      {"12a", false, 0},
      {"0x10", false, 0},
      {"$G1", false, 0},
      {"\t5", false, 0},
      {"1.5", false, 0},
      {"- 5", false, 0},
      {"١٢", false, 0},  // digits of another script are no digits here
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    // No row expects -99, so a failed conversion that wrote 0 to the target would show.
    int value = -99;
    EXPECT_EQ(TryStrToInt(c.text, value), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(StrToInt(c.text), c.value);
    } else {
      EXPECT_EQ(value, -99) << "a failed conversion leaves the target alone";
      try {
        StrToInt(c.text);
        ADD_FAILURE() << "no exception";
      } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), std::string("'") + c.text + "' is not a valid integer value");
      }
    }
  }
}

TEST(CaseRules, OnlyAsciiLettersFold) {
  EXPECT_EQ(CompareText("Table1.SeqNum", "TABLE1.SEQNUM"), 0);
  // Folding decides the sign here: by raw bytes 'a' (97) sorts after 'A' (65), and the result
  // would be positive.
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_GT(CompareText("b", "A"), 0);
  EXPECT_LT(CompareText("ab", "ABC"), 0);
  EXPECT_GT(CompareText("abc", "AB"), 0);
  // Letters outside ASCII keep their case: "é" and "É" differ.
  EXPECT_NE(CompareText("caf\xC3\xA9", "CAF\xC3\x89"), 0);
  EXPECT_EQ(UpperCase("caf\xC3\xA9 maxPlusOne_1"), "CAF\xC3\xA9 MAXPLUSONE_1");
  EXPECT_EQ(IntToStr(-32768), "-32768");
  EXPECT_EQ(IntToStr(0), "0");
}

TEST(ShortStrings, CutsAtCharactersNeverInsideOne) {
  // "ä" is two bytes, "€" three, "😀" four.
  const std::string text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80z";
  // The text is 1+2+3+4+1 = 11 bytes but five characters.
  EXPECT_EQ(CharCount(text), 5u);
  EXPECT_EQ(CutToChars(text, 0), "");
  EXPECT_EQ(CutToChars(text, 1), "a");
  EXPECT_EQ(CutToChars(text, 2), "a\xC3\xA4");
  EXPECT_EQ(CutToChars(text, 3), "a\xC3\xA4\xE2\x82\xAC");
  EXPECT_EQ(CutToChars(text, 4), "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(CutToChars(text, 5), text);
  EXPECT_EQ(CutToChars(text, 99), text);

  // The capacity counts characters: three are kept, which take six bytes.
  ShortString<3> s = text;
  EXPECT_EQ(s.str(), "a\xC3\xA4\xE2\x82\xAC");
  EXPECT_EQ(s.Length(), 3u);
  ShortString<20> wide = "abcdefghijklmnopqrstuvwxyz";
  ShortString<5> narrow;
  narrow = wide;
  EXPECT_EQ(narrow, "abcde");
  // Concatenation gives a plain string, so the sixth character survives although narrow holds
  // five.
  std::string joined = narrow + "!";
  EXPECT_EQ(joined, "abcde!");
  String255 big = std::string(300, 'x');
  EXPECT_EQ(big.Length(), 255u);
}

TEST(StrPas, StopsAtZeroAndAt255Characters) {
  EXPECT_EQ(StrPas(nullptr), "");
  EXPECT_EQ(StrPas(""), "");
  const char withZero[] = "abc\0def";
  EXPECT_EQ(StrPas(withZero), "abc");
  const std::string ascii(300, 'q');
  EXPECT_EQ(StrPas(ascii.c_str()), std::string(255, 'q'));
  std::string umlauts;
  for (int i = 0; i < 300; ++i) umlauts += "\xC3\xB6";
  const std::string cut = StrPas(umlauts.c_str());
  // The limit is 255 characters, here 510 bytes; a limit in bytes would split the 128th character.
  EXPECT_EQ(CharCount(cut), 255u);
  EXPECT_EQ(cut.size(), 510u);
}

TEST(MaxAvail, ProbeCanBeReplacedAndRestored) {
  const long long real = MaxAvail();
  EXPECT_GT(real, 0);
  SetMemoryProbe([] { return 3LL; });
  EXPECT_EQ(MaxAvail(), 3);
  // An empty probe brings the real measurement back. The result is compared with the fake 3, not
  // with the first reading, because free memory changes between calls.
  SetMemoryProbe({});
  EXPECT_GT(MaxAvail(), 3);
}

}  // namespace
