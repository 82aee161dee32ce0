// The DOS view of the host's files. Drive C: is the host root "/" unless the environment
// variable MORVANDA_DRIVE_C names another host directory; MORVANDA_DRIVE_<letter> mounts any
// drive A..Z on a host directory (tests use it so that nothing touches the real root). The
// current drive and directory are those of the process's working directory: the drive whose
// host directory is the longest one containing it. A working directory under no mount (C is
// mounted elsewhere) is on a drive of its own: the last letter that has no mount, on the host
// root "/", which exists only while the working directory lies outside every mounted drive.
// Other drives do not exist.
//
// A DOS path becomes a host path by replacing the drive with its host directory and backslashes
// (or slashes) with slashes; each component that exists is matched without regard to case (an
// exact match first, else the first case-insensitive one in byte order); a component that does
// not exist, and everything after it, keeps the name as given, so a new file gets that name.
// "." and ".." are resolved; ".." never goes above the drive's root.
//
// The device names NUL, CON, PRN, LPT1 (with any extension, in any directory, any case) name
// devices, not files: NUL is /dev/null, CON the terminal (/dev/tty); the printers have no host
// path (the printer layer handles them).
#pragma once

#include <cstddef>
#include <string>

namespace mv {

// The host directory drive letter (either case) is mounted on, without a trailing slash ("" for
// the root "/" itself); false when the drive does not exist.
bool dos_drive_root(char drive, std::string* root);

// The current drive letter, upper case.
char dos_current_drive();

// The current directory of drive, DOS style: its components below the root joined by
// backslashes, without a leading or trailing backslash ("" for the root), as the host spells
// them. False when the drive does not exist.
bool dos_current_dir(char drive, std::string* dir);

enum class DosDevice { none, nul, con, prn };

// Which device the last component of path names, if any.
DosDevice dos_device(const std::string& path);

// The host path of a DOS path (absolute "C:\X\Y", drive-relative "\X", or relative "X\Y", each
// possibly with a drive). False when the drive does not exist, the path names a printer, or
// the result would exceed dos_path_max().
bool dos_to_host(const std::string& dospath, std::string* host);

// The name of the entry of host directory dir that matches name: name itself when it exists,
// else the first entry in byte order equal to it without regard to case; empty when none.
std::string host_name_in(const std::string& dir, const std::string& name);

// The longest path the host accepts (its PATH_MAX, counting the terminating NUL): the limit of
// any DOS path or directory here.
std::size_t dos_path_max();

}  // namespace mv
