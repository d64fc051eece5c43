// The primal iteration: the two-pass ratio tests, the choices an iteration
// makes for its entering variable (bound flips, unblocked steps, leaving
// statuses), the value updates that move the basic values and their state
// letters between factorizations, and the routines kept without callers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/rng.h"
#include "clib/base/spx_params.h"
#include "clib/simplex/spx_work.h"
#include "tiny_lp.h"

namespace {

constexpr double INF = 1e30;
constexpr double REPS = 1e-7;

// ---------------------------------------------------------------------------
// Ratio tests on hand-made columns

struct RatioCase {
  const char* name;
  int phase;                    // 1 or 2
  std::vector<double> alpha;    // dense values by position, or sparse values
  std::vector<int32_t> index;   // empty: dense
  std::vector<double> x;        // basic values by position
  std::vector<double> range;
  std::string state;
  int32_t entry;                // expected place in alpha, or -1 / -2
  double step;                  // expected ratio when a place is chosen
};

int32_t run_ratio(const RatioCase& c, double* step, std::vector<int32_t>* pos,
                  std::vector<double>* val, int random = 0) {
  const int32_t m = static_cast<int32_t>(c.x.size());
  std::vector<double> alphaVal = c.alpha;
  std::vector<int32_t> alphaIdx = c.index;
  alphaIdx.resize(alphaVal.size());
  SpxVector alpha{c.index.empty() ? SPX_VECTOR_DENSE : static_cast<int32_t>(c.index.size()),
                  alphaIdx.data(), alphaVal.data()};
  pos->assign(m + 1, 0);
  val->assign(m + 1, 0.0);
  auto test = c.phase == 1 ? spx_primal_ratio_phase1 : spx_primal_ratio_phase2;
  return test(m, &alpha, c.x.data(), c.range.data(), c.state.data(), REPS, 1e-8, INF,
              pos->data(), val->data(), step, random);
}

TEST(PrimalRatioTest, ChoosesTheBlockingPositionWithTheLargestPivot) {
  const RatioCase cases[] = {
      {"smallest ratio", 2, {1, 2}, {}, {4, 2}, {INF, INF}, "NN", 1, 1.0},
      {"equal ratios: larger pivot", 2, {1, 2}, {}, {1, 2}, {INF, INF}, "NN", 1, 1.0},
      {"within reps1: larger pivot", 2, {1, 4}, {}, {1, 4 + 4e-9}, {INF, INF}, "NN", 1,
       1.0 + 1e-9},
      {"beyond reps1: smaller ratio", 2, {1, 4}, {}, {1, 4.1}, {INF, INF}, "NN", 0, 1.0},
      {"equal pivots: lower position", 2, {2, 2}, {}, {2, 2}, {INF, INF}, "NN", 0, 1.0},
      {"sparse: first met", 2, {2, 2}, {3, 1}, {0, 2, 0, 2}, {INF, INF, INF, INF}, "NNNN", 0,
       1.0},
      {"increase to a finite range", 2, {-1}, {}, {1}, {3}, "N", 0, 2.0},
      {"increase without range", 2, {-1}, {}, {1}, {INF}, "N", -1, 0},
      {"free position never blocks", 2, {1}, {}, {5}, {INF}, "F", -1, 0},
      {"pivot below tolerance", 2, {1e-9}, {}, {1}, {INF}, "N", -1, 0},
      {"slightly below lower bound", 2, {1}, {}, {-5e-8}, {INF}, "L", 0, -5e-8},
      // Phase 1: every state letter in both directions (alpha 1 decreases).
      {"A decreasing", 1, {1}, {}, {5}, {3}, "A", 0, 2.0},
      {"L decreasing", 1, {1}, {}, {0}, {3}, "L", 0, 0.0},
      {"X decreasing", 1, {1}, {}, {0}, {0}, "X", 0, 0.0},
      {"N decreasing", 1, {2}, {}, {2}, {3}, "N", 0, 1.0},
      {"U decreasing", 1, {1}, {}, {3}, {3}, "U", 0, 3.0},
      {"B decreasing", 1, {1}, {}, {-2}, {3}, "B", -2, 0},
      {"F decreasing", 1, {1}, {}, {2}, {INF}, "F", -2, 0},
      {"B increasing", 1, {-1}, {}, {-2}, {3}, "B", 0, 2.0},
      {"U increasing", 1, {-1}, {}, {3}, {3}, "U", 0, 0.0},
      {"L increasing, finite range", 1, {-2}, {}, {0}, {4}, "L", 0, 2.0},
      {"N increasing, no range", 1, {-1}, {}, {2}, {INF}, "N", -2, 0},
      {"A increasing", 1, {-1}, {}, {5}, {3}, "A", -2, 0},
      {"B first, then A", 1, {-1, 1}, {}, {-1, 5}, {3, 3}, "BA", 0, 1.0},
  };
  for (const RatioCase& c : cases) {
    SCOPED_TRACE(c.name);
    double step = -99.0;
    std::vector<int32_t> pos;
    std::vector<double> val;
    const int32_t got = run_ratio(c, &step, &pos, &val);
    EXPECT_EQ(got, c.entry);
    if (c.entry >= 0) {
      EXPECT_DOUBLE_EQ(step, c.step);
    }
    // The scratch lists are left cleared.
    for (size_t k = 0; k < pos.size(); ++k) {
      EXPECT_EQ(pos[k], 0);
      EXPECT_EQ(val[k], 0.0);
    }
  }
}

TEST(PrimalRatioTest, RandomTieBreakingPicksAmongTheTiedCandidates) {
  // Three positions with the same ratio; the largest pivot wins without
  // random ties, any of them with.
  const RatioCase tie{"tie", 2, {1, 3, 2}, {}, {1, 3, 2}, {INF, INF, INF}, "NNN", 1, 1.0};
  double step = 0.0;
  std::vector<int32_t> pos;
  std::vector<double> val;
  EXPECT_EQ(run_ratio(tie, &step, &pos, &val, 0), 1);

  std::vector<int> seen(3, 0);
  qv_srand(7);
  std::vector<int32_t> first;
  for (int k = 0; k < 40; ++k) {
    const int32_t e = run_ratio(tie, &step, &pos, &val, 1);
    ASSERT_GE(e, 0);
    ASSERT_LT(e, 3);
    EXPECT_DOUBLE_EQ(step, 1.0);
    ++seen[e];
    first.push_back(e);
  }
  for (int s : seen) EXPECT_GT(s, 0);
  // The same generator state gives the same choices.
  qv_srand(7);
  for (int k = 0; k < 40; ++k) EXPECT_EQ(run_ratio(tie, &step, &pos, &val, 1), first[k]);

  // A tied candidate whose pivot is within 100 tolerances is never drawn.
  const RatioCase small{"small", 2, {1, 5e-7}, {}, {1, 5e-7}, {INF, INF}, "NN", 0, 1.0};
  qv_srand(3);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(run_ratio(small, &step, &pos, &val, 1), 0);
}

// ---------------------------------------------------------------------------
// Iterations on small LPs

using Lp = TinyLp;

// Value of variable j from its status and the basic values.
double value_of(const SimplexWork* w, int32_t j) {
  const int32_t st = w->basisStatus[j];
  if (st >= 0) return w->basicValues[st] + (w->lower[j] > -INF ? w->lower[j] : 0.0);
  if (st == SPX_AT_UPPER || st == SPX_FIXED) return w->upper[j];
  if (st == SPX_AT_LOWER) return w->lower[j];
  return 0.0;
}

class PrimalIterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
    ASSERT_NE(model_->LPPam, nullptr);
    model_->LPPam->scaleMode = 0;
    model_->LPPam->printFlag = 0;
    model_->LPPam->primalPricing = 0;
    model_->LPPam->primalPartial = 1;
  }
  void TearDown() override {
    for (SimplexWork* w : works_) spx_free_work(w);
    EXPECT_EQ(QVdeleteEnv(&env_), 0);
  }

  SimplexWork* make(const Lp& lp) {
    SimplexWork* w = tiny_lp_work(model_, lp);
    EXPECT_NE(w, nullptr);
    if (w != nullptr) works_.push_back(w);
    return w;
  }

  // The state of a primal run right after its first factorization and value
  // recomputation, from the given statuses (a crash basis when empty).
  SimplexWork* start(const Lp& lp, const std::vector<int32_t>& status = {}) {
    SimplexWork* w = make(lp);
    if (w == nullptr) return nullptr;
    EXPECT_EQ(spx_primal_init(w, status.empty() ? nullptr : status.data()), 0);
    const int32_t m = w->numRows;
    const int32_t total = m + w->numCols;
    EXPECT_EQ(mem_calloc(&w->ratioPos, m + 1), 0);
    EXPECT_EQ(mem_calloc(&w->ratioVal, m + 1), 0);
    EXPECT_EQ(mem_calloc(&w->priceKey, total), 0);
    EXPECT_EQ(spx_vector_init(&w->costDelta, m + 1), 0);
    w->stepTol = 0.0;  // no bound perturbation in these runs
    w->reps1 = w->feasTol;
    w->leaveRow = 0;
    w->enterVar = -1;
    EXPECT_EQ(spx_primal_refactor(w), 0);
    int flag = -1;
    update(w, &flag);
    w->leaveRow = -2;  // nothing pending: the next turn prices and iterates
    return w;
  }

  static void update(SimplexWork* w, int* flag) {
    if (w->weightMode == 2) {
      spx_primal_update_values_devex(w, flag);
    } else {
      spx_primal_update_values(w, flag);
    }
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
  std::vector<SimplexWork*> works_;
};

