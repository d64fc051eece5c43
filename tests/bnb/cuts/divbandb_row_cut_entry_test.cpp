// The row cut entry: cuts filed from knapsack rows (tight rows with the
// slack appended and taken out again, equality rows in both directions) hold
// at every binary point of the row, seen through the audit hook; the row
// violation by sense.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_row_cut_entry.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "cut_test_state.h"
#include "clib/base/cutpool.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

// Checks every filed cut at the feasible points the test registers.
struct Audit {
  // Binary points that satisfy the row, filled before the hook is installed; each has one entry
  // per column and none for a slack.
  std::vector<std::vector<double>> points;
  int cuts = 0;
  // Counts violated pairs of cut and point, so one wrong cut can add more than one.
  int bad = 0;
};
// Sums the cut at each registered point and compares it by sense: positive is <=, negative is >=,
// zero is equality within 1e-9. The indices address the point directly, so they must name the
// model's own columns.
void audit_cut(void* user, const char*, int32_t sense, double rhs, int32_t nnz,
               const int32_t* index, const double* value) {
  Audit* a = static_cast<Audit*>(user);
  ++a->cuts;
  for (const auto& p : a->points) {
    double act = 0;
    for (int32_t e = 0; e < nnz; ++e) act += value[e] * p[index[e]];
    const bool ok = sense > 0 ? act <= rhs + 1e-9 : (sense < 0 ? act >= rhs - 1e-9
                                                                : std::fabs(act - rhs) <= 1e-9);
    if (!ok) ++a->bad;
  }
}
// The hook takes a callback for bounds too; these tests judge cuts only.
void audit_bound(void*, int32_t, int32_t, double) {}

struct Case {
  const char* name;
  Row row;
  std::vector<double> x;
  int32_t slack_pass;
};

