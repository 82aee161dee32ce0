// Reliability under crashes and failing transfers.
//
// Crash-point sweep: a workload that flushes every 100 operations runs on a file layer that
// records every write; for every prefix of that list of writes, the files that prefix leaves
// on disk are opened again. A record that was flushed and not touched since must come back,
// from the database itself when it opens clean and checks clean, else from a copy.
//
// N-th failure: the n-th read or write fails (once, and for good) for n = 1, 2, ... through an
// add, an update, a delete and a copy. Every failure is -1 with an error number; the database
// checks clean after the fault is lifted, or a copy of it does.
#include <map>
#include <random>
#include <set>

#include "db/cbt/layer_state.h"
#include "db/isam/check.h"
#include "db/isam/internal.h"
#include "db/isam/isam_testutil.h"
#include "platform/fault_file.h"

namespace {

using isamtest::image;

const char* const kFields[] = {"Id", "Name", "Text", nullptr};

// There are only 26 * 50 = 1300 possible names, so records can share a key in the "by name" index,
// and a lookup by name alone may land on another record. The text runs from 0 to 399 characters,
// which varies the record sizes.
std::vector<std::string> make_rec(int id, std::mt19937& rng) {
  return {std::to_string(id), std::string(1, static_cast<char>('a' + rng() % 26)) + std::to_string(rng() % 50),
          std::string(rng() % 400, static_cast<char>('A' + rng() % 26))};
}

// All records of a database by id, read through its Physical Index.
std::map<int, std::vector<std::vector<std::string>>> contents(const char* name) {
  // Each id maps to a list, since a file cut off in the middle of an update may hold more than one
  // record with the same id. A database that does not open gives an empty map, which the sweep
  // sees as every flushed record missing.
  std::map<int, std::vector<std::vector<std::string>>> out;
  ISAMDB* db = isamopen(name);
  if (db == nullptr) return out;
  ISAMIDX* p = isamgetindex(db, "Physical Index");
  for (int r = isamfirst(db, p); r == 1; r = isamnext(db, p)) {
    std::vector<std::string> rec = isamtest::read_record(db, p);
    // Records without exactly three fields, or with an empty id, are passed over rather than filed
    // under id 0, which is what atoi would give for an empty string.
    if (rec.size() == 3 && !rec[0].empty()) out[std::atoi(rec[0].c_str())].push_back(rec);
  }
  isamclose(db);
  return out;
}

class CrashTest : public isamtest::DriveTest {};

TEST_F(CrashTest, EveryPrefixOfTheWritesKeepsTheFlushedRecords) {
  mv::FaultFileSystem fs(mv::posix_file_system());
  std::map<int, std::vector<std::string>> model;
  // A flush point: how many writes had been recorded when the flush returned, and the records that
  // must be readable once that many writes are on disk.
  struct Flush {
    std::size_t writes;
    std::map<int, std::vector<std::string>> model;
  };
  std::vector<Flush> flushes;
  // first_write is the number of writes recorded before the operation began, so whatever the
  // operation itself wrote has an index of at least first_write.
  struct Op {
    std::size_t first_write;
    int id;
  };
  std::vector<Op> ops;
  {
    mv::FileSystemOverride over(fs);
    fs.record(true);
    ISAMDB* db = isamcreate("work", 0, kFields);
    ASSERT_NE(db, nullptr);
    const char* const by[] = {"Name", nullptr};
    ASSERT_EQ(isamaddindex(db, "by name", by), 1);
    ISAMIDX* idx = isamgetindex(db, "by name");
    ASSERT_EQ(isamflush(db), 1);
    // The flush of the still empty database is the base point; cuts before it are skipped, so
    // flushes[0] exists and applies to every cut that is tested.
    flushes.push_back({fs.writes().size(), model});
    std::mt19937 rng(99);
    int next = 1;
    const int count = isamtest::iterations(300, 5);
    for (int i = 1; i <= count; ++i) {
      int kind = static_cast<int>(rng() % 4);
      if (kind < 2 || model.empty()) {
        int id = next++;
        // Noted before the call, because isamadd may itself write to the disk and those writes
        // must count as part of this operation.
        ops.push_back({fs.writes().size(), id});
        std::vector<std::string> r = make_rec(id, rng);
        ASSERT_EQ(isamadd(db, nullptr, image(r).data()), 1);
        model[id] = r;
      } else {
        auto it = model.begin();
        std::advance(it, static_cast<long>(rng() % model.size()));
        int id = it->first;
        // The find stops at some record with this name; the loop after it steps through the equal
        // keys until the id matches, so the record changed is the one changed in the model.
        std::vector<std::string> key = {it->second[1]};
        ASSERT_EQ(isamfind(db, idx, image(key).data()), ISAM_EXACT);
        while (isamtest::read_record(db, idx)[0] != std::to_string(id)) ASSERT_EQ(isamnext(db, idx), 1);
        ops.push_back({fs.writes().size(), id});
        if (kind == 2) {
          std::vector<std::string> r = make_rec(id, rng);
          ASSERT_EQ(isamupdate(db, idx, image(r).data()), 1);
          model[id] = r;
        } else {
          ASSERT_EQ(isamdelete(db, idx), 1);
          model.erase(id);
        }
      }
      if (i % 100 == 0) {
        ASSERT_EQ(isamflush(db), 1);
        flushes.push_back({fs.writes().size(), model});
      }
    }
    // The close is still being recorded, so the sweep also cuts between the writes it makes for
    // operations after the last flush.
    ASSERT_EQ(isamclose(db), 1);
    fs.record(false);
  }
  const std::vector<mv::RecordedWrite> writes = fs.writes();
  // Replay: the images of both files after each write.
  std::map<std::string, std::vector<unsigned char>> image_of;
  const std::string dbpath = host("WORK.DB"), idxpath = host("WORK.IDX");
  int clean = 0, faults_repaired = 0, index_error = 0, not_open = 0, lost = 0, cuts = 0;
  // Index of the last flush whose writes are all on disk at cut k. It only moves forward, as k
  // does: with flushes at 10, 40 and 90 writes, cut 39 gives index 0 and cut 40 gives index 1.
  std::size_t flush_at = 0;
  // k is the number of writes that reached the disk, so both ends count: 0 is nothing written and
  // writes.size() is the whole run.
  for (std::size_t k = 0; k <= writes.size(); ++k) {
    if (k > 0) {
      const mv::RecordedWrite& w = writes[k - 1];
      std::vector<unsigned char>& f = image_of[w.path];
      if (w.truncate) {
        f.resize(w.offset);
      } else {
        // A write past the current end grows the image first, and resize fills any gap with zeros.
        if (f.size() < w.offset + w.bytes.size()) f.resize(w.offset + w.bytes.size());
        std::copy(w.bytes.begin(), w.bytes.end(), f.begin() + static_cast<long>(w.offset));
      }
    }
    while (flush_at + 1 < flushes.size() && flushes[flush_at + 1].writes <= k) ++flush_at;
    if (k < flushes[0].writes) continue;  // the database is not made yet
    ++cuts;
    // Records flushed and not touched by an operation that had begun by this cut.
    std::map<int, std::vector<std::string>> stable = flushes[flush_at].model;
    // With a flush at 40 writes and a cut at 47, an operation that began at 45 may be half on
    // disk, so its record is not judged. One that began at 47 had written nothing by the cut, so
    // its record must still be there as flushed.
    for (const Op& op : ops)
      if (op.first_write >= flushes[flush_at].writes && op.first_write < k) stable.erase(op.id);
    write_file("CUT.DB", image_of[dbpath]);
    write_file("CUT.IDX", image_of[idxpath]);
    ISAMDB* db = isamopen("cut");
    if (db == nullptr) {
      ++not_open;
      ADD_FAILURE() << "cut " << k << ": " << isamerrmsg(isamerrno);
      continue;
    }
    // Kept now, since the calls below can change isamerrno. An open may succeed and still report
    // an error here, ISAM_ECORRUPT being the one handled further down.
    int err = isamerrno;
    if (err == 0) {
      // Work on as the calendar would after the crash: new records in, some out. The index
      // file may be behind the data file; no flushed record may suffer for it.
      ISAMIDX* by = isamgetindex(db, "by name");
      std::mt19937 more(static_cast<unsigned>(k));
      // Ids from 100000 and names starting "zz" stay apart from the workload's records, whose ids
      // count up from 1 and whose names are one letter and a number. The results of these calls
      // are not checked; what counts is whether the stable records survive them.
      for (int j = 0; j < 12; ++j) {
        std::vector<std::string> r = make_rec(100000 + j, more);
        r[1] = "zz" + std::to_string(j);
        isamadd(db, nullptr, image(r).data());
      }
      for (int j = 0; j < 12; j += 2) {
        std::vector<std::string> key = {"zz" + std::to_string(j)};
        if (by != nullptr && isamfind(db, by, image(key).data()) == ISAM_EXACT) isamdelete(db, by);
      }
    }
    isamclose(db);
    const char* from = "cut";
    // The database itself is read only if it opened without ISAM_ECORRUPT and checks clean after
    // the extra work; otherwise the records must come back from a copy, which has to check clean
    // itself.
    if (err == ISAM_ECORRUPT) {
      ++index_error;
      ASSERT_EQ(isamcopy("cut", "fixed", nullptr, 0), 1) << isamerrmsg(isamerrno);
      from = "fixed";
    } else if (!isamcheck("cut").ok()) {
      ++faults_repaired;
      ASSERT_EQ(isamcopy("cut", "fixed", nullptr, 0), 1) << isamerrmsg(isamerrno);
      from = "fixed";
    } else {
      ++clean;
    }
    if (from != std::string("cut")) {
      EXPECT_TRUE(isamcheck(from).ok()) << "cut " << k;
    }
    std::map<int, std::vector<std::vector<std::string>>> got = contents(from);
    for (const auto& [id, rec] : stable) {
      auto it = got.find(id);
      // One exact match among the records with this id is enough; an older or newer version beside
      // it is not counted as a loss.
      bool found = false;
      if (it != got.end())
        for (const auto& r : it->second) found = found || r == rec;
      if (!found) {
        ++lost;
        ADD_FAILURE() << "cut " << k << ": flushed record " << id << " is lost or damaged";
      }
    }
    if (lost > 0) break;
  }
  std::printf("crash-point sweep: %d cuts, %d open and check clean, %d open but need a copy, %d open with "
              "error 12 (repaired by a copy), %d do not open, %d flushed records lost\n",
              cuts, clean, faults_repaired, index_error, not_open, lost);
  RecordProperty("cuts", cuts);
  RecordProperty("clean", clean);
  RecordProperty("repaired", faults_repaired + index_error);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(not_open, 0);
}

// The n-th failure loop over one operation; `run` gets the open database and returns the
// operation's result.
class NthFailureTest : public isamtest::DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    ISAMDB* db = isamcreate("base", 0, kFields);
    ASSERT_NE(db, nullptr);
    const char* const by[] = {"Name", nullptr};
    ASSERT_EQ(isamaddindex(db, "by name", by), 1);
    std::mt19937 rng(5);
    for (int id = 1; id <= 300; ++id) {
      std::vector<std::string> r = make_rec(id, rng);
      // Names n1001 to n1300 are unique, so a find by name lands on one known record. The
      // operations below need n1007, n1008 and n1009, which must therefore survive the deletes
      // that follow.
      r[1] = "n" + std::to_string(1000 + id);
      ASSERT_EQ(isamadd(db, nullptr, image(r).data()), 1);
    }
    ISAMIDX* idx = isamgetindex(db, "by name");
    ASSERT_NO_FATAL_FAILURE(isamtest::delete_every(db, idx, 5, 0));  // free space to reuse
    ASSERT_EQ(isamclose(db), 1);
    base_db_ = read_file("BASE.DB");
    base_idx_ = read_file("BASE.IDX");
  }

  // The last run, the one that meets no fault, counts in runs only; usable and repaired sort the
  // faulted runs by whether the database checked clean as it was or needed a copy.
  struct Tally {
    int runs = 0, failed = 0, usable = 0, repaired = 0;
  };

  // Each run starts from the same base files and fails transfer n of the operation. If the
  // operation makes 12 transfers, runs 1 to 12 fault and run 13 goes through, which ends the loop
  // and must not return -1.
  template <class Fn>
  Tally loop(const char* what, bool for_good, Fn run) {
    Tally t;
    mv::FaultFileSystem fs(mv::posix_file_system());
    for (std::uint64_t n = 1; n < 100000; ++n) {
      write_file("WORK.DB", base_db_);
      write_file("WORK.IDX", base_idx_);
      int result;
      bool faulted;
      {
        mv::FileSystemOverride over(fs);
        ISAMDB* db = isamopen("work");
        EXPECT_NE(db, nullptr);
        if (db == nullptr) return t;
        // Counting restarts after the open, so n = 1 is the first transfer of the operation and
        // not one of the open's.
        fs.reset_count();
        fs.clear_faults();
        fs.fail_at(n, for_good);
        result = run(db);
        int err = isamerrno;
        faulted = fs.failed();
        // The fault is lifted before the close, so the close can write what the session still
        // holds; the check below judges the files after that.
        fs.clear_faults();
        if (result == -1) {
          EXPECT_NE(err, 0) << what << " n=" << n;
        }
        // A buffer still pinned here would mean that an error path returned without releasing it.
        EXPECT_EQ(cbtstate::state().pool->pinned, 0) << what << " left buffers pinned, n=" << n;
        isamclose(db);
      }
      ++t.runs;
      if (!faulted) {
        EXPECT_NE(result, -1) << what << ": fails without a fault";
        break;
      }
      if (result == -1) ++t.failed;
      if (isamcheck("work").ok()) {
        ++t.usable;
      } else {
        EXPECT_EQ(isamcopy("work", "fixed", nullptr, 0), 1) << what << " n=" << n << ": " << isamerrmsg(isamerrno);
        isamcheckresult c = isamcheck("fixed");
        EXPECT_TRUE(c.ok()) << what << " n=" << n;
        if (c.ok()) ++t.repaired;
      }
      if (::testing::Test::HasFailure()) break;
    }
    std::printf("n-th failure, %s (%s): %d runs, %d reported -1, %d usable after the fault, %d repaired by a copy\n",
                what, for_good ? "for good" : "once", t.runs, t.failed, t.usable, t.repaired);
    return t;
  }

  // Returns null when the record is not found or the find fails. The callers turn that into -1, so
  // a missing record shows up as a failure in the run without a fault.
  static ISAMIDX* on_record(ISAMDB* db, const char* name) {
    ISAMIDX* idx = isamgetindex(db, "by name");
    std::vector<std::string> k = {name};
    if (idx == nullptr || isamfind(db, idx, image(k).data()) != ISAM_EXACT) return nullptr;
    return idx;
  }

  std::vector<unsigned char> base_db_, base_idx_;
};