// min -x0 with x0 in [0, 1] and x0 + x1 <= 10: x0 flips to its upper bound.
TEST_F(PrimalIterTest, ShortRangeMakesABoundFlip) {
  Lp lp;
  lp.row('L', 10).col(-1, 0, 1, {{0, 1}}).col(0, 0, INF, {{0, 1}});
  SimplexWork* w = start(lp, {SPX_AT_LOWER, SPX_AT_LOWER, 0});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(spx_primal_price_all(w), 0);
  ASSERT_EQ(spx_primal_iterate(w), 0);
  EXPECT_EQ(w->leaveRow, -1);
  EXPECT_EQ(w->enterVar, 0);
  EXPECT_EQ(w->pivots, 1);
  EXPECT_EQ(w->basisStatus[0], SPX_AT_UPPER);
  EXPECT_DOUBLE_EQ(w->dualStep, 10.0);
  EXPECT_EQ(spx_update_count(w), 0);  // a flip changes no basis
  int flag = -1;
  spx_primal_update_values(w, &flag);
  EXPECT_DOUBLE_EQ(w->basicValues[0], 9.0);
  EXPECT_EQ(w->basicMark[0], 'N');
  EXPECT_EQ(w->costDelta.count, 0);
}

// min -x0, -x0 <= 5: nothing blocks x0, the basis is feasible: unbounded.
TEST_F(PrimalIterTest, UnblockedAttractiveVariableInAFeasibleRunIsUnbounded) {
  Lp lp;
  lp.row('L', 5).col(-1, 0, INF, {{0, -1}});
  SimplexWork* w = start(lp, {SPX_AT_LOWER, 0});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(spx_primal_price_all(w), 0);
  EXPECT_EQ(spx_primal_iterate(w), 0);
  EXPECT_EQ(w->workStatus, SPX_STATUS_UNBOUNDED);
  EXPECT_EQ(w->leaveRow, -2);
  EXPECT_EQ(w->enterVar, 0);
  EXPECT_EQ(w->pivots, 0);
}

