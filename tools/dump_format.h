// The text form of a database written by `mvdb dump` and read by `mvdb load`.
//
// One item per line; a line starting with '#' is a comment (the summary of the indexes), blank
// lines are ignored. Texts are written in double quotes: printable ASCII stands for itself
// except '"' and '\', which are written \" and \\; every other byte is \xHH (two hex digits).
//
//   mvdb dump 1                     first line: the format and its version
//   blocksize 512                   the index file's block size
//   field "Date"                    one line per field, in field order
//   index "date & time" "Switch" "Date"
//                                   one line per user index, in index-number order: its name,
//                                   then its key field names
//   record "20240101" "hhmmss" ...  one line per record, in file order, one text per field
//   end 3650                        last line: the number of record lines (a cut-off dump is
//                                   refused)
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace mvdb {

// Appends the quoted, escaped form of bytes to out.
void quote(const std::string& bytes, std::string* out);

// Splits a line into its first word and its quoted texts. False with *err when the line is
// malformed (an unclosed quote, a bad escape, text outside quotes).
bool parse_line(const std::string& line, std::string* word, std::vector<std::string>* texts,
                long* number, std::string* err);

// Writes the dump of database name to out. 0 when everything was written; 1 when only part
// could be (the index file is unusable: the records are written, the indexes are not); 2
// when the database cannot be opened. Messages go to *err.
int dump_database(const char* name, std::FILE* out, std::string* err);

// Creates database name from a dump read from in. The database must not exist yet. 0 on
// success, else 2 with *err (the message names the line); a failed load removes what it
// created.
int load_database(const char* name, std::FILE* in, std::string* err);

}  // namespace mvdb
