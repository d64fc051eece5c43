// A time limit ends a search that needs far longer with the time-limit
// code, its incumbent and a bound that holds, and within a second of the
// limit on the search's clock, here a clock the test steps at every reading
// so that the time is the same on every machine and under every load: a
// market-split model and MIPLIB 3 models whose root LPs, barrier solves and
// heuristics each take a good part of the limit.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <unistd.h>
#include <vector>

#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/heur/bnbheu_schedule.h"
#include "bnb_lp.h"
#include "bnb_test_model.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "quorv.h"
#include "tests/support/mps_test_reader.h"
#include "tests/support/sanitized.h"
#include "tests/support/stepping_clock.h"
#include "tests/support/test_lcg.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

// A market-split model: rows sum_j a_ij x_j + p_i - q_i = floor(sum_j a_ij / 2)
// over binaries x, minimise the total deviation sum_i (p_i + q_i). With six
// rows of fifty columns no branch and bound settles it in hours.
Lp market_split(uint32_t seed, int rows, int cols) {
  testlcg::Lcg g{seed};
  Lp lp;
  for (int j = 0; j < cols; ++j) lp.cols.push_back(Col{0, 1, 0, 'I'});
  for (int i = 0; i < rows; ++i) {
    Row r{'E', 0, {}};
    double sum = 0;
    for (int j = 0; j < cols; ++j) {
      const int a = g.in(0, 99);
      if (a == 0) continue;
      r.entries.push_back({j, static_cast<double>(a)});
      sum += a;
    }
    r.rhs = std::floor(sum / 2);
    const int p = static_cast<int>(lp.cols.size());
    lp.cols.push_back(Col{0, 1e30, 1, 'C'});
    lp.cols.push_back(Col{0, 1e30, 1, 'C'});
    r.entries.push_back({p, 1.0});
    r.entries.push_back({p + 1, -1.0});
    lp.rows.push_back(r);
  }
  return lp;
}

// The market-split model loaded with a time limit of two seconds.
class MipTimeLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    ASSERT_EQ(QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_TIMLIM, 2), 0);
  }
  bnbtest::ModelHolder h;
  const Lp lp = market_split(7, 6, 50);
};

// A clock that moves a fixed step at every reading: the search's time is
// then a count of its readings, the same on every machine.
constexpr int64_t kMicrosecondsPerReading = 50;
struct ClockScope : testclock::SteppingClock {
  ClockScope() : SteppingClock(kMicrosecondsPerReading) {}
};
double stepping_seconds() { return testclock::stepped_seconds(); }

// Every sub-search the heuristics start ends by the caller's deadline, and
// the search stops soon after it: on the stepping clock a sub-search that
// kept its own limit, or a step that never looked at the clock, shows as
// time past the limit.
TEST_F(MipTimeLimit, SubSearchesEndByTheCallersDeadline) {
  int status = 0;
  int rc = 0;
  double took = 0;
  {
    ClockScope clock;
    rc = QVsolveMIP(h.get(), &status);
    took = stepping_seconds();
  }
  EXPECT_EQ(rc, QVERR_TIME_LIMIT);
  EXPECT_GE(took, 2.0);
  EXPECT_LT(took, 2.5);
}

// A cut family or heuristic that takes long: each of its runs is followed
// by g_slow_readings of the clock's readings. Every table row gets a
// wrapper of its own that calls the row's own run first.
int64_t g_slow_readings = 0;
void take_long() {
  for (int64_t i = 0; i < g_slow_readings; ++i) (void)timer_now();
}
constexpr size_t kMaxRows = 96;
std::array<CutFamilyRun, kMaxRows> g_family_runs{};
std::array<BnbheuRun (*)(BnbheuPhaseContext*), kMaxRows> g_heuristic_runs{};
int64_t g_slow_runs = 0;