// min -x0 with y - x0 = 0, y in [0, 1e-8] basic: y leaves after a
// degenerate increase and stays at its lower bound.
TEST_F(PrimalIterTest, DegenerateIncreaseLeavesAtTheLowerBound) {
  Lp lp;
  lp.row('E', 0).col(-1, 0, INF, {{0, -1}}).col(0, 0, 1e-8, {{0, 1}});
  // x0 at lower, y basic, the logical of the equality fixed.
  SimplexWork* w = start(lp, {SPX_AT_LOWER, 0, SPX_FIXED});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->basicMark[0], 'L');
  EXPECT_EQ(spx_primal_price_all(w), 0);
  ASSERT_EQ(spx_primal_iterate(w), 0);
  EXPECT_EQ(w->enterVar, 0);
  EXPECT_EQ(w->leaveRow, 0);
  EXPECT_EQ(w->leaveVar, 1);
  EXPECT_EQ(w->basisStatus[1], SPX_AT_LOWER);
  EXPECT_EQ(w->basisStatus[0], 0);
  EXPECT_EQ(w->basisHead[0], 0);
  EXPECT_EQ(w->degenerateTotal, 1);
  EXPECT_EQ(w->leaveBoundKind, SPX_AT_LOWER);
  EXPECT_DOUBLE_EQ(w->pivotElement, -1.0);
}

