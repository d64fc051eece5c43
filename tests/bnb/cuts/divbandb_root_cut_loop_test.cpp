// The root cut generation on whole solves: the samples keep their optima
// with the cuts they get, every cut filed holds at known feasible points
// (the filing door's audit hook), small seeded models agree with
// enumeration at every cut level, and solves repeat exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb_test_model.h"
#include "cut_test_state.h"
#include "sample_optima.h"
#include "clib/base/model.h"
#include "quorv.h"
#include "tests/support/sanitized.h"

namespace {

using bnbtest::Col;
using bnbtest::CutLcg;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

constexpr double kTol = 1e-6;

// The points every filed cut and every derived bound must keep.
struct Audit {
  std::vector<std::vector<double>> points;
  // The points' objective values (minimisation): a point not below the
  // filing search's cutoff may be cut off (an optimality cut; the exact
  // searches and strong branching find incumbents even without the
  // heuristics, and edges learnt through reduced costs hold only for
  // improving points); "WH" rows are dominance cuts and may remove any
  // point above the least of them.
  std::vector<double> objective;
  // The points' objective value when they are all optima: a row filed by a
  // search whose cutoff is not above it may remove them (an optimality row,
  // the incumbent already being as good). -inf: every point must stay.
  double best = -HUGE_VAL;
  int cuts = 0;
  int bounds = 0;
  std::string fault;
};

void audit_cut(void* user, const char* tag, int32_t sense, double rhs, int32_t nnz,
               const int32_t* index, const double* value) {
  auto* a = static_cast<Audit*>(user);
  ++a->cuts;
  // A disjunction's row holds only inside its second child's subtree; the
  // whole solves' answers judge it.
  if (tag != nullptr && std::string(tag) == "BRANCH") return;
  const bool dominance = tag != nullptr && std::string(tag) == "WH";
  const double cutoff = divbandb_audit_cutoff();
  // Every point an optimum no better than the cutoff (the samples).
  const bool no_better = a->best >= cutoff - kTol * (1.0 + std::fabs(cutoff));
  if (no_better) return;
  double least = HUGE_VAL;
  for (double v : a->objective) least = std::min(least, v);
  for (size_t i = 0; i < a->points.size(); ++i) {
    const auto& p = a->points[i];
    if (dominance && i < a->objective.size() && a->objective[i] > least + kTol) continue;
    if (i < a->objective.size() && a->objective[i] >= cutoff - kTol * (1.0 + std::fabs(cutoff)))
      continue;
    double act = 0.0;
    for (int32_t k = 0; k < nnz; ++k) {
      if (index[k] >= static_cast<int32_t>(p.size())) return;  // a row slack: not checked here
      act += value[k] * p[index[k]];
    }
    const double slack = kTol * (1.0 + std::fabs(rhs));
    const bool ok = sense > 0 ? act <= rhs + slack
                              : (sense < 0 ? act >= rhs - slack : std::fabs(act - rhs) <= slack);
    if (!ok && !no_better && a->fault.empty()) {
      a->fault = std::string(tag != nullptr ? tag : "?") + " cut cuts off a feasible point";
      if (std::getenv("CUT_AUDIT_TRACE") != nullptr) {
        for (int32_t k = 0; k < nnz; ++k) std::fprintf(stderr, "%+g x%d ", value[k], index[k]);
        std::fprintf(stderr, " sense %d rhs %g; point", sense, rhs);
        for (double v : p) std::fprintf(stderr, " %g", v);
        std::fprintf(stderr, "\n");
      }
    }
  }
}

void audit_bound(void* user, int32_t column, int32_t is_upper, double bound) {
  auto* a = static_cast<Audit*>(user);
  ++a->bounds;
  // Bounds derived through the objective (reduced costs, the objective
  // cut) need to keep only points better than the cutoff.
  const double cutoff = divbandb_audit_cutoff();
  if (a->best >= cutoff - kTol * (1.0 + std::fabs(cutoff))) return;
  for (const auto& p : a->points) {
    if (column >= static_cast<int32_t>(p.size())) continue;
    const double v = p[column];
    const bool ok = is_upper != 0 ? v <= bound + kTol : v >= bound - kTol;
    if (!ok && a->fault.empty()) a->fault = "a derived bound cuts off a feasible point";
  }
}

struct HookScope {
  CutAuditHook hook;
  explicit HookScope(Audit* a) : hook{audit_cut, audit_bound, a} { divbandb_set_audit_hook(&hook); }
  ~HookScope() { divbandb_set_audit_hook(nullptr); }
};

struct Outcome {
  int rc = -1;
  int status = -1;
  double obj = 0.0;
  int cuts = 0;
};

Outcome solve(QuorvModel* model, int n) {
  Outcome r;
  // The audit's points are in the model's own columns: the search must see
  // them unrenumbered, so the MIP presolve stays off here.
  QVsetModelIntParameter(model, QV_IPARAM_MIP_PRELEVEL, 0);
  // Solver type 1 keeps the exact searches before the root (the short
  // fix-and-propagate search settles p0033 alone) from ending the solve
  // before the cut loop has run.
  QVsetModelIntParameter(model, QV_IPARAM_MIP_SOLVERTYPE, 1);
  r.rc = QVsolveMIP(model, &r.status);
  std::vector<double> x(static_cast<size_t>(n), 0.0);
  if (r.rc == 0) QVgetMIPSolution(model, &r.obj, x.data());
  QVgetInfo(model, QV_IINFO_MIP_NUM_TOTAL_CUTS, &r.cuts);
  return r;
}

// ---------------------------------------------------------------------------
// Samples.

struct SampleCase {
  const char* name;
  double optimum;
  int cut_level;  // the root's; the tree's stays at its default
};

// Every cut and bound filed keeps the sample's optimal point, with every
// family and with each group alone: the rounding families (0x100 | 0x4000),
// the tableau cuts (0x1000), the flow covers and flow paths (0x40 | 0x4)
// and the GUB covers (0x2) among them. (p0548 with the tableau cuts or the
// flow cuts alone searches for many seconds: the benchmark runs those.)
TEST(RootCuts, SamplesKeepTheirOptimaUnderEachCutLevel) {
  const SampleCase cases[] = {
      {"p0033", 3089, 22526}, {"p0033", 3089, 0x8},   {"p0033", 3089, 0x80},
      {"p0033", 3089, 0x100}, {"p0033", 3089, 0x200}, {"p0033", 3089, 0x400},
      {"lseu", 1120, 22526},  {"lseu", 1120, 0x100},  {"lseu", 1120, 0x200},
      {"lseu", 1120, 0x400},  {"p0548", 8691, 22526},
      {"p0033", 3089, 0x4100}, {"p0033", 3089, 0x1000}, {"p0033", 3089, 0x44},
      {"p0033", 3089, 0x2},    {"lseu", 1120, 0x4100},  {"lseu", 1120, 0x1000},
      {"lseu", 1120, 0x44},    {"lseu", 1120, 0x2},     {"p0548", 8691, 0x4100},
      {"p0548", 8691, 0x2},
  };
  for (const SampleCase& c : cases) {
#if QUORV_ASAN
    // The sanitizer build leaves the largest sample to the normal build.
    if (std::string(c.name) == "p0548") continue;
#endif
    SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(c.cut_level));
    ModelHolder h;
    const std::string path = std::string(QUORV_SAMPLE_DIR) + "/" + c.name + ".mps";
    ASSERT_EQ(QVreadMPSFile(h.get(), path.c_str(), 1), 0);
    int n = 0;
    QVgetInfo(h.get(), QV_IINFO_NUM_VARS, &n);
    Audit audit;
    audit.points.push_back(sample_optimal_point(c.name, n));
    ASSERT_EQ(audit.points.back().size(), static_cast<size_t>(n));
    audit.best = c.optimum;
    HookScope scope(&audit);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TOP, c.cut_level);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_BRANCH_LIMIT, 400000);
    const Outcome r = solve(h.get(), n);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.status, QV_STATUS_GLOBAL_OPTIMUM);
    EXPECT_NEAR(r.obj, c.optimum, 1e-6 * c.optimum);
    EXPECT_EQ(audit.fault, "");
    if (c.cut_level == 22526) {
      EXPECT_GT(audit.cuts, 0);
    }
  }
}

