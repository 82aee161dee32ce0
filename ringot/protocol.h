// The requests the resident alarm program answers on its socket (rendezvous.h). A caller
// connects, writes one request line ended by a line feed (at most kMaxRequest bytes), and
// reads the reply until the resident one closes the connection.
//
//   PING                      -> the identification text and a line feed
//   ALARM hh:mm message       -> "OK hh:mm" (twenty-four-hour clock), or "ERR reason"
//   LIST                      -> one line "hh:mm message" per pending alarm, in ringing order
//   QUIT                      -> "OK"; the resident one then removes its files and ends
//   SCREEN                    -> "OK", and the connection stays open: the hand-over below;
//                                or "ERR reason" and the end
//
// Connections from another user are refused (the socket's peer credentials are checked, on
// top of the private directory).
//
// The hand-over. An alarm rings on the terminal the resident one was started from; text
// written there while a calendar draws on that terminal would land across the calendar's
// screen. So a calendar holds a SCREEN connection for as long as it draws on its terminal
// (from its start to its end; closed while a shell has the terminal), and the alarms for
// that terminal are shown by the calendar instead:
//  - The calendar sends "SCREEN" with an open descriptor of its terminal attached
//    (SCM_RIGHTS). No name or path travels: the resident one takes the device number from
//    the descriptor (fstat) and closes it, and accepts only a terminal. A peer can thus name
//    only a terminal it has open itself, and never makes the resident one open anything.
//  - When an alarm rings, the desktop notification goes out as always. If the latest SCREEN
//    connection is for the device the resident one rings on, it writes there
//      RING seq hh:mm message   (seq numbers the hand-overs; the message cleaned as for ALARM)
//    and the calendar answers, once the alarm is in a window on its screen with the bell,
//      SHOWN seq
//    Without such a connection the resident one writes to the terminal as it always does.
//  - A calendar that dies or hangs never loses an alarm: when its connection ends or fails, a
//    write to it cannot be done at once, or no SHOWN comes within kHandOverMs, the resident
//    one writes the alarm to the terminal itself; after a wait that ran out it also sends
//      LATE seq
//    so that a calendar that reads the RING afterwards drops it.
//  - The resident one keeps at most kMaxScreens such connections and reads nothing on them
//    but SHOWN lines; anything else ends the connection.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ringot/rendezvous.h"

namespace mv::ringot {

inline constexpr std::size_t kMaxRequest = 512;
inline constexpr std::size_t kMaxMessage = 200;  // longer messages are cut
inline constexpr int kHandOverMs = 5000;
inline constexpr std::size_t kMaxScreens = 8;

// A message fit to travel on one request line and to be written to a terminal: UTF-8 kept,
// every control character (C0, DEL, C1) a blank, bytes that are not UTF-8 '?', cut to
// kMaxMessage bytes at a character boundary.
std::string clean_message(std::string_view text);

// Sends request (without its line feed) and returns the whole reply, or nothing when the
// resident one cannot be reached or does not answer within timeout_ms.
std::optional<std::string> send_request(const Place& place, std::string_view request,
                                        int timeout_ms = 2000);

// Sends text whole on the connected socket socket_fd without waiting; false when it could not be
// sent whole at once (a part of a line may have gone: the connection is of no further use).
bool send_now(int socket_fd, std::string_view text);

// The sequence number of a hand-over line: text is 1 to 19 decimal digits and nothing else.
bool parse_seq(std::string_view text, std::uint64_t* seq);

// Sends text whole on the connected socket socket_fd without waiting, with descriptor attached
// to it (SCM_RIGHTS); false when it could not be sent whole at once.
bool send_with_descriptor(int socket_fd, std::string_view text, int descriptor);

// Receives up to size bytes from socket_fd (without waiting when dontwait); descriptors that
// came with them are appended to *fds, close-on-exec. Returns what recvmsg() returns.
ssize_t receive_with_descriptors(int socket_fd, char* buf, std::size_t size, std::vector<int>* fds,
                                 bool dontwait);

}  // namespace mv::ringot
