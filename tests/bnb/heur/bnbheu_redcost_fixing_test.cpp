// Reduced-cost guided fixing: the candidate order, the prefix rule, the
// back-off, the time budget and its adjustment as tables; whole solves of
// two samples, where the restricted solves find the optimum before the tree
// and the model comes back with its bounds, types and parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bnb/heur/bnbheu_redcost_fixing.h"
#include "bnb_state_fixture.h"
#include "cut_audit.h"
#include "clib/base/model.h"

namespace {

using bnbtest::StateFixture;

// Only columns 0, 2, 5 and 1 may survive. Column 3 has a high score of 8 but sits strictly inside
// its bounds at 7, and column 4 is at its bound with a score that is too small.
TEST(RcFixingRules, CandidatesAtABoundLargestScoreFirst) {
  StateFixture fx(bnbtest::transport(), false);
  BnbState& s = fx.s;
  ASSERT_NE(s.root_rc_up, nullptr);
  // The bound of 20 puts column 1, whose value below is 20, exactly at its upper bound, while
  // column 3 at 7 stays away from both ends.
  for (int32_t j = 0; j < 6; ++j) s.col_upper[j] = 20;
  // x0, x2, x5 at their lower bound, x1 at its upper, x3 inside, x4 at its
  // lower bound with a score below the floor.
  const double x[6] = {0, 20, 0, 7, 0, 0};
  s.root_rc_up[0] = 5.0f;
  s.root_rc_up[2] = 5.0f;   // ties with x0: column order
  // At an upper bound the score is the magnitude of the downward entry, so -9 ranks as 9 and comes
  // first.
  s.root_rc_down[1] = -9.0f;
  s.root_rc_up[3] = 8.0f;   // not at a bound
  s.root_rc_up[4] = 5e-5f;  // below the floor
  s.root_rc_up[5] = 6.0f;
  const std::vector<BnbheuRcCandidate> c = bnbheu_rc_candidates(&s, x);
  ASSERT_EQ(c.size(), 4u);
  const int32_t want_col[4] = {1, 5, 0, 2};
  const float want_score[4] = {9.0f, 6.0f, 5.0f, 5.0f};
  for (size_t q = 0; q < 4; ++q) {
    EXPECT_EQ(c[q].column, want_col[q]) << q;
    EXPECT_EQ(c[q].score, want_score[q]) << q;
  }
}

TEST(RcFixingRules, PrefixToFix) {
  // The expected d_last is the score of the last column taken: a prefix of 3 over 50, 30, 20 gives
  // 20. An empty prefix gives 0.
  struct Case {
    const char* name;
    std::vector<float> score;
    int32_t nint;
    double obj_step;
    int32_t F;
    double gap, abs_bb;
    int32_t k;
    float d_last;
  };
  // Scores run in descending order, as the candidate list delivers them. With a gap of 50 and 15
  // integers, 2 * 50 and 2 * 30 reach the gap but 2 * 20 = 40 does not, and 15 < 10 * 2 does not
  // excuse the failure, so two columns are taken. With 100 integers the same failures are
  // tolerated and all five go in.
  const std::vector<float> s5 = {50, 30, 20, 5, 1};
  const Case cases[] = {
      {"step, no bound: failures taken while nint >= 10 i", s5, 100, 1, 0, 0, 1000, 5, 1},
      {"step, no bound: a failure ends the choice", s5, 20, 1, 0, 0, 1000, 3, 20},
      {"step, no bound: past half the integers a tenfold score", s5, 2, 1, 0, 0, 1000, 2, 30},
      {"step and bound: twice the score reaches the gap", s5, 100, 1, 1, 50, 1000, 5, 1},
      {"step and bound: ended", s5, 15, 1, 1, 50, 1000, 2, 30},
      {"no step, no bound: half the first or ten tolerances", s5, 15, 0, 0, 0, 1000, 5, 1},
      {"no step, no bound: ended", s5, 15, 0, 0, 0, 100000, 2, 30},
      {"no step, bound", s5, 15, 0, 1, 50, 1000, 2, 30},
      {"the first column is always fixed", {5}, 100, 1, 0, 0, 1000, 1, 5},
      {"no candidates", {}, 100, 1, 0, 0, 1000, 0, 0},
  };
  for (const Case& c : cases) {
    // Starting from -1, a value no case expects, shows that the function writes its output even
    // when there are no candidates.
    float d_last = -1;
    EXPECT_EQ(bnbheu_rc_choose_k(c.score, c.nint, 10.0, 1e-4, c.obj_step, c.F, c.gap, c.abs_bb,
                                 &d_last),
              c.k)
        << c.name;
    EXPECT_EQ(d_last, c.d_last) << c.name;
  }
}

TEST(RcFixingRules, BackOff) {
  std::vector<float> flat40(40, 1.0f);
  // Index 19 is the twentieth column, so a prefix cut back to 20 still ends with the heavy one.
  // This list is deliberately not sorted, which lets a large score lie behind small ones.
  flat40[19] = 100.0f;
  struct Case {
    const char* name;
    std::vector<float> score;
    int32_t k;
    float d_last;
    double t, abs_bb;
    int32_t want;
  };
  // In the two flat40 rows only abs_bb differs. At 1000 the heavy score of 100 stops the retreat
  // from 30 at 20; at 1e6 it no longer counts as heavy, and the retreat passes it and ends at 16.
  const std::vector<float> s5 = {50, 30, 20, 5, 1};
  const Case cases[] = {
      {"one column back", s5, 5, 1, 1e-3, 1000, 4},
      {"k = 2: nothing to take back", s5, 2, 30, 1e-3, 1000, 2},
      {"k = 1", s5, 1, 50, 1e-3, 1000, 1},
      {"many candidates against k: none back", std::vector<float>(50, 1.0f), 5, 1, 1e-3, 1000, 5},
      {"the count rule ends after one", std::vector<float>(30, 1.0f), 5, 1, 1e-3, 1000, 4},
      {"nine back of twenty", std::vector<float>(30, 1.0f), 20, 1, 1e-3, 1000, 11},
      {"a heavy column ten places back stops it", flat40, 30, 1, 1e-3, 1000, 20},
      {"below the threshold it goes back too", flat40, 30, 1, 1e-3, 1e6, 16},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bnbheu_rc_back_off(c.score, c.k, c.d_last, 100.0, c.t, 0.0, c.abs_bb), c.want)
        << c.name;
}

TEST(RcFixingRules, TimeBudget) {
  // Value initialization leaves the fields not set below at zero, so the time limit, marked pairs,
  // GUB rows and sub-MIP switches start off.
  BnbheuRcBudgetInputs base{};
  base.base = 10;
  base.n = 100, base.m = 50, base.nint = 60, base.nbin = 60, base.k = 5;
  base.heu_level_state = 3, base.heu_level = 3;
  struct Case {
    const char* name;
    BnbheuRcBudgetInputs in;
    BnbheuRcBudget want;
  };
  std::vector<Case> cases;
  // Each case edits its own copy of the base inputs, so changes do not carry over to the next. The
  // parameter is auto because every lambda has its own type.
  auto with = [&](const char* name, auto change, BnbheuRcBudget want) {
    BnbheuRcBudgetInputs in = base;
    change(in);
    cases.push_back({name, in, want});
  };
  with("plain", [](auto&) {}, {10, 36000, 0});
  // 100 - 40 leaves 60, which does not limit the budget of 10. In the next case only 1 is left and
  // the budget drops to 1 with it. Without a limit the expected time left is 36000.
  with("time limit", [](auto& i) { i.has_time_limit = 1, i.time_limit = 100, i.elapsed = 40; },
       {10, 60, 0});
  with("one second left", [](auto& i) { i.has_time_limit = 1, i.time_limit = 100, i.elapsed = 99; },
       {1, 1, 0});
  with("marked pairs", [](auto& i) { i.marked_pairs = 3; }, {15, 36000, 0});
  with("tree heuristic in the cut loop", [](auto& i) { i.tree_heuristic_in_cut_loop = 1; },
       {60, 36000, 0});
  with("high heuristic level of the search", [](auto& i) { i.heu_level_state = 11; },
       {100, 36000, 0});
  // 55 of the 60 integers are fixed, which leaves 5 open. The budget doubles and the level rises
  // by one.
  with("few integers left open, not compact", [](auto& i) { i.k = 55; }, {20, 36000, 1});
  with("many structured integers, wide model",
       [](auto& i) { i.nint = 500, i.m = 4, i.n = 600, i.nbin = 500, i.structured = 300; },
       {30, 36000, 2});
  // Only the sub-MIP switch differs from the case before: the budget falls from 30 to 20 and the
  // raise from 2 to 0.
  with("the same in a heuristic sub-MIP",
       [](auto& i) {
         i.nint = 500, i.m = 4, i.n = 600, i.nbin = 500, i.structured = 300, i.is_sub_mip = 1;
       },
       {20, 36000, 0});
  with("GUB rows raise the level whatever it is",
       [](auto& i) { i.n = 2000, i.heu_level = 5, i.gub_rows = 30; }, {20, 36000, 1});
  with("the preparation and relaxation cap", [](auto& i) { i.base = 500; }, {100, 36000, 0});
  with("components spread", [](auto& i) { i.component_spread = 1; }, {20, 36000, 0});
  for (const Case& c : cases) {
    const BnbheuRcBudget got = bnbheu_heuristic_time_budget(c.in);
    EXPECT_EQ(got.budget, c.want.budget) << c.name;
    EXPECT_EQ(got.time_left, c.want.time_left) << c.name;
    EXPECT_EQ(got.raise, c.want.raise) << c.name;
  }
}

TEST(RcFixingRules, BudgetAdjustment) {
  // In the first row 10 grows fourfold to 40. The last row differs only in having 25 in place of
  // 1000 for the time, which 40 would exceed, so 10 stays.
  struct Case {
    int32_t E, TL, F;
    double gap, d_last;
    int32_t q, m, effort, want;
  };
  const Case cases[] = {
      {10, 1000, 1, 50, 10, 0, 200, 1, 40},   // short, bounded, close: four times
      {10, 1000, 1, 50, 10, 0, 100, 1, 30},   // few rows: three times
      {10, 1000, 0, 50, 10, 0, 200, 3, 30},   // no bound: only the effort
      {30, 1000, 1, 30, 10, 60, 110, 1, 120}, // many GUB rows and a close gap
      {100, 1000, 1, 30, 10, 0, 200, 3, 300}, // below 200: the effort
      {250, 1000, 1, 30, 10, 0, 200, 3, 250},
      {10, 25, 1, 50, 10, 0, 200, 1, 10},     // no time for more
  };
  for (const Case& c : cases)
    EXPECT_EQ(bnbheu_rc_adjust_budget(c.E, c.TL, c.F, c.gap, c.d_last, c.q, c.m, c.effort),
              c.want)
        << c.E << " " << c.TL << " " << c.m;
}

// The data pointer must be the std::string registered along with this callback, since the cast is
// unchecked. Appending keeps the whole log in order for the search after the solve.
int collect_log(QuorvModel*, char* text, void* data) {
  static_cast<std::string*>(data)->append(text);
  return 0;
}

// The restricted solves find the optimum before the tree opens a node; the
// model comes back as it was.
TEST(RcFixing, SamplesFindTheOptimumBeforeTheTreeAndKeepTheModel) {
  struct Case {
    const char* name;
    double optimum;
  };
  const Case cases[] = {{"p0548", 8691}, {"lseu", 1120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bnbtest::ModelHolder h;
    QuorvModel* m = h.get();
    const std::string path = std::string(QUORV_SAMPLE_DIR) + "/" + c.name + ".mps";
    ASSERT_EQ(QVreadMPSFile(m, path.c_str(), 1), 0);
    std::string log;
    QVsetModelLogfunc(m, collect_log, &log);
    QVsetModelIntParameter(m, QV_IPARAM_MIP_PRINTLEVEL, 2);
    // Deep copies taken before the solve. Keeping the model's pointers instead would compare the
    // arrays with themselves afterwards and hide any change.
    const std::vector<double> lo(m->lower, m->lower + m->numCols);
    const std::vector<double> up(m->upper, m->upper + m->numCols);
    const std::vector<char> types(m->colTypes, m->colTypes + m->numCols);
    const int ids[6] = {QV_IPARAM_MIP_HEULEVEL, QV_IPARAM_MIP_HEUMINTIMLIM,
                        QV_IPARAM_MIP_CUTTIMLIM, QV_IPARAM_MIP_MAXNONIMP_CUTPASS,
                        QV_IPARAM_MIP_STRONGBRANCHLEVEL, QV_IPARAM_MIP_STRONGBRANCHDONUM};
    int before[6], after[6];
    for (int q = 0; q < 6; ++q) QVgetModelIntParameter(m, ids[q], &before[q]);
    int status = -1;
    ASSERT_EQ(QVsolveMIP(m, &status), 0);
    EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
    double obj = 0;
    QVgetInfo(m, QV_DINFO_MIP_OBJ, &obj);
    EXPECT_NEAR(obj, c.optimum, 1e-6 * c.optimum);
    // An "(*AH)" progress line with the optimum as its best point.
    char want[80];
    // The text must match the log's number format digit for digit: 8691 becomes 8.691000e+03.
    std::snprintf(want, sizeof want, "%.6e", c.optimum);
    bool found = false;
    // Visits the markers one by one, stepping past each with at + 1. Only the text between the
    // preceding newline and the marker is searched, so an optimum printed on some other line does
    // not count.
    for (size_t at = log.find("(*AH)"); at != std::string::npos && !found;
         at = log.find("(*AH)", at + 1)) {
      const size_t line = log.rfind('\n', at);
      found = log.substr(line, at - line).find(want) != std::string::npos;
    }
    EXPECT_TRUE(found) << log;
    // Compared exactly, without a tolerance: bounds have to be restored, not recomputed
    // approximately.
    EXPECT_EQ(std::vector<double>(m->lower, m->lower + m->numCols), lo);
    EXPECT_EQ(std::vector<double>(m->upper, m->upper + m->numCols), up);
    EXPECT_EQ(std::vector<char>(m->colTypes, m->colTypes + m->numCols), types);
    for (int q = 0; q < 6; ++q) {
      QVgetModelIntParameter(m, ids[q], &after[q]);
      EXPECT_EQ(after[q], before[q]) << ids[q];
    }
  }
}

// Small covering models, enumerated: the rows filed for regions the
// restricted solves looked through completely remove only points no better
// than the incumbent of the search that filed them, and the optimum stays.
TEST(RcFixing, FixingRowsRemoveOnlyPointsNoBetterThanTheIncumbent) {
  // Totals over all seeds, checked at the end so that the test cannot pass without having
  // exercised anything.
  int heu_rows = 0, models = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Unsigned arithmetic wraps modulo 2^32, so each seed yields the same model on every platform.
    uint32_t g = seed * 2654435761u + 12345u;
    const auto next = [&g](uint32_t mod) {
      g = g * 1664525u + 1013904223u;
      // The low bits of a generator with a power-of-two modulus repeat after short periods, so
      // they are dropped before the remainder is taken.
      return (g >> 8) % mod;
    };
    bnbtest::Lp lp;
    const int n = 14;
    // Fourteen 0-1 columns with costs from 3 to 42, which keeps full enumeration at 2^14 = 16384
    // points.
    for (int j = 0; j < n; ++j) lp.cols.push_back({0.0, 1.0, 3.0 + next(40), 'I'});
    for (int i = 0; i < 7; ++i) {
      bnbtest::Row r{'G', 0.0, {}};
      double sum = 0.0;
      for (int j = 0; j < n; ++j)
        if (next(3) == 0) {
          const double a = 1.0 + next(9);
          r.entries.push_back({j, a});
          sum += a;
        }
      if (r.entries.size() < 2) continue;
      // Half the coefficient sum, rounded down: a sum of 13 asks for 6. Setting every column to 1
      // reaches the full sum, so each row can be met.
      r.rhs = std::floor(sum / 2.0);
      lp.rows.push_back(r);
    }
    bnbtest::PointAudit audit;
    // Enumeration gives an optimum that does not depend on the solver, and fills the audit with
    // the points that the solve's rows are then tested against.
    const double best = bnbtest::enumerate_feasible(lp, &audit);
    if (audit.points.empty()) continue;
    ++models;
    double obj = 0.0;
    const int st = bnbtest::audited_solve_with(lp, &audit, 22526, true,
                                               {{QV_IPARAM_MIP_HEULEVEL, 5}}, {}, &obj);
    ASSERT_EQ(st, QV_STATUS_GLOBAL_OPTIMUM);
    // The 1 added to the magnitude keeps the tolerance from vanishing near zero; an optimum of 99
    // allows 1e-4.
    EXPECT_NEAR(obj, best, 1e-6 * (1.0 + std::fabs(best)));
    EXPECT_EQ(audit.fault, "");
    heu_rows += audit.filed["HEU"];
  }
  // At least 31 of the 40 seeds must give a usable model, and across them at least one heuristic
  // row must have been filed.
  EXPECT_GT(models, 30);
  EXPECT_GT(heu_rows, 0);
}

}  // namespace
