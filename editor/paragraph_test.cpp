// Typing with word wrap, the automatic-format check, F4 and the line blocks.
#include "editor/paragraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>

#include "editor/editor_testutil.h"

namespace mv::ed {
namespace {

using test::Buffer;
// Short names for the grid size, W = 74 and L = 159. A formatted line may use columns 0..72 only,
// so 73 characters is the limit in the expectations, and column 73 stays blank to keep a line from
// running on into the next.
constexpr int W = kNoteWidth;
constexpr int L = kNoteLines;

// Splits at white space, so two texts compare equal whatever line breaks and blank runs lie
// between their words.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  std::string w;
  while (in >> w) v.push_back(w);
  return v;
}

// Multiplies the rounds of the random tests by 20 when MORVANDA_DEEP is exactly "1". The test of d
// comes first because getenv gives null for an unset variable, from which no std::string may be
// built.
int deep_factor() {
  const char* d = std::getenv("MORVANDA_DEEP");
  return d && std::string(d) == "1" ? 20 : 1;
}

// Lines from..to: at most W - 1 characters; formatted ones also have single blanks.
void expect_short(const Buffer& b, int from, int to) {
  // EXPECT, not ASSERT, so every bad line of the range is reported in one run.
  for (int k = from; k <= to; ++k) {
    const std::string t = b.line(k);
    EXPECT_LE(t.size(), static_cast<std::size_t>(W - 1)) << "line " << k << ": " << t;
  }
}
void expect_formatted(const Buffer& b, int from, int to) {
  expect_short(b, from, to);
  for (int k = from; k <= to; ++k) {
    const std::string t = b.line(k);
    EXPECT_EQ(t.find("  "), std::string::npos) << "line " << k << ": " << t;
  }
}

// Drops the blanks, for comparing texts in which a word may have been broken over two lines: the
// pieces differ as words, but their letters still follow in the same order.
std::string letters(const std::string& text) {
  std::string v;
  for (char c : text) {
    if (c != ' ') v += c;
  }
  return v;
}

const std::string kSentence =
    "The quick brown fox jumps over the lazy dog while the cat sleeps on the warm mat near "
    "the kitchen window and the rain keeps falling on the old tin roof of the garden shed "
    "all afternoon long until the evening comes";

TEST(Typing, LongSentenceWrapsIntoLinesOfAtMost73) {
  for (char af : {'N', 'Y'}) {
    Buffer b({}, af);
    for (unsigned char ch : kSentence) {
      edtype(b.s, ch);
      // The cursor stays behind the character just typed.
      const int p = edpos(b.s);
      // Guards the index p - 1 below. The byte before the cursor must be the one just typed even
      // when that key carried its word to a new line.
      ASSERT_GT(p, 0);
      ASSERT_EQ(b.bytes[p - 1], ch) << "after typing '" << ch << "'";
    }
    expect_formatted(b, 0, 5);
    EXPECT_EQ(words_of(b.all()), words_of(kSentence));
    EXPECT_GT(b.line(1).size(), 0u);
    EXPECT_TRUE(b.s.modified);
    EXPECT_TRUE(b.errors.empty());
  }
}

// 68 a's, a blank and "bcd" fill columns 0..71. The 'e' lands in column 72 and the line has its
// full 73 characters; the 'f' lands in column 73, which must stay blank, so the whole word moves
// and the cursor ends behind its five letters.
TEST(Typing, WordReachingLastColumnIsCarriedWithCursor) {
  Buffer b({std::string(68, 'a') + " bcd"});
  b.go(0, 72);
  edtype(b.s, 'e');  // column 72: "bcde" still fits
  EXPECT_EQ(b.line(0), std::string(68, 'a') + " bcde");
  edtype(b.s, 'f');  // column 73 would be occupied: the word goes down
  EXPECT_EQ(b.line(0), std::string(68, 'a'));
  EXPECT_EQ(b.line(1), "bcdef");
  EXPECT_EQ(b.abs_line(), 1);
  EXPECT_EQ(b.s.col, 5);
}

TEST(Typing, LineBelowStartsWithInsertedBlank) {
  Buffer b({std::string(72, 'a'), "next line"});
  b.go(0, 72);
  edtype(b.s, 'b');  // no blank before the word: it is broken at the last column
  edtype(b.s, 'c');
  // The old next line moved down and starts with the inserted blank.
  EXPECT_EQ(b.line(2), " next line");
}

TEST(Typing, InsertInsideParagraphWithAutoFormatRefills) {
  const std::string l0 = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu";
  const std::string l1 = "nu xi omicron pi rho sigma tau upsilon phi chi psi omega one two";
  const std::string l2 = "three four five";
  Buffer b({l0, l1, l2, "", "after"}, 'Y');
  b.s.insert = true;
  b.go(0, 6);
  b.type("BETABETA ");
  // The text with the typed word put in at column 6, its lines joined by blanks. Only the order of
  // the words is compared here; the line breaks are checked separately below.
  const std::string expected = l0.substr(0, 6) + "BETABETA " + l0.substr(6) + " " + l1 + " " + l2;
  EXPECT_EQ(words_of(b.all()), words_of(expected + " after"));
  expect_formatted(b, 0, 4);
  // The paragraph is filled: the second line's first word would not fit on the first.
  const int t = W - static_cast<int>(b.line(0).size());
  EXPECT_LE(t, static_cast<int>(words_of(b.line(1))[0].size()) + 1);
  // The text still needs three lines, so the blank separator and "after" must be back where they
  // began, although a wrap on the way opened an extra line.
  EXPECT_EQ(b.line(3), "");
  EXPECT_EQ(b.line(4), "after");
}

TEST(Typing, EndOfBufferAtLastByte) {
  Buffer b;
  b.go(L - 1, W - 1);
  edtype(b.s, 'x');
  EXPECT_EQ(b.errors, std::vector<std::string>{kEndOfBuffer});
  EXPECT_EQ(b.line(L - 1), "");
}

// The z's fill columns 0..72, so an inserted character would push one into column 73 and call for
// a wrap, but the last line has no line below it. The key must be refused as a whole, without
// leaving a half-done insert.
TEST(Typing, EndOfBufferOnLastLineInInsertMode) {
  Buffer b;
  b.set_line(L - 1, std::string(73, 'z'));
  b.s.insert = true;
  b.go(L - 1, 3);
  const std::string before = b.all();
  edtype(b.s, 'x');
  EXPECT_EQ(b.all(), before);
  EXPECT_EQ(b.errors, std::vector<std::string>{kEndOfBuffer});
}

// The line has 72 characters, so 'c' fits in column 72 and 'd' would need a new line. Opening one
// would push the last line's text out, hence the refusal; the cursor stays at column 73, behind
// the 'c'.
TEST(Typing, WrapOnFullBufferRefusedAndNothingChanges) {
  Buffer b({std::string(60, 'a') + " " + std::string(11, 'b')});
  b.set_line(L - 1, "text on the last line");
  b.go(0, 72);
  const std::string before = b.all();
  edtype(b.s, 'c');
  edtype(b.s, 'd');  // would wrap
  EXPECT_EQ(b.line(0), std::string(60, 'a') + " " + std::string(11, 'b') + "c");
  EXPECT_EQ(b.errors, std::vector<std::string>{kEndOfBuffer});
  EXPECT_EQ(b.line(L - 1), "text on the last line");
  EXPECT_EQ(b.s.col, 73);
}

// The 'Z' sits in column 73, the one byte insert mode may drop. The blank shifts the a's to
// columns 1..73, and with column 73 occupied again the word has to go down.
TEST(Typing, InsertPushesLastColumnOfImportedLineOut) {
  Buffer b({std::string(73, 'a') + "Z"});
  b.s.insert = true;
  b.go(0, 0);
  edtype(b.s, ' ');
  // The 'Z' is pushed out; the rest of the line is carried down whole.
  EXPECT_EQ(b.all().find('Z'), std::string::npos);
  EXPECT_EQ(words_of(b.all()), std::vector<std::string>{std::string(73, 'a')});
}

TEST(Typing, OverwriteReplaces) {
  Buffer b({"abcdef"});
  b.go(0, 2);
  edtype(b.s, 'X');
  EXPECT_EQ(b.line(0), "abXdef");
  EXPECT_EQ(b.s.col, 3);
}

// Checks the cost of a key as well as its result: a wrap and the refill after it must share one
// move of the text below, counted in buffer_moves, instead of shifting the area down and up again.
TEST(Typing, EachKeyMovesTheAreaAtMostOnce) {
  // A full area of typed paragraphs, typing in insert mode at the top with auto format on.
  Buffer b({}, 'Y');
  std::string para;
  for (int i = 0; i < 40; ++i) para += kSentence + " ";
  b.s.insert = false;
  for (unsigned char ch : para) {
    if (b.abs_line() >= L - 12) break;
    edtype(b.s, ch);
  }
  b.s.insert = true;
  b.go(2, 10);
  const std::string typed = "insertion of several words into a full paragraph area ";
  for (int round = 0; round < 3; ++round) {
    for (unsigned char ch : typed) {
      const auto moves = b.s.buffer_moves;
      edtype(b.s, ch);
      EXPECT_LE(b.s.buffer_moves - moves, 1u);
    }
  }
  EXPECT_TRUE(b.errors.empty());
  expect_formatted(b, 0, L - 1);
}

TEST(AutoFormat, DeleteJoinsNextLineWord) {
  Buffer b({"one two three four five six seven eight nine ten eleven twelve thirt", "een",
            "", "x"},
           'Y');
  b.go(0, 60);
  eddelchar(b.s);
  // "twelve" lost its 'e'? no: column 60 is inside "twelve"; the word shrinks, the next
  // line's word now fits and is pulled up.
  EXPECT_EQ(words_of(b.line(0)).back(), "een");
  EXPECT_EQ(b.line(1), "");
  EXPECT_EQ(b.line(2), "x");
}

// Scroll Lock holds back only the automatic check that follows the delete. F4 does not depend on
// it and joins the same two lines.
TEST(AutoFormat, ScrollLockSuspendsAndF4StillFormats) {
  Buffer b({"short line", "second line", "", "x"}, 'Y');
  b.scroll_lock = true;
  b.go(0, 2);
  eddelchar(b.s);
  EXPECT_EQ(b.lines(2), (std::vector<std::string>{"shrt line", "second line"}));
  edformatkey(b.s);
  EXPECT_EQ(b.lines(3), (std::vector<std::string>{"shrt line second line", "", "x"}));
}

TEST(AutoFormat, OffLeavesParagraphButF4Formats) {
  Buffer b({"short line", "second line"}, 'N');
  b.go(0, 2);
  eddelchar(b.s);
  EXPECT_EQ(b.line(1), "second line");
  edformatkey(b.s);
  EXPECT_EQ(b.line(0), "shrt line second line");
  EXPECT_EQ(b.line(1), "");
}

TEST(Format, BlankLineDoesNothing) {
  Buffer b({"", "text  with   blanks"}, 'Y');
  b.go(0, 0);
  edformatkey(b.s);
  EXPECT_EQ(b.line(1), "text  with   blanks");
}

// Column 10 lies inside the gap after "this" (columns 9..12). The kept part already ends in a
// blank, so the refill must not add a second one before "part".
TEST(Format, KeepsTextBeforeStartColumnAndSeparatesIt) {
  Buffer b({"keep this    part", "more"}, 'Y');
  b.go(0, 10);
  ASSERT_TRUE(edformat(b.s, 10, 0));
  EXPECT_EQ(b.line(0), "keep this part more");
}

TEST(Format, BlockMarkedFormatsBlockAndClearsMarks) {
  Buffer b({"a", "b", "", "c", "d"}, 'N');
  b.s.block_first = 1;
  b.s.block_last = 5;
  b.go(3, 0);
  edformatkey(b.s);
  EXPECT_EQ(b.line(0), "a b c d");
  EXPECT_EQ(b.line(1), "");
  EXPECT_EQ(b.s.block_first, 0);
  EXPECT_EQ(b.s.block_last, 0);
}

TEST(Format, LongWordIsBrokenNotLooped) {
  Buffer b({"x " + std::string(72, 'w'), std::string(30, 'w') + " end"}, 'Y');
  b.go(0, 0);
  edformatkey(b.s);
  expect_formatted(b, 0, 4);
  EXPECT_EQ(b.line(0), "x");
  EXPECT_EQ(b.line(1), std::string(73, 'w'));
}

// The 'f' in column 73 makes a 13-letter word out of the twelve b's, and that word must go down.
TEST(Format, NoLetterTwiceAfterWrapShift) {
  // Two full lines: typing at the end of the first carries its word and shifts the second
  // line's text into its last column; the refill must not repeat that letter.
  const std::string l0 = std::string(60, 'a') + " " + std::string(12, 'b');  // 73 chars
  const std::string l1 = std::string(40, 'c') + " " + std::string(32, 'd');  // 73 chars
  Buffer b({l0, l1, "ee", "", "z"}, 'Y');
  b.s.insert = true;
  b.go(0, 73);
  edtype(b.s, 'f');
  EXPECT_EQ(words_of(b.all()),
            words_of(l0 + "f " + l1 + " ee z"));
  expect_formatted(b, 0, 6);
}

// 222 characters are 18 words of 11 letters and a rest of six. Six words make a line of 71
// characters, so the words take three lines and the rest needs a fourth. In b the last line is
// "filler", so the extra line has no room; in c the end of the area is blank.
TEST(Format, NeedsMoreLinesThanAreaHasFree) {
  // Words run across the line ends (an import): refilled they need one more line.
  std::string text;
  while (text.size() < 3 * static_cast<std::size_t>(W)) text += "abcdefghijk ";
  text = text.substr(0, 3 * W);
  Buffer b;
  b.set_line(0, text);
  for (int k = 3; k < L; ++k) b.set_line(k, "filler");
  b.set_line(3, "");
  b.go(0, 0);
  const std::string before = b.all();
  edformatkey(b.s);
  EXPECT_EQ(b.all(), before);
  EXPECT_EQ(b.errors, std::vector<std::string>{kEndOfBuffer});
  // With room at the end the same refill makes the extra line and loses nothing.
  Buffer c;
  c.set_line(0, text);
  c.set_line(4, "below");
  c.go(0, 0);
  edformatkey(c.s);
  EXPECT_EQ(words_of(c.all()), words_of(text + " below"));
  expect_formatted(c, 0, 6);
}

// About one word in ten is drawn with up to 80 letters, so words above the 73-letter limit occur
// as well as ordinary ones.
TEST(Format, RandomParagraphsKeepEveryWord) {
  std::mt19937 rng(42);
  const int rounds = 300 * deep_factor();
  for (int round = 0; round < rounds; ++round) {
    Buffer b({}, 'Y');
    std::string text;
    const int nwords = 1 + rng() % 60;
    for (int i = 0; i < nwords; ++i) {
      const int len = 1 + rng() % (rng() % 10 == 0 ? 80 : 12);
      for (int j = 0; j < len; ++j) text += static_cast<char>('a' + rng() % 26);
      text += std::string(1 + rng() % 3, ' ');
    }
    const int start = rng() % 5;
    b.set_line(start, text);
    const int after = start + static_cast<int>(text.size()) / W + 2;
    b.set_line(after, "tail");
    const std::string all = b.all();
    b.go(start, 0);
    edformatkey(b.s);
    // A word of more than 73 letters comes back in pieces, so the letters are compared in every
    // round and the words only when no such word exists.
    ASSERT_EQ(letters(b.all()), letters(all)) << "round " << round;
    bool long_word = false;
    for (const std::string& w : words_of(all)) long_word = long_word || w.size() > 73;
    if (!long_word) {
      ASSERT_EQ(words_of(b.all()), words_of(all)) << "round " << round;
    }
    expect_formatted(b, 0, L - 1);
    // The EXPECT checks in the helper do not end the test; returning here keeps the output to the
    // first bad round.
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(Format, RandomTypingKeepsEveryCharacter) {
  std::mt19937 rng(7);
  const int rounds = 150 * deep_factor();
  for (int round = 0; round < rounds; ++round) {
    Buffer b({}, rng() % 2 ? 'Y' : 'N');
    std::string text;
    for (int k = 0; k < 6; ++k) {
      std::string line;
      while (true) {
        std::string w(1 + rng() % 9, static_cast<char>('a' + k));
        // Keeps each line to 72 characters or fewer, so no word touches column 73 and runs on into
        // the next line's first word.
        if (line.size() + w.size() + 1 > 72) break;
        line += (line.empty() ? "" : " ") + w;
      }
      b.set_line(k, line);
    }
    b.set_line(7, "end");
    b.s.insert = true;
    std::string expected_all = b.all();
    const int k = rng() % 6;
    const int c = rng() % static_cast<int>(b.line(k).size() + 1);
    b.go(k, c);
    // Type a word with a blank before and after: the word sequence gains exactly it.
    const std::string typed = " XYZ ";
    b.type(typed);
    // k * W + c is the cursor's offset when the grid is read as one string. The blanks around XYZ
    // keep it from fusing with its neighbours, even when the cursor stands inside a word.
    expected_all.insert(static_cast<std::size_t>(k * W + c), typed);
    ASSERT_EQ(words_of(b.all()), words_of(expected_all)) << "round " << round;
    // Only the length is checked: in rounds with automatic formatting off, a typed blank may stay
    // next to one already there.
    expect_short(b, 0, 12);
    ASSERT_TRUE(b.errors.empty());
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(Format, SplitWithRefillEqualsSplitThenRefill) {
  // Enter (and every wrap) with automatic formatting on splits and refills in one move; the
  // result must be what a plain split followed by the automatic-format check gives.
  std::mt19937 rng(5);
  for (int round = 0; round < 300 * deep_factor(); ++round) {
    std::vector<std::string> lines;
    const int n = 1 + rng() % 6;
    for (int k = 0; k < n; ++k) {
      std::string line;
      const int want = 10 + rng() % 63;
      while (static_cast<int>(line.size()) < want) {
        std::string w(1 + rng() % 10, static_cast<char>('a' + rng() % 26));
        if (line.size() + w.size() + 1 > 73) break;
        line += (line.empty() ? "" : " ") + w;
      }
      lines.push_back(line);
    }
    lines.push_back("");
    lines.push_back("after the paragraph");
    const int k = rng() % n;
    // c runs from 0 to the line's length inclusive, so splits that leave an empty upper or an
    // empty lower line are covered.
    const int c = rng() % (lines[k].size() + 1);

    Buffer a(lines, 'Y');
    a.go(k, c);
    edsplitline(a.s, true);

    // The reference result: the split is done on the line list by hand, then the cursor is put
    // where edsplitline leaves it and the check is called with the same column and row.
    std::vector<std::string> split = lines;
    split.insert(split.begin() + k + 1, lines[k].substr(c));
    split[k] = lines[k].substr(0, c);
    Buffer b(split, 'Y');
    b.go(k + 1, 0);
    edautoformat(b.s, 0, b.s.row);

    ASSERT_EQ(a.all(), b.all()) << "round " << round << " line " << k << " column " << c;
    // The end of text is compared too, since both paths have to keep it exact and equal bytes
    // alone would not show a stale value.
    ASSERT_EQ(a.s.eot, b.s.eot);
    ASSERT_EQ(a.abs_line(), k + 1);
    ASSERT_EQ(a.s.col, 0);
  }
}

// ---- blocks ----------------------------------------------------------------------------

std::vector<std::string> numbered(int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back("line " + std::to_string(i));
  return v;
}

TEST(Blocks, MarkRules) {
  Buffer b(numbered(10));
  b.go(4, 0);
  edmarkbegin(b.s);  // F5 alone: to the end of the area
  EXPECT_EQ(b.s.block_first, 5);
  EXPECT_EQ(b.s.block_last, L);
  b.go(6, 0);
  edmarkend(b.s);
  EXPECT_EQ(b.s.block_last, 7);
  b.go(1, 0);
  edmarkend(b.s);  // before the first mark: from line 1
  EXPECT_EQ(b.s.block_first, 1);
  EXPECT_EQ(b.s.block_last, 2);
}

TEST(Blocks, MoveBelowAndAbove) {
  Buffer b(numbered(8));
  b.s.block_first = 2;
  b.s.block_last = 3;
  b.go(5, 0);  // before line 6
  edblockput(b.s, true);
  EXPECT_EQ(b.lines(9), (std::vector<std::string>{"line 1", "line 4", "line 5", "line 2",
                                                  "line 3", "line 6", "line 7", "line 8", ""}));
  EXPECT_EQ(b.s.block_first, 0);
  // Taking the block out and putting it back in must count as a single move.
  EXPECT_EQ(b.s.buffer_moves, 1u);
  b.s.block_first = 7;
  b.s.block_last = 8;
  b.go(0, 0);
  edblockput(b.s, true);
  EXPECT_EQ(b.lines(9), (std::vector<std::string>{"line 7", "line 8", "line 1", "line 4",
                                                  "line 5", "line 2", "line 3", "line 6", ""}));
}

TEST(Blocks, MoveToLineRightAfterBlockChangesNothing) {
  Buffer b(numbered(6));
  b.s.block_first = 2;
  b.s.block_last = 3;
  b.go(3, 0);
  const std::string before = b.all();
  edblockput(b.s, true);
  EXPECT_EQ(b.all(), before);
}

TEST(Blocks, IntoItselfRefused) {
  for (bool move : {true, false}) {
    Buffer b(numbered(6));
    b.s.block_first = 2;
    b.s.block_last = 4;
    b.go(3, 0);
    const std::string before = b.all();
    edblockput(b.s, move);
    EXPECT_EQ(b.all(), before);
    EXPECT_EQ(b.errors, std::vector<std::string>{kBlockIntoItself});
    EXPECT_EQ(b.s.block_first, 2);
    EXPECT_EQ(b.s.block_last, 4);
  }
}

TEST(Blocks, Copy) {
  Buffer b(numbered(4));
  b.s.block_first = 1;
  b.s.block_last = 2;
  b.go(3, 0);
  edblockput(b.s, false);
  EXPECT_EQ(b.lines(7), (std::vector<std::string>{"line 1", "line 2", "line 3", "line 1",
                                                  "line 2", "line 4", ""}));
  EXPECT_EQ(b.s.block_first, 0);
}

// A copy of two lines shifts the lines from the cursor down by two, which would push "last" out.
TEST(Blocks, CopyOnFullBufferRefused) {
  Buffer b(numbered(4));
  b.set_line(L - 1, "last");
  b.s.block_first = 1;
  b.s.block_last = 2;
  b.go(3, 0);
  const std::string before = b.all();
  edblockput(b.s, false);
  EXPECT_EQ(b.all(), before);
  EXPECT_EQ(b.errors, std::vector<std::string>{kEndOfBuffer});
}

// From the cursor line, index L - 2, only two lines are left for a block of four. This case ends
// without an error box and still clears the marks, unlike the refusal on a full area.
TEST(Blocks, CopyThatDoesNotFitInsertsNothingButClearsMarks) {
  Buffer b(numbered(4));
  b.s.block_first = 1;
  b.s.block_last = 4;
  b.go(L - 2, 0);
  const std::string before = b.all();
  edblockput(b.s, false);
  EXPECT_EQ(b.all(), before);
  EXPECT_EQ(b.s.block_first, 0);
  EXPECT_TRUE(b.errors.empty());
}

TEST(Blocks, WithoutMarksRingsAndChangesNothing) {
  Buffer b(numbered(4));
  const std::string before = b.all();
  edblockput(b.s, true);
  edblockput(b.s, false);
  eddelblock(b.s);
  // One bell for each of the three calls.
  EXPECT_EQ(b.bells, 3);
  EXPECT_EQ(b.all(), before);
}

TEST(Blocks, DeleteRanges) {
  {
    Buffer b(numbered(6));
    b.go(3, 0);
    edmarkbegin(b.s);  // F5 alone + F9: from the cursor line to the end
    eddelblock(b.s);
    EXPECT_EQ(b.lines(4), (std::vector<std::string>{"line 1", "line 2", "line 3", ""}));
  }
  {
    Buffer b(numbered(6));
    b.go(3, 0);
    edmarkend(b.s);  // F6 alone + F9: from line 1 to the cursor line
    eddelblock(b.s);
    EXPECT_EQ(b.lines(3), (std::vector<std::string>{"line 5", "line 6", ""}));
    EXPECT_EQ(b.s.eot, W + 6);
  }
}

TEST(Blocks, RandomMovesNeverLoseALine) {
  std::mt19937 rng(3);
  for (int round = 0; round < 200 * deep_factor(); ++round) {
    // Every line holds distinct text and none is spare, so a move that dropped or doubled a line
    // would show.
    Buffer b(numbered(L));
    std::vector<std::string> before = b.lines(L);
    const int a = 1 + rng() % L;
    // L - a + 1 is at least 1, so z lies in a..L and the remainder is never taken by zero.
    const int z = a + rng() % (L - a + 1);
    b.s.block_first = a;
    b.s.block_last = z;
    b.go(rng() % L, 0);
    edblockput(b.s, true);
    std::vector<std::string> after = b.lines(L);
    // Only the set of lines counts here, not their order, which also covers the rounds where the
    // cursor lies in the block and the move is refused.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    ASSERT_EQ(after, before) << a << ".." << z;
  }
}

}  // namespace
}  // namespace mv::ed
