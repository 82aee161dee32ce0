// Where the resident alarm program and its callers meet: a private directory of the user,
// "ringot-<uid>" in $XDG_RUNTIME_DIR (when that is an absolute path to a directory of the
// user that nobody else may enter) or else in /tmp. It holds
//   ringot.id    the identification text, a line feed, the resident process's id, a line feed
//   ringot.sock  the resident one's Unix stream socket (requests: protocol.h)
// The directory must be a real directory (not a symbolic link) owned by the user with no
// permission for group or others; anything else is refused, so another user can neither
// read the alarms nor plant a socket or an identification file.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace mv::ringot {

// The identification text: 23 characters beginning with the version. The calendar's resident
// check compares it whole.
inline constexpr std::string_view kIdentification = "V1.0 RINGOT alarm clock";
static_assert(kIdentification.size() == 23);

struct Place {
  std::string dir;
  std::string id_file;
  std::string socket;
};

// The user's private directory. With create it is made (mode 0700) when missing. Fails with
// a message in *error when the directory is missing (without create), cannot be made, or is
// not private as above.
std::optional<Place> private_place(bool create, std::string* error);

// Writes the identification file naming pid (mode 0600, replaced whole by a rename).
bool write_id_file(const Place& place, pid_t pid, std::string* error);

struct IdRecord {
  std::string text;
  pid_t pid = 0;
};
// The identification file's contents; nothing when it is missing, not a regular file of the
// user, or not of the form above.
std::optional<IdRecord> read_id_file(const Place& place);

// True when a process with this id exists (and may be signalled by this user).
bool process_alive(pid_t pid);

// The resident check: the identification file holds the identification text and names a
// live process, and the socket answers a ping with the identification text. Returns that
// process's id, or 0 when no resident alarm program is there (*why says which step failed).
pid_t resident_pid(std::string* why = nullptr);

}  // namespace mv::ringot
