// Helpers of the record manager's tests: a private drive C: per test, and small wrappers that
// turn record images into strings and back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/isam/isam.h"

namespace isamtest {

// Each test runs with drive C: mounted on a fresh temporary directory that is also the working
// directory, so "TESTDB" is the host file <dir>/TESTDB.DB. TearDown shuts the record manager
// down (isamexit) and removes the directory.
class DriveTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string host(const std::string& file) const { return dir_ + "/" + file; }
  std::int64_t file_size(const std::string& file) const;
  std::vector<unsigned char> read_file(const std::string& file) const;
  void write_file(const std::string& file, const std::vector<unsigned char>& bytes) const;
  std::string dir_;

 private:
  std::string old_cwd_;
};

// A record image over the strings of v (valid while v lives).
std::vector<const char*> image(const std::vector<std::string>& v);

// Reads the current record of idx as strings (the whole record); empty on failure, with the
// result in *rc when given.
std::vector<std::string> read_record(ISAMDB* db, ISAMIDX* idx, int* rc = nullptr);

// The record's position in the data file (the Physical Index's or the key's data value).
std::int32_t current_position(ISAMIDX* idx);

// The length word at pos in a data file image; the signed 16-bit number.
int length_word(const std::vector<unsigned char>& file, std::int32_t pos);

// Walks idx from its first record and deletes the k-th record of the walk for every k with
// k % every == phase (counting from 0), so that the pair has free blocks.
void delete_every(ISAMDB* db, ISAMIDX* idx, int every, int phase);

// The number of iterations of a long random run: base, or base * deep with MORVANDA_DEEP=1.
int iterations(int base, int deep);

// True when MORVANDA_DEEP=1 asks for the long runs.
bool deep();

}  // namespace isamtest
