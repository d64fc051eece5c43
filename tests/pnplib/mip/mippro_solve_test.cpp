// Probing through QVsolveMIP: seeded models of the structures probing reads
// (packing pairs, covers with complemented members, implications, variable
// upper bounds, knapsacks, a wide integer in a unit equality) agree with
// enumeration at the probing, elimination and default levels, every point
// holds in the user's model, and the copy passes its recount after every
// probe and every pass; a failed undo-stack growth gives 2001 or the optimum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bnb/bnb_lp.h"
#include "bnb/mip_random.h"
#include "mippre_solve.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippre_edit.h"
#include "pnplib/mip/mippro.h"
#include "test_lcg.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using testlcg::Lcg;

Lp probing_model(uint32_t seed) {
  Lcg g{seed};
  Lp lp;
  lp.sense = g.chance(70) ? 1 : -1;
  const int nb = g.in(4, 7);
  for (int j = 0; j < nb; ++j)
    lp.cols.push_back(Col{0, 1, static_cast<double>(g.in(-6, 6)), 'B'});
  auto pick = [&] { return g.in(0, nb - 1); };
  const int rows = g.in(2, 5);
  for (int k = 0; k < rows; ++k) {
    const int a = pick();
    int b = pick();
    if (b == a) b = (a + 1) % nb;
    switch (g.in(0, 5)) {
      case 0:  // packing pair
        lp.rows.push_back(Row{'L', 1, {{a, 1}, {b, 1}}});
        break;
      case 1: {  // cover with a complemented member: x_a + (1 - x_b) + x_c >= 1
        const int c = (b + 1) % nb == a ? (b + 2) % nb : (b + 1) % nb;
        lp.rows.push_back(Row{'G', 0, {{a, 1}, {b, -1}, {c, 1}}});
        break;
      }
      case 2:  // implication x_a <= x_b
        lp.rows.push_back(Row{'L', 0, {{a, 1}, {b, -1}}});
        break;
      case 3: {  // variable upper bound y <= u x_a with y continuous (one at most)
        bool has_y = false;
        for (const Col& c : lp.cols) has_y = has_y || c.type == 'C';
        if (has_y) {
          lp.rows.push_back(Row{'L', 1, {{a, 1}, {b, 1}}});
          break;
        }
        const double u = g.in(2, 9);
        lp.cols.push_back(Col{0, u, static_cast<double>(g.in(-5, 2)), 'C'});
        const int y = static_cast<int>(lp.cols.size()) - 1;
        lp.rows.push_back(Row{'L', 0, {{y, 1}, {a, -u}}});
        lp.rows.push_back(Row{'L', static_cast<double>(g.in(2, 8)), {{y, 1}, {b, 2}}});
        break;
      }
      case 4: {  // knapsack
        Row r{'L', 0, {}};
        double sum = 0;
        for (int j = 0; j < nb; ++j)
          if (g.chance(60)) {
            const double w = g.in(1, 9);
            r.entries.push_back({j, w});
            sum += w;
          }
        if (r.entries.empty()) r.entries.push_back({a, 3});
        r.rhs = std::floor(sum * g.in(30, 80) / 100.0);
        lp.rows.push_back(r);
        break;
      }
      default: {  // a wide integer in a unit equality: z + x_a + x_b = k
        const int hi = g.in(3, 12);
        lp.cols.push_back(Col{0, static_cast<double>(hi), static_cast<double>(g.in(-3, 3)), 'I'});
        const int z = static_cast<int>(lp.cols.size()) - 1;
        lp.rows.push_back(Row{'E', static_cast<double>(g.in(1, hi)), {{z, 1}, {a, 1}, {b, 1}}});
        break;
      }
    }
  }
  return lp;
}

// Counts probes and passes and the copies that fail their recount.
int g_checks = 0, g_faults = 0;
void check_copy(const MipPresolveWork* work, const PresolveCounts* counts) {
  ++g_checks;
  MippreCopyFault f{};
  if (mippre_check_copy(work, counts, &f) != 1) ++g_faults;
}

struct CheckInstalled {
  CheckInstalled() {
    g_checks = g_faults = 0;
    probe_copy_check = check_copy;
  }
  ~CheckInstalled() { probe_copy_check = nullptr; }
};

TEST(ProbingSolve, SeededModelsAgreeWithEnumeration) {
  CheckInstalled installed;
  int judged = 0, probed = 0;
  for (uint32_t seed = 1; seed <= 500; ++seed) {
    const Lp lp = probing_model(seed);
    bool applicable = false;
    const miprand::Answer ref = miprand::enumerate(lp, &applicable);
    if (!applicable) continue;
    ++judged;
    // Probing with its reductions applied, with elimination, and the default.
    for (int prelevel : {12, 28, 1022}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " prelevel " + std::to_string(prelevel));
      const mippretest::Outcome o = mippretest::solve(lp, prelevel);
      ASSERT_EQ(o.a.kind, ref.kind) << miprand::describe(lp) << o.log;
      probed += o.log.find("\n pro ") != std::string::npos;
      if (ref.kind != miprand::Answer::kOptimal) continue;
      EXPECT_NEAR(o.a.obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj)))
          << miprand::describe(lp) << o.log;
      EXPECT_EQ(miprand::point_faults(lp, o.a.x), "") << o.log;
    }
  }
  EXPECT_GT(judged, 400);
  EXPECT_GT(probed, 100);
  EXPECT_GT(g_checks, 1000);
  EXPECT_EQ(g_faults, 0);
}

