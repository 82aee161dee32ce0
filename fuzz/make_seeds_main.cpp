// The seed maker: writes the seed inputs of every target into OUT/NAME/, from files the
// programs' own code writes. Usage: fuzz_make_seeds OUT HELPFILE INSTALLSCRIPT
//   isam_pair, startup  the calendar's pair after its first start, with notes, phone entries,
//                       deleted and rewritten notes (free blocks), without its index file, and
//                       the damaged pairs that once locked a user out;
//   dump_load           the dumps of those pairs (mvdb dump);
//   note_import         the notes as an export writes them (CR LF lines), and odd texts;
//   help_file           the built help file; install_script  the package's script with keys;
//   key_decoder         what terminals send for keys, the mouse and breaks.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "calendar/calendar_db.h"
#include "calendar/dates.h"
#include "calendar/holiday_store.h"
#include "calendar/startup_db.h"
#include "fuzz/fuzz_target.h"
#include "kit/yes_no.h"
#include "platform/headless.h"
#include "tools/dump_format.h"
#include "transfer/note_export.h"

namespace {

namespace fs = std::filesystem;

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string note(int i) {
  std::string t;
  for (int l = 0; l < 1 + i % 4; ++l) {
    std::string line = "Line " + std::to_string(l) + " of note " + std::to_string(i) +
                       (i % 3 ? "\tcall ^Bob^" : "");
    line.resize(74, ' ');
    t += line;
  }
  return t;
}

// The calendar's first start in the current directory, headless.
void first_start() {
  mv::HeadlessScope hs;
  hs.dev().push_key(0x1C0D);
  mv::cal::ProgramState st;
  mv::cal::startup_open_database(st);
  mv::cal::load_configuration(st);
  isamclose(mv::cal::database(st));
}

// A pair: what the calendar's files hold now.
std::string pair(bool with_index = true) {
  return mv::fuzz::join_parts(
      {read("MORVANDA.DB"), with_index ? read("MORVANDA.IDX") : std::string()});
}

std::string dump() {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* out = open_memstream(&buf, &len);
  std::string err;
  mvdb::dump_database("morvanda", out, &err);
  std::fclose(out);
  std::string text(buf, len);
  std::free(buf);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fuzz_make_seeds OUT HELPFILE INSTALLSCRIPT\n");
    return 2;
  }
  const std::string out = fs::absolute(argv[1]).string();
  const std::string help = read(argv[2]);
  const std::string script = read(argv[3]);
  mv::kit::set_echo_hold_ms(0);
  const std::string work = mv::fuzz::scratch_dir();
  (void)work;

  first_start();
  const std::string first_db = read("MORVANDA.DB"), first_idx = read("MORVANDA.IDX");
  write(out + "/startup/first_start", pair());
  write(out + "/isam_pair/first_start",
        mv::fuzz::join_parts(
            {first_db, first_idx, std::string("19920101\0hhmmss\0x\0N\0a note\0", 27)}));
  write(out + "/dump_load/first_start", dump());

  // Notes, phone entries, deletes and rewrites.
  {
    ISAMDB* db = isamopen("morvanda");
    ISAMIDX* phone = isamgetindex(db, mv::cal::kPhoneIndex);
    for (int i = 0; i < 24; ++i)
      mv::cal::write_note(db, mv::cal::date_text(mv::cal::Date{2027, 1 + i % 12, 1 + i}), note(i));
    for (const char* name : {"Ann Smith", "Bob Jones", "Cecile"}) {
      mv::cal::CalendarRecord r{
          "", "", name, "P",
          std::string(name) + std::string(20, ' ') + "1 Road" + std::string(30, ' ') + "555-1234"};
      mv::cal::add_record(db, phone, r);
    }
    ISAMIDX* dt = isamgetindex(db, mv::cal::kDateIndex);
    for (int i = 0; i < 24; i += 5)
      if (mv::cal::note_exists(db, dt, mv::cal::date_text(mv::cal::Date{2027, 1 + i % 12, 1 + i})))
        isamdelete(db, dt);
    for (int i = 1; i < 24; i += 7)
      mv::cal::write_note(db, mv::cal::date_text(mv::cal::Date{2027, 1 + i % 12, 1 + i}),
                          note(i + 3));
    isamclose(db);
  }
  write(out + "/startup/notes", pair());
  write(out + "/startup/notes_without_index", pair(false));
  write(out + "/isam_pair/notes", mv::fuzz::join_parts({read("MORVANDA.DB"), read("MORVANDA.IDX"),
                                                        std::string("N\0"
                                                                    "20270102\0",
                                                                    11)}));
  write(out + "/isam_pair/notes_without_index",
        mv::fuzz::join_parts({read("MORVANDA.DB"), "", ""}));
  write(out + "/dump_load/notes", dump());
  // The damaged pairs that locked the calendar: a record whose Switch is longer than the key
  // buffer, and a record without its NUL bytes followed by a block running past the end.
  const std::string long_switch =
      std::string("20270102\0hhmmss\0\0", 17) + std::string(600, 'S') + '\0' + "note" + '\0';
  const std::string block = std::string{static_cast<char>(long_switch.size() & 0xFF),
                                        static_cast<char>(long_switch.size() >> 8)} +
                            long_switch;
  write(out + "/startup/overlong_switch", mv::fuzz::join_parts({first_db + block, first_idx}));
  write(out + "/startup/no_nul_then_past_the_end",
        mv::fuzz::join_parts(
            {first_db + std::string("\x03\x00\x32\x01\x01\xf4\x01\x7a\x7a", 9), first_idx}));
  write(out + "/startup/empty", "");

  // Exports of the notes, as writenote writes them (CR LF lines), and odd texts.
  for (int i = 0; i < 3; ++i) {
    std::string text;
    for (const std::string& l : mv::transfer::note_text_lines(note(i * 4 + 3))) text += l + "\r\n";
    write(out + "/note_import/export" + std::to_string(i), text);
  }
  write(out + "/note_import/odd",
        std::string("tab\there\0nul\rcr\n\n") + std::string(80, 'w') + "\x1a" + "after the end");

  write(out + "/help_file/morvanda_hlp", help);
  write(out + "/install_script/package",
        mv::fuzz::join_parts({script, std::string("\0\0\x01\0\x05\x06\0\0\0", 9)}));
  write(out + "/install_script/package_escape",
        mv::fuzz::join_parts({script, std::string("\x01", 1)}));

  const char* keys[] = {"\x03\x1b[A\x1b[1;5H\x1bOP\x1b[15~\x1b[<0;10;5M\x1b[<0;10;5m\rq\x7f",
                        "\x10\x1bO4666666666A\x1b[1;4666666666A",
                        "\x07\xc3\xa9\x1b\x1b[A\x1b[[A\x1bOa\x1b[200~pasted\x1b[201~\x1b[I",
                        "\x01\x1b[M !!\x1b[M#!!\x1bx\x1b"
                        "1\x88"};
  for (std::size_t i = 0; i < std::size(keys); ++i)
    write(out + "/key_decoder/keys" + std::to_string(i), keys[i]);
  std::printf("seeds written to %s\n", out.c_str());
  return 0;
}