template <size_t I>
CutRunResult slow_family(BnbState* s, CutFamilyCall* call) {
  const CutRunResult r = g_family_runs[I](s, call);
  ++g_slow_runs;
  take_long();
  return r;
}
template <size_t I>
BnbheuRun slow_heuristic(BnbheuPhaseContext* c) {
  const BnbheuRun r = g_heuristic_runs[I](c);
  ++g_slow_runs;
  take_long();
  return r;
}
template <size_t... I>
constexpr std::array<CutFamilyRun, kMaxRows> family_wrappers(std::index_sequence<I...>) {
  return {&slow_family<I>...};
}
template <size_t... I>
constexpr std::array<BnbheuRun (*)(BnbheuPhaseContext*), kMaxRows> heuristic_wrappers(
    std::index_sequence<I...>) {
  return {&slow_heuristic<I>...};
}

// The built-in tables with every run slowed down, in place while it lives.
struct SlowTables {
  explicit SlowTables(bool families) : families_(families) {
    g_slow_runs = 0;
    if (families) {
      const CutFamilyTable t = divbandb_default_cut_family_table();
      EXPECT_LE(static_cast<size_t>(t.count), kMaxRows);
      const auto wrap = family_wrappers(std::make_index_sequence<kMaxRows>{});
      cut_rows_.assign(t.rows, t.rows + t.count);
      for (size_t i = 0; i < cut_rows_.size(); ++i) {
        // A row's own dispatch (its integer-row builders, its entry turns
        // and the row as given) runs inside the family that walks the rows.
        const CutStage st = cut_rows_[i].stage;
        if (cut_rows_[i].run == nullptr || st == CUT_STAGE_INTEGER_ROW ||
            st == CUT_STAGE_ROW_ENTRY || st == CUT_STAGE_ROW_AS_GIVEN)
          continue;
        g_family_runs[i] = cut_rows_[i].run;
        cut_rows_[i].run = wrap[i];
      }
      divbandb_use_cut_family_table(
          CutFamilyTable{cut_rows_.data(), static_cast<int32_t>(cut_rows_.size())});
    } else {
      const BnbheuSchedule t = bnbheu_default_schedule();
      EXPECT_LE(t.count, kMaxRows);
      const auto wrap = heuristic_wrappers(std::make_index_sequence<kMaxRows>{});
      heu_rows_.assign(t.rows, t.rows + t.count);
      for (size_t i = 0; i < heu_rows_.size(); ++i) {
        g_heuristic_runs[i] = heu_rows_[i].run;
        heu_rows_[i].run = wrap[i];
      }
      bnbheu_use_schedule(BnbheuSchedule{heu_rows_.data(), heu_rows_.size()});
    }
  }
  ~SlowTables() {
    if (families_) divbandb_use_cut_family_table(CutFamilyTable{nullptr, 0});
    else bnbheu_use_schedule(BnbheuSchedule{});
  }
  bool families_;
  std::vector<CutFamilyRow> cut_rows_;
  std::vector<BnbheuScheduleRow> heu_rows_;
};

// Every cut family and every heuristic keeps the search's deadline: with
// each run of a family taking a fifth of a second on the stepping clock,
// and each run of a heuristic a twentieth (time for an incumbent before
// the limit), the search still ends within half a second of its limit, on
// the time-limit code with its incumbent.
TEST_F(MipTimeLimit, SlowCutFamiliesAndHeuristicsKeepTheDeadline) {
  for (bool families : {true, false}) {
    SCOPED_TRACE(families ? "cut families" : "heuristics");
    bnbtest::ModelHolder m;
    ASSERT_EQ(bnbtest::load(m.get(), lp), 0);
    ASSERT_EQ(QVsetModelIntParameter(m.get(), QV_IPARAM_MIP_TIMLIM, 2), 0);
    int status = 0, rc = 0;
    double took = 0;
    int64_t runs = 0;
    g_slow_readings = (families ? 200000 : 50000) / kMicrosecondsPerReading;
    {
      SlowTables slow(families);
      ClockScope clock;
      rc = QVsolveMIP(m.get(), &status);
      took = stepping_seconds();
      runs = g_slow_runs;
    }
    EXPECT_GT(runs, 0);
    EXPECT_EQ(rc, QVERR_TIME_LIMIT);
    EXPECT_EQ(status, QV_STATUS_FEASIBLE);
    EXPECT_GE(took, 2.0);
    EXPECT_LT(took, 2.5);
  }
}