// Models whose optimum probing lost together with the passes before it.
// "row fixed at one": x1 - 5x0 <= 0 beside x0 = x2 + x3 comes to probing
// as -x0 + x1 <= 0, which stays classed a set-packing row when x1 is fixed
// at 1 and reads x0 >= 1; the probe of x4 (x4 = 0 forces x0 = 1) must not
// extend it as if it still had room for one literal (that forced x4 = 1).
// "graph offset": the singleton-binary edges of the duplicate-column pass
// wrote complement literals ncols above their columns in a graph of more
// columns, giving x4 -> x2 instead of x4 -> x8, which probing's conflict
// step then fixed x4 by (0x24: probing with the duplicate and dual passes).
struct LostOptimum {
  const char* name;
  Lp lp;
  double optimum;
};

std::vector<LostOptimum> lost_optimum_cases() {
  std::vector<LostOptimum> cases;
  {
    Lp lp;
    lp.sense = 1;
    lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 5, -4, 'I'}, Col{0, 1, 0, 'B'},
               Col{0, 1, 0, 'B'}, Col{0, 3, 3, 'I'},  Col{0, 2, 3, 'I'}};
    lp.rows = {Row{'L', 0, {{1, 1}, {0, -5}}}, Row{'E', 0, {{0, 1}, {2, -1}, {3, -1}}},
               Row{'L', 1, {{1, 3}, {2, -1}, {3, -2}, {4, -2}, {5, 2}}},
               Row{'L', 3, {{1, 3}}}};
    cases.push_back({"row fixed at one", lp, -3});
  }
  {
    Lp lp;
    lp.sense = 1;
    for (double c : {4, -4, 0, -1, 2, -2, -2, -1, -4}) lp.cols.push_back(Col{0, 1, c, 'B'});
    lp.rows = {Row{'L', 0, {{1, 1}, {2, 1}, {3, 1}, {0, -2}}},
               Row{'G', 0, {{1, 1}, {2, 1}, {3, 1}, {0, -1}}},
               Row{'L', 0, {{5, 1}, {6, 1}, {4, -2}}}, Row{'L', 1, {{2, 1}, {3, 1}, {6, 1}}},
               Row{'L', 4, {{1, 1}, {2, 2}, {5, 2}, {7, 1}, {8, 1}}}};
    cases.push_back({"graph offset", lp, -7});
  }
  // "huge bound": open sides written as the finite 1e20. Taking a term of
  // a column at such a bound out of a row's stored sums left nothing of the
  // other terms; x0 >= 0 came out of -4x0 - 4x3 + 4x5 <= -20 (x0 = -1 at
  // the optimum), and the implied bounds of the two others cut -93.5 and
  // -20.5 off.
  const double H = 1e20, I = 1e30;
  {
    Lp lp;
    lp.sense = 1;
    lp.cols = {Col{-1, H, 3, 'C'}, Col{-2, 6, 4, 'I'}, Col{0, 1, 3, 'B'}, Col{-H, H, 3, 'I'},
               Col{3, 3, 3, 'C'},  Col{-H, H, -1, 'I'}};
    lp.rows = {Row{'L', -20, {{0, -4}, {3, -4}, {5, 4}}},
               Row{'E', -9.5, {{1, 1.5}, {3, -0.4}, {4, -2}}}};
    cases.push_back({"huge bound, row of three", lp, 18});
  }
  {
    Lp lp;
    lp.sense = 1;
    lp.cols = {Col{-H, 10, 4, 'I'}, Col{-3, I, 6, 'I'}, Col{0, 1, 6, 'B'}, Col{-H, H, -6, 'C'},
               Col{0, 1, -3, 'B'},  Col{0, 1, 6, 'B'}, Col{0, 1, 1, 'B'}};
    lp.rows = {Row{'L', 20.25, {{0, 6}, {1, 3}, {2, 1}, {4, 6}, {5, 0.5}, {6, 2}}},
               Row{'E', -22, {{0, 6}, {1, -5}, {3, -4}, {4, -4}, {5, -0.65}, {6, -1}}}};
    cases.push_back({"huge bound, binaries", lp, -93.5});
  }
  {
    Lp lp;
    lp.sense = 1;
    lp.cols = {Col{-1, I, -1, 'I'}, Col{-H, H, 2, 'C'}, Col{-5, 2, -4, 'I'}, Col{2, 10, -1, 'C'}};
    lp.rows = {Row{'E', -9, {{0, -4}, {1, 3}, {2, -0.5}}}, Row{'L', 2.75, {{3, 0.5}}}};
    cases.push_back({"huge bound, equality", lp, -20.5});
  }
  return cases;
}

