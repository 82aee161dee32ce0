// Key building and the one key order of every handle on an index file.
#include <bit>
#include <cstdint>
#include <cstring>

#include "db/isam/internal.h"

namespace isam {
namespace {

struct FoldTable {
  unsigned char t[256];
  FoldTable() {
    for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - 32 : i);
  }
};
const FoldTable kFold;

bool append(std::vector<unsigned char>& out, const char* s, std::size_t limit) {
  std::size_t n = std::strlen(s);
  if (out.size() + n + 1 > limit) return false;
  out.insert(out.end(), s, s + n);
  out.push_back(0);
  return true;
}

}  // namespace

// The default order (bytes folded to ASCII upper case, a prefix before the longer key), except
// that two keys are compared as plain unsigned bytes when either begins with FEh or FFh: the
// free-space entries hold big-endian numbers whose bytes must not be folded. Since FEh and FFh
// are above every folded byte, this is one total order for all kinds of entries.
int keycmp(const unsigned char* a, int alen, const unsigned char* b, int blen) {
  int n = alen < blen ? alen : blen;
  if ((alen > 0 && a[0] >= isamformat::kFreePositionByte) ||
      (blen > 0 && b[0] >= isamformat::kFreePositionByte)) {
    int c = n > 0 ? std::memcmp(a, b, static_cast<std::size_t>(n)) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
  } else {
    // Eight bytes at a time: bytes that are equal are equal folded too, so only the first
    // byte that differs is folded; when it differs only in case the walk goes on behind it.
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
      while (i + 8 <= n) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x == y) {
          i += 8;
          continue;
        }
        const int j = i + std::countr_zero(x ^ y) / 8;
        const unsigned char u = kFold.t[a[j]], v = kFold.t[b[j]];
        if (u != v) return u < v ? -1 : 1;
        i = j + 1;
      }
    }
    for (; i < n; ++i) {
      const unsigned char u = kFold.t[a[i]], v = kFold.t[b[i]];
      if (u != v) return u < v ? -1 : 1;
    }
  }
  if (alen == blen) return 0;
  return alen < blen ? -1 : 1;
}

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool same_name(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (fold(*a) != fold(*b)) return false;
  return *a == *b;
}

int build_record_key(const ISAMIDX* idx, const char* const* fields, std::vector<unsigned char>& out,
                     std::size_t limit) {
  // A null value counts as empty, as the writers store it (encode_fields, the copy): every key
  // field gives its value and a NUL. Measured first (the key only grows, so it is too long
  // exactly when the whole is), then made in one allocation at most.
  auto value = [&](int f) { return fields[f] != nullptr ? fields[f] : ""; };
  std::size_t total = 1;
  for (int f : idx->keyfields) total += std::strlen(value(f)) + 1;
  if (total > limit) return fail(ISAM_EKEYLEN);
  out.resize(total);
  unsigned char* p = out.data();
  *p++ = static_cast<unsigned char>(idx->number & 0xFF);
  for (int f : idx->keyfields) {
    const char* v = value(f);
    const std::size_t n = std::strlen(v) + 1;
    std::memcpy(p, v, n);
    p += n;
  }
  return static_cast<int>(total);
}

int build_search_key(const ISAMIDX* idx, const char* const* values, std::vector<unsigned char>& out,
                     std::size_t limit) {
  // As a record key: measured first, then made in one allocation at most.
  auto value = [&](std::size_t i) { return values != nullptr && values[i] != nullptr ? values[i] : ""; };
  std::size_t total = 1;
  for (std::size_t i = 0; i < idx->keyfields.size(); ++i) total += std::strlen(value(i)) + 1;
  if (total > limit) return -1;
  out.resize(total);
  unsigned char* p = out.data();
  *p++ = static_cast<unsigned char>(idx->number & 0xFF);
  for (std::size_t i = 0; i < idx->keyfields.size(); ++i) {
    const char* v = value(i);
    const std::size_t n = std::strlen(v) + 1;
    std::memcpy(p, v, n);
    p += n;
  }
  return static_cast<int>(total);
}

int build_directory_key(const char* name, const char* const* fields, std::vector<unsigned char>& out,
                        std::size_t limit) {
  out.clear();
  out.push_back(isamformat::kDirectoryByte);
  if (!append(out, name, limit)) return fail(ISAM_EKEYLEN);
  for (const char* const* f = fields; f != nullptr && *f != nullptr; ++f)
    if (!append(out, *f, limit)) return fail(ISAM_EKEYLEN);
  return static_cast<int>(out.size());
}

void free_position_key(std::int32_t pos, unsigned char out[5]) {
  std::uint32_t p = static_cast<std::uint32_t>(pos);
  out[0] = isamformat::kFreePositionByte;
  out[1] = static_cast<unsigned char>(p >> 24);
  out[2] = static_cast<unsigned char>(p >> 16);
  out[3] = static_cast<unsigned char>(p >> 8);
  out[4] = static_cast<unsigned char>(p);
}

void free_size_key(int size, unsigned char out[3]) {
  out[0] = isamformat::kFreeSizeByte;
  out[1] = static_cast<unsigned char>((size >> 8) & 0xFF);
  out[2] = static_cast<unsigned char>(size & 0xFF);
}

}  // namespace isam
