// Typing speed of the note editor on a full note: 156 of the 159 lines hold paragraphs, the
// characters are typed in insert mode into the first paragraph with automatic formatting on,
// so every line's end carries a word down and refills the paragraph below. Reported as typed
// characters per second ("items_per_second"), with and without painting into the screen.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "editor/paragraph.h"
#include "editor/text_buffer.h"
#include "editor/text_window.h"

namespace {

using namespace mv::ed;

std::vector<std::uint8_t> full_note() {
  const std::string words =
      "the quick brown fox jumps over the lazy dog while the cat sleeps on the warm mat near "
      "the kitchen window and the rain keeps falling on the old tin roof all afternoon ";
  std::vector<std::uint8_t> area(kNoteCapacity, ' ');
  std::size_t w = 0;
  for (int line = 0; line < kNoteLines - 3; ++line) {
    if (line % 7 == 6) continue;  // a blank line after every six lines of text
    std::string text;
    for (;;) {
      std::size_t e = words.find(' ', w);
      std::string word = words.substr(w, e - w);
      if (text.size() + word.size() + 1 > 72) break;
      text += (text.empty() ? "" : " ") + word;
      w = (e + 1) % words.size();
    }
    std::copy(text.begin(), text.end(), area.begin() + line * kNoteWidth);
  }
  return area;
}

void type_into_full_note(benchmark::State& state, bool painted) {
  const std::vector<std::uint8_t> note = full_note();
  std::vector<std::uint8_t> area = note;
  TEXTWIN* w = nullptr;
  if (painted) {
    w = twopen(2, 3, 21, 76);
    twshow(w);
  }
  EDITSTATE s;
  s.auto_format = 'Y';
  s.scroll_lock = [] { return false; };
  s.error = [](const char*) {};
  std::uint64_t moves = 0;
  auto start = [&] {
    moves += s.buffer_moves;
    s.buffer_moves = 0;
    area = note;
    edinit(s, w, area.data(), kNoteCapacity);
    s.insert = true;
    s.row = 1;
    s.col = 10;
  };
  start();
  const std::string typed = "several more words typed into the paragraph ";
  std::size_t i = 0;
  for (auto _ : state) {
    edtype(s, typed[i]);
    if (++i == typed.size()) i = 0;
    if (!edlineblank(s, s.L - 1) || edline(s) > 100) {
      state.PauseTiming();
      start();
      state.ResumeTiming();
    }
  }
  moves += s.buffer_moves;
  state.SetItemsProcessed(state.iterations());
  state.counters["buffer_moves_per_char"] =
      benchmark::Counter(static_cast<double>(moves) / static_cast<double>(state.iterations()));
  if (w) twclose(w);
}

void BM_TypeFullNote(benchmark::State& state) { type_into_full_note(state, false); }
void BM_TypeFullNotePainted(benchmark::State& state) { type_into_full_note(state, true); }

BENCHMARK(BM_TypeFullNote);
BENCHMARK(BM_TypeFullNotePainted);

}  // namespace

BENCHMARK_MAIN();
