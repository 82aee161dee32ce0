// Long random runs against a model: a multiset of (key, data) entries in the tree's order and,
// for every handle, the entry it stands on (or before-first / after-last) and its mark. After
// every operation the verifier checks the whole file and every handle is compared with its
// model; the whole tree is scanned regularly, and closing and reopening must give the model
// back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "db/cbt/cbt_testutil.h"
#include "db/cbt/layer_state.h"

namespace {

using cbttest::TreeIsSound;

using Key = std::vector<unsigned char>;
// A key may occur with several data values; the pair is what identifies an entry.
struct Entry {
  Key key;
  std::int32_t data;
};

// The comparator behind keycmp, and so behind every Model's order. It must not change while a
// Model holds entries; the runs set it before inserting anything.
cbtcmpfn g_cmp = cbtdefaultcmp;

int keycmp(const Key& a, const Key& b) {
  return g_cmp(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()));
}

// Orders by key first, then by data as a signed number. Keys that the comparator calls equal count
// as one key here, even if their bytes differ.
struct Less {
  bool operator()(const Entry& a, const Entry& b) const {
    const int c = keycmp(a.key, b.key);
    if (c != 0) return c < 0;
    return a.data < b.data;
  }
};

using Model = std::multiset<Entry, Less>;

// The optional entry is filled exactly when status is CBT_OK; check status before dereferencing
// it.
struct Pos {
  int status = CBT_BEFORE_FIRST;
  std::optional<Entry> on;
};

// The expected state of one open handle. The mark is meaningful only while marked is set.
struct HandleModel {
  cbthandle* h = nullptr;
  Pos cur;
  bool marked = false;
  Pos mark;
};

// The shape and length of one run. The seed fixes the whole sequence of operations, so a failing
// run can be repeated from it.
struct Config {
  int blocksize;
  int buffers;
  bool binary;
  bool short_keys;
  std::uint32_t seed;
  int ops;
  // The fixed shapes are chosen to reach trees of several levels and free blocks; a shape
  // drawn at random need not, and is checked against the model all the same.
  bool require_reach = true;
};

std::string describe(const Config& c) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "block size %d, %d buffers, %s comparator, seed %u", c.blocksize,
                c.buffers, c.binary ? "binary" : "default", c.seed);
  return buf;
}

// Drives three handles on one file with random operations and applies each to model_ as well. All
// randomness comes from rng_, so adding or moving a call of rnd changes every later step of a
// seed.
class ModelRun {
 public:
  explicit ModelRun(const Config& c) : cfg_(c), rng_(c.seed) {}