TEST_F(MipTimeLimit, EndsWithTheIncumbentAndABound) {
  int status = 0;
  const int rc = QVsolveMIP(h.get(), &status);
  EXPECT_EQ(rc, QVERR_TIME_LIMIT);
  double obj = 0, bound = 0;
  ASSERT_EQ(QVgetInfo(h.get(), QV_DINFO_MIP_OBJ, &obj), 0);
  ASSERT_EQ(QVgetInfo(h.get(), QV_DINFO_MIP_BESTBOUND, &bound), 0);
  // Some split is always at hand (the rounding heuristics find one at the
  // root), the deviation is never negative, and no point beats the bound.
  EXPECT_EQ(status, QV_STATUS_FEASIBLE);
  EXPECT_GE(bound, -1e-6);
  EXPECT_LE(bound, obj + 1e-6);
  std::vector<double> x(lp.cols.size(), 0.0);
  double at = 0;
  ASSERT_EQ(QVgetMIPSolution(h.get(), &at, x.data()), 0);
  EXPECT_NEAR(at, obj, 1e-6);
  for (size_t i = 0; i < lp.rows.size(); ++i) {
    double act = 0;
    for (const auto& e : lp.rows[i].entries) act += e.second * x[e.first];
    EXPECT_NEAR(act, lp.rows[i].rhs, 1e-6) << "row " << i;
  }
}

// A MIPLIB 3 model as rows and columns, its integer columns as the
// library's reader marks them; false when the data is not there.
bool miplib_model(const std::string& name, Lp* out, std::string* error) {
  const std::string gz = mpstest::test_data_dir() + "/miplib3/" + name + ".mps.gz";
  mpstest::MpsModel mps;
  if (!mpstest::read_mps_file(gz, &mps, error)) return false;
  mpstest::ranges_to_slack_columns(&mps);
  char dir[] = "/tmp/quorv_timlim_XXXXXX";
  if (mkdtemp(dir) == nullptr) return false;
  const std::string path = std::string(dir) + "/" + name + ".mps";
  std::string types;
  bool ok = mpstest::unpack_to(gz, path, error);
  if (ok) {
    bnbtest::ModelHolder read;
    ok = QVreadMPSFile(read.get(), path.c_str(), 1) == 0;
    types.assign(static_cast<size_t>(mps.numCols()), 'C');
    ok = ok && QVgetVarType(read.get(), types.data()) == 0;
  }
  std::remove(path.c_str());
  rmdir(dir);
  if (!ok) return false;
  Lp lp;
  lp.sense = mps.objSense;
  lp.obj_const = mps.objConst;
  for (int j = 0; j < mps.numCols(); ++j)
    lp.cols.push_back(Col{mps.lower[j], mps.upper[j], mps.cost[j], types[j] == 'B' ? 'I' : types[j]});
  for (int i = 0; i < mps.numRows(); ++i) lp.rows.push_back(Row{mps.rowType[i], mps.rhs[i], {}});
  for (int j = 0; j < mps.numCols(); ++j)
    for (int p = mps.colStart[j]; p < mps.colStart[j + 1]; ++p)
      lp.rows[mps.rowIndex[p]].entries.push_back({j, mps.value[p]});
  *out = std::move(lp);
  return true;
}

