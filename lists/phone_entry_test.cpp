// The phone record's layout: five parts, separators, widths, and bytes that could split it.
#include "lists/phone_entry.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mv {
namespace {

TEST(PhoneRecord, LayoutOfTheFiveParts) {
  PhoneEntry e{"Ann Smith", {"1 Main St", "", "Springfield"}, "(555) 123-4567"};
  const cal::CalendarRecord rec = phone_record(e);
  EXPECT_EQ(rec.date, "");
  EXPECT_EQ(rec.time, "");
  EXPECT_EQ(rec.sw, "P");
  // The name has 9 characters, so 21 blanks fill it to 30.
  EXPECT_EQ(rec.short_note, "Ann Smith" + std::string(21, ' '));
  ASSERT_EQ(rec.note.size(), 144u);
  // Each text part and its separator take 31 bytes, so the separators stand at 30, 61, 92 and 123.
  for (std::size_t at : {30u, 61u, 92u, 123u}) EXPECT_EQ(rec.note[at], '\xFF') << at;
  EXPECT_EQ(std::count(rec.note.begin(), rec.note.end(), '\xFF'), 4);
  EXPECT_EQ(rec.note.substr(0, 30), rec.short_note);
  EXPECT_EQ(rec.note.substr(62, 30), std::string(30, ' '));
  EXPECT_EQ(rec.note.substr(124), "(555) 123-4567      ");
  // Read back: every part at its full width.
  const PhoneEntry back = parse_phone_note(rec.note);
  // Parsing does not trim: the padding comes back with the text, so back does not equal e.
  EXPECT_EQ(back.name, rec.short_note);
  EXPECT_EQ(back.address[2], "Springfield" + std::string(19, ' '));
  EXPECT_EQ(back.phone, "(555) 123-4567      ");
}

TEST(PhoneRecord, NumberOfTwentyTwoIsStoredAsItsFirstTwenty) {
  PhoneEntry e;
  e.phone = "1234567890123456789012";
  // The number starts at 124, after four parts of 31 bytes; its last two digits are cut.
  EXPECT_EQ(phone_note(e).substr(124), "12345678901234567890");
}

TEST(PhoneRecord, SeparatorAndZeroBytesInsideAPartBecomeBlanks) {
  // The lengths 8 and 5 are given because the constructor would otherwise stop at the embedded
  // zero. The split literals keep b from being read as part of the hex escape, and 3 as part of
  // the octal one.
  PhoneEntry e{std::string("Jo\xFFnes\0x", 8),
               {"a\xFF"
                "b",
                "", ""},
               std::string("12\0"
                           "34",
                           5)};
  const std::string note = phone_note(e);
  EXPECT_EQ(note.size(), 144u);
  EXPECT_EQ(std::count(note.begin(), note.end(), '\xFF'), 4) << "still five parts";
  EXPECT_EQ(note.find('\0'), std::string::npos);
  const PhoneEntry back = parse_phone_note(note);
  EXPECT_EQ(back.name.substr(0, 8), "Jo nes x");
  EXPECT_EQ(back.address[0].substr(0, 3), "a b");
  EXPECT_EQ(back.phone.substr(0, 5), "12 34");
  // phone_part sets the flag but does not clear it, so the false case has to be checked before the
  // call that finds a zero byte.
  bool replaced = false;
  phone_part("plain", 10, &replaced);
  EXPECT_FALSE(replaced);
  phone_part(std::string("a\0", 2), 10, &replaced);
  EXPECT_TRUE(replaced);
}

TEST(PhoneRecord, ShortOrDamagedNotesReadWithoutOverrun) {
  struct Case {
    std::string note;
    std::string name, addr1, phone;
  } cases[] = {
      {"", "", "", ""},
      {"only a name", "only a name", "", ""},
      {"n\xFF"
       "a1\xFF\xFF\xFF"
       "555",
       "n", "a1", "555"},
      {"n\xFF\xFF\xFF\xFF"
       "5\xFF"
       "extra part",
       "n", "", "5"},
      {std::string(40, 'x') + "\xFF" + std::string(40, 'y'), std::string(30, 'x'),
       std::string(30, 'y'), ""},
      {"\xFF\xFF\xFF\xFF" + std::string(30, '9'), "", "", std::string(22, '9')},
  };
  // An overlong part is cut only after the split: 40 x's give a name of 30, and the next part
  // still starts after the separator at 40. A sixth part is ignored.
  for (const Case& c : cases) {
    const PhoneEntry e = parse_phone_note(c.note);
    EXPECT_EQ(e.name, c.name) << c.note;
    EXPECT_EQ(e.address[0], c.addr1) << c.note;
    EXPECT_EQ(e.phone, c.phone) << c.note;
  }
}

}  // namespace
}  // namespace mv