// ---------------------------------------------------------------------------
// Seeded small integer models, every feasible point enumerated.

struct Enumerated {
  std::vector<std::vector<double>> points;
  double best = 0.0;
};

// Integer columns take every value of their range; a continuous column
// takes the grid of step 0.5 over its range, cut at its lower bound plus 4
// (the points found are feasible, though not all of them).
Enumerated enumerate(const Lp& lp) {
  Enumerated e;
  const size_t n = lp.cols.size();
  std::vector<double> x(n);
  std::vector<int> at(n, 0), steps(n, 0);
  std::vector<double> step(n, 1.0);
  for (size_t j = 0; j < n; ++j) {
    const Col& c = lp.cols[j];
    if (c.type == 'C') step[j] = 0.5;
    steps[j] = static_cast<int>(std::floor((std::fmin(c.upper, c.lower + 4.0) - c.lower) / step[j] + 1e-9));
  }
  for (;;) {
    for (size_t j = 0; j < n; ++j) x[j] = lp.cols[j].lower + step[j] * at[j];
    bool ok = true;
    for (const Row& r : lp.rows) {
      double act = 0.0;
      for (const auto& t : r.entries) act += t.second * x[t.first];
      if ((r.type == 'L' && act > r.rhs + 1e-9) || (r.type == 'G' && act < r.rhs - 1e-9)) ok = false;
    }
    if (ok) {
      double obj = 0.0;
      for (size_t j = 0; j < n; ++j) obj += lp.cols[j].cost * x[j];
      if (e.points.empty() || obj < e.best) e.best = obj;
      e.points.push_back(x);
    }
    size_t j = 0;
    while (j < n && ++at[j] > steps[j]) at[j++] = 0;
    if (j == n) break;
  }
  return e;
}