// A singleton column whose FTRAN comes out empty, with too small a reduced
// cost to call the model unbounded: nothing else to choose, the run hands
// over to the other method.
TEST_F(PrimalIterTest, EmptySingletonColumnHandsOver) {
  Lp lp;
  lp.row('L', 5).col(-5e-7, 0, INF, {{0, 1e-20}}).col(0, 0, INF, {{0, 1}});
  SimplexWork* w = start(lp, {SPX_AT_LOWER, SPX_AT_LOWER, 0});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(spx_primal_price_all(w), 0);
  EXPECT_EQ(spx_primal_iterate(w), 3);
  EXPECT_EQ(w->workStatus, SPX_STATUS_SWITCH_METHOD);
  EXPECT_EQ(w->basisStatus[0], SPX_AT_LOWER);  // no longer excluded
  EXPECT_EQ(w->pivots, 0);
}

// A free entering variable that nothing blocks in an infeasible basis pivots
// on the largest |alpha| of a position not in state F; the leaving slack,
// below its bound and pushed further down, becomes free at zero.
TEST_F(PrimalIterTest, FreeUnblockedVariablePivotsOnTheLargestNonFreeEntry) {
  Lp lp;
  lp.row('L', -1).row('L', -2).row('N', 0);
  lp.col(-1, -INF, INF, {{0, 1}, {1, 3}, {2, 10}});
  SimplexWork* w = start(lp, {SPX_FREE_AT_ZERO, 0, 1, 2});
  ASSERT_NE(w, nullptr);
  w->bigM = 1e-3;  // the cost outweighs the infeasibility term
  EXPECT_EQ(w->basicMark[0], 'B');
  EXPECT_EQ(w->basicMark[1], 'B');
  EXPECT_EQ(w->basicMark[2], 'F');
  EXPECT_EQ(w->npinf, 2);
  EXPECT_EQ(spx_primal_price_all(w), 0);
  ASSERT_EQ(spx_primal_iterate(w), 0);
  EXPECT_EQ(w->enterVar, 0);
  EXPECT_EQ(w->leaveRow, 1);
  EXPECT_EQ(w->leaveVar, 2);
  EXPECT_EQ(w->basisStatus[2], SPX_FREE_AT_ZERO);
  EXPECT_EQ(w->basisHead[1], 0);
  EXPECT_EQ(w->workStatus, SPX_STATUS_RUNNING);
}

// ---------------------------------------------------------------------------
// Whole runs of iterations: the values the updates keep match the basis

// The primal loop in the driver's order, with checks after every value
// update: A x = b, the state letters agree with the values, npinf counts
// them, and (candidate lists) the multipliers price the basic variables at
// zero in the composite objective.
class PrimalRunner {
 public:
  explicit PrimalRunner(SimplexWork* w) : w_(w) {}

  int32_t run(int turns) {
    for (int k = 0; k < turns; ++k) {
      if (w_->wfact != 0 || w_->leaveRow >= 0) {
        EXPECT_EQ(spx_primal_refactor(w_), 0);
      }
      if (!(w_->leaveRow == -2 && w_->wfact == 0)) {
        int flag = 0;
        if (w_->weightMode == 2) {
          spx_primal_update_values_devex(w_, &flag);
        } else {
          spx_primal_update_values(w_, &flag);
        }
        check_values();
        // After a factorization the full pricing pass recomputes the
        // multipliers; between factorizations the updates keep them.
        if (w_->weightMode != 2 && w_->dualState != 0 && w_->itersSinceFactor > 0) {
          check_duals();
        }
      }
      if (w_->itersSinceFactor == 0 && spx_primal_price_all(w_) != 0) break;
      if (w_->workStatus != SPX_STATUS_RUNNING) {
        if (!restart()) break;
        continue;
      }
      if (w_->wfact != 0) continue;
      const int r = spx_primal_iterate(w_);
      if (w_->weightMode == 2 && w_->dualState == 1) check_devex_costs();
      if (r != 0) break;
      if (w_->workStatus != SPX_STATUS_RUNNING && !restart()) break;
    }
    return w_->workStatus;
  }

  int restarts = 0;

 private:
  // The driver's answers to an outcome reached with updates held or an
  // infeasible "unbounded" (a bigM restart).
  bool restart() {
    const int32_t ws = w_->workStatus;
    if ((ws == SPX_STATUS_OPTIMAL || ws == SPX_STATUS_PRIMAL_INFEASIBLE ||
         ws == SPX_STATUS_UNBOUNDED) &&
        (w_->wfact != 0 || spx_update_count(w_) > 0)) {
      w_->wfact = 5;
      w_->workStatus = SPX_STATUS_RUNNING;
      return true;
    }
    if (ws == SPX_STATUS_UNBOUNDED && w_->npinf > 0) {
      ++restarts;
      EXPECT_EQ(spx_primal_init(w_, w_->basisStatus), 0);
      w_->wfact = 5;
      w_->leaveRow = -1;
      w_->enterVar = -1;
      w_->workStatus = SPX_STATUS_RUNNING;
      return restarts < 10;
    }
    return false;
  }

