// The notes the benchmarks fill a calendar with: everyday words in lines of 74 characters.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// The text of the i-th day's note: 1 + (i * 7) % 10 lines, each as many words as fit in 72
// characters, blank-padded to 74. w is where the next word begins in the word list; it runs on
// from one note to the next.
inline std::string note_words(int i, std::size_t& w) {
  static const std::string words =
      "call the dentist about the appointment on friday buy milk bread and eggs meet anna "
      "for lunch at noon pay the electricity bill send the report to the office water the "
      "plants in the garden pick up the parcel from the post office ";
  const int lines = 1 + (i * 7) % 10;
  std::string text;
  for (int l = 0; l < lines; ++l) {
    std::string row;
    for (;;) {
      const std::size_t e = words.find(' ', w);
      const std::string word = words.substr(w, e - w);
      if (row.size() + word.size() + 1 > 72) break;
      row += (row.empty() ? "" : " ") + word;
      w = (e + 1) % words.size();
    }
    row.resize(74, ' ');
    text += row;
  }
  return text;
}

}  // namespace bench
