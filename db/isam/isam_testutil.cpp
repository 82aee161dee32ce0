/*
 * Gives each test a directory of its own and reads back what the engine stored there. SetUp and
 * TearDown bracket a test, and the file helpers resolve names against that directory. The record
 * helpers go through the engine's calls, while length_word decodes raw bytes already read from a
 * data file.
 */
#include "db/isam/isam_testutil.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "db/isam/internal.h"

namespace isamtest {

void DriveTest::SetUp() {
  char tmpl[] = "/tmp/isamtest_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  char buf[4096];
  ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
  old_cwd_ = buf;
  setenv("MORVANDA_DRIVE_C", dir_.c_str(), 1);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
}

void DriveTest::TearDown() {
  isamexit();
  // The process must leave the directory before it is removed, and later tests start from the old
  // one.
  ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
  unsetenv("MORVANDA_DRIVE_C");
  std::string cmd = "rm -rf '" + dir_ + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
}

std::int64_t DriveTest::file_size(const std::string& file) const {
  // Opening at the end makes tellg the size; a file that cannot be opened gives -1.
  std::ifstream f(host(file), std::ios::binary | std::ios::ate);
  return f ? static_cast<std::int64_t>(f.tellg()) : -1;
}

std::vector<unsigned char> DriveTest::read_file(const std::string& file) const {
  std::ifstream f(host(file), std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void DriveTest::write_file(const std::string& file, const std::vector<unsigned char>& bytes) const {
  std::ofstream f(host(file), std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<const char*> image(const std::vector<std::string>& v) {
  std::vector<const char*> p;
  for (const std::string& s : v) p.push_back(s.c_str());
  p.push_back(nullptr);
  return p;
}

// The length is asked first to size the buffer, with one byte to spare. The pointer array starts
// out null and has one slot more than there are fields, so the loop below stops at a null.
std::vector<std::string> read_record(ISAMDB* db, ISAMIDX* idx, int* rc) {
  int len = 0;
  int r = isamreclen(db, idx, &len);
  if (rc != nullptr) *rc = r;
  if (r != 1) return {};
  std::vector<char> buf(static_cast<std::size_t>(len) + 1);
  std::vector<char*> f(static_cast<std::size_t>(isamfieldcount(db)) + 1);
  r = isamread(db, idx, f.data(), buf.data(), len + 1);
  if (rc != nullptr) *rc = r;
  if (r != 1) return {};
  std::vector<std::string> out;
  for (char* p : f) {
    if (p == nullptr) break;
    out.emplace_back(p);
  }
  return out;
}

std::int32_t current_position(ISAMIDX* idx) {
  if (idx->number == 0) return idx->position;
  std::int32_t d = 0;
  return cbtcurrent(idx->bt, &d) == 1 ? d : 0;
}

// Low byte first; the cast carries the sign, so F4 FF gives -12, a free block of 12 bytes. Both
// bytes must lie inside the image.
int length_word(const std::vector<unsigned char>& file, std::int32_t pos) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(file[static_cast<std::size_t>(pos)] |
                                                             (file[static_cast<std::size_t>(pos) + 1] << 8)));
}

void delete_every(ISAMDB* db, ISAMIDX* idx, int every, int phase) {
  int k = 0;
  for (int r = isamfirst(db, idx); r == 1; ++k) {
    if (k % every == phase) {
      ASSERT_EQ(isamdelete(db, idx), 1);
      // The delete has already moved idx on, so calling isamnext here would skip a record. k
      // counts deleted records too: every 3 with phase 1 deletes records 1, 4, 7.
      r = idx->state;
    } else {
      r = isamnext(db, idx);
    }
  }
}

bool deep() {
  const char* d = std::getenv("MORVANDA_DEEP");
  return d != nullptr && std::string(d) == "1";
}

int iterations(int base, int factor) { return deep() ? base * factor : base; }

}  // namespace isamtest
