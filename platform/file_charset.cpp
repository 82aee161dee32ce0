/*
 * Settles which character set text files and host file names use, from an environment override and
 * the C locale. Both sources are read afresh on every call, so a change to either takes effect at
 * once, and the override has no say over file names.
 */
#include "platform/file_charset.h"

#include <langinfo.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "platform/cp437_text.h"

namespace mv {

namespace {

enum class Choice { none, cp437, utf8 };

Choice chosen() {
  const char* v = std::getenv("MORVANDA_CHARSET");
  if (v == nullptr) return Choice::none;
  if (strcasecmp(v, "cp437") == 0 || std::strcmp(v, "437") == 0) return Choice::cp437;
  if (strcasecmp(v, "utf-8") == 0 || strcasecmp(v, "utf8") == 0) return Choice::utf8;
  return Choice::none;
}

}  // namespace

bool locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

FileCharset export_charset() {
  switch (chosen()) {
    case Choice::cp437:
      return FileCharset::cp437;
    case Choice::utf8:
      return FileCharset::utf8;
    case Choice::none:
      break;
  }
  return locale_is_utf8() ? FileCharset::utf8 : FileCharset::cp437;
}

// An unset or unknown choice still lets UTF-8 through; only an explicit cp437 forbids it.
bool import_reads_utf8() { return chosen() != Choice::cp437; }

std::string host_file_name(std::string_view name) {
  if (!locale_is_utf8()) return std::string(name);
  return cp437_to_utf8(name);
}

}  // namespace mv