  void check_values() {
    const SimplexWork* w = w_;
    const int32_t m = w->numRows;
    const int32_t total = m + w->numCols;
    std::vector<double> lhs(m, 0.0);
    for (int32_t j = 0; j < total; ++j) {
      const double v = value_of(w, j);
      const SpxMatVec& col = w->columns->vec[j];
      for (int32_t k = 0; k < col.count; ++k) lhs[col.index[k]] += col.value[k] * v;
    }
    int32_t infeasible = 0;
    for (int32_t i = 0; i < m; ++i) {
      EXPECT_NEAR(lhs[i], w->rhs[i], 1e-9 * (1.0 + std::fabs(w->rhs[i]))) << "row " << i;
      const int32_t j = w->basisHead[i];
      const char s = w->basicMark[i];
      if (w->lower[j] <= -INF) {
        EXPECT_EQ(s, 'F');
        continue;
      }
      const double x = w->basicValues[i];
      const double r = w->rangeOfBasic[i];
      const double reps = w->feasTol;
      char want = 'N';
      if (x < -reps) {
        want = 'B';
      } else if (x >= reps) {
        want = x - r < -reps ? 'N' : (x - r >= reps ? 'A' : 'U');
      } else {
        want = r != 0.0 ? 'L' : 'X';
      }
      EXPECT_EQ(s, want) << "position " << i << " value " << x;
      if (s == 'B' || s == 'A') ++infeasible;
    }
    EXPECT_EQ(w->npinf, infeasible);
  }

  void check_duals() {
    spx_refresh_duals(w_);
    const SimplexWork* w = w_;
    for (int32_t p = 0; p < w->numRows; ++p) {
      const int32_t j = w->basisHead[p];
      double d = w->cost[j];
      if (w->basicMark[p] == 'B') d -= w->bigM;
      if (w->basicMark[p] == 'A') d += w->bigM;
      const SpxMatVec& col = w->columns->vec[j];
      for (int32_t k = 0; k < col.count; ++k) d -= col.value[k] * w->duals[col.index[k]];
      EXPECT_NEAR(d, 0.0, 1e-9 * (1.0 + w->bigM)) << "basic variable " << j;
    }
  }

  // Devex keeps the reduced costs by updates: after a choice they equal
  // c_j - a_j'y for every nonbasic variable but the one that just left.
  void check_devex_costs() {
    const SimplexWork* w = w_;
    const int32_t total = w->numRows + w->numCols;
    for (int32_t j = 0; j < total; ++j) {
      const int32_t st = w->basisStatus[j];
      if (st >= 0 || st == SPX_FIXED || (w->leaveRow >= 0 && j == w->leaveVar)) continue;
      double d = w->cost[j];
      const SpxMatVec& col = w->columns->vec[j];
      for (int32_t k = 0; k < col.count; ++k) d -= col.value[k] * w->duals[col.index[k]];
      EXPECT_NEAR(w->dValues[j], d, 1e-9 * (1.0 + w->bigM)) << "variable " << j;
    }
  }

  SimplexWork* w_;
};

// Boxed, free and bounded columns over L, G and E rows; the slack basis is
// infeasible in the G and E rows.
Lp lp_mixed() {
  Lp lp;
  lp.row('L', 8).row('G', 2).row('E', 3).row('L', 6).row('G', -4);
  lp.col(-2, 0, 4, {{0, 1}, {1, 1}, {3, 2}});
  lp.col(-3, 0, 3, {{0, 2}, {2, 1}, {4, -1}});
  lp.col(1, -INF, INF, {{1, 1}, {2, 1}, {3, -1}});
  lp.col(-1, 0, INF, {{0, 1}, {3, 1}, {4, 1}});
  lp.col(2, 1, 5, {{1, -1}, {2, 2}});
  lp.col(0.5, 0, 2, {{0, 1}, {4, 2}});
  return lp;
}

