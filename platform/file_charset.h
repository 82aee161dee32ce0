// The character set of the text files the calendar exchanges with the host: the notes it
// exports and imports, and the names typed for them.
//
//   export    UTF-8 where the locale's character set (LC_ALL, LC_CTYPE, LANG) is UTF-8, as on
//             most Linux systems; code page 437 bytes, as DOS wrote them, in any other locale.
//   import    a file that is well-formed UTF-8 is read as UTF-8 (plain ASCII is both); any
//             other file as code page 437 bytes.
//   names     a typed file name (code page 437) is spelt in UTF-8 for the host where the locale
//             is UTF-8, so that "Zoë.txt" names the file a Linux program calls so.
//
// The environment variable MORVANDA_CHARSET chooses for exports and imports whatever the locale
// is: "cp437" (also "437") writes and reads code page 437 bytes byte for byte, "utf-8" (also
// "utf8", any case) writes UTF-8. Any other value counts as unset.
#pragma once

#include <string>
#include <string_view>

namespace mv {

enum class FileCharset { cp437, utf8 };

// What an export writes.
FileCharset export_charset();
// Whether an import may take a file as UTF-8 (false: every file is code page 437 bytes).
bool import_reads_utf8();

// True when the locale's character set is UTF-8 (setlocale() must have been called).
bool locale_is_utf8();

// The name of a file as the host spells it: name (code page 437) in UTF-8 where the locale is
// UTF-8, else as it is.
std::string host_file_name(std::string_view name);

}  // namespace mv
