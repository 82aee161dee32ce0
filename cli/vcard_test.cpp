// The vCard reader and writer, and the mapping between cards and phone entries: folded and
// escaped text in both versions, the ways a card is malformed, a card written and read back.
#include "cli/vcard.h"

#include <gtest/gtest.h>

#include "cli/cli_testutil.h"
#include "cli/phone_card.h"
#include "cli/phone_match.h"

namespace mv::cli {
namespace {

Vcard one_card(const std::string& text) {
  std::vector<Vcard> cards;
  std::string error;
  EXPECT_TRUE(read_vcards(text, &cards, &error)) << error;
  EXPECT_EQ(cards.size(), 1u);
  return cards.empty() ? Vcard{} : cards[0];
}

TEST(Vcard, ReadsFoldedEscapedLinesOfBothVersions) {
  // Folded with a blank and with a tab, the second fold inside the two octets of "é"; LF alone
  // as line end on one line; a group; quoted and caret-encoded parameter values; a bare type.
  const std::string text =
      "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Dupont\\, Ren\r\n \xc3\r\n\t\xa9 \\; Co\\\\\r\n"
      "item1.ADR;TYPE=\"home,pref\";LABEL=\"1 rue ^'Haute^'^n75001\":;;1 rue Haute\\, "
      "B\\;2;Paris;;75001;France\n"
      "TEL;CELL:+33 1 23\r\nnote:line one\\nline two\\N3\r\nEND:VCARD\r\n";
  const Vcard c = one_card(text);
  EXPECT_EQ(c.version, "4.0");
  EXPECT_EQ(c.line, 1);
  ASSERT_NE(c.first("FN"), nullptr);
  EXPECT_EQ(text_value(c.first("FN")->value), "Dupont, Ren\xc3\xa9 ; Co\\");
  const VcardProperty* adr = c.first("ADR");
  ASSERT_NE(adr, nullptr);
  EXPECT_EQ(adr->group, "item1");
  EXPECT_EQ(adr->line, 6);
  EXPECT_TRUE(adr->has_type("HOME"));
  EXPECT_TRUE(adr->has_type("pref"));
  EXPECT_FALSE(adr->has_type("work"));
  EXPECT_EQ(adr->param("LABEL"), std::vector<std::string>{"1 rue \"Haute\"\n75001"});
  const auto parts = components(adr->value);
  ASSERT_EQ(parts.size(), 7u);
  EXPECT_EQ(parts[2], std::vector<std::string>{"1 rue Haute, B;2"});
  EXPECT_EQ(parts[3], std::vector<std::string>{"Paris"});
  EXPECT_EQ(parts[6], std::vector<std::string>{"France"});
  EXPECT_TRUE(c.first("TEL")->has_type("cell"));
  EXPECT_EQ(text_value(c.first("NOTE")->value), "line one\nline two\n3");
  // Two cards, 3.0, empty lines between them, lower-case names.
  std::vector<Vcard> cards;
  std::string error;
  ASSERT_TRUE(
      // Lines of blanks before, between and after the cards.
      read_vcards("  \nbegin:vcard\nversion:3.0\nfn:A\nend:vcard\n\n \t\nBEGIN:VCARD\n"
                  "VERSION:3.0 \nFN:B\nTEL;TYPE=work,voice:1\nEND:VCARD \n  \n",
                  &cards, &error))
      << error;
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[1].line, 8);
  EXPECT_EQ(cards[1].first("FN")->value, "B");
  EXPECT_TRUE(cards[1].first("TEL")->has_type("VOICE"));
}

TEST(Vcard, MalformedTextIsRefusedNamingTheLine) {
  const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nEND:VCARD\r\n";
  const struct {
    std::string text, error;
  } cases[] = {
      {"", "no BEGIN:VCARD"},
      {"\r\n\r\n", "no BEGIN:VCARD"},
      {"hello world\r\n", "line 1: HELLO: no ':'"},
      {"#!x\r\n", "line 1: not a vCard line"},
      {"FN:A\r\n", "line 1: outside BEGIN:VCARD"},
      {"END:VCARD\r\n", "line 1: END without BEGIN:VCARD"},
      {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\n", "line 1: the card is not ended"},
      {"BEGIN:VCARD\r\nVERSION:3.0\r\nBEGIN:VCARD\r\n", "line 3: BEGIN:VCARD inside the card"},
      {"BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n", "line 1: the card has no VERSION"},
      {"BEGIN:VCARD\r\nVERSION:2.1\r\nFN:A\r\nEND:VCARD\r\n", "line 2: vCard version 2.1"},
      {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN A\r\nEND:VCARD\r\n", "line 3: FN: no ':'"},
      {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN;X=\"open:A\r\nEND:VCARD\r\n",
       "line 3: FN: a quote left open"},
      {"BEGIN:VCARD\r\nVERSION:3.0\r\nTEL;=x:1\r\nEND:VCARD\r\n",
       "line 3: TEL: a parameter without"},
      {"BEGIN:VCARD\r\nVERSION:3.0\r\nEND:VEVENT\r\n", "line 3: END:VEVENT in a card"},
      {card + "FN:B\r\n", "line 5: outside BEGIN:VCARD"},
      {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\xff\r\nEND:VCARD\r\n", "line 3: not UTF-8"},
      {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A" + std::string(1, '\0') + "B\r\nEND:VCARD\r\n",
       "holds a NUL byte"},
  };
  for (const auto& c : cases) {
    std::vector<Vcard> cards;
    std::string error;
    EXPECT_FALSE(read_vcards(c.text, &cards, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    EXPECT_TRUE(cards.empty());
  }
}

TEST(Vcard, AWrittenCardIsFoldedAndReadsBack) {
  Vcard c;
  VcardProperty p;
  p.name = "NOTE";
  const std::string long_text = "Caf\xc3\xa9, th\xc3\xa9; \\ and more\n" + std::string(60, 'x') +
                                "\xe2\x82\xac" + std::string(80, 'y');
  p.value = escape_text(long_text);
  p.params.push_back({"TYPE", {"a,b", "c\"d"}});
  c.properties.push_back(p);
  const std::string text = write_vcard(c);
  ASSERT_NO_FATAL_FAILURE(testing::expect_folded_lines(text));
  EXPECT_EQ(text.rfind("BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE;TYPE=\"a,b\",c d:Caf", 0), 0u) << text;
  const Vcard back = one_card(text);
  ASSERT_NE(back.first("NOTE"), nullptr);
  EXPECT_EQ(text_value(back.first("NOTE")->value), long_text);
  EXPECT_EQ(structured_value({"a;b", "c,d", ""}), "a\\;b;c\\,d;");
}

TEST(PhoneCard, ACardGivesTheEntryAsTheListKeepsIt) {
  const struct {
    std::string card;
    PhoneEntry want;
    std::size_t cuts;
  } cases[] = {
      // FN as the name; the street with the extended address, code and locality, region and
      // country; a 3.0 TEL without a type is a voice number and wins over the fax before it.
      {"VERSION:3.0\nFN:Smith\\, John\nN:Smith;John;;;\n"
       "ADR;TYPE=work:;Suite 5;1 Main St;Springfield;IL;62701;USA\nADR:;;2 Other St;;;;\n"
       "TEL;TYPE=fax:111\nTEL:555-1234\nTEL;TYPE=cell:999",
       {"Smith, John", {"1 Main St, Suite 5", "62701 Springfield", "IL, USA"}, "555-1234"},
       0},
      // No FN: N as "Family, Given Additional"; 4.0: a TEL without a type is no voice number,
      // the cell one after it is taken; a tel: URI without its scheme, its extension in words.
      {"VERSION:4.0\nN:M\xc3\xbcller;Zo\xc3\xab;Anna;Dr.;\nTEL;TYPE=home:tel:030\n"
       "TEL;VALUE=uri;TYPE=\"cell,text\":tel:+49-30-1234;ext=5",
       {"M\x81ller, Zo\x89 Anna", {"", "", ""}, "+49-30-1234 ext. 5"},
       0},
      // Only a post office box; an empty FN falls back to N without a family name; line ends
      // in the street become ", ".
      {"VERSION:4.0\nFN:\nN:;Cher;;;\nADR:PO Box 7;;;Paris;;;\nTEL;TYPE=work:1",
       {"Cher", {"PO Box 7", "Paris", ""}, "1"},
       0},
      {"VERSION:3.0\nFN:A\nADR:;;Line 1\\nLine 2;;;;", {"A", {"Line 1, Line 2", "", ""}, ""}, 0},
      // A 3.0 number is text: "tel:" in it stays, unless VALUE=uri.
      {"VERSION:3.0\nFN:A\nTEL:tel:5", {"A", {"", "", ""}, "tel:5"}, 0},
      {"VERSION:3.0\nFN:A\nTEL;VALUE=uri:tel:5", {"A", {"", "", ""}, "5"}, 0},
      // Too long: cut to 30 and 20, each cut told.
      {"VERSION:3.0\nFN:" + std::string(35, 'n') + "\nTEL:+1 (555) 123-4567 ext 89",
       {std::string(30, 'n'), {"", "", ""}, "+1 (555) 123-4567 ex"},
       2},
  };
  for (const auto& c : cases) {
    const Vcard card = one_card("BEGIN:VCARD\n" + c.card + "\nEND:VCARD\n");
    const CardEntry e = card_entry(card);
    EXPECT_EQ(e.entry, c.want) << c.card;
    EXPECT_EQ(e.cuts.size(), c.cuts) << c.card;
  }
  const CardEntry cut = card_entry(
      one_card("BEGIN:VCARD\nVERSION:3.0\nFN:A\nTEL:" + std::string(25, '1') + "\nEND:VCARD\n"));
  ASSERT_EQ(cut.cuts.size(), 1u);
  EXPECT_EQ(cut.cuts[0], "the number \"" + std::string(25, '1') + "\" cut to 20 characters: \"" +
                             std::string(20, '1') + "\"");
}

TEST(PhoneCard, AnEntryWrittenAsACardComesBackTheSame) {
  const PhoneEntry entries[] = {
      {"Smith, John Paul", {"1 Main Street", "Springfield", "IL"}, "555-1234"},
      {"M\x81ller, Zo\x89; & Co",
       {"Hauptstra\xe1"
        "e 5",
        "", ""},
       ""},
      {"Cher", {"", "", ""}, "(030) 1234"},
  };
  for (const PhoneEntry& e : entries) {
    const std::string text = write_vcard(entry_card(e, "uid-1"));
    const Vcard c = one_card(text);
    EXPECT_EQ(card_entry(c).entry, e) << text;
    EXPECT_EQ(c.first("UID")->value, "uid-1");
    EXPECT_EQ(c.first("ADR") != nullptr, !e.address[0].empty()) << text;
    EXPECT_EQ(c.first("TEL") != nullptr, !e.phone.empty()) << text;
  }
  // N: the family name before the first comma, the rest the given names.
  EXPECT_NE(write_vcard(entry_card(entries[0], "u")).find("\r\nN:Smith;John Paul;;;\r\n"),
            std::string::npos);
  EXPECT_NE(write_vcard(entry_card(entries[2], "u")).find("\r\nN:Cher;;;;\r\n"), std::string::npos);
}

TEST(PhoneMatch, NameAndNumberMakeTheSameEntry) {
  const PhoneEntry stored{
      "Smith, John" + std::string(19, ' '), {"a", "", ""}, "555-1234" + std::string(12, ' ')};
  PhoneEntrySet set;
  set.add(stored);
  const struct {
    PhoneEntry e;
    bool same;
  } cases[] = {
      {{"Smith, John", {"", "", ""}, "555-1234"}, true},  // blanks and address do not count
      {{"smith, john", {"a", "", ""}, "555-1234"}, false},
      {{"Smith, John", {"a", "", ""}, "555-1235"}, false},
      {{"Smith, John", {"a", "", ""}, ""}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_phone_entry(stored, c.e), c.same) << c.e.name << " " << c.e.phone;
    EXPECT_EQ(set.contains(c.e), c.same);
  }
}

}  // namespace
}  // namespace mv::cli