TEST(RowCutEntry, FiledCutsHoldAtEveryBinaryPoint) {
  // The first three points make their row tight: 5 * 0.8 * 3 = 12, and 3 * 5/6 * 2 = 5. The
  // equality row has activity 1.5 + 2 + 3 = 6.5 against 7, a slack of 0.5.
  const std::vector<Case> cases = {
      {"knapsack row", Row{'L', 12, {{0, 5}, {1, 5}, {2, 5}}}, {0.8, 0.8, 0.8}, 0},
      {"tight row with its slack", Row{'L', 5, {{0, 3}, {1, 3}, {2, 3}}},
       {5.0 / 6.0, 5.0 / 6.0, 0}, 1},
      {"tight >= row with its slack", Row{'G', -5, {{0, -3}, {1, -3}, {2, -3}}},
       {5.0 / 6.0, 5.0 / 6.0, 0}, 1},
      {"equality row", Row{'E', 7, {{0, 3}, {1, 4}, {2, 5}}}, {0.5, 0.5, 0.6}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.cols = std::vector<Col>(3, Col{0, 1, 0, 'B'});
    lp.rows = {c.row};
    bnbtest::CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    BnbState& s = t.s;
    CutWorkspace& ws = t.ws;
    ws.row_rhs[0] = c.row.rhs;
    Audit audit;
    // Bit j of the mask is the value of column j. The equality row keeps only (1, 1, 0), since 3 +
    // 4 = 7; the row with right-hand side 12 keeps every point with at most two ones.
    for (int mask = 0; mask < 8; ++mask) {
      std::vector<double> p = {double(mask & 1), double((mask >> 1) & 1), double((mask >> 2) & 1)};
      double act = 0;
      for (const auto& e : c.row.entries) act += e.second * p[e.first];
      // The exact comparison is sound because the coefficients and right-hand sides are small
      // integers.
      const bool ok = c.row.type == 'L' ? act <= c.row.rhs
                                        : (c.row.type == 'G' ? act >= c.row.rhs : act == c.row.rhs);
      if (ok) audit.points.push_back(p);
    }
    const CutAuditHook hook{audit_cut, audit_bound, &audit};
    divbandb_set_audit_hook(&hook);
    double act = 0;
    for (const auto& e : c.row.entries) act += e.second * c.x[e.first];
    // The slack is right-hand side minus activity for every row type, so a satisfied >= row has a
    // slack of 0 or less.
    std::vector<double> slacks = {c.row.rhs - act};
    s.snapshot.slacks = slacks.data();
    std::vector<int32_t> slot_index(100), cols;
    std::vector<double> slot_value(100), coefs;
    BestCutSlot slot{};
    slot.index = slot_index.data();
    slot.value = slot_value.data();
    slot.capacity = 100;
    for (const auto& e : c.row.entries) {
      cols.push_back(e.first);
      coefs.push_back(e.second);
    }
    // One spare place behind the three entries, for an appended slack; the call is still given
    // length 3.
    cols.push_back(0);
    coefs.push_back(0);
    std::vector<double> x = c.x;
    int32_t count = 0;
    std::vector<double> dscratch(2000);
    std::vector<int32_t> iscratch(2000);
    // The direction is -1 for the >= row and 1 for both <= and equality rows.
    const int32_t D = c.row.type == 'G' ? -1 : 1;
    const int got = divbandb_separate_flow_cover(&s, 0, 100, &count, D, 3, cols.data(),
                                                 coefs.data(), c.row.rhs, x.data(), &ws, 0.01,
                                                 22526, c.slack_pass, &slot, 1, nullptr,
                                                 dscratch.data(), 2000, iscratch.data(), 2000);
    // The hook and the audit it points to are locals of this pass, so it is taken out before they
    // go out of scope.
    divbandb_set_audit_hook(nullptr);
    EXPECT_EQ(got, 1);
    // Exactly one cut is filed per case, for the equality row too. Without this count, a run that
    // files nothing would pass the validity check.
    EXPECT_EQ(audit.cuts, 1);
    EXPECT_EQ(audit.bad, 0);
    EXPECT_EQ(ws.row_bytes[0], 1);
    // The caller's point must come back bit for bit, whatever was done with the slack.
    EXPECT_EQ(x, c.x);
    // The state outlives the slack vector, which is destroyed first, so it must not keep the
    // pointer.
    s.snapshot.slacks = nullptr;
  }
}

// x0 + x1 + 2 s <= 4 over row 0 (x0 + x2 + e s = 3): the slack leaves by
// its definition, wherever it stands in the cut.
TEST(RowCutEntry, SlackReplacedByItsDefinition) {
  // Column 3 in these cuts is the slack of row 0, numbered after the three columns 0 to 2. The
  // wanted entries are listed by ascending column.
  struct SlackCase {
    const char* name;
    char sense;
    std::vector<int32_t> index;
    std::vector<double> value;
    std::vector<int32_t> want_index;
    std::vector<double> want_value;
    double want_rhs;
  };
  // The right-hand side moves by the slack's cut coefficient times the row's 3: 4 - 2 * 3 = -2 on
  // the <= row, 4 + 2 * 3 = 10 on the >= row, 4 - 3 = 1 where x0 cancels.
  const std::vector<SlackCase> cases = {
      // s = 3 - x0 - x2: -x0 + x1 - 2 x2 <= -2.
      {"<= row, slack last", 'L', {0, 1, 3}, {1, 1, 2}, {0, 1, 2}, {-1, 1, -2}, -2},
      {"<= row, slack first", 'L', {3, 0, 1}, {2, 1, 1}, {0, 1, 2}, {-1, 1, -2}, -2},
      // -s = 3 - x0 - x2: 3 x0 + x1 + 2 x2 <= 10.
      {">= row", 'G', {0, 1, 3}, {1, 1, 2}, {0, 1, 2}, {3, 1, 2}, 10},
      // x0 + s <= 4 on a <= row: x0 cancels, -x2 <= 1.
      {"entry that cancels", 'L', {0, 3}, {1, 1}, {2}, {-1}, 1},
      {"no slack in the cut", 'L', {0, 1}, {1, 1}, {0, 1}, {1, 1}, 4},
  };
  for (const SlackCase& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.cols = std::vector<Col>(3, Col{0, 1, 0, 'B'});
    lp.rows = {Row{c.sense, 3, {{0, 1}, {2, 1}}}};
    bnbtest::CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    BnbState& s = t.s;
    CutWorkspace& ws = t.ws;
    std::vector<int32_t> slot_index(10);
    std::vector<double> slot_value(10);
    BestCutSlot slot{};
    slot.index = slot_index.data();
    slot.value = slot_value.data();
    // The cut is rewritten in place and can gain a column it did not have, here x2, so the
    // capacity exceeds the starting length.
    slot.capacity = 10;
    slot.sense = 1;
    slot.rhs = 4;
    slot.nnz = static_cast<int32_t>(c.index.size());
    slot.counted = slot.nnz;
    std::copy(c.index.begin(), c.index.end(), slot.index);
    std::copy(c.value.begin(), c.value.end(), slot.value);
    // The slack enters a >= row with -1, making it x0 + x2 - s = 3 with s >= 0.
    const double e = c.sense == 'G' ? -1.0 : 1.0;
    const std::vector<int32_t> cols = {0, 2, 3};
    const std::vector<double> coefs = {1, 1, e};
    const std::vector<double> x = {0.5, 0.5, 0.5};
    divbandb_remove_row_slack(&s, &slot, 0, 3, cols.data(), coefs.data(), 3, x.data(), &ws);
    std::vector<std::pair<int32_t, double>> got, want;
    // Reads only the first nnz entries. A cancelled coefficient has to leave the cut: a leftover
    // x0 with value 0 would make the lists differ.
    for (int32_t k = 0; k < slot.nnz; ++k) got.push_back({slot.index[k], slot.value[k]});
    for (size_t k = 0; k < c.want_index.size(); ++k)
      want.push_back({c.want_index[k], c.want_value[k]});
    // Sorted by column, so the order in which the substitution leaves the entries does not matter.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    EXPECT_DOUBLE_EQ(slot.rhs, c.want_rhs);
    EXPECT_EQ(slot.counted, slot.nnz);
  }
}

TEST(RowCutEntry, RowViolationBySense) {
  bnbtest::ModelHolder h;
  Lp lp;
  lp.cols = {Col{0, 1, 0, 'B'}};
  lp.rows = {Row{'L', 1, {{0, 1}}}, Row{'G', 0, {{0, 1}}}, Row{'E', 1, {{0, 1}}},
             Row{'N', 0, {{0, 1}}}};
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  BnbState s{};
  ASSERT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                             Timestamp{0, 0}, nullptr),
            0);
  const double slacks_neg[] = {-0.5, -0.5, -0.5, -0.5};
  const double slacks_pos[] = {0.5, 0.5, 0.5, 0.5};
  // One entry per row in the order L, G, E, N. With slack as right-hand side minus activity, -0.5
  // breaks the <= row by 0.5 and leaves the >= row satisfied; +0.5 does the reverse. The equality
  // row is violated by the absolute value, the free row never.
  const double want_neg[] = {0.5, 0, 0.5, 0};
  const double want_pos[] = {0, 0.5, 0.5, 0};
  for (int32_t r = 0; r < s.lp.nrows; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(divbandb_row_violation(&s, slacks_neg, r), want_neg[r]);
    EXPECT_EQ(divbandb_row_violation(&s, slacks_pos, r), want_pos[r]);
  }
  // This state was initialised by hand, so it is freed by hand, while the model holder is still
  // alive. The checks in the loop do not return early, so this line is reached even when one
  // fails.
  bandb_state_free(&s);
}

}  // namespace