  void run() {
    // Set before a handle is opened or the model gets an entry, as tree and model must sort alike.
    g_cmp = cfg_.binary ? cbttest::binarycmp : cbtdefaultcmp;
    cbttest::Layer layer(cfg_.buffers, 512);
    path_ = dir_.path("model.idx");
    // The longest key the run generates. With block size 37 and a cbtbufsize() of at least that,
    // it is 9; with block size 512 it is at most 484, which fits the 600-byte buffers that keys
    // are read back into.
    maxkey_ = std::min(cbtbufsize(), std::max(cfg_.blocksize, 37)) - 28;
    // Several handles share the file so that a change made through one also tests the positions
    // and marks held by the others.
    handles_.resize(3);
    handles_[0].h = cbtcreate(path_, g_cmp, cfg_.blocksize);
    ASSERT_NE(handles_[0].h, nullptr) << cbterrno;
    for (std::size_t i = 1; i < handles_.size(); ++i) {
      handles_[i].h = cbtopen(path_, g_cmp);
      ASSERT_NE(handles_[i].h, nullptr) << cbterrno;
    }
    for (step_ = 0; step_ < cfg_.ops; ++step_) {
      one_step();
      // An ASSERT leaves only the function it stands in, so the loop has to look for failures
      // itself. It stops at the first one, because model and tree no longer correspond after it.
      if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) {
        ADD_FAILURE() << describe(cfg_) << ", step " << step_ << ", last op " << last_;
        return;
      }
    }
    // A last pass through freshly opened handles shows that the file alone gives back the final
    // model.
    reopen();
    scan_all();
    for (auto& hm : handles_) EXPECT_EQ(cbtclose(hm.h), 1);
    std::printf("%s: height up to %d, up to %lld entries, up to %d buffers pinned at once\n",
                describe(cfg_).c_str(), max_height_, static_cast<long long>(max_entries_),
                most_pinned_);
    // The runs must reach trees of several levels and free blocks, or they test little.
    if (cfg_.require_reach) {
      // Short keys in blocks of more than 128 bytes pack many entries into a node, so two levels
      // are enough there; the other fixed shapes must reach three.
      EXPECT_GE(max_height_, cfg_.short_keys && cfg_.blocksize > 128 ? 2 : 3);
      EXPECT_TRUE(saw_free_);
    }
  }

 private:
  // Gives 0 to n - 1; n must be positive.
  int rnd(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  // Mixed lengths are weighted: four in ten keys have 0 to 2 bytes, four in ten up to 8, one in
  // ten is within two bytes of the maximum and the rest can have any length. Empty keys are
  // therefore common, and near-maximal ones put few entries in a node. Short-key runs stay at 12
  // bytes or fewer.
  Key random_key() {
    // Few letters in both cases, so that equal and case-only-different keys are common.
    static const char kLetters[] = "aAbBcC";
    int len;
    const int r = rnd(10);
    if (cfg_.short_keys)
      len = rnd(std::min(12, maxkey_) + 1);
    else if (r < 4)
      len = rnd(3);
    else if (r < 8)
      len = rnd(std::min(8, maxkey_) + 1);
    else if (r < 9)
      len = maxkey_ - rnd(3);
    else
      len = rnd(maxkey_ + 1);
    // Matters only if maxkey_ is below 2, where subtracting rnd(3) could go negative.
    len = std::clamp(len, 0, maxkey_);
    Key k(static_cast<std::size_t>(len));
    for (auto& c : k) c = static_cast<unsigned char>(kLetters[rnd(6)]);
    return k;
  }

  // Short-key runs draw -5 to 3994, which keeps entries distinct although keys repeat; mixed runs
  // draw -3 to 8, so that exact duplicates turn up. Negative values test the signed order and the
  // start at 0 that do_find expects of cbtfind.
  std::int32_t random_data() { return cfg_.short_keys ? rnd(4000) - 5 : rnd(12) - 3; }

  // An entry of the model, or a new random one.
  Entry pick_entry(bool existing) {
    // With an empty model even a request for an existing entry yields a random one, so callers
    // must still test exists().
    if (existing && !model_.empty()) {
      auto it = model_.begin();
      std::advance(it, rnd(static_cast<int>(model_.size())));
      return *it;
    }
    return Entry{random_key(), random_data()};
  }

  bool exists(const Entry& e) const { return model_.find(e) != model_.end(); }

  // No data is below INT32_MIN, so lower_bound stops at the first entry of the key if there is
  // one.
  bool key_exists(const Key& k) const {
    auto it = model_.lower_bound(Entry{k, INT32_MIN});
    return it != model_.end() && keycmp(it->key, k) == 0;
  }

  // The entry that follows e in the model, which no longer holds e.
  Pos follower(const Entry& e) const {
    // The result is the same whether or not e is still in the model, since no pair is held twice.
    // do_next relies on that and calls this with e present.
    auto it = model_.upper_bound(e);
    if (it == model_.end()) return Pos{CBT_AFTER_LAST, std::nullopt};
    return Pos{CBT_OK, *it};
  }

  // Equality as Less sees it: keys are compared through the comparator and not byte by byte.
  bool same_entry(const Entry& a, const Entry& b) const {
    return keycmp(a.key, b.key) == 0 && a.data == b.data;
  }

  // Moves positions and marks off a removed entry to its successor, or to after-last. It has to
  // run after the erase and before a replacement is inserted: if data 3 becomes 5 and the next
  // entry has 7, a handle on 3 must go to 7, not to 5.
  void on_removed(const Entry& e) {
    for (auto& hm : handles_) {
      if (hm.cur.status == CBT_OK && same_entry(*hm.cur.on, e)) hm.cur = follower(e);
      if (hm.marked && hm.mark.status == CBT_OK && same_entry(*hm.mark.on, e))
        hm.mark = follower(e);
    }
  }

  void check_handle(HandleModel& hm) {
    // This value lies outside the ranges of random_data, so an output that was never written shows
    // up as a mismatch.
    std::int32_t d = 12345;
    const int r = cbtcurrent(hm.h, &d);
    // Off an entry, cbtcurrent is expected to return the position's status itself; there is then
    // no key or data to compare.
    ASSERT_EQ(r, hm.cur.status == CBT_OK ? 1 : hm.cur.status) << "cbtcurrent";
    if (r != 1) return;
    EXPECT_EQ(d, hm.cur.on->data);
    std::vector<unsigned char> buf(600);
    ASSERT_EQ(cbtkey(hm.h, buf.data(), static_cast<int>(buf.size())), 1);
    int len = -1;
    ASSERT_EQ(cbtkeylen(hm.h, &len), 1);
    buf.resize(static_cast<std::size_t>(len));
    EXPECT_EQ(keycmp(buf, hm.cur.on->key), 0);
    // A key equal under the comparator and of the same length may share its neighbour's stored
    // bytes (see place in node.cpp), so its spelling can change. Exact bytes are demanded only
    // with the binary comparator.
    if (cfg_.binary) {
      EXPECT_EQ(buf, hm.cur.on->key);
    }
  }

  void check_all() {
    // The structure is verified first, so that a damaged tree is reported as such and not as a
    // wrong handle position.
    ASSERT_TRUE(TreeIsSound(handles_[0].h));
    const cbtverifyresult v = cbtverify(handles_[0].h);
    ASSERT_EQ(v.entries, static_cast<std::int64_t>(model_.size()));
    max_height_ = std::max(max_height_, v.height);
    // No operation may pin more buffers than the pool is sure to have, and each releases all.
    const cbtpool::Pool* pool = cbtstate::state().pool;
    most_pinned_ = std::max(most_pinned_, pool->most_pinned);
    ASSERT_LE(pool->most_pinned, kCbtMostPinned);
    // Between operations no buffer may stay pinned; one missed release would otherwise build up
    // over the run until the pool had none left.
    ASSERT_EQ(pool->pinned, 0);
    max_entries_ = std::max<std::int64_t>(max_entries_, v.entries);
    // Remembered for the reach check at the end of run(), as the free blocks may be used up again
    // by then.
    if (v.freeblocks > 0) saw_free_ = true;
    for (auto& hm : handles_) check_handle(hm);
  }

  // Walks the whole tree through a fresh handle, forwards and backwards.
  void scan_all() {
    // A new handle stands before the first entry, so the first cbtnext must deliver the smallest
    // one, and the handles under test keep their positions.
    cbthandle* s = cbtopen(path_, g_cmp);
    ASSERT_NE(s, nullptr);
    std::int32_t d;
    std::vector<unsigned char> buf(600);
    auto it = model_.begin();
    int r;
    while ((r = cbtnext(s, &d)) == 1) {
      ASSERT_NE(it, model_.end()) << "more entries than the model";
      int len;
      ASSERT_EQ(cbtkeylen(s, &len), 1);
      ASSERT_EQ(cbtkey(s, buf.data(), 600), 1);
      const Key k(buf.begin(), buf.begin() + len);
      ASSERT_EQ(keycmp(k, it->key), 0);
      ASSERT_EQ(d, it->data);
      ++it;
    }
    ASSERT_EQ(r, CBT_AFTER_LAST);
    ASSERT_EQ(it, model_.end()) << "fewer entries than the model";
    // The forward scan left the handle after the last entry, so cbtprev starts with the largest.
    // Keys were compared on the way up; here the data is enough to check the order.
    auto rit = model_.rbegin();
    while ((r = cbtprev(s, &d)) == 1) {
      ASSERT_NE(rit, model_.rend());
      ASSERT_EQ(d, rit->data);
      ++rit;
    }
    ASSERT_EQ(r, CBT_BEFORE_FIRST);
    ASSERT_EQ(rit, model_.rend());
    ASSERT_EQ(cbtclose(s), 1);
  }

  void reopen() {
    // All handles are closed before the first is opened again, so none of the old ones is left on
    // the file during the reopening.
    for (auto& hm : handles_) ASSERT_EQ(cbtclose(hm.h), 1);
    for (auto& hm : handles_) {
      hm.h = cbtopen(path_, g_cmp);
      ASSERT_NE(hm.h, nullptr);
      // Positions and marks belong to a handle and not to the file: a reopened one starts before
      // the first entry without a mark.
      hm.cur = Pos{};
      hm.marked = false;
    }
    check_all();
  }

  void do_insert(bool dups) {
    // One time in eight an existing entry is asked for, to provoke the duplicate error.
    const Entry e = pick_entry(rnd(8) == 0);
    last_ = "insert";
    const bool had = exists(e), had_key = key_exists(e.key);
    const int r =
        cbtinsert(handles_[rnd(3)].h, e.key.data(), static_cast<int>(e.key.size()), e.data, dups);
    // An identical pair is refused even when dups is set, and this error takes precedence over
    // CBT_EDUPKEY.
    if (had) {
      ASSERT_EQ(r, -1);
      ASSERT_EQ(cbterrno, CBT_EEXISTS);
      return;
    }
    // For an equal key without dups both outcomes are accepted: a refusal must carry CBT_EDUPKEY,
    // while a success falls through and enters the model.
    if (!dups && had_key && r == -1) {
      ASSERT_EQ(cbterrno, CBT_EDUPKEY);
      return;
    }
    ASSERT_EQ(r, 1) << "cbterrno " << cbterrno;
    // No handle model changes: inserting must leave every handle on its entry even if a split
    // moves that entry to another block. check_all tests this after the step.
    model_.insert(e);
  }

  void do_delete() {
    // Three picks in four exist; the others test the refusal of a missing entry.
    const Entry e = pick_entry(rnd(4) != 0);
    last_ = "delete";
    const int r =
        cbtdelete(handles_[rnd(3)].h, e.key.data(), static_cast<int>(e.key.size()), e.data);
    // An empty tree has its own error, so this case must be tested before the missing entry.
    if (model_.empty()) {
      ASSERT_EQ(r, -1);
      ASSERT_EQ(cbterrno, CBT_EEMPTY);
      return;
    }
    if (!exists(e)) {
      ASSERT_EQ(r, -1);
      ASSERT_EQ(cbterrno, CBT_ENOENTRY);
      return;
    }
    ASSERT_EQ(r, 1) << "cbterrno " << cbterrno;
    // The handles are moved only once the entry is gone from the model.
    model_.erase(model_.find(e));
    on_removed(e);
  }

  void do_replace() {
    const Entry o = pick_entry(rnd(5) != 0);
    // A third of the replacements keep the key and change only the data, so the new entry often
    // lands close to the old one.
    Entry n = rnd(3) == 0 ? Entry{o.key, random_data()} : pick_entry(rnd(6) == 0);
    const bool dups = rnd(3) != 0;
    last_ = "replace";
    const int r = cbtreplace(handles_[rnd(3)].h, o.key.data(), static_cast<int>(o.key.size()),
                             o.data, n.key.data(), static_cast<int>(n.key.size()), n.data, dups);
    // Replacing an entry by itself succeeds without a change, even if the tree does not hold it,
    // so this test comes before those for existence.
    if (same_entry(o, n)) {
      ASSERT_EQ(r, 1);
      return;
    }
    // An empty tree answers CBT_EEXISTS here, unlike cbtdelete with its CBT_EEMPTY.
    if (model_.empty() || exists(n)) {
      ASSERT_EQ(r, -1);
      ASSERT_EQ(cbterrno, CBT_EEXISTS);
      return;
    }
    // The old entry is still in the model, so its own key counts as present when only the data
    // changes. Any other result falls through to the checks below.
    if (!dups && key_exists(n.key) && r == -1 && cbterrno == CBT_EDUPKEY) return;
    if (!exists(o)) {
      ASSERT_EQ(r, -1);
      ASSERT_EQ(cbterrno, CBT_ENOENTRY);
      return;
    }
    ASSERT_EQ(r, 1) << "cbterrno " << cbterrno;
    // Erase, move the handles, then insert: handles on the old entry go to its former successor
    // and do not follow the replacement.
    model_.erase(model_.find(o));
    on_removed(o);
    model_.insert(n);
  }

  void do_find(HandleModel& hm, bool exact) {
    const Entry e = pick_entry(rnd(2) == 0);
    last_ = exact ? "findexact" : "find";
    // cbtfind must not use the incoming data; 777 would shift the result if it did.
    std::int32_t d = exact ? e.data : 777;
    const int r = exact ? cbtfindexact(hm.h, e.key.data(), static_cast<int>(e.key.size()), &d)
                        : cbtfind(hm.h, e.key.data(), static_cast<int>(e.key.size()), &d);
    // A plain find looks from data 0 upwards. If a key has data -2 and 4, it lands on 4 and is
    // exact; if it has only -2, it lands on the next key and is inexact.
    auto it = model_.lower_bound(Entry{e.key, exact ? e.data : 0});
    if (it == model_.end()) {
      ASSERT_EQ(r, CBT_AFTER_LAST);
      hm.cur = Pos{CBT_AFTER_LAST, std::nullopt};
      return;
    }
    const bool eq = keycmp(it->key, e.key) == 0 && (!exact || it->data == e.data);
    ASSERT_EQ(r, eq ? CBT_EXACT : CBT_INEXACT);
    ASSERT_EQ(d, it->data);
    // An inexact find also positions the handle, on the first entry not below the one sought.
    hm.cur = Pos{CBT_OK, *it};
  }

  void do_next(HandleModel& hm) {
    last_ = "next";
    std::int32_t d;
    const int r = cbtnext(hm.h, &d);
    Pos want;
    // After-last is sticky: going on from there stays there. From before-first in an empty tree
    // the handle passes straight to after-last.
    if (hm.cur.status == CBT_AFTER_LAST) {
      want = Pos{CBT_AFTER_LAST, std::nullopt};
    } else if (hm.cur.status == CBT_BEFORE_FIRST) {
      want = model_.empty() ? Pos{CBT_AFTER_LAST, std::nullopt} : Pos{CBT_OK, *model_.begin()};
    } else {
      want = follower(*hm.cur.on);
    }
    ASSERT_EQ(r, want.status == CBT_OK ? 1 : want.status);
    if (r == 1) {
      ASSERT_EQ(d, want.on->data);
    }
    hm.cur = want;
  }

  void do_prev(HandleModel& hm) {
    last_ = "prev";
    std::int32_t d;
    const int r = cbtprev(hm.h, &d);
    Pos want;
    // The mirror image of do_next, with before-first as the sticky end.
    if (hm.cur.status == CBT_BEFORE_FIRST) {
      want = Pos{CBT_BEFORE_FIRST, std::nullopt};
    } else if (hm.cur.status == CBT_AFTER_LAST) {
      want = model_.empty() ? Pos{CBT_BEFORE_FIRST, std::nullopt} : Pos{CBT_OK, *model_.rbegin()};
    } else {
      auto it = model_.find(*hm.cur.on);
      // A handle's entry must still be in the model, because on_removed has moved every handle off
      // the deleted ones.
      ASSERT_NE(it, model_.end());
      want =
          it == model_.begin() ? Pos{CBT_BEFORE_FIRST, std::nullopt} : Pos{CBT_OK, *std::prev(it)};
    }
    ASSERT_EQ(r, want.status == CBT_OK ? 1 : want.status);
    if (r == 1) {
      ASSERT_EQ(d, want.on->data);
    }
    hm.cur = want;
  }

  void do_last(HandleModel& hm) {
    last_ = "last";
    std::int32_t d;
    const int r = cbtlast(hm.h, &d);
    // Without entries the handle ends up before the first, not after the last.
    if (model_.empty()) {
      ASSERT_EQ(r, CBT_BEFORE_FIRST);
      hm.cur = Pos{CBT_BEFORE_FIRST, std::nullopt};
      return;
    }
    ASSERT_EQ(r, 1);
    ASSERT_EQ(d, model_.rbegin()->data);
    hm.cur = Pos{CBT_OK, *model_.rbegin()};
  }

  void do_mark_restore(HandleModel& hm) {
    if (rnd(2) == 0) {
      last_ = "mark";
      ASSERT_EQ(cbtmark(hm.h), 1);
      hm.marked = true;
      // The position is copied, so later moves of the handle leave the mark alone; before-first
      // and after-last can be marked too.
      hm.mark = hm.cur;
      return;
    }
    last_ = "restore";
    std::int32_t d;
    const int r = cbtrestore(hm.h, &d);
    if (!hm.marked) {
      ASSERT_EQ(r, -1);
      ASSERT_EQ(cbterrno, CBT_ENOMARK);
      return;
    }
    ASSERT_EQ(r, hm.mark.status == CBT_OK ? 1 : hm.mark.status);
    if (r == 1) {
      ASSERT_EQ(d, hm.mark.on->data);
    }
    // Restoring does not use up the mark, so it can be restored again. If its entry was removed
    // meanwhile, on_removed has already moved it to the successor.
    hm.cur = hm.mark;
  }

  void one_step() {
    HandleModel& hm = handles_[rnd(3)];
    // Phases: mostly growing, then mostly shrinking, so that both splits and merges happen.
    const bool growing = (step_ / (cfg_.short_keys ? 1500 : 700)) % 2 == 0;
    // One draw from 0 to 99 picks the operation. While growing, 40 in 100 are inserts and 10
    // deletes; while shrinking, 16 and 34. From 50 upwards the shares are the same in both phases.
    // Mixed runs switch phase every 700 steps, short-key runs every 1500.
    const int op = rnd(100);
    if (op < (growing ? 30 : 12))
      do_insert(true);
    else if (op < (growing ? 40 : 16))
      do_insert(false);
    else if (op < (growing ? 50 : 50))
      do_delete();
    else if (op < 60)
      do_replace();
    else if (op < 68)
      do_find(hm, false);
    else if (op < 74)
      do_find(hm, true);
    else if (op < 83)
      do_next(hm);
    else if (op < 90)
      do_prev(hm);
    else if (op < 93)
      do_last(hm);
    else if (op < 99)
      do_mark_restore(hm);
    else if (rnd(4) == 0) {
      last_ = "reopen";
      reopen();
    } else {
      last_ = "flush";
      ASSERT_EQ(cbtflush(hm.h), 1);
    }
    // After a failed operation the model may be out of step, so checking it would only add
    // misleading failures.
    if (::testing::Test::HasFailure()) return;
    check_all();
    // A full scan costs time in proportion to the tree, so it runs only at steps 199, 399 and so
    // on.
    if (step_ % 200 == 199) scan_all();
  }

  Config cfg_;
  std::mt19937 rng_;
  cbttest::TempDir dir_;
  std::string path_;
  int maxkey_ = 0;
  int max_height_ = 0;
  int most_pinned_ = 0;
  std::int64_t max_entries_ = 0;
  bool saw_free_ = false;
  int step_ = 0;
  // Points only at string literals, so nothing has to be freed; it names the operation in the
  // failure report.
  const char* last_ = "";
  Model model_;
  std::vector<HandleModel> handles_;
};

