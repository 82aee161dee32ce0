/*
 * Turns raw files and the tree verifier into values a test can compare. Paths come from a TempDir,
 * whose directory and contents go when it is destroyed, so a test reads its files back before
 * that. write_file and file_bytes carry whole files, and le16 and le32 pick little-endian fields
 * out of the bytes. Layer ties the layer's lifetime to a scope.
 */
#include "db/cbt/cbt_testutil.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace cbttest {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "cbt-test-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so it gets a writable, null-terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) std::abort();
  dir_ = buf.data();
}

TempDir::~TempDir() {
  // With an error code, a failed removal is reported without an exception, which must not leave a
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

int binarycmp(const unsigned char* a, int alen, const unsigned char* b, int blen) {
  const int n = alen < blen ? alen : blen;
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  if (alen == blen) return 0;
  return alen < blen ? -1 : 1;
}

std::vector<unsigned char> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The top byte is widened before its shift, since 0x80 << 24 does not fit a signed int. at()
// throws when the field runs past the end.
std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t off) {
  return b.at(off) | (b.at(off + 1) << 8) | (b.at(off + 2) << 16) |
         (static_cast<std::uint32_t>(b.at(off + 3)) << 24);
}

std::uint16_t le16(const std::vector<unsigned char>& b, std::size_t off) {
  return static_cast<std::uint16_t>(b.at(off) | (b.at(off + 1) << 8));
}

::testing::AssertionResult TreeIsSound(cbthandle* h) {
  const cbtverifyresult r = cbtverify(h);
  if (r.ok()) return ::testing::AssertionSuccess();
  auto fail = ::testing::AssertionFailure();
  for (const std::string& s : r.faults) fail << s << "\n";
  return fail;
}

int iterations(int n, int deep) {
  const char* e = std::getenv("MORVANDA_DEEP");
  return e != nullptr && std::string(e) == "1" ? deep : n;
}

std::uint32_t clock_seed() {
  const auto s =
      static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
  std::printf("clock seed: %u\n", s);
  return s;
}

Layer::Layer(int count, int size) { EXPECT_EQ(cbtinit(count, size), 1); }
Layer::~Layer() { cbtexit(); }

}  // namespace cbttest
