// The objective cut and bound raise from strong-branching results at the
// root: which record is used, and that a child not solved gives nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "bnb_state_fixture.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using bnbtest::StateFixture;

// min y (+ w when two objective columns are asked), b and c binary.
Lp model(bool two_objective_columns) {
  Lp lp;
  // The fourth column, w, is present in both variants. At cost 0 it leaves y as the sole objective
  // column, which is why the first test can expect a cut over y and b alone.
  lp.cols = {Col{0, 100, 1}, Col{0, 1, 0, 'I'}, Col{0, 1, 0, 'I'},
             Col{0, 100, two_objective_columns ? 1.0 : 0.0}};
  lp.rows = {Row{'G', 1, {{0, 1}, {1, 2}, {2, 1}, {3, 1}}}};
  return lp;
}

// The tags pile up while the other fields are overwritten, so tags.size() counts the cuts and rhs,
// index and value describe the last one.
struct Seen {
  std::vector<std::string> tags;
  double rhs = 0.0;
  std::vector<int32_t> index;
  std::vector<double> value;
};

void on_cut(void* user, const char* tag, int32_t, double rhs, int32_t nnz, const int32_t* index,
            const double* value) {
  Seen* s = static_cast<Seen*>(user);
  // A std::string must not be built from a null pointer, so a missing tag is stored as an empty
  // one.
  s->tags.push_back(tag != nullptr ? tag : "");
  s->rhs = rhs;
  s->index.assign(index, index + nnz);
  s->value.assign(value, value + nnz);
}

// The hook is registered by address and points at this object's own seen, so an Audit must stay in
// place while registered. The destructor clears the hook before that memory goes away.
struct Audit {
  Seen seen;
  CutAuditHook hook{on_cut, nullptr, &seen};
  Audit() { divbandb_set_audit_hook(&hook); }
  ~Audit() { divbandb_set_audit_hook(nullptr); }
};

// The done arguments tell whether a child was solved; an objective of 0.0 beside a done of 0 is a
// filler. The fraction is 0.5 unless the test overwrites it.
StrongBranchRecord record(int32_t column, int32_t down_done, double down_obj, int32_t up_done,
                          double up_obj) {
  StrongBranchRecord r{};
  r.column = column;
  r.down_done = down_done;
  r.down_obj = down_obj;
  r.up_done = up_done;
  r.up_obj = up_obj;
  r.frac = 0.5f;
  return r;
}

// The cut joins both child bounds in one row: b = 0 leaves y >= 2, and b = 1 gives y >= 2 + 3 = 5.
// The coefficient on b is therefore 2 - 5 = -3.
TEST(BranchObjectiveCut, CutFromTheRecordWithBothChildren) {
  struct Case {
    const char* name;
    StrongBranchRecord rec;
    int32_t depth;
    int32_t result;
    bool cut;
  };
  const Case cases[] = {
      // Down bound 2, up bound 5: y - 3 b >= 2.
      {"both_children", record(1, 1, 2.0, 1, 5.0), 0, 1, true},
      {"below_the_root", record(1, 1, 2.0, 1, 5.0), 3, 0, false},
      // Neither child solved: gains 0, nothing.
      {"no_children", record(1, 0, 0.0, 0, 0.0), 0, 0, false},
      // The up child was not solved: its zero is no bound.
      {"one_child", record(1, 1, 4.0, 0, 0.0), 0, 0, false},
  };
  for (const Case& c : cases) {
    StateFixture f(model(false), false);
    Audit audit;
    StrongBranchResult res{};
    res.count = 1;
    res.records[0] = c.rec;
    EXPECT_EQ(node_make_bobj_cut(&f.s, &res, 1, c.depth, 1.0), c.result) << c.name;
    // This has to be an ASSERT, because tags[0] is read below and would be out of range without a
    // cut.
    ASSERT_EQ(audit.seen.tags.size(), c.cut ? 1u : 0u) << c.name;
    if (!c.cut) continue;
    EXPECT_EQ(audit.seen.tags[0], "BOBJ");
    EXPECT_DOUBLE_EQ(audit.seen.rhs, 2.0);
    EXPECT_EQ(audit.seen.index, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(audit.seen.value, (std::vector<double>{1.0, -3.0}));
  }
}

TEST(BranchObjectiveCut, ExpectedGainWeighsTheChildrenByTheFraction) {
  StateFixture f(model(false), false);
  StrongBranchResult res{};
  res.count = 2;
  res.records[0] = record(1, 1, 3.0, 1, 5.0);
  res.records[0].frac = 0.25f;
  // With neither child solved the gain must be 0, not the 0 - 1 = -1 that the filler objectives
  // would give.
  res.records[1] = record(2, 0, 0.0, 0, 0.0);
  // (3 - 1) x 0.75 + (5 - 1) x 0.25.
  EXPECT_DOUBLE_EQ(node_sb_expected_gain(&f.s, &res, 0, 1.0), 2.5);
  EXPECT_DOUBLE_EQ(node_sb_expected_gain(&f.s, &res, 1, 1.0), 0.0);
}

// Each solution lies under one of the two children, so the smaller child bound holds for the whole
// tree: min(4, 3) = 3. A smaller bound of 1.005 against the node's 1.0 is too slight a gain to
// count.
TEST(BranchObjectiveCut, BoundRaiseNeedsBothChildrenOfTheChosenColumn) {
  struct Case {
    const char* name;
    StrongBranchRecord rec;
    double bound_after;  // -1: unchanged
    int32_t want;        // 1: the raised bound filed the objective cut
  };
  const Case cases[] = {
      {"both_children", record(1, 1, 4.0, 1, 3.0), 3.0, 1},
      {"one_child", record(1, 1, 4.0, 0, 0.0), -1.0, 0},
      {"not_above_the_node", record(1, 1, 1.005, 1, 3.0), -1.0, 0},
  };
  for (const Case& c : cases) {
    StateFixture f(model(true), false);
    f.s.best_bound = 1.0;
    StrongBranchResult res{};
    res.count = 1;
    res.records[0] = c.rec;
    EXPECT_EQ(node_make_bobj_cut(&f.s, &res, 1, 0, 1.0), c.want) << c.name;
    EXPECT_DOUBLE_EQ(f.s.best_bound, c.bound_after < 0 ? 1.0 : c.bound_after) << c.name;
  }
}

}  // namespace