// The part of a Config that a test parameter fixes; the test adds seed and length.
struct Shape {
  int blocksize;
  int buffers;
  bool binary;
  bool short_keys;
};

class ModelTest : public ::testing::TestWithParam<Shape> {};

// Short keys fill larger blocks slowly, so those shapes get half as many steps again: 2000 become
// 3000, one growing and one shrinking phase of 1500. The block size goes into the seed so that
// shapes differ: seed 1 with block size 37 gives 7956.
TEST_P(ModelTest, RandomRunsMatchTheModel) {
  const Shape s = GetParam();
  const int ops = cbttest::iterations(2000, 40000);
  for (std::uint32_t seed : {1u, 2u}) {
    ModelRun run({s.blocksize, s.buffers, s.binary, s.short_keys,
                  seed * 7919u + static_cast<std::uint32_t>(s.blocksize),
                  s.short_keys && s.blocksize > 40 ? ops + ops / 2 : ops});
    run.run();
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ModelTest,
                         ::testing::Values(Shape{37, 4, false, false}, Shape{37, 64, true, false},
                                           Shape{40, 5, false, false}, Shape{64, 5, true, false},
                                           Shape{100, 8, false, false}, Shape{128, 4, false, false},
                                           Shape{256, 16, true, false}, Shape{512, 5, false, false},
                                           Shape{512, 64, true, false}, Shape{37, 5, false, true},
                                           Shape{64, 6, true, true}, Shape{128, 5, false, true},
                                           Shape{512, 5, false, true}),
                         [](const ::testing::TestParamInfo<Shape>& i) {
                           // Yields names such as bs37_pool4_default_mixed. They must be unique
                           // within the suite and use only letters, digits and underscores, so a
                           // new shape must differ in one of the four parts.
                           return "bs" + std::to_string(i.param.blocksize) + "_pool" +
                                  std::to_string(i.param.buffers) +
                                  (i.param.binary ? "_binary" : "_default") +
                                  (i.param.short_keys ? "_short" : "_mixed");
                         });

// Draws a shape from the clock's seed. The braces evaluate the picks from left to right, so the
// printed seed is enough to get the same shape back; the buffers range from 4 to 64.
TEST(ModelClockSeed, RandomRunMatchesTheModel) {
  const std::uint32_t seed = cbttest::clock_seed();
  std::mt19937 pick(seed);
  const int sizes[] = {37, 45, 64, 90, 200, 512};
  Config c{sizes[pick() % 6],
           4 + static_cast<int>(pick() % 61),
           pick() % 2 == 0,
           pick() % 3 == 0,
           seed,
           cbttest::iterations(4000, 60000),
           false};
  // Printed before the run, so that the seed is known even if the run crashes.
  std::printf("%s\n", describe(c).c_str());
  ModelRun run(c);
  run.run();
}

}  // namespace