// 3 to 6 columns, binaries and integers in [0, 3]; 1 to 3 knapsack-like
// rows with mostly positive integer coefficients.
Lp seeded_model(uint32_t seed) {
  CutLcg g{seed};
  Lp lp;
  const int n = 3 + g.next(4);
  for (int j = 0; j < n; ++j) {
    const bool binary = g.next(3) != 0;
    lp.cols.push_back(Col{0, binary ? 1.0 : 3.0, -1.0 - g.next(9), binary ? 'B' : 'I'});
  }
  const int m = 1 + g.next(3);
  for (int i = 0; i < m; ++i) {
    Row r{g.next(4) == 0 ? 'G' : 'L', 0, {}};
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
      if (g.next(4) == 0) continue;
      const double a = g.next(5) == 0 ? -1.0 - g.next(3) : 1.0 + g.next(9);
      r.entries.push_back({j, a});
      sum += a > 0 ? a * lp.cols[j].upper : 0.0;
    }
    if (r.entries.empty()) r.entries.push_back({0, 1.0});
    r.rhs = r.type == 'L' ? std::floor(sum * (0.3 + 0.1 * g.next(4))) + 0.5 * g.next(2) : 1.0 + g.next(3);
    lp.rows.push_back(r);
  }
  return lp;
}

