// The presolve's late steps in whole solves: crafted models on which each of
// "sp2", "sps" and "spg" changes the copy (its row in the presolve log),
// and seeded models of set rows with costs equal to their coefficients and
// of costed integer columns against mixed rows, solved with the presolve on
// and off and judged against enumeration, every reported point checked in
// the model's own units.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb/bnb_lp.h"
#include "bnb/mip_random.h"
#include "mippre_solve.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using testlcg::Lcg;

using mippretest::Outcome;
using mippretest::solve;

bool shows(const std::string& log, const char* phase) {
  return log.find(std::string("\n ") + phase + " ") != std::string::npos;
}

// Solves with the presolve on and off; both must agree with enumeration.
void expect_agrees(const Lp& lp, std::string* log_on) {
  bool applicable = false;
  const miprand::Answer ref = miprand::enumerate(lp, &applicable);
  ASSERT_TRUE(applicable);
  // The duplicate and dual passes (level bit 0x20), the elimination pass
  // (0x10) and probing (0x4) may settle a crafted model before the late
  // steps see it: the log is read without them.
  for (int prelevel : {1022, 970, 0}) {
    SCOPED_TRACE("prelevel " + std::to_string(prelevel));
    const Outcome o = solve(lp, prelevel);
    if (prelevel == 970 && log_on != nullptr) *log_on = o.log;
    ASSERT_EQ(o.a.kind, ref.kind) << o.log;
    if (ref.kind != miprand::Answer::kOptimal) continue;
    EXPECT_NEAR(o.a.obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj))) << o.log;
    EXPECT_EQ(miprand::point_faults(lp, o.a.x), "") << o.log;
  }
}

TEST(MipPresolveLateSteps, EachStepShowsInTheLog) {
  struct Case {
    const char* name;
    const char* phase;
    Lp lp;
  };
  std::vector<Case> cases;
  {
    // Set partitioning with costs equal to the coefficients beside a
    // column that presolve fixes: the members' costs become the constant.
    Lp lp;
    lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 1, 4, 'B'},
               Col{0, 1, 5, 'B'}, Col{2, 2, 1, 'I'}};
    lp.rows = {Row{'E', 1, {{0, 1}, {1, 1}, {2, 1}}},
               Row{'G', 1, {{0, 1}, {3, 1}}},
               Row{'G', 1, {{1, 1}, {4, 1}, {5, 0.25}}},
               Row{'L', 3, {{2, 1}, {3, 1}, {4, 1}, {5, 1}}}};
    cases.push_back({"set partitioning, costs 1", "spg", lp});
  }
  {
    // x4 integer at cost 5 is held down only by the mixed row
    // -x4 + x5 - y + 2x0 <= 3, whose continuous y stays open below.
    Lp lp;
    lp.cols = {Col{0, 1, 5, 'B'}, Col{0, 1, -1, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'},
               Col{0, 4, 5, 'I'}, Col{0, 1, -2, 'I'}, Col{-1e30, 5, 0, 'C'}};
    lp.rows = {Row{'L', 1, {{2, 1}, {3, 1}}},
               Row{'E', 1, {{1, 1}, {2, 1}}},
               Row{'L', 3, {{4, -1}, {5, 1}, {6, -1}, {0, 2}}},
               Row{'L', -1, {{6, 1}, {3, -3}, {5, 1.5}}},
               Row{'L', 6, {{4, 1}, {5, 1}, {0, 2}}}};
    cases.push_back({"costed integer against one mixed row", "sps", lp});
  }
  {
    // A mixed row of integers and a continuous column takes an explicit
    // slack between the runs; it is still alone in its equality afterwards.
    Lp lp;
    lp.cols = {Col{0, 5, -2, 'I'}, Col{0, 5, -3, 'I'}, Col{0, 2.5, -1, 'C'}, Col{0, 1, 4, 'B'}};
    lp.rows = {Row{'L', 7.5, {{0, 1}, {1, 1}, {2, 1}}},
               Row{'L', 9, {{0, 2}, {1, 1}, {3, -3}}},
               Row{'L', 4, {{1, 1}, {2, 0.5}, {3, 1}}}};
    cases.push_back({"explicit slack taken back", "sp2", lp});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log;
    expect_agrees(c.lp, &log);
    EXPECT_TRUE(shows(log, c.phase)) << log;
  }
}