struct LimitCase {
  const char* name;  // "market split" or a MIPLIB 3 model
  // The incumbent is expected under the sanitizers too, which slow the
  // search about tenfold: a large model may not get past its root there.
  bool incumbent_sanitized;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

const LimitCase kLimitCases[] = {
    {"market split", true},
    // The root LP re-solves, a barrier solve and the search's sub-MIPs
    // each take a good part of two seconds.
    {"qiu", false},
};

// The stepped seconds a search may end after its limit: a relaxation's own
// limit counts whole seconds from a whole-second reading, and a step
// between two readings of the clock ends before the next.
constexpr double kLimitSlack = 1.0;

class MipTimeLimitModels : public ::testing::TestWithParam<LimitCase> {};

TEST_P(MipTimeLimitModels, EndsWithinASecondWithTheIncumbentAndABound) {
  const LimitCase& c = GetParam();
  Lp lp;
  if (std::strcmp(c.name, "market split") == 0) {
    lp = market_split(7, 6, 50);
  } else {
    std::string error;
    if (!miplib_model(c.name, &lp, &error)) {
      const char* ci = std::getenv("CI");
      if (ci != nullptr && std::string(ci) == "true") FAIL() << "no MIPLIB 3 data: " << error;
      GTEST_SKIP() << "no MIPLIB 3 data: " << error;
    }
  }
  bnbtest::ModelHolder h;
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  constexpr int kLimit = 2;
  ASSERT_EQ(QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_TIMLIM, kLimit), 0);
  int status = 0;
  int rc = 0;
  double took = 0;
  {
    ClockScope clock;
    rc = QVsolveMIP(h.get(), &status);
    took = stepping_seconds();
  }
  EXPECT_EQ(rc, QVERR_TIME_LIMIT);
  EXPECT_GE(took, kLimit);
  EXPECT_LT(took, kLimit + kLimitSlack);

  const bool want_incumbent = !QUORV_ASAN || c.incumbent_sanitized;
  if (!want_incumbent && status != QV_STATUS_FEASIBLE) return;
  EXPECT_EQ(status, QV_STATUS_FEASIBLE);
  double obj = 0, bound = 0;
  ASSERT_EQ(QVgetInfo(h.get(), QV_DINFO_MIP_OBJ, &obj), 0);
  ASSERT_EQ(QVgetInfo(h.get(), QV_DINFO_MIP_BESTBOUND, &bound), 0);
  const double tol = 1e-6 * (1.0 + std::fabs(obj));
  EXPECT_LE(bound, obj + tol);
  // The point against the model as written: bounds, integrality, rows and
  // the objective.
  const size_t n = lp.cols.size();
  std::vector<double> x(n, 0.0);
  double at = 0;
  ASSERT_EQ(QVgetMIPSolution(h.get(), &at, x.data()), 0);
  EXPECT_NEAR(at, obj, tol);
  double value = lp.obj_const;
  for (size_t j = 0; j < n; ++j) {
    const Col& col = lp.cols[j];
    value += col.cost * x[j];
    EXPECT_GE(x[j], col.lower - 1e-6) << "column " << j;
    EXPECT_LE(x[j], col.upper + 1e-6) << "column " << j;
    if (col.type == 'I') {
      EXPECT_NEAR(x[j], std::round(x[j]), 1e-6) << "column " << j;
    }
  }
  EXPECT_NEAR(value, obj, tol);
  for (size_t i = 0; i < lp.rows.size(); ++i) {
    const Row& r = lp.rows[i];
    double act = 0;
    for (const auto& e : r.entries) act += e.second * x[e.first];
    const double rt = 1e-6 * (1.0 + std::fabs(r.rhs));
    if (r.type != 'G') {
      EXPECT_LE(act, r.rhs + rt) << "row " << i;
    }
    if (r.type != 'L') {
      EXPECT_GE(act, r.rhs - rt) << "row " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, MipTimeLimitModels, ::testing::ValuesIn(kLimitCases),
                         [](const ::testing::TestParamInfo<LimitCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

}  // namespace
