/*
 * Gives tests a scratch working directory, an orderly database close, record listings and
 * whole-file access. The working directory belongs to the whole process, so nested guards must end
 * in reverse order.
 */
#include "calendar/calendar_db_testutil.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace mv::cal::testing {

TempCwd::TempCwd() {
  old_ = std::filesystem::current_path().string();
  std::string tmpl = (std::filesystem::temp_directory_path() / "caldbXXXXXX").string();
  // mkdtemp overwrites the six X's in place, so tmpl then holds the real name.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
  std::filesystem::current_path(path_);
}

TempCwd::~TempCwd() {
  std::error_code ec;
  // Step out before deleting; the error code keeps the destructor from throwing.
  std::filesystem::current_path(old_, ec);
  std::filesystem::remove_all(path_, ec);
}

void close_database(ProgramState& st) {
  if (st.db != nullptr) isamclose(database(st));
  // Cleared so that a repeated call, as in a fixture's teardown, does not close twice.
  st.db = nullptr;
  st.database_lock.reset();
}

std::vector<CalendarRecord> all_records(ISAMDB* db) {
  std::vector<CalendarRecord> out;
  ISAMIDX* phys = isamgetindex(db, "Physical Index");
  if (phys == nullptr) return out;
  for (int r = isamfirst(db, phys); r == ISAM_OK; r = isamnext(db, phys)) {
    CalendarRecord rec;
    // An unreadable record ends the walk, keeping those already read.
    if (read_current(db, phys, rec) != ISAM_OK) break;
    out.push_back(rec);
  }
  return out;
}

std::map<std::string, int> count_by_switch(ISAMDB* db) {
  std::map<std::string, int> m;
  for (const auto& r : all_records(db)) ++m[r.sw];
  return m;
}

std::string note_lines(const std::vector<std::string>& lines) {
  std::string s;
  for (std::string l : lines) {
    // Pads or cuts to 74 characters without a separator: two lines give 148.
    l.resize(74, ' ');
    s += l;
  }
  return s;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A file that cannot be opened reads as empty.
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace mv::cal::testing