// Every model is solved twice per level. Without heuristics there is no
// incumbent at the root, so every cut and bound must hold at every feasible
// point. With them, bounds fixed by reduced costs against the incumbent may
// legitimately remove points no better than it: that run checks the optimum.
TEST(RootCuts, SeededModelsAgreeWithEnumerationUnderEveryCutLevel) {
  const int levels[] = {22526, 0x8, 0x80, 0x100, 0x200, 0x400, 0x4000, 0};
  int models = 0, with_cuts = 0;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    const Lp lp = seeded_model(seed);
    const Enumerated e = enumerate(lp);
    if (e.points.empty()) continue;
    if (std::getenv("CUT_AUDIT_TRACE") != nullptr) {
      for (const Col& c : lp.cols) std::fprintf(stderr, "col [%g,%g] %c cost %g\n", c.lower, c.upper, c.type, c.cost);
      for (const Row& r : lp.rows) {
        for (const auto& t : r.entries) std::fprintf(stderr, "%+g x%d ", t.second, t.first);
        std::fprintf(stderr, "%c %g\n", r.type, r.rhs);
      }
    }
    ++models;
    for (int level : levels) {
      for (bool heuristics : {false, true}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " level " + std::to_string(level) +
                     (heuristics ? " with heuristics" : ""));
        ModelHolder h;
        ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
        Audit audit;
        if (!heuristics) {
          audit.points = e.points;
          for (const auto& p : e.points) {
            double obj = 0.0;
            for (size_t j = 0; j < p.size(); ++j) obj += lp.cols[j].cost * p[j];
            audit.objective.push_back(lp.sense * obj);
          }
        }
        HookScope scope(&audit);
        QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TOP, level);
        if (!heuristics) QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_HEULEVEL, 0);
        const Outcome r = solve(h.get(), static_cast<int>(lp.cols.size()));
        ASSERT_EQ(r.rc, 0);
        ASSERT_EQ(r.status, QV_STATUS_GLOBAL_OPTIMUM);
        EXPECT_NEAR(r.obj, e.best, 1e-6 * (1.0 + std::fabs(e.best)));
        EXPECT_EQ(audit.fault, "");
        if (audit.cuts > 0) ++with_cuts;
      }
    }
  }
  EXPECT_GT(models, 200);
  EXPECT_GT(with_cuts, 0);
}

// 2 to 4 integer columns (binaries, integers in [0, 3]) and 1 or 2
// continuous ones in [0, 2] or [0, infinity) whose cost holds them down;
// 1 to 3 rows mixing both, so that the one-binary and flow families meet
// continuous columns on either side of a row.
Lp seeded_mixed_model(uint32_t seed) {
  CutLcg g{seed};
  Lp lp;
  const int ni = 2 + g.next(3), nc = 1 + g.next(2);
  for (int j = 0; j < ni; ++j) {
    const bool binary = g.next(3) != 0;
    lp.cols.push_back(Col{0, binary ? 1.0 : 3.0, -2.0 - g.next(9), binary ? 'B' : 'I'});
  }
  for (int j = 0; j < nc; ++j)
    lp.cols.push_back(Col{0, g.next(2) == 0 ? 2.0 : 1e30, 1.0 + g.next(3), 'C'});
  const int n = ni + nc;
  const int m = 1 + g.next(3);
  for (int i = 0; i < m; ++i) {
    Row r{g.next(4) == 0 ? 'G' : 'L', 0, {}};
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
      if (g.next(3) == 0) continue;
      const double a = g.next(3) == 0 ? -1.0 - g.next(5) : 1.0 + g.next(9);
      r.entries.push_back({j, a});
      sum += a > 0 ? a * std::fmin(lp.cols[j].upper, 2.0) : 0.0;
    }
    if (r.entries.empty()) r.entries.push_back({0, 1.0});
    r.rhs = r.type == 'L' ? std::floor(sum * (0.2 + 0.1 * g.next(4))) + 0.5 * g.next(2)
                          : 1.0 + g.next(3);
    lp.rows.push_back(r);
  }
  return lp;
}