// Larger trees (several inner levels of many slots): bulk growth and shrinking through the
// three changing operations, checked against the model at intervals.
TEST(ModelLarge, GrowAndShrinkBigTrees) {
  // Both block sizes use a pool of just 5 buffers, far fewer than the tree has blocks, so blocks
  // must keep leaving and re-entering the pool.
  for (const int bs : {128, 512}) {
    cbttest::TempDir dir;
    cbttest::Layer layer(5, 512);
    g_cmp = cbtdefaultcmp;
    // The tree gets a null comparator while the model sorts with cbtdefaultcmp; the checks hold
    // only if both give the same order.
    cbthandle* h = cbtcreate(dir.path("large.idx"), nullptr, bs);
    ASSERT_NE(h, nullptr);
    std::mt19937 rng(bs);
    Model model;
    // Keys of 1 to 24 bytes with data up to 99999 make exact duplicates rare, so nearly every
    // insert enlarges the tree.
    auto random_entry = [&] {
      Key k(1 + rng() % 24);
      for (auto& c : k) c = static_cast<unsigned char>("aAbBcCdD"[rng() % 8]);
      return Entry{k, static_cast<std::int32_t>(rng() % 100000)};
    };
    // Verifies the structure, then walks the tree beside the model; the final comparison catches a
    // scan that ends early.
    auto check = [&] {
      ASSERT_TRUE(TreeIsSound(h));
      std::int32_t d;
      cbthandle* s = cbtopen(dir.path("large.idx"), nullptr);
      auto it = model.begin();
      while (cbtnext(s, &d) == 1) {
        ASSERT_NE(it, model.end());
        ASSERT_EQ(d, it->data);
        ++it;
      }
      ASSERT_EQ(it, model.end());
      cbtclose(s);
    };
    const int n = cbttest::iterations(15000, 100000);
    for (int i = 0; i < n; ++i) {
      const Entry e = random_entry();
      const int r = cbtinsert(h, e.key.data(), static_cast<int>(e.key.size()), e.data, 1);
      if (model.count(e) != 0) {
        ASSERT_EQ(r, -1);
      } else {
        ASSERT_EQ(r, 1);
        model.insert(e);
      }
      if (i % 2500 == 2499) check();
    }
    ASSERT_GE(cbtverify(h).height, 3);
    int i = 0;
    // Three steps in four delete and the rest leave the size as it is, so the loop drains the
    // model while entries are still being moved about.
    while (!model.empty()) {
      auto it = model.begin();
      std::advance(it, rng() % model.size());
      const Entry e = *it;
      if (rng() % 4 == 0) {
        const Entry to = random_entry();
        const int r = cbtreplace(h, e.key.data(), static_cast<int>(e.key.size()), e.data,
                                 to.key.data(), static_cast<int>(to.key.size()), to.data, 1);
        if (model.count(to) != 0) {
          ASSERT_EQ(r, -1);
        } else {
          ASSERT_EQ(r, 1);
          model.erase(model.find(e));
          model.insert(to);
        }
      } else {
        ASSERT_EQ(cbtdelete(h, e.key.data(), static_cast<int>(e.key.size()), e.data), 1);
        model.erase(model.find(e));
      }
      if (++i % 2500 == 0) check();
    }
    check();
    // Once the last entry is gone, the header must name no root block.
    EXPECT_EQ(h->file->header.root, 0);
    ASSERT_EQ(cbtclose(h), 1);
  }
}
