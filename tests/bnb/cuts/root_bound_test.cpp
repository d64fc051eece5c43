// The root bound on MIPLIB 3 models small enough for the suite: each solve
// at the default settings reaches the known optimum, and its root (the best
// bound the root cut passes logged before the tree's first node) stays at or
// above a floor, so that a cut family that stops working, or a presolve step
// that loosens the relaxation, fails here. The floors sit below the bounds
// measured on this tree: the heuristics between the root's passes spend
// budgets counted on the clock, so on a loaded machine the root may end a
// pass earlier (rgn 81.8 instead of 82.2). Each row says the share of the
// root gap (root - LP) / (optimum - LP) its floor keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bnb_test_model.h"
#include "clib/base/qverr.h"
#include "quorv.h"
#include "tests/support/mip_root_log.h"
#include "tests/support/mps_test_reader.h"
#include "tests/support/sanitized.h"

namespace {

using bnbtest::ModelHolder;

struct RootCase {
  const char *name;
  // The proved optimum (minimisation); NAN: the solve is stopped after its
  // first branch and only the root is judged.
  double optimum;
  // The root bound must reach this.
  double root_floor;
  // A solve of a second or more, left to the normal build by the sanitizer
  // build.
  bool long_solve = false;
  // QV_IPARAM_MIP_PRELEVEL for the solve; -1 keeps the default. With the
  // MIP presolve off the root's cuts work on the model as read.
  int prelevel = -1;
};

std::ostream &operator<<(std::ostream &os, const RootCase &c) {
  return os << c.name;
}

int collect_log(QuorvModel *, char *text, void *data) {
  static_cast<std::string *>(data)->append(text);
  return 0;
}

// The model file: the public samples from the tests' own data, the others
// unpacked from the shared MIPLIB 3 folder into `dir`; empty when missing.
std::string model_path(const std::string &name, const std::string &dir) {
  const std::string sample =
      std::string(QUORV_SAMPLE_DIR) + "/" + name + ".mps";
  if (access(sample.c_str(), R_OK) == 0)
    return sample;
  const std::string path = dir + "/" + name + ".mps";
  std::string error;
  if (!mpstest::unpack_to(mpstest::test_data_dir() + "/miplib3/" + name +
                              ".mps.gz",
                          path, &error))
    return "";
  return path;
}

class RootBound : public ::testing::TestWithParam<RootCase> {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quorv_root_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::remove((dir_ + "/" + GetParam().name + ".mps").c_str());
    rmdir(dir_.c_str());
  }
  // The case's model file in *path, left empty when the case is skipped
  // here (a long solve under the sanitizers, no MIPLIB data outside CI) or
  // fails (no data in CI).
  void case_path(std::string *path) {
    const RootCase &c = GetParam();
#if QUORV_ASAN
    if (c.long_solve)
      GTEST_SKIP() << "left to the normal build";
#endif
    *path = model_path(c.name, dir_);
    if (path->empty()) {
      const char *ci = std::getenv("CI");
      if (ci != nullptr && std::string(ci) == "true")
        FAIL() << "no MIPLIB 3 data for " << c.name;
      GTEST_SKIP() << "no MIPLIB 3 data for " << c.name;
    }
  }
  std::string dir_;
};

TEST_P(RootBound, ReachesItsFloorAndTheOptimum) {
  const RootCase &c = GetParam();
  std::string path;
  case_path(&path);
  if (path.empty())
    return;
  ModelHolder h;
  ASSERT_EQ(QVreadMPSFile(h.get(), path.c_str(), 1), 0);
  std::string log;
  QVsetModelLogfunc(h.get(), collect_log, &log);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRINTLEVEL, 2);
  if (c.prelevel >= 0)
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, c.prelevel);
  const bool root_only = std::isnan(c.optimum);
  if (root_only)
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_BRANCH_LIMIT, 1);
  int status = 0;
  const int rc = QVsolveMIP(h.get(), &status);
  QVsetModelLogfunc(h.get(), nullptr, nullptr);
  const double root = mpstest::mip_root_bound(log);
  ASSERT_FALSE(std::isnan(root)) << log;
  EXPECT_GE(root, c.root_floor);
  if (root_only) {
    EXPECT_EQ(rc, QVERR_BRANCH_LIMIT);
    return;
  }
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
  double obj = 0;
  ASSERT_EQ(QVgetInfo(h.get(), QV_DINFO_MIP_OBJ, &obj), 0);
  EXPECT_NEAR(obj, c.optimum, 1e-6 * (1.0 + std::fabs(c.optimum)));
  // No root bound may pass the optimum.
  EXPECT_LE(root, c.optimum + 1e-6 * (1.0 + std::fabs(c.optimum)));
}

