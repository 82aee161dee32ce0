/*
 * Checks both conversions and the validity test on short byte strings. Non-ASCII bytes are written
 * as hex escapes, so the expected results don't depend on the encoding of the source.
 */
#include "platform/cp437_text.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

TEST(Cp437Text, RoundTripsEveryByte) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string utf8 = cp437_to_utf8(all);
  EXPECT_TRUE(is_valid_utf8(utf8));
  // Starts at a wrong value, so a 0 afterwards proves that the call wrote it.
  std::size_t unmapped = 99;
  EXPECT_EQ(utf8_to_cp437(utf8, &unmapped), all);
  EXPECT_EQ(unmapped, 0u);
}

TEST(Cp437Text, LettersAndControls) {
  EXPECT_EQ(cp437_to_utf8("Zo\x89 at caf\x82\r\n\t\x1A"), "Zo\xC3\xAB at caf\xC3\xA9\r\n\t\x1A");
  EXPECT_EQ(cp437_to_utf8("\xE1\xFE"), "\xC3\x9F\xE2\x96\xA0");  // sharp s, small square
  EXPECT_EQ(utf8_to_cp437("M\xC3\xBCller\n"), "M\x81ller\n");
}

TEST(Cp437Text, UnmappedAndMalformedBecomeQuestionMarks) {
  struct Case {
    const char* what;
    std::string in, out;
    std::size_t unmapped;
  };
  // Malformed input counts per byte: in the surrogate case EDh is refused because the sequence
  // decodes to D800h, then A0h and 80h each fail as lone continuation bytes, which makes three.
  const Case cases[] = {
      {"euro sign", "5 \xE2\x82\xAC", "5 ?", 1},
      {"emoji", "hi \xF0\x9F\x98\x80!", "hi ?!", 1},
      {"lone continuation byte", "a\x80z", "a?z", 1},
      {"cut sequence at the end", "a\xC3", "a?", 1},
      {"overlong slash", "\xC0\xAF", "??", 2},
      {"surrogate", "\xED\xA0\x80", "???", 3},
      {"combining acute after e",
       "caf"
       "e\xCC\x81",
       "caf\x82", 0},
      {"combining acute after x", "x\xCC\x81", "x?", 1},
      {"combining mark alone", "\xCC\x88", "?", 1},
  };
  for (const Case& c : cases) {
    std::size_t unmapped = 99;
    EXPECT_EQ(utf8_to_cp437(c.in, &unmapped), c.out) << c.what;
    EXPECT_EQ(unmapped, c.unmapped) << c.what;
  }
}

TEST(Cp437Text, Validity) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("plain ASCII\r\n"));
  EXPECT_TRUE(is_valid_utf8("\xF4\x8F\xBF\xBF"));   // U+10FFFF
  // Decodes to 110000h, one past the limit, so this and the line above pin both sides of it.
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("caf\x82"));           // a code page 437 byte
  EXPECT_FALSE(is_valid_utf8("\xE0\x80\x80"));      // overlong
}

}  // namespace
}  // namespace mv