TEST_F(NthFailureTest, AddUpdateDeleteAndCopy) {
  for (bool for_good : {false, true}) {
    loop("add", for_good, [](ISAMDB* db) {
      std::vector<std::string> r = {"9999", "n1150x", std::string(150, 'q')};
      return isamadd(db, nullptr, image(r).data());
    });
    loop("update growing", for_good, [](ISAMDB* db) {
      ISAMIDX* idx = on_record(db, "n1007");
      if (idx == nullptr) return -1;
      // The text is longer than any in the base, at most 399 characters, and the new name sorts
      // before all the others, so both the record's size and its index key change.
      std::vector<std::string> r = {"7", "n0007", std::string(900, 'g')};
      return isamupdate(db, idx, image(r).data());
    });
    loop("update shrinking", for_good, [](ISAMDB* db) {
      ISAMIDX* idx = on_record(db, "n1008");
      if (idx == nullptr) return -1;
      // The name stays as it was, so the key is unchanged while the text becomes a single
      // character.
      std::vector<std::string> r = {"8", "n1008", "s"};
      return isamupdate(db, idx, image(r).data());
    });
    loop("delete", for_good, [](ISAMDB* db) {
      ISAMIDX* idx = on_record(db, "n1009");
      if (idx == nullptr) return -1;
      return isamdelete(db, idx);
    });
  }
  if (HasFailure()) return;
  // The copy: the source never changes.
  for (bool for_good : {false, true}) {
    mv::FaultFileSystem fs(mv::posix_file_system());
    int runs = 0, failed = 0;
    write_file("WORK.DB", base_db_);
    write_file("WORK.IDX", base_idx_);
    // Every n up to 100, then every 15th (every n with MORVANDA_DEEP=1).
    const std::uint64_t stride = isamtest::deep() ? 1 : 15;
    // n goes 1, 2, ... 100, then 115, 130 and so on. A stride may jump past the last transfer, but
    // the first n beyond it still gives the run without a fault that ends the loop.
    for (std::uint64_t n = 1; n < 100000; n += n < 100 ? 1 : stride) {
      int result;
      {
        mv::FileSystemOverride over(fs);
        // Here the count covers the whole copy, including its opening of the source, unlike
        // loop(), which starts counting after the open.
        fs.reset_count();
        fs.fail_at(n, for_good);
        result = isamcopy("work", "dest", nullptr, 0);
        if (result == -1) {
          EXPECT_NE(isamerrno, 0);
        }
      }
      bool faulted = fs.failed();
      fs.clear_faults();
      ++runs;
      ASSERT_EQ(cbtstate::state().pool->pinned, 0) << "a failed copy left buffers pinned, n=" << n;
      // The source files are written once, before the loop, so every run relies on the earlier
      // ones having left them byte for byte the same.
      ASSERT_EQ(read_file("WORK.DB"), base_db_) << "copy changed its source, n=" << n;
      ASSERT_TRUE(isamcheck("work").ok());
      if (result == -1) ++failed;
      // A copy may succeed although a transfer failed; its result must then check clean.
      if (result == 1) {
        EXPECT_TRUE(isamcheck("dest").ok()) << n;
      }
      if (!faulted) {
        EXPECT_EQ(result, 1) << isamerrmsg(isamerrno) << " cbterrno " << cbterrno << " n=" << n;
        break;
      }
    }
    std::printf("n-th failure, copy (%s): %d runs, %d reported -1, source unchanged in every run\n",
                for_good ? "for good" : "once", runs, failed);
  }
}

}  // namespace
