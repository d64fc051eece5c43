// Answers of the MIP search that can be trusted: small models whose
// optima are known by hand, and seeded random models (mip_random.h) judged
// against exhaustive enumeration and against cbc, each at one of the search
// settings a user can choose.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bnb_test_model.h"
#include "mip_random.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

// The seeds of the cbc comparison: a stretch the long runs of
// scripts/mip-check also cover.
constexpr uint32_t kCbcSeedFrom = 20001;
constexpr uint32_t kCbcSeeds = 40;

struct HandModel {
  const char* name;
  Lp lp;
  double optimum;
  int status = QV_STATUS_GLOBAL_OPTIMUM;
};

// min 2x + 3y; x + y >= 4; x <= 3 (a row); x integer in [-1e20, 10], y in
// [2, 1e20], as the engine writes open sides: optimum 10 at (2, 2).
// min x1 + x2 + x3; 1.5 <= x1 + x2 + x3 <= 2 (two rows), all binary:
// optimum 2.
// min -3x0 - 5x1 + 3x2 + 3x3; 3x0 >= 18.75; x0 - 4x1 + x2/4 + x3/4 <= 2.75;
// x0 <= 5, x1 <= 7, x2 and x3 free, all integer: infeasible (x0 >= 6.25). The
// dual simplex gives up on it at the root while the search runs.
std::vector<HandModel> hand_models() {
  HandModel huge{"huge_finite_bounds", {}, 10.0};
  huge.lp.cols = {Col{-1e20, 10, 2, 'I'}, Col{2, 1e20, 3, 'C'}};
  huge.lp.rows = {Row{'G', 4, {{0, 1}, {1, 1}}}, Row{'L', 3, {{0, 1}}}};
  HandModel range{"binary_range_rows", {}, 2.0};
  range.lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}};
  range.lp.rows = {Row{'L', 2, {{0, 1}, {1, 1}, {2, 1}}}, Row{'G', 1.5, {{0, 1}, {1, 1}, {2, 1}}}};
  HandModel empty{"infeasible_free_columns", {}, 0.0, QV_STATUS_INFEASIBLE};
  empty.lp.cols = {Col{-1e30, 5, -3, 'I'}, Col{-1e30, 7, -5, 'I'}, Col{-1e20, 1e20, 3, 'I'},
                   Col{-1e20, 1e20, 3, 'I'}};
  empty.lp.rows = {Row{'G', 18.75, {{0, 3}}},
                   Row{'L', 2.75, {{0, 1}, {1, -4}, {2, 0.25}, {3, 0.25}}}};
  return {huge, range, empty};
}

TEST(MipHandModels, ReachTheirAnswersAtEverySetting) {
  for (const HandModel& hm : hand_models()) {
    for (const miprand::Setting& s : miprand::all_settings()) {
      if (s.param <= 0) continue;
      SCOPED_TRACE(std::string(hm.name) + ", " + miprand::setting_text(s));
      ModelHolder h;
      ASSERT_EQ(bnbtest::load(h.get(), hm.lp), 0);
      ASSERT_EQ(QVsetModelIntParameter(h.get(), s.param, static_cast<int>(s.value)), 0);
      int status = -1;
      ASSERT_EQ(QVsolveMIP(h.get(), &status), 0);
      ASSERT_EQ(status, hm.status);
      if (hm.status != QV_STATUS_GLOBAL_OPTIMUM) continue;
      std::vector<double> x(hm.lp.cols.size());
      double obj = 0;
      ASSERT_EQ(QVgetMIPSolution(h.get(), &obj, x.data()), 0);
      EXPECT_NEAR(obj, hm.optimum, 1e-9);
      EXPECT_EQ(miprand::point_faults(hm.lp, x), "");
    }
  }
}

// A scratch folder for the models' MPS files, removed with its files.
class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/quorv_mipcheck_XXXXXX";
    if (mkdtemp(tmpl) != nullptr) path_ = tmpl;
  }
  ~ScratchDir() {
    for (const std::string& f : files_) std::remove(f.c_str());
    if (!path_.empty()) rmdir(path_.c_str());
  }
  std::string file(const std::string& name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
  }
  bool ok() const { return !path_.empty(); }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

struct Tally {
  int models = 0, optimal = 0, infeasible = 0, stopped = 0;
};

// Solves the seed's model at the setting the seed picks and judges the
// answer against `ref`.
void check_seed(uint32_t seed, const Lp& lp, const miprand::Answer& ref, const std::string& mps,
                Tally* tally) {
  const std::vector<miprand::Setting> settings = miprand::all_settings();
  const miprand::Setting& s = settings[seed % settings.size()];
  SCOPED_TRACE("seed " + std::to_string(seed) + ", " + miprand::setting_text(s));
  std::string log;
  const miprand::Answer ours =
      miprand::solve_ours(mps, static_cast<int>(lp.cols.size()), s, ref, seed, &log);
  ++tally->models;
  if (miprand::unfinished(ours)) ++tally->stopped;
  if (ref.kind == miprand::Answer::kOptimal) ++tally->optimal;
  if (ref.kind == miprand::Answer::kInfeasible) ++tally->infeasible;
  EXPECT_EQ(miprand::judge(lp, ours, ref), "") << miprand::describe(lp);
}

// Every model whose integer boxes are small enough to enumerate, among the
// first seeds, each at one of the search settings in turn.
TEST(MipCheck, AgreesWithEnumeration) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  Tally tally;
  for (uint32_t seed = 1; tally.models < 300 && seed < 5000; ++seed) {
    const Lp lp = miprand::generate(seed);
    bool applicable = false;
    const miprand::Answer e = miprand::enumerate(lp, &applicable);
    if (!applicable) continue;
    const std::string mps = dir.file("m" + std::to_string(seed) + ".mps");
    miprand::write_mps(lp, mps);
    check_seed(seed, lp, e, mps, &tally);
  }
  EXPECT_EQ(tally.models, 300);
  // Both outcomes occur, and every search closes.
  EXPECT_GT(tally.optimal, 100);
  EXPECT_GT(tally.infeasible, 10);
  EXPECT_EQ(tally.stopped, 0);
}

// Models of every bound kind (open, huge, free) against cbc.
TEST(MipCheck, AgreesWithCbc) {
  if (!miprand::have_cbc()) {
    if (std::getenv("CI") != nullptr) FAIL() << "cbc is missing: run scripts/install-deps";
    GTEST_SKIP() << "cbc is not installed (scripts/install-deps installs coinor-cbc)";
  }
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  Tally tally;
  for (uint32_t seed = kCbcSeedFrom; seed < kCbcSeedFrom + kCbcSeeds; ++seed) {
    const Lp lp = miprand::generate(seed);
    const std::string mps = dir.file("m" + std::to_string(seed) + ".mps");
    const std::string sol = dir.file("m" + std::to_string(seed) + ".sol");
    miprand::write_mps(lp, mps);
    const miprand::Answer c = miprand::run_cbc(mps, sol, static_cast<int>(lp.cols.size()));
    // Where cbc gives no answer, or one our point disproves, it proves nothing.
    if (c.kind == miprand::Answer::kOther) continue;
    if (c.kind == miprand::Answer::kOptimal && !miprand::point_faults(lp, c.x).empty()) continue;
    check_seed(seed, lp, c, mps, &tally);
  }
  EXPECT_GT(tally.models, kCbcSeeds * 9 / 10);
}

}  // namespace
