/*
 * Turns a command line into one request to the resident program and its reply into text and an
 * exit status. run_command_line sorts out the options, then calls set_alarm, list_alarms or
 * unload. These three first make sure through reach_resident that a resident program exists, then
 * exchange one line with it by send_request. No state is kept between calls.
 */
#include "ringot/client.h"

#include <functional>

#include "ringot/alarm_time.h"
#include "ringot/protocol.h"

namespace mv::ringot {

namespace {

// The place of a resident one that answers, or nothing (with the message written to err).
std::optional<Place> reach_resident(std::ostream& err) {
  std::string why;
  if (resident_pid(&why) == 0) {
    err << "ringot: the alarm program is not resident (" << why
        << "); run ringot without arguments first\n";
    return std::nullopt;
  }
  return private_place(false, nullptr);
}

}  // namespace

std::string usage() {
  return "usage: ringot                  stay resident and ring the alarms handed to it\n"
         "       ringot hh:mmx message   set an alarm (hour 1-12, x = a or p), e.g.\n"
         "                               ringot 09:30p Call home\n"
         "       ringot -l, --list       list the pending alarms\n"
         "       ringot -u, --unload     unload the resident alarm program\n"
         "       ringot -h, --help       this text\n"
         "       ringot --version        the version\n";
}

std::string version_text() { return std::string("ringot ") + MORVANDA_VERSION + "\n"; }

int run_command_line(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err,
                     const std::function<int()>& go_resident) {
  std::vector<std::string> args = argv;
  if (args.empty()) return go_resident();
  const std::string first = args[0];
  // An option takes no further arguments.
  auto option = [&](int (*run)(std::ostream&, std::ostream&)) {
    // Checked before run is called, so "-u now" is refused without unloading anything.
    if (args.size() > 1) {
      err << "ringot: " << first << " takes no arguments\n" << usage();
      return kExitUsage;
    }
    return run(out, err);
  };
  if (first == "-h" || first == "--help")
    return option([](std::ostream& o, std::ostream&) {
      o << usage();
      return kExitOk;
    });
  if (first == "--version")
    return option([](std::ostream& o, std::ostream&) {
      o << version_text();
      return kExitOk;
    });
  if (first == "-l" || first == "--list") return option(&list_alarms);
  if (first == "-u" || first == "--unload") return option(&unload);
  // After "--" the next argument is taken as the time even if it begins with '-': "-- -9:30p" is a
  // malformed time, not an unknown option. The emptiness check protects the use of args[0] below.
  if (first == "--") {
    args.erase(args.begin());
    if (args.empty()) {
      err << usage();
      return kExitUsage;
    }
  } else if (first.size() > 1 && first[0] == '-') {
    // The argument is echoed to the terminal, so control characters in it are blanked first.
    err << "ringot: unknown option " << clean_message(first) << "\n" << usage();
    return kExitUsage;
  }
  // args holds at least the time here, so begin() + 1 is valid; words may be empty, which sets an
  // alarm without a message.
  std::vector<std::string> words(args.begin() + 1, args.end());
  return set_alarm(args[0], words, out, err);
}

int set_alarm(const std::string& time, const std::vector<std::string>& words, std::ostream& out,
              std::ostream& err) {
  std::string why;
  // The time is parsed before the resident program is looked for, so a bad time gives kExitUsage
  // whether or not one is running.
  std::optional<AlarmTime> t = parse_alarm_time(time, &why);
  if (!t) {
    err << "ringot: " << why << " \"" << clean_message(time)
        << "\": give hh:mm with the hour 1 to 12, followed by a or p, for example 09:30p\n";
    return kExitUsage;
  }
  std::string message;
  for (const std::string& w : words) {
    // The blank goes in only once there is text, so empty leading words add nothing.
    if (!message.empty()) message += ' ';
    message += w;
  }
  // Cleaning turns line feeds into blanks, which keeps the request on one line. Trailing blanks
  // are removed afterwards because cleaning, or its cut at kMaxMessage, can leave some at the end.
  message = clean_message(message);
  while (!message.empty() && message.back() == ' ') message.pop_back();
  std::optional<Place> place = reach_resident(err);
  if (!place) return kExitFailed;
  // 9:30p with "Call home" travels as "ALARM 21:30 Call home". The longest line is 6 + 5 + 1 + 200
  // = 212 bytes, so send_request does not cut it.
  std::optional<std::string> reply = send_request(*place, "ALARM " + format_24(*t) + " " + message);
  if (!reply) {
    err << "ringot: the resident alarm program did not answer\n";
    return kExitFailed;
  }
  if (reply->rfind("OK", 0) != 0) {
    // Drops the first word, so "ERR reason" prints "reason". Without a blank, find gives npos,
    // adding 1 wraps to 0 and the whole reply is printed.
    err << "ringot: alarm refused: " << reply->substr(reply->find(' ') + 1);
    return kExitFailed;
  }
  out << "Alarm set for " << format_12(*t);
  if (!message.empty()) out << ": " << message;
  out << "\n";
  return kExitOk;
}

int list_alarms(std::ostream& out, std::ostream& err) {
  std::optional<Place> place = reach_resident(err);
  if (!place) return kExitFailed;
  std::optional<std::string> reply = send_request(*place, "LIST");
  if (!reply) {
    err << "ringot: the resident alarm program did not answer\n";
    return kExitFailed;
  }
  // An empty reply is still an answer: the connection was closed without any lines. No answer at
  // all is nullopt, handled above.
  if (reply->empty()) out << "No alarms pending\n";
  out << *reply;
  return kExitOk;
}

int unload(std::ostream& out, std::ostream& err) {
  std::optional<Place> place = reach_resident(err);
  if (!place) return kExitFailed;
  std::optional<std::string> reply = send_request(*place, "QUIT");
  // Success rests on the reply alone; nothing here waits for the process to end.
  if (!reply || reply->rfind("OK", 0) != 0) {
    err << "ringot: the resident alarm program did not answer\n";
    return kExitFailed;
  }
  out << "Alarm program unloaded\n";
  return kExitOk;
}

}  // namespace mv::ringot
