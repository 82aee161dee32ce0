// Helpers shared by the cbt tests: a private temporary directory, the layer set up and shut
// down around a test, a binary comparator, and the verifier as a gtest assertion.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/cbt/cbt.h"

namespace cbttest {

// A fresh directory under the system's temporary directory, removed with its files.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// Bytewise comparison, shorter first on a common prefix.
int binarycmp(const unsigned char* a, int alen, const unsigned char* b, int blen);

// The whole file as bytes.
std::vector<unsigned char> file_bytes(const std::string& path);
void write_file(const std::string& path, const std::vector<unsigned char>& bytes);

std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t off);
std::uint16_t le16(const std::vector<unsigned char>& b, std::size_t off);

// Runs cbtverify and turns its faults into one failure message.
::testing::AssertionResult TreeIsSound(cbthandle* h);

// Number of iterations: n normally, deep under MORVANDA_DEEP=1.
int iterations(int n, int deep);

// A seed from the clock, printed so that a failing run can be repeated.
std::uint32_t clock_seed();

// Inits the layer in the constructor (count, size) and shuts it down in the destructor.
class Layer {
 public:
  Layer(int count = 0, int size = 0);
  ~Layer();
};

}  // namespace cbttest