// Floors in the models' own terms; "closed" is the share of the gap between
// the relaxation of the model as read and the optimum that the floor keeps.
const RootCase kRootCases[] = {
    {"p0033", 3089, 3000},       // LP 2520.57, closed 84 %
    // The first cut call ends at 7194 after four tableau passes, the later
    // ones taken when the first stage finds nothing; the tree heuristic after
    // it finds 7675, not the optimum. The second call first takes pool cuts
    // back (7245) and files tableau cuts that leave the objective where it
    // is, so with a cutoff in force the call ends; the third reaches 7260.
    {"p0201", 7615, 7250, true}, // LP 6875, 50 %
    {"p0282", 258411, 253500},   // LP 176867.5, 94 %
    {"p0548", 8691, 8680},       // LP 315.25, 99.9 %
    {"lseu", 1120, 1040},        // LP 834.68, 72 %
    // The restart test ends the root before its first cut pass.
    {"mod008", 307, 290.93},                  // LP 290.931
    {"stein27", 18, 13, true},                // LP 13
    {"gt2", 21166, 20100},                    // LP 13460.23, 86 %
    {"flugpl", 1201500, 1189000},             // LP 1167185.7, 64 %
    {"enigma", 0, 0},                         // LP 0
    {"rgn", 82.19999924, 80},                 // LP 48.8, 93 %
    {"misc06", 12850.8607, 12844, true},      // LP 12841.69, 25 %
    {"khb05250", 106940226, 106800000, true}, // LP 95919464, 98.7 %
    {"fiber", 405935.18, 375000, true},       // LP 156082.5, 88 %
    // With the Gomory mixed-integer cuts of tableau rows, a restricted
    // sub-solve dropped a node whose point read integral but was refused,
    // and the tree heuristic's row then removed the optimum: the search
    // proved 28034248.83.
    {"gesa3", 27991042.648, 27900000, true},  // LP 27833632.5, 42 %
    // Presolved, the relaxation starts at 8524075.8: the root's cuts must
    // win back what presolve gave away and more.
    {"bell5", NAN, 8650000}, // LP 8608417.9, 12 %
    // As read, its tableau rows give the mixed-integer rounding cuts of the
    // capacity modules (8645327 measured, 10.3 %; 8634802 while the
    // implication and rounding family left tableau rows alone).
    {"bell5", NAN, 8625000, false, 0}, // 4.6 %
};

INSTANTIATE_TEST_SUITE_P(Miplib3, RootBound, ::testing::ValuesIn(kRootCases),
                         [](const ::testing::TestParamInfo<RootCase> &info) {
                           return std::string(info.param.name) +
                                  (info.param.prelevel == 0 ? "_as_read" : "");
                         });

// The groups of families of the root cut level.
struct CutGroup {
  const char *what;
  int32_t level;
};
const CutGroup kGroups[] = {{"rounding", 0x100 | 0x4000},
                            {"tableau", 0x1000},
                            {"flow", 0x4 | 0x40},
                            {"GUB and clique", 0x2}};
constexpr int32_t kEveryFamily = 22526;

class RootBoundMix : public RootBound {
protected:
  // The logged root bound of a whole solve at the root cut level given.
  double root_at(const std::string &path, int32_t level) {
    ModelHolder h;
    if (QVreadMPSFile(h.get(), path.c_str(), 1) != 0)
      return NAN;
    std::string log;
    QVsetModelLogfunc(h.get(), collect_log, &log);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRINTLEVEL, 2);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TOP, level);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_TIMLIM, 60);
    int status = 0;
    (void)QVsolveMIP(h.get(), &status);
    QVsetModelLogfunc(h.get(), nullptr, nullptr);
    return mpstest::mip_root_bound(log);
  }
};

// With every family on, the root reaches what each group of families
// reaches alone. On p0201 the tableau family alone reached 7255 while every
// family together stopped at 7185: the first slack deletion of the search
// kept the tableau family out of every later pass whose first stage found
// nothing, as nothing cleared the mark the deletion left.
TEST_P(RootBoundMix, EveryFamilyTogetherReachesEachGroupAlone) {
  const RootCase &c = GetParam();
  std::string path;
  case_path(&path);
  if (path.empty())
    return;
  const double all = root_at(path, kEveryFamily);
  ASSERT_FALSE(std::isnan(all));
  EXPECT_GE(all, c.root_floor);
  for (const CutGroup &g : kGroups) {
    const double alone = root_at(path, g.level);
    ASSERT_FALSE(std::isnan(alone)) << g.what;
    EXPECT_GE(all, alone - 1e-6 * (1.0 + std::fabs(alone))) << g.what << " alone";
  }
}

const RootCase kMixCases[] = {
    {"p0201", 7615, 7250, true},
};

INSTANTIATE_TEST_SUITE_P(Miplib3, RootBoundMix, ::testing::ValuesIn(kMixCases),
                         [](const ::testing::TestParamInfo<RootCase> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
