// The re-solve after a cut pass: what each outcome does to the pass loop's
// counters, the node and the incumbent, a solve that fails, and the cold
// barrier retry of an infeasible root.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bnb/cuts/divbandb_resolve_after_cuts.h"
#include "bnb/search/bandb_state.h"
#include "bnb_state_fixture.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

struct Counters {
  int32_t added = 10, disagg = 1, room = 50, reserve = 3;
  int64_t nnz = 0;
};

// min -x0 - x1 over binaries: with x0 + x1 <= rhs the relaxation is
// integral for rhs 2 and fractional for rhs 1.5.
int fail_with_no_memory(QuorvModel*, int, void*) { return QVERR_NO_MEMORY; }

Lp two_binaries(double rhs, char row_type = 'L') {
  Lp lp;
  lp.cols = {Col{0, 1, -1, 'B'}, Col{0, 1, -1, 'B'}};
  lp.rows = {Row{row_type, rhs, {{0, 1}, {1, 1}}}};
  return lp;
}

TEST(ResolveAfterCuts, Outcomes) {
  struct ResolveCase {
    const char* name;
    double rhs;
    char row_type;
    bool cutoff;       // an incumbent of -1 is known: better means -2 or less
    bool time_out;     // the MIP time limit has run out
    int want_status;   // relaxation status afterwards
    int want_lp;       // LP status word (-7: untouched)
    int want_rc;
    int32_t want_done;
    bool counted;      // the pass's 4 cuts (1 of them disaggregation) counted
    bool incumbent;    // an incumbent of -2 was taken
    bool no_memory = false;  // every solve runs out of memory
  };
  const std::vector<ResolveCase> cases = {
      {"integral point becomes the incumbent", 2, 'L', false, false, 2, 2, 0, 1, true, true},
      {"fractional point leaves the node open", 1.5, 'L', false, false, 2, 2, 0, 0, true, false},
      // The solve reports a relaxation past the cutoff itself; the pass
      // loop handles it.
      {"cutoff found by the solve is left to the caller", 1.5, 'L', true, false, 10, -7, 0, 0,
       false, false},
      {"infeasible relaxation counts nothing", 3, 'G', false, false, 3, -7, 0, 0, false, false},
      {"time limit is passed on after counting", 1.5, 'L', false, true, QVERR_TIME_LIMIT,
       QVERR_TIME_LIMIT, QVERR_TIME_LIMIT, 0, true, false},
      // A solve without memory proves nothing: the search stops with the
      // error instead of closing the node as empty.
      {"out of memory is passed on after counting", 1.5, 'L', false, false, QVERR_NO_MEMORY,
       QVERR_NO_MEMORY, QVERR_NO_MEMORY, 0, true, false, true},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    bnbtest::StateFixture f(two_binaries(c.rhs, c.row_type), true);
    ASSERT_EQ(model_ensure_solution(f.h.get()), 0);
    BnbState& s = f.s;
    s.has_time_limit = c.time_out ? 1 : 0;
    s.time_limit = c.time_out ? 0 : -1;
    if (c.cutoff) {
      s.status = BNB_HAS_INCUMBENT;
      s.incumbent_obj = -1.0;
      s.cutoff = -1.99;
    }
    Counters k;
    int relax = 0, lp_status = -7;
    int32_t done = 0, trouble = 0, frac = -1;
    if (c.no_memory) bandb_set_optimize_hook(fail_with_no_memory, nullptr);
    const int rc = divbandb_resolve_after_cuts(&s, &relax, &lp_status, &done, 4, 1, &k.added,
                                               &k.disagg, &k.room, &k.reserve, &k.nnz, 0,
                                               &trouble, &frac, 1);
    bandb_set_optimize_hook(nullptr, nullptr);
    EXPECT_EQ(rc, c.want_rc);
    EXPECT_EQ(relax, c.want_status);
    EXPECT_EQ(lp_status, c.want_lp);
    EXPECT_EQ(done, c.want_done);
    EXPECT_EQ(k.added, c.counted ? 14 : 10);
    EXPECT_EQ(k.room, c.counted ? 46 : 50);
    EXPECT_EQ(k.reserve, c.counted ? 2 : 3);
    EXPECT_EQ(k.disagg, c.counted ? 2 : 1);
    if (c.incumbent) {
      EXPECT_EQ(s.status, BNB_HAS_INCUMBENT);
      EXPECT_DOUBLE_EQ(s.incumbent_obj, -2.0);
    } else if (!c.cutoff) {
      EXPECT_NE(s.status, BNB_HAS_INCUMBENT);
    }
    if (c.want_status == 2 && !c.cutoff) {
      EXPECT_DOUBLE_EQ(s.snapshot.objective, -c.rhs);
      // The root bound follows the relaxation.
      EXPECT_DOUBLE_EQ(s.best_bound, -c.rhs);
      EXPECT_EQ(frac, c.incumbent ? 0 : 1);
    }
  }
}

// An infeasible root is solved once more from a cold start with the
// barrier choice, and the choice stays for the later solves.
TEST(ResolveAfterCuts, InfeasibleRootRetriesCold) {
  bnbtest::StateFixture f(two_binaries(3, 'G'), true);
  ASSERT_EQ(model_ensure_solution(f.h.get()), 0);
  BnbState& s = f.s;
  s.time_limit = -1;
  s.top_opt = 1;
  s.basis_state = 2;
  const int32_t lps = s.lp_count;
  Counters k;
  int relax = 0, lp_status = -7;
  int32_t done = 0, trouble = 0, frac = 0;
  EXPECT_EQ(divbandb_resolve_after_cuts(&s, &relax, &lp_status, &done, 2, 0, &k.added, &k.disagg,
                                        &k.room, &k.reserve, &k.nnz, 0, &trouble, &frac, 1),
            0);
  EXPECT_EQ(relax, BNB_RELAX_INFEASIBLE);
  EXPECT_EQ(s.lp_count - lps, 2);
  EXPECT_EQ(s.top_opt, 3);
  EXPECT_EQ(s.basis_state, 0);

  // Away from the root there is no retry.
  const int32_t child = f.add_child(s.tree.root_node, 0, -1, 0, 0);
  s.tree.current_node = child;
  s.top_opt = 1;
  const int32_t before = s.lp_count;
  EXPECT_EQ(divbandb_resolve_after_cuts(&s, &relax, &lp_status, &done, 2, 0, &k.added, &k.disagg,
                                        &k.room, &k.reserve, &k.nnz, 0, &trouble, &frac, 1),
            0);
  EXPECT_EQ(s.lp_count - before, 1);
  EXPECT_EQ(s.top_opt, 1);
}

}  // namespace