// A degenerate transport-like LP: many ties in the ratio tests.
Lp lp_degenerate() {
  Lp lp;
  lp.row('L', 1).row('L', 1).row('L', 1).row('G', 1).row('G', 1);
  lp.col(-1, 0, INF, {{0, 1}, {3, 1}});
  lp.col(-2, 0, INF, {{0, 1}, {4, 1}});
  lp.col(-1, 0, INF, {{1, 1}, {3, 1}});
  lp.col(-3, 0, INF, {{1, 1}, {4, 1}});
  lp.col(-1, 0, INF, {{2, 1}, {3, 1}});
  lp.col(-1, 0, INF, {{2, 1}, {4, 1}});
  return lp;
}

// A generated LP with a known feasible point: boxed columns with a few free
// and half-bounded ones (kept bounded by rows of their own), rows of every
// kind, dense enough for pivots to interact.
Lp lp_generated(uint32_t seed, int m, int n) {
  uint32_t state = seed;
  auto next = [&]() {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 16) % 1000);
  };
  std::vector<std::vector<double>> a(m, std::vector<double>(n, 0.0));
  std::vector<double> point(n);
  Lp lp;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < m; ++i) {
      if (next() < 300) a[i][j] = (next() % 7) - 3;
    }
  }
  std::vector<double> lo(n), up(n);
  for (int j = 0; j < n; ++j) {
    const int kind = j % 7;
    lo[j] = kind == 3 ? -INF : (kind == 5 ? -2.0 : 0.0);
    up[j] = (kind == 3 || kind == 4) ? INF : 1.0 + next() % 5;
    point[j] = kind == 3 ? 1.5 : lo[j] + 0.5;
  }
  const char kinds[] = {'L', 'G', 'E', 'L', 'G'};
  for (int i = 0; i < m; ++i) {
    double ax = 0.0;
    for (int j = 0; j < n; ++j) ax += a[i][j] * point[j];
    const char k = kinds[i % 5];
    lp.row(k, k == 'L' ? ax + next() % 3 : (k == 'G' ? ax - next() % 3 : ax));
  }
  // Rows that keep the free and half-bounded columns in a box.
  std::vector<std::pair<int, int>> boxRows;
  for (int j = 0; j < n; ++j) {
    if (up[j] < INF) continue;
    boxRows.push_back({j, lp.m()});
    lp.row('L', 20);
    if (lo[j] <= -INF) {
      boxRows.push_back({j, lp.m()});
      lp.row('G', -20);
    }
  }
  for (int j = 0; j < n; ++j) {
    std::vector<std::pair<int, double>> entries;
    for (int i = 0; i < m; ++i) {
      if (a[i][j] != 0.0) entries.push_back({i, a[i][j]});
    }
    for (auto [col, row] : boxRows) {
      if (col == j) entries.push_back({row, 1.0});
    }
    lp.col((next() % 11) - 5, lo[j], up[j], entries);
  }
  return lp;
}

// The optimum of an LP from the dual simplex.
double dual_optimum(QuorvModel* model, const Lp& lp) {
  SimplexWork* w = tiny_lp_work(model, lp);
  EXPECT_NE(w, nullptr);
  if (w == nullptr) return NAN;
  w->dualMode = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(spx_dual_simplex(w), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(w->workStatus, SPX_STATUS_OPTIMAL);
  const double obj = w->objValue;
  spx_free_work(w);
  return obj;
}

struct SchemeCase {
  const char* name;
  int32_t pricing;  // QV_IPARAM_SPLEX_PPRICING: 0 lists, 1 devex
  int32_t partial;  // candidate-list variant
};

TEST_F(PrimalIterTest, UpdatedValuesMatchTheBasisUntilOptimal) {
  const SchemeCase schemes[] = {
      {"list", 0, 1}, {"short list", 0, 2}, {"buckets", 0, 3}, {"devex", 1, 1}};
  struct LpCase {
    const char* name;
    Lp lp;
    bool slackStart;  // from the slack basis instead of the crash basis
  };
  const LpCase lps[] = {{"mixed", lp_mixed(), false},
                        {"mixed, slack start", lp_mixed(), true},
                        {"degenerate", lp_degenerate(), true},
                        {"generated 1", lp_generated(1, 12, 20), true},
                        {"generated 2", lp_generated(2, 15, 24), true},
                        {"generated 3", lp_generated(3, 10, 30), false}};
  for (const LpCase& c : lps) {
    const Lp& lp = c.lp;
    const double optimum = dual_optimum(model_, lp);
    std::vector<int32_t> slack;
    if (c.slackStart) {
      for (int j = 0; j < lp.n(); ++j) {
        slack.push_back(lp.lower[j] <= -INF && lp.upper[j] >= INF ? SPX_FREE_AT_ZERO
                                                                  : SPX_AT_LOWER);
      }
      for (int i = 0; i < lp.m(); ++i) slack.push_back(i);
    }
    for (const SchemeCase& s : schemes) {
      SCOPED_TRACE(std::string(c.name) + " / " + s.name);
      model_->LPPam->primalPricing = s.pricing;
      model_->LPPam->primalPartial = s.partial;
      SimplexWork* w = start(lp, slack);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->weightMode, s.pricing == 1 ? 2 : 0);
      PrimalRunner runner(w);
      EXPECT_EQ(runner.run(500), SPX_STATUS_OPTIMAL);
      EXPECT_GT(w->pivots, 0);
      const double scale = w->objScale != 0.0 ? w->objScale : 1.0;
      EXPECT_NEAR(spx_primal_objective(w) / scale, optimum, 1e-7);
    }
  }
}

