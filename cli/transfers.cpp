/*
 * Carries out the four transfer commands, chosen by name in run_transfer. An export gathers its
 * data under a read access, lets that go and then writes the output; an import reads and parses
 * its whole input before it opens the database for change, then finishes the change and reports
 * the counts. Each returns an exit status, and failures leave through fail().
 */
#include "cli/transfers.h"

#include <cstdio>
#include <ctime>

#include "cli/calendar_export.h"
#include "cli/command_error.h"
#include "cli/database_access.h"
#include "cli/date_arg.h"
#include "cli/ical_import.h"
#include "cli/ical_reader.h"
#include "cli/ical_writer.h"
#include "cli/output_file.h"
#include "cli/phone_transfer.h"
#include "cli/vcard.h"

namespace mv::cli {

namespace {

std::string input_name(const std::string& file) {
  return file == "-" ? std::string("standard input") : file;
}

int export_ics(const Invocation& inv, const std::string& dir, const cal::Date& today) {
  cal::Date from{cal::kFirstYear, 1, 1}, to{cal::kLastYear, 12, 31};
  std::string error;
  // An option not given leaves its default in place, so the range runs from the first day of
  // kFirstYear to the last of kLastYear.
  if (!inv.from.empty() && !parse_date(inv.from, today, &from, &error))
    fail(kUsage, "--from " + error);
  if (!inv.to.empty() && !parse_date(inv.to, today, &to, &error)) fail(kUsage, "--to " + error);
  // Equal dates pass: --from and --to on the same day export that one day.
  if (to < from) fail(kUsage, "--to " + inv.to + ": before --from " + inv.from);
  std::vector<IcsEvent> events;
  int skipped = 0;
  {
    DatabaseAccess a(dir, DatabaseAccess::Mode::read);
    events = calendar_events(a, from, to, !inv.no_holidays, &skipped);
  }  // the read lock goes before the file is written
  write_output(inv.args[0], ics_document(events, std::time(nullptr)));
  if (skipped > 0)
    std::fprintf(stderr, "morvanda: %d note%s on 29 February of a year without it left out\n",
                 skipped, skipped == 1 ? "" : "s");
  // The document has been written by now even when it holds no events; only the status tells the
  // difference.
  return events.empty() ? kNothing : kDone;
}

int import_ics(const Invocation& inv, const std::string& dir, const cal::Date& today,
               std::size_t* unmapped) {
  const std::string& file = inv.args[0];
  const std::string name = input_name(file);
  // Parsed before the database is opened for change, so input that fails here has not touched it.
  const std::vector<IcsItem> items = read_ics(read_input(file, kMostInput), name, today);
  DatabaseAccess a(dir, DatabaseAccess::Mode::change);
  ImportCounts c = import_items(a, items);
  // Finished before anything is printed, so the counts below are not reported for a change that
  // failed to finish.
  a.finish();
  *unmapped += c.unmapped;
  for (const std::string& r : c.refused) std::fprintf(stderr, "morvanda: %s\n", r.c_str());
  std::printf("%d item%s added to %d day%s, %d holiday%s added, %d already there\n", c.blocks_added,
              c.blocks_added == 1 ? "" : "s", c.days_changed, c.days_changed == 1 ? "" : "s",
              c.holidays_added, c.holidays_added == 1 ? "" : "s", c.already_there);
  // A refusal outranks success: with three items added and one refused the status is still kUsage,
  // though the three stay added.
  if (!c.refused.empty()) return kUsage;
  return c.blocks_added + c.holidays_added > 0 ? kDone : kNothing;
}

int export_vcf(const Invocation& inv, const std::string& dir) {
  int count = 0;
  std::string text;
  {
    DatabaseAccess a(dir, DatabaseAccess::Mode::read);
    text = phone_list_cards(a, &count);
  }  // the read lock goes before the file is written
  write_output(inv.args[0], text);
  return count == 0 ? kNothing : kDone;
}

int import_vcf(const Invocation& inv, const std::string& dir, std::size_t* unmapped) {
  const std::string name = input_name(inv.args[0]);
  std::vector<Vcard> cards;
  std::string error;
  // All cards are parsed before the database is opened; one malformed card therefore stops the
  // whole import.
  if (!read_vcards(read_input(inv.args[0], kMostInput), &cards, &error))
    fail(kUsage, name + ": " + error);
  DatabaseAccess a(dir, DatabaseAccess::Mode::change);
  const CardCounts c = import_cards(a, cards, name);
  a.finish();
  *unmapped += c.unmapped;
  for (const std::string& w : c.warnings) std::fprintf(stderr, "morvanda: %s\n", w.c_str());
  std::printf("%d entr%s added to the phone list, %d already there\n", c.added,
              c.added == 1 ? "y" : "ies", c.already_there);
  // Warnings do not affect the status; only the number of added entries does.
  return c.added > 0 ? kDone : kNothing;
}

}  // namespace

int run_transfer(const Invocation& inv, const std::string& dir, const cal::Date& today,
                 std::size_t* unmapped) {
  if (inv.command == "export-ics") return export_ics(inv, dir, today);
  if (inv.command == "import-ics") return import_ics(inv, dir, today, unmapped);
  if (inv.command == "export-vcf") return export_vcf(inv, dir);
  if (inv.command == "import-vcf") return import_vcf(inv, dir, unmapped);
  // No return follows, so this relies on fail() not coming back.
  fail(kUsage, inv.command + ": unknown command");
}

}  // namespace mv::cli