// The continuous part is sampled, so the solve must reach at least the best
// point found; with heuristics off every cut must hold at every point.
TEST(RootCuts, SeededMixedModelsKeepEverySampledPoint) {
  const int levels[] = {22526, 0x8, 0x20, 0x100, 0x200, 0x400, 0x4000, 0x40};
  int models = 0, with_cuts = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    const Lp lp = seeded_mixed_model(seed);
    const Enumerated e = enumerate(lp);
    if (e.points.empty()) continue;
    if (std::getenv("CUT_AUDIT_TRACE") != nullptr) {
      for (const Col& c : lp.cols) std::fprintf(stderr, "col [%g,%g] %c cost %g\n", c.lower, c.upper, c.type, c.cost);
      for (const Row& r : lp.rows) {
        for (const auto& t : r.entries) std::fprintf(stderr, "%+g x%d ", t.second, t.first);
        std::fprintf(stderr, "%c %g\n", r.type, r.rhs);
      }
    }
    ++models;
    for (int level : levels) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " level " + std::to_string(level));
      ModelHolder h;
      ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
      Audit audit;
      audit.points = e.points;
      for (const auto& p : e.points) {
        double v = 0.0;
        for (size_t j = 0; j < p.size(); ++j) v += lp.cols[j].cost * p[j];
        audit.objective.push_back(v);
      }
      HookScope scope(&audit);
      QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TOP, level);
      QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_HEULEVEL, 0);
      const Outcome r = solve(h.get(), static_cast<int>(lp.cols.size()));
      ASSERT_EQ(r.rc, 0);
      ASSERT_EQ(r.status, QV_STATUS_GLOBAL_OPTIMUM);
      EXPECT_LE(r.obj, e.best + 1e-6 * (1.0 + std::fabs(e.best)));
      EXPECT_EQ(audit.fault, "");
      if (audit.cuts > 0) ++with_cuts;
    }
  }
  EXPECT_GT(models, 150);
  EXPECT_GT(with_cuts, 0);
}

int collect_log(QuorvModel*, char* text, void* data) {
  static_cast<std::string*>(data)->append(text);
  return 0;
}

// The numbers of the " CUT PASS=" lines of a log, in order.
std::vector<int> pass_numbers(const std::string& log) {
  std::vector<int> out;
  const std::string key = " CUT PASS=";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
    out.push_back(std::atoi(log.c_str() + at + key.size()));
  return out;
}

// Every pass that filed cuts is counted in the model and logged with that
// count; a new solve counts from the start again. The restricted solves of
// the tree heuristic between the root's passes run on the same model: their
// passes count too but are not logged, so the logged numbers may jump.
TEST(RootCuts, PassLinesCountTheModelsCutPasses) {
  ModelHolder h;
  const std::string path = std::string(QUORV_SAMPLE_DIR) + "/p0033.mps";
  ASSERT_EQ(QVreadMPSFile(h.get(), path.c_str(), 1), 0);
  std::string log;
  QVsetModelLogfunc(h.get(), collect_log, &log);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRINTLEVEL, 2);
  for (int solve_no = 0; solve_no < 2; ++solve_no) {
    SCOPED_TRACE(solve_no);
    log.clear();
    const Outcome r = solve(h.get(), 33);
    ASSERT_EQ(r.rc, 0);
    const std::vector<int> lines = pass_numbers(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], 1);
    for (size_t k = 1; k < lines.size(); ++k) EXPECT_GT(lines[k], lines[k - 1]);
    ASSERT_NE(h.get()->mipsol, nullptr);
    EXPECT_GE(h.get()->mipsol->cutPassCount, lines.back());
  }
}

// Two identical solves file the same cuts and end at the same point.
TEST(RootCuts, SolvesRepeatExactly) {
  ModelHolder a, b;
  const std::string path = std::string(QUORV_SAMPLE_DIR) + "/lseu.mps";
  ASSERT_EQ(QVreadMPSFile(a.get(), path.c_str(), 1), 0);
  ASSERT_EQ(QVreadMPSFile(b.get(), path.c_str(), 1), 0);
  Audit first, second;
  Outcome ra, rb;
  {
    HookScope scope(&first);
    ra = solve(a.get(), 89);
  }
  {
    HookScope scope(&second);
    rb = solve(b.get(), 89);
  }
  EXPECT_EQ(first.cuts, second.cuts);
  EXPECT_EQ(ra.cuts, rb.cuts);
  EXPECT_EQ(ra.obj, rb.obj);
  int ba = 0, bb = 0;
  QVgetInfo(a.get(), QV_IINFO_MIP_BRANCHCOUNT, &ba);
  QVgetInfo(b.get(), QV_IINFO_MIP_BRANCHCOUNT, &bb);
  EXPECT_EQ(ba, bb);
}

}  // namespace