// ---------------------------------------------------------------------------
// The entering column

TEST_F(PrimalIterTest, EnteringColumnIsNegatedForADecreasingVariable) {
  Lp lp;
  lp.row('L', 4).row('L', 6);
  lp.col(1, 0, 5, {{0, 2}, {1, -3}});
  SimplexWork* w = start(lp, {SPX_AT_LOWER, 0, 1});
  ASSERT_NE(w, nullptr);
  struct Case {
    int32_t status;
    int32_t decreaseIn;
    int32_t decrease;
  };
  const Case cases[] = {{SPX_AT_LOWER, 1, 0}, {SPX_AT_UPPER, 0, 1}};
  for (const Case& c : cases) {
    w->basisStatus[0] = c.status;
    w->enterDecrease = c.decreaseIn;
    ASSERT_EQ(spx_primal_ftran_entering(w, 0), 0);
    EXPECT_EQ(w->enterDecrease, c.decrease);
    EXPECT_EQ(w->luMode, 2);
    std::vector<double> dense(2, 0.0);
    if (w->vecA.count < 0) {
      dense.assign(w->vecA.value, w->vecA.value + 2);
    } else {
      for (int32_t k = 0; k < w->vecA.count; ++k) dense[w->vecA.index[k]] = w->vecA.value[k];
    }
    const double sign = c.decrease ? -1.0 : 1.0;
    EXPECT_DOUBLE_EQ(dense[0], sign * 2.0);
    EXPECT_DOUBLE_EQ(dense[1], sign * -3.0);
  }
}

// ---------------------------------------------------------------------------
// Routines kept without callers

TEST_F(PrimalIterTest, ObjectiveSumsStatusesBasicValuesAndStartList) {
  Lp lp;
  lp.row('L', 10).col(2, 1, 3, {{0, 1}}).col(-1, 0, 4, {{0, 1}}).col(5, -INF, INF, {{0, 1}});
  SimplexWork* w = start(lp);
  ASSERT_NE(w, nullptr);
  w->basisStatus[0] = SPX_AT_UPPER;  // 2 x 3
  w->basisStatus[1] = SPX_AT_LOWER;  // -1 x 0
  w->basisStatus[2] = SPX_FREE_AT_ZERO;
  EXPECT_DOUBLE_EQ(spx_primal_objective(w), 6.0);
  ASSERT_EQ(mem_calloc(&w->startIdx, 1), 0);
  ASSERT_EQ(mem_calloc(&w->startVal, 1), 0);
  w->startIdx[0] = 2;
  w->startVal[0] = 0.5;
  w->startCount = 1;
  EXPECT_DOUBLE_EQ(spx_primal_objective(w), 8.5);
  w->startCount = 0;
}

