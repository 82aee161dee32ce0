// The requests the resident alarm program answers on its socket (rendezvous.h). A caller
// connects, writes one request line ended by a line feed (at most kMaxRequest bytes), and
// reads the reply until the resident one closes the connection.
//
//   PING                      -> the identification text and a line feed
//   ALARM hh:mm message       -> "OK hh:mm" (twenty-four-hour clock), or "ERR reason"
//   LIST                      -> one line "hh:mm message" per pending alarm, in ringing order
//   QUIT                      -> "OK"; the resident one then removes its files and ends
//
// Connections from another user are refused (the socket's peer credentials are checked, on
// top of the private directory).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ringot/rendezvous.h"

namespace mv::ringot {

inline constexpr std::size_t kMaxRequest = 512;
inline constexpr std::size_t kMaxMessage = 200;  // longer messages are cut

// A message fit to travel on one request line and to be written to a terminal: UTF-8 kept,
// every control character (C0, DEL, C1) a blank, bytes that are not UTF-8 '?', cut to
// kMaxMessage bytes at a character boundary.
std::string clean_message(std::string_view text);

// Sends request (without its line feed) and returns the whole reply, or nothing when the
// resident one cannot be reached or does not answer within timeout_ms.
std::optional<std::string> send_request(const Place& place, std::string_view request,
                                        int timeout_ms = 2000);

}  // namespace mv::ringot
