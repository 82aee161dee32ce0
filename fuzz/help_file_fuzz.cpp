// The help file: the input is a MORVANDA.HLP. Every category of its index is found by number
// and by name and read page by page; then the calendar's help window shows the categories the
// program uses, headless, paged and followed along a cross-reference, until Esc. Properties:
// no crash, and every page read is a page of the category asked for (its number at most the
// number asked).
#include <string>

#include "fuzz/fuzz_target.h"
#include "fuzz/memory_file.h"
#include "kit/help.h"
#include "kit/help_file.h"
#include "kit/key_reader.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "setup/help_setup.h"

namespace {

using mv::fuzz::MemoryFileSystem;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = mv::fuzz::scratch_dir();
  MemoryFileSystem& fs = mv::fuzz::fresh_memory_files();
  const std::string path = dir + "/MORVANDA.HLP";
  fs.put(path, MemoryFileSystem::Bytes(data, data + size));

  {
    std::unique_ptr<mv::kit::HelpFile> f = mv::kit::HelpFile::open(path);
    FUZZ_CHECK(f != nullptr, "the help file does not open");
    // At most about 400 lines read, so that an input costs little whatever its size.
    int lines = 0, found = 0;
    for (const mv::kit::HelpFile::Entry& e : f->entries()) {
      if (lines > 400) break;
      if (++found <= 16) {  // each find walks the index
        f->find(e.number);
        f->find(e.name);
      }
      for (int p = 0; p < 8 && lines <= 400; ++p) {
        mv::kit::HelpPage page = f->page(e.offset, p);
        FUZZ_CHECK(page.number <= p,
                   "page " + std::to_string(page.number) + " given for page " + std::to_string(p));
        for (const std::string& line : page.lines) {
          ++lines;
          mv::kit::split_help_line(line);
          mv::kit::shown_help_line(line);
        }
        if (!page.more || page.number < p) break;
      }
    }
  }

  // The window, as the calendar defines it, over each category the program uses: the pages
  // turned, a cross-reference chosen, Esc.
  static const bool defined = [] {
    mv::setup::define_program_help();
    return true;
  }();
  (void)defined;
  mv::kit::set_help_directories({dir});
  const int keys[] = {mv::key::PgDn, mv::key::PgDn, mv::key::PgUp, mv::key::Down, mv::key::Enter,
                      mv::key::PgDn, 'a',           mv::key::Esc,  mv::key::Esc,  mv::key::Esc};
  const std::vector<int>& categories = mv::setup::program_help_categories();
  const std::size_t shown = std::min<std::size_t>(categories.size(), 1 + (size % 2));
  for (std::size_t i = 0; i < shown; ++i) {
    mv::HeadlessScope hs;
    for (int k : keys) hs.dev().push_key(k);
    mv::kit::set_help_category(categories[(i * 5 + size) % categories.size()]);
    try {
      mv::kit::show_help();
    } catch (const mv::HeadlessExhausted&) {
      // A message waiting for a key after the last one: the window is left there.
    }
  }
  return 0;
}