TEST(ProbingSolve, ModelsThatLostTheirOptimumKeepIt) {
  CheckInstalled installed;
  for (const LostOptimum& t : lost_optimum_cases()) {
    // Models with open integers are not enumerated; their optimum is
    // given (the presolve-free solve must agree with it).
    bool applicable = false;
    const miprand::Answer ref = miprand::enumerate(t.lp, &applicable);
    if (applicable) {
      ASSERT_EQ(ref.kind, miprand::Answer::kOptimal);
      ASSERT_NEAR(ref.obj, t.optimum, 1e-9) << t.name;
    }
    for (int prelevel : {1022, 990, 46, 36, 12, 6, 4, 0}) {
      SCOPED_TRACE(std::string(t.name) + " prelevel " + std::to_string(prelevel));
      const mippretest::Outcome o = mippretest::solve(t.lp, prelevel);
      ASSERT_EQ(o.a.kind, miprand::Answer::kOptimal) << o.log;
      EXPECT_NEAR(o.a.obj, t.optimum, 1e-6) << o.log;
      EXPECT_EQ(miprand::point_faults(t.lp, o.a.x), "") << o.log;
    }
  }
  EXPECT_GT(g_checks, 20);  // probing ran
  EXPECT_EQ(g_faults, 0);
}

// The phase codes the progress callback reads at location 12; it asks to
// stop at the first "pro" phase when told to.
struct Phases {
  std::vector<int> codes;
  bool stop_at_probing = false;
};
int record_phase(QuorvModel* m, int location, void* data) {
  auto* p = static_cast<Phases*>(data);
  if (location != 12) return 0;
  int code = -1;
  EXPECT_EQ(QVgetCallbackInfo(m, 12, 1901, &code), 0);
  p->codes.push_back(code);
  return p->stop_at_probing && code == 4 ? 1 : 0;
}

int solve_with_phases(const Lp& lp, Phases* phases, std::string* log) {
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  QuorvModel* model = QVcreateModel(env, &code);
  EXPECT_EQ(bnbtest::load(model, lp), 0);
  QVsetModelLogfunc(model, mippretest::keep_log, log);
  QVsetModelIntParameter(model, QV_IPARAM_MIP_PREPRINTLEVEL, 1);
  QVsetCallback(model, record_phase, phases);
  int status = 0;
  const int rc = QVsolveMIP(model, &status);
  QVdeleteModel(&model);
  QVdeleteEnv(&env);
  return rc;
}

// A "pro" log row comes with phase code 4 at location 12, and a stop asked
// there ends the solve with 2023.
TEST(ProbingSolve, PhaseFourAtLocationTwelveAndItsStop) {
  int shown = 0;
  for (uint32_t seed = 1; seed <= 200 && shown < 5; ++seed) {
    const Lp lp = probing_model(seed);
    Phases phases;
    std::string log;
    ASSERT_EQ(solve_with_phases(lp, &phases, &log), 0);
    if (log.find("\n pro ") == std::string::npos) continue;
    ++shown;
    SCOPED_TRACE("seed " + std::to_string(seed));
    EXPECT_NE(std::find(phases.codes.begin(), phases.codes.end(), 4), phases.codes.end()) << log;
    Phases stopping;
    stopping.stop_at_probing = true;
    std::string log2;
    EXPECT_EQ(solve_with_phases(lp, &stopping, &log2), 2023) << log2;
  }
  EXPECT_EQ(shown, 5);
}

// Every growth of the undo stacks failing in turn: the solve answers 2001
// or the optimum, never another answer.
TEST(ProbingSolve, FailedStackGrowthGives2001OrTheOptimum) {
  int failed = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    const Lp lp = probing_model(seed);
    bool applicable = false;
    const miprand::Answer ref = miprand::enumerate(lp, &applicable);
    if (!applicable || ref.kind != miprand::Answer::kOptimal) continue;
    for (int k = 1; k <= 6; ++k) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " failing growth " + std::to_string(k));
      mippresl_fail_growth_after(k);
      const mippretest::Outcome o = mippretest::solve(lp, 1022);
      mippresl_fail_growth_after(0);
      if (o.a.rc == 2001) {
        ++failed;
        continue;
      }
      ASSERT_EQ(o.a.kind, miprand::Answer::kOptimal) << o.log;
      EXPECT_NEAR(o.a.obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj))) << o.log;
      EXPECT_EQ(miprand::point_faults(lp, o.a.x), "") << o.log;
    }
  }
  RecordProperty("failed_solves", failed);
}

}  // namespace