// Seeded models of set rows whose members cost their coefficients (some
// inequalities, some shared members) and costed integer columns locked by
// one mixed row with a continuous column.
Lp late_model(uint32_t seed) {
  Lcg g{seed};
  Lp lp;
  lp.sense = g.chance(70) ? 1 : -1;
  const int nb = g.in(3, 6);
  for (int j = 0; j < nb; ++j) lp.cols.push_back(Col{0, 1, static_cast<double>(g.in(-4, 6)), 'B'});
  const int sets = g.in(1, 2);
  for (int s = 0; s < sets; ++s) {
    Row r{g.chance(50) ? 'E' : 'L', 1, {}};
    const int a = g.in(0, nb - 2);
    const int len = g.in(2, std::min(4, nb - a));
    for (int j = a; j < a + len; ++j) {
      r.entries.push_back({j, 1.0});
      if (g.chance(80)) lp.cols[j].cost = 1.0;
    }
    if (g.chance(20)) {  // the >= form with -1 entries and costs
      for (auto& e : r.entries) {
        e.second = -1.0;
        if (lp.cols[e.first].cost == 1.0) lp.cols[e.first].cost = -1.0;
      }
      r.rhs = -1;
      if (r.type == 'L') r.type = 'G';
    }
    lp.rows.push_back(r);
  }
  // General integers with costs and a continuous column open on one side.
  const int x = static_cast<int>(lp.cols.size());
  lp.cols.push_back(Col{0, static_cast<double>(g.in(2, 6)), static_cast<double>(g.in(1, 5)), 'I'});
  lp.cols.push_back(Col{0, static_cast<double>(g.in(1, 4)), -static_cast<double>(g.in(1, 4)), 'I'});
  const double ylo = g.chance(80) ? -1e30 : -static_cast<double>(g.in(0, 5));
  const double ycost = g.chance(50) ? 0.0 : static_cast<double>(g.in(-2, 2));
  lp.cols.push_back(Col{ylo, static_cast<double>(g.in(1, 5)), ycost, 'C'});
  const int y = x + 2;
  lp.rows.push_back(Row{'L', static_cast<double>(g.in(-2, 3)),
                        {{x, -1.0}, {x + 1, static_cast<double>(g.in(1, 2))}, {y, -1.0},
                         {g.in(0, nb - 1), static_cast<double>(g.in(-2, 2))}}});
  lp.rows.push_back(Row{g.chance(50) ? 'G' : 'L', static_cast<double>(g.in(-3, 3)),
                        {{y, 1.0}, {g.in(0, nb - 1), static_cast<double>(g.in(-3, 3))},
                         {x + 1, 0.5 * g.in(0, 3)}}});
  if (g.chance(50))
    lp.rows.push_back(Row{'L', static_cast<double>(g.in(2, 8)),
                          {{x, 1.0}, {x + 1, 1.0}, {g.in(0, nb - 1), 2.0}}});
  // Drop zero coefficients (the generator may draw them).
  for (Row& r : lp.rows) {
    std::vector<std::pair<int, double>> kept;
    for (const auto& e : r.entries) {
      bool dup = false;
      for (const auto& k : kept) dup = dup || k.first == e.first;
      if (e.second != 0.0 && !dup) kept.push_back(e);
    }
    if (kept.empty()) kept.push_back({0, 1.0});
    r.entries = kept;
  }
  return lp;
}

TEST(MipPresolveLateSteps, SeededModelsAgreeWithEnumeration) {
  int judged = 0, spg = 0, sps = 0, sp2 = 0, optimal = 0;
  for (uint32_t seed = 1; seed <= 1200; ++seed) {
    const Lp lp = late_model(seed);
    bool applicable = false;
    const miprand::Answer ref = miprand::enumerate(lp, &applicable);
    if (!applicable) continue;
    ++judged;
    optimal += ref.kind == miprand::Answer::kOptimal;
    for (int prelevel : {1022, 986, 858, 0}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " prelevel " + std::to_string(prelevel));
      const Outcome o = solve(lp, prelevel);
      ASSERT_EQ(o.a.kind, ref.kind) << o.log;
      // The late steps' log rows are read without the duplicate and dual
      // passes, probing and the GUB phases, which now take some of their
      // columns first.
      if (prelevel == 858) {
        spg += shows(o.log, "spg");
        sps += shows(o.log, "sps");
        sp2 += shows(o.log, "sp2");
      }
      if (ref.kind != miprand::Answer::kOptimal) continue;
      EXPECT_NEAR(o.a.obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj))) << o.log;
      EXPECT_EQ(miprand::point_faults(lp, o.a.x), "") << o.log;
    }
  }
  EXPECT_GT(judged, 800);
  EXPECT_GT(optimal, 300);
  RecordProperty("spg_models", spg);
  RecordProperty("sps_models", sps);
  RecordProperty("sp2_models", sp2);
  EXPECT_GT(spg, 20);
  EXPECT_GT(sps, 0);
  EXPECT_GT(sp2, 20);
}

}  // namespace
