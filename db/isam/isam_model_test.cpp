// Long random runs against an in-memory model: add, update (growing, shrinking by 1, 2, 3 or
// more bytes), delete, find, first, last, next, prev, mark and tomark through an index over no
// fields, one over two fields with duplicates and values that differ only in letter case, one
// over a text field, and the Physical Index. After each batch the checker finds nothing;
// closing, reopening and copying give back the model, and a copy holds no free block.
#include <algorithm>
#include <map>
#include <random>

#include "db/isam/check.h"
#include "db/isam/internal.h"
#include "db/isam/isam_testutil.h"

namespace {

using isamtest::image;

const char* const kFields[] = {"Id", "A", "B", "Text", "Pad", nullptr};

struct Rec {
  std::vector<std::string> f;  // Id, A, B, Text, Pad
  std::int32_t pos = 0;
};

struct IndexDef {
  const char* name;
  std::vector<int> fields;
};
const IndexDef kIndexes[] = {{"none", {}}, {"ab", {1, 2}}, {"text", {3}}};

class ModelTest : public isamtest::DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    db_ = isamcreate("model", 0, kFields);
    ASSERT_NE(db_, nullptr);
    const char* const none[] = {nullptr};
    const char* const ab[] = {"a", "B", nullptr};
    const char* const text[] = {"TEXT", nullptr};
    ASSERT_EQ(isamaddindex(db_, "none", none), 1);
    ASSERT_EQ(isamaddindex(db_, "ab", ab), 1);
    ASSERT_EQ(isamaddindex(db_, "text", text), 1);
    handles();
  }
  void handles() {
    phys_ = isamgetindex(db_, "Physical Index");
    for (int i = 0; i < 3; ++i) idx_[i] = isamgetindex(db_, kIndexes[i].name);
  }

  std::string key_of(int i, const Rec& r) const {
    std::string k;
    for (int f : kIndexes[i].fields) k += r.f[static_cast<std::size_t>(f)] + '\0';
    return k;
  }
  static int cmp(const std::string& a, const std::string& b) {
    return isam::keycmp(reinterpret_cast<const unsigned char*>(a.data()), static_cast<int>(a.size()),
                        reinterpret_cast<const unsigned char*>(b.data()), static_cast<int>(b.size()));
  }
  // The model's order of index i: ids by key, then position.
  const std::vector<int>& order(int i) {
    if (cached_[i].size() == recs_.size() && cache_gen_[i] == gen_) return cached_[i];
    std::vector<int>& ids = cached_[i];
    ids.clear();
    cache_gen_[i] = gen_;
    for (const auto& [id, r] : recs_) ids.push_back(id);
    std::sort(ids.begin(), ids.end(), [&](int x, int y) {
      int c = cmp(key_of(i, recs_.at(x)), key_of(i, recs_.at(y)));
      return c != 0 ? c < 0 : recs_.at(x).pos < recs_.at(y).pos;
    });
    return ids;
  }
  // The id of the record idx stands on, -2 / -3 when it stands on none (as isamread says).
  int here(ISAMIDX* idx) {
    int rc = 0;
    std::vector<std::string> r = isamtest::read_record(db_, idx, &rc);
    if (rc != 1) return rc;
    EXPECT_EQ(r.size(), 5u);
    if (r.size() != 5) return -1;
    int id = std::stoi(r[0]);
    auto it = recs_.find(id);
    EXPECT_NE(it, recs_.end()) << "record " << id << " is not in the model";
    if (it != recs_.end()) {
      EXPECT_EQ(r, it->second.f) << "record " << id;
    }
    return id;
  }

  std::string pick(std::initializer_list<const char*> v) {
    std::vector<const char*> a(v);
    return a[rng_() % a.size()];
  }
  Rec random_rec(int id) {
    Rec r;
    r.f = {std::to_string(id), pick({"Taylor", "TAYLOR", "taylor", "Smith", "smith", "", "Jones"}),
           pick({"a", "A", "b", "", "Bb", "bB"}), std::string(rng_() % 12, static_cast<char>('a' + rng_() % 3)),
           std::string(rng_() % 300, 'p')};
    if (!r.f[3].empty() && rng_() % 4 == 0) r.f[3][0] = 'A';  // differs from 'a...' in case only
    return r;
  }

  // Positions idx somewhere and checks the result against the model; returns the position in
  // the model's order (-1 before the first, size after the last).
  long position_somewhere(int i) {
    std::vector<int> ord = order(i);
    long n = static_cast<long>(ord.size());
    ISAMIDX* idx = idx_[i];
    switch (rng_() % 3) {
      case 0: {
        int r = isamfirst(db_, idx);
        EXPECT_EQ(r, n > 0 ? 1 : ISAM_AFTER_LAST);
        if (n == 0) return n;
        EXPECT_EQ(here(idx), ord[0]);
        return 0;
      }
      case 1: {
        int r = isamlast(db_, idx);
        EXPECT_EQ(r, n > 0 ? 1 : ISAM_BEFORE_FIRST);
        if (n == 0) return -1;
        EXPECT_EQ(here(idx), ord[static_cast<std::size_t>(n - 1)]);
        return n - 1;
      }
      default: {
        Rec probe = random_rec(0);
        std::vector<std::string> vals;
        for (int f : kIndexes[i].fields) vals.push_back(probe.f[static_cast<std::size_t>(f)]);
        std::string key = key_of(i, probe);
        int r = isamfind(db_, idx, image(vals).data());
        long at = 0;
        while (at < n && cmp(key_of(i, recs_.at(ord[static_cast<std::size_t>(at)])), key) < 0) ++at;
        bool exact = at < n && cmp(key_of(i, recs_.at(ord[static_cast<std::size_t>(at)])), key) == 0;
        EXPECT_EQ(r, exact ? ISAM_EXACT : ISAM_INEXACT);
        EXPECT_EQ(here(idx), at < n ? ord[static_cast<std::size_t>(at)] : ISAM_AFTER_LAST);
        return at;
      }
    }
  }

  // Steps through idx a few times, with a mark and a return to it, checking each move.
  long wander(int i, long at) {
    std::vector<int> ord = order(i);
    long n = static_cast<long>(ord.size());
    ISAMIDX* idx = idx_[i];
    long marked = -100;
    for (int s = static_cast<int>(rng_() % 5); s > 0; --s) {
      if (rng_() % 6 == 0 && at >= 0 && at < n) {
        EXPECT_EQ(isammark(db_, idx), 1);
        marked = at;
      } else if (rng_() % 6 == 0 && marked != -100) {
        EXPECT_EQ(isamtomark(db_, idx), 1);
        at = marked;
      } else if (rng_() % 2 == 0) {
        int r = isamnext(db_, idx);
        if (at < n) ++at;
        EXPECT_EQ(r, at < n ? 1 : ISAM_AFTER_LAST);
      } else {
        int r = isamprev(db_, idx);
        if (at >= n) at = n - 1;
        else if (at >= 0) --at;
        EXPECT_EQ(r, at >= 0 ? 1 : ISAM_BEFORE_FIRST);
      }
      if (at >= 0 && at < n) {
        EXPECT_EQ(here(idx), ord[static_cast<std::size_t>(at)]);
      }
    }
    return at;
  }

  void step() {
    int op = static_cast<int>(rng_() % 10);
    if ((op < 4 && recs_.size() < 1200) || recs_.empty()) {  // add (the model stays below 1200 records)
      int id = next_id_++;
      Rec r = random_rec(id);
      ASSERT_EQ(isamadd(db_, phys_, image(r.f).data()), 1) << isamerrmsg(isamerrno);
      r.pos = phys_->position;
      recs_[id] = r;
      ++gen_;
      return;
    }
    int i = static_cast<int>(rng_() % 3);
    long at = position_somewhere(i);
    at = wander(i, at);
    std::vector<int> ord = order(i);
    long n = static_cast<long>(ord.size());
    if (at < 0 || at >= n) return;
    int id = ord[static_cast<std::size_t>(at)];
    ASSERT_EQ(here(idx_[i]), id);
    if (op < 7) {  // update
      Rec& r = recs_[id];
      Rec nr = random_rec(id);
      int len = 0;
      for (const std::string& s : r.f) len += static_cast<int>(s.size()) + 1;
      int shrink = static_cast<int>(rng_() % 5);  // 1, 2, 3, 4 bytes shorter, or random
      std::string& pad = nr.f[4];
      pad = r.f[4];
      nr.f[1] = r.f[1];
      nr.f[2] = r.f[2];
      nr.f[3] = r.f[3];
      if (shrink > 0 && pad.size() >= static_cast<std::size_t>(shrink)) {
        pad.resize(pad.size() - static_cast<std::size_t>(shrink));
      } else {
        nr = random_rec(id);
      }
      if (rng_() % 3 == 0) nr.f[1] = random_rec(0).f[1];  // a key change
      // The entry that follows the old one in this index, for the cursor afterwards.
      int follower = at + 1 < n ? ord[static_cast<std::size_t>(at + 1)] : ISAM_AFTER_LAST;
      std::string oldkey = key_of(i, r);
      ASSERT_EQ(isamupdate(db_, idx_[i], image(nr.f).data()), 1) << isamerrmsg(isamerrno);
      nr.pos = phys_->position;
      bool moved = nr.pos != r.pos || cmp(oldkey, key_of(i, nr)) != 0;
      r = nr;
      ++gen_;
      EXPECT_EQ(here(phys_), id);
      EXPECT_EQ(here(idx_[i]), moved ? follower : id);
      (void)len;
    } else {  // delete
      int follower = at + 1 < n ? ord[static_cast<std::size_t>(at + 1)] : ISAM_AFTER_LAST;
      ASSERT_EQ(isamdelete(db_, idx_[i]), 1) << isamerrmsg(isamerrno);
      recs_.erase(id);
      ++gen_;
      EXPECT_EQ(here(idx_[i]), follower);
    }
  }

  // Every index and the Physical Index list exactly the model.
  void compare_all() {
    for (int i = 0; i < 3; ++i) {
      std::vector<int> got;
      for (int r = isamfirst(db_, idx_[i]); r == 1; r = isamnext(db_, idx_[i])) got.push_back(here(idx_[i]));
      EXPECT_EQ(got, order(i)) << kIndexes[i].name;
    }
    std::vector<int> phys;
    for (int r = isamfirst(db_, phys_); r == 1; r = isamnext(db_, phys_)) {
      int id = here(phys_);
      phys.push_back(id);
      if (recs_.count(id)) {
        EXPECT_EQ(recs_[id].pos, phys_->position);
      }
    }
    EXPECT_EQ(phys.size(), recs_.size());
  }

  void close_check_reopen(const char* name) {
    ASSERT_EQ(isamclose(db_), 1);
    isamcheckresult c = isamcheck(name);
    for (const std::string& f : c.faults) ADD_FAILURE() << f;
    EXPECT_EQ(c.records, static_cast<std::int64_t>(recs_.size()));
    db_ = isamopen(name);
    ASSERT_NE(db_, nullptr);
    ASSERT_EQ(isamerrno, 0);
    handles();
  }

  void copy_and_switch(const char* from, const char* to) {
    ASSERT_EQ(isamclose(db_), 1);
    ASSERT_EQ(isamcopy(from, to, nullptr, 0), 1) << isamerrmsg(isamerrno);
    isamcheckresult c = isamcheck(to);
    for (const std::string& f : c.faults) ADD_FAILURE() << f;
    EXPECT_EQ(c.freeblocks, 0);
    EXPECT_EQ(c.sparebytes, 0);
    db_ = isamopen(to);
    ASSERT_NE(db_, nullptr);
    handles();
    // Positions are new; the file order is the old one.
    std::map<int, Rec> old = recs_;
    for (int r = isamfirst(db_, phys_); r == 1; r = isamnext(db_, phys_)) {
      std::vector<std::string> f = isamtest::read_record(db_, phys_);
      int id = std::stoi(f[0]);
      ASSERT_TRUE(old.count(id));
      EXPECT_EQ(f, old[id].f);
      recs_[id].pos = phys_->position;
    }
    ++gen_;
  }

  std::vector<int> cached_[3];
  long cache_gen_[3] = {-1, -1, -1};
  long gen_ = 0;  // changes whenever the model changes
  std::mt19937 rng_{20260101};
  std::map<int, Rec> recs_;
  int next_id_ = 1;
  ISAMDB* db_ = nullptr;
  ISAMIDX* phys_ = nullptr;
  ISAMIDX* idx_[3] = {nullptr, nullptr, nullptr};
};

TEST_F(ModelTest, LongRandomRunAgreesWithTheModel) {
  const int batches = isamtest::iterations(40, 25);
  const char* names[] = {"model", "copy"};
  int cur = 0;
  for (int b = 0; b < batches; ++b) {
    for (int s = 0; s < 60; ++s) {
      step();
      if (HasFailure()) return;
    }
    compare_all();
    if (b % 7 == 6) {
      copy_and_switch(names[cur], names[1 - cur]);
      cur = 1 - cur;
      compare_all();
    } else {
      close_check_reopen(names[cur]);
    }
    if (HasFailure()) return;
  }
}

}  // namespace