TEST_F(PrimalIterTest, DevexChoiceOverItsList) {
  Lp lp;
  lp.row('L', 10);
  for (int j = 0; j < 4; ++j) lp.col(0, 0, 1, {{0, 1}});
  lp.col(0, -INF, INF, {{0, 1}});
  SimplexWork* w = start(lp);
  ASSERT_NE(w, nullptr);
  struct Case {
    const char* name;
    double d[5];
    double weight[4];
    int32_t npinf;
    int32_t choice;
  };
  // Variables 0, 1 at lower, 2 at upper, 3 at lower, 4 free.
  const Case cases[] = {
      {"largest d^2/w", {-2, -3, 1, -1, 0}, {1, 4, 1, 1}, 0, 0},
      {"upper bound side", {-1, 0, 3, -1, 0}, {1, 1, 1, 1}, 0, 2},
      {"free beats a weak bound candidate", {-1, 0, 0, 0, 0.02}, {1, 1, 1, 1}, 0, 4},
      {"free too small", {-2, 0, 0, 0, 0.02}, {1, 1, 1, 1}, 0, 0},
      {"free in an infeasible run", {-2, 0, 0, 0, 0.02}, {1, 1, 1, 1}, 1, 4},
      {"nothing attractive", {1, 1, -1, 0, 0}, {1, 1, 1, 1}, 0, -1},
  };
  const int32_t list[] = {0, 1, 2, 3, 4};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t k = 0; k < 5; ++k) w->candidates[k] = list[k];
    w->luStatus = 5;
    w->basisStatus[0] = w->basisStatus[1] = w->basisStatus[3] = SPX_AT_LOWER;
    w->basisStatus[2] = SPX_AT_UPPER;
    w->basisStatus[4] = SPX_FREE_AT_ZERO;
    for (int32_t j = 0; j < 5; ++j) w->dValues[j] = c.d[j];
    for (int32_t j = 0; j < 4; ++j) w->varWeights[j] = c.weight[j];
    w->npinf = c.npinf;
    spx_devex_choose_from_list(w);
    EXPECT_EQ(w->devexChoice, c.choice);
  }
}

TEST_F(PrimalIterTest, DualFtranPairSolvesBothColumns) {
  Lp lp;
  lp.row('L', 1).row('L', 1).col(1, 0, INF, {{0, 2}, {1, 1}});
  SimplexWork* w = start(lp);
  ASSERT_NE(w, nullptr);
  w->enterVar = 0;
  w->vecB.count = 1;
  w->vecB.index[0] = 1;
  w->vecB.value[0] = 4.0;
  ASSERT_EQ(spx_dual_ftran_pair(w), 0);
  // The slack basis: B is the identity.
  auto at = [](const SpxVector& v, int32_t i) {
    if (v.count < 0) return v.value[i];
    for (int32_t k = 0; k < v.count; ++k) {
      if (v.index[k] == i) return v.value[k];
    }
    return 0.0;
  };
  EXPECT_DOUBLE_EQ(at(w->vecA, 0), 2.0);
  EXPECT_DOUBLE_EQ(at(w->vecA, 1), 1.0);
  EXPECT_DOUBLE_EQ(at(w->vecC, 0), 0.0);
  EXPECT_DOUBLE_EQ(at(w->vecC, 1), 4.0);
}

TEST_F(PrimalIterTest, DepthFirstEdgesCoverEachComponentOnce) {
  // Columns 0-1 share row 0, column 2 sits alone in row 2, row 1 links
  // columns 1 and 3; row 3 is empty.
  Lp lp;
  lp.row('L', 1).row('L', 1).row('L', 1).row('L', 1);
  lp.col(1, 0, 1, {{0, 1}});
  lp.col(1, 0, 1, {{0, 1}, {1, 1}});
  lp.col(1, 0, 1, {{2, 1}});
  lp.col(1, 0, 1, {{1, 1}});
  SimplexWork* w = start(lp);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->rowsOfMatrix, nullptr);
  const int32_t room = w->numCols + w->numRows;
  std::vector<int32_t> pairs(2 * room, -1);
  const int32_t count =
      spx_graph_dfs_edges(w->columns, w->rowsOfMatrix, w->numCols, w->numRows, pairs.data());
  // Tree edges in the order found: column 0 - row 0 - column 1 - row 1 -
  // column 3, then column 2 - row 2.
  const std::vector<int32_t> want{0, 0, 1, 0, 1, 1, 3, 1, 2, 2};
  ASSERT_EQ(count, 5);
  EXPECT_EQ(std::vector<int32_t>(pairs.begin(), pairs.begin() + 10), want);

  std::vector<int32_t> cols(room, -1);
  std::vector<int32_t> rows(room, -1);
  ASSERT_EQ(spx_graph_dfs_edges_split(w->columns, w->rowsOfMatrix, w->numCols, w->numRows,
                                      cols.data(), rows.data()),
            5);
  for (int32_t k = 0; k < 5; ++k) {
    EXPECT_EQ(cols[k], want[2 * k]);
    EXPECT_EQ(rows[k], want[2 * k + 1]);
  }
}

}  // namespace
