// Seeded random small MIPs through GO, written as a user would type them
// for the engine (@BND with 1e20 for an open side, @FREE, @GIN, @BIN), each
// answer judged against the model the engine hands the library: by
// exhaustive enumeration, and by cbc where it is installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "mip_go_run.h"
#include "tests/bnb/mip_random.h"

namespace {

std::string work_dir() {
  char tmpl[] = "/tmp/quorv_mipgo_XXXXXX";
  const char* made = mkdtemp(tmpl);
  return made != nullptr ? made : "";
}

// GO has no branch limit to set; the iteration limit ends a search that
// would not close, as the branch limit does for the library's own runs.
const char* const kLimit = "SET ITRLIM 100000\n";

miprand::Answer go(const bnbtest::Lp& lp, const std::string& dir, uint32_t seed) {
  const int n = static_cast<int>(lp.cols.size());
  const mipgo::GoResult g =
      mipgo::run_go(miprand::engine_model_text(lp), n + 1, dir, "go" + std::to_string(seed), kLimit);
  return miprand::answer_from_go(g.rc, g.log, g.errors, g.values, n);
}

TEST(MipGo, AgreesWithEnumeration) {
  const std::string dir = work_dir();
  ASSERT_FALSE(dir.empty());
  int models = 0, optimal = 0;
  for (uint32_t seed = 1; models < 60 && seed < 2000; ++seed) {
    const bnbtest::Lp lp = miprand::engine_view(miprand::generate(seed));
    bool applicable = false;
    const miprand::Answer e = miprand::enumerate(lp, &applicable);
    if (!applicable) continue;
    SCOPED_TRACE("seed " + std::to_string(seed));
    ++models;
    if (e.kind == miprand::Answer::kOptimal) ++optimal;
    const miprand::Answer ours = go(lp, dir, seed);
    EXPECT_FALSE(miprand::unfinished(ours));
    EXPECT_EQ(miprand::judge(lp, ours, e), "") << miprand::engine_model_text(lp);
  }
  EXPECT_EQ(models, 60);
  EXPECT_GT(optimal, 20);
  rmdir(dir.c_str());
}

// Open and huge bounds, which enumeration cannot take, against cbc.
TEST(MipGo, AgreesWithCbc) {
  if (!miprand::have_cbc()) {
    if (std::getenv("CI") != nullptr) FAIL() << "cbc is missing: run scripts/install-deps";
    GTEST_SKIP() << "cbc is not installed (scripts/install-deps installs coinor-cbc)";
  }
  const std::string dir = work_dir();
  ASSERT_FALSE(dir.empty());
  int judged = 0;
  for (uint32_t seed = 501; seed < 531; ++seed) {
    const bnbtest::Lp lp = miprand::engine_view(miprand::generate(seed));
    const int n = static_cast<int>(lp.cols.size());
    const std::string stem = dir + "/m" + std::to_string(seed);
    miprand::write_mps(lp, stem + ".mps");
    const miprand::Answer c = miprand::run_cbc(stem + ".mps", stem + ".sol", n);
    std::remove((stem + ".sol").c_str());
    const miprand::Answer ours = go(lp, dir, seed);
    std::string doubt;
    if (c.kind == miprand::Answer::kOther || (c.kind == miprand::Answer::kOptimal &&
                                              !miprand::point_faults(lp, c.x).empty()))
      doubt = "no answer from cbc";
    const std::string verdict =
        doubt.empty() ? miprand::judge_against_peer(lp, ours, c, stem, &doubt) : "";
    std::remove((stem + ".mps").c_str());
    if (!doubt.empty()) continue;
    ++judged;
    EXPECT_EQ(verdict, "") << "seed " << seed << "\n" << miprand::engine_model_text(lp);
  }
  EXPECT_GT(judged, 25);
  rmdir(dir.c_str());
}

// A feasible LP that every simplex answers "infeasible or unbounded": the
// engine's quiet re-solve, asked to tell the two apart, got the same answer
// and called itself again until the stack ran out. Now the quiet solve's
// answer stands and the report says so (error 193).
TEST(MipGo, QuietResolveOfAnInfeasibleOrUnboundedModelEnds) {
  const std::string dir = work_dir();
  ASSERT_FALSE(dir.empty());
  const char* model =
      "MODEL:\nMIN = - X0 - 6 * X1;\n3 * X0 <= -8.5;\nX0 - 5 * X1 <= 19;\n"
      "- 0.75 * X1 <= 3.375;\n- 3 * X1 <= 17.25;\n@BND(-1e20, X0, 2);\n@FREE(X1);\nEND\n";
  const mipgo::GoResult g = mipgo::run_go(model, 0, dir, "quiet");
  EXPECT_EQ(g.rc, 0);
  EXPECT_NE(std::find(g.errors.begin(), g.errors.end(), 193), g.errors.end()) << g.log;
  rmdir(dir.c_str());
}

// An LP unbounded past the 1e20 that @BND writes for an open side: the
// engine asks for a basic solution, so the presolve's point at that bound
// goes to the primal as a basis on the full model, where the bound is open.
// GO reports the model unbounded (error 82), not a numerical failure (191).
TEST(MipGo, UnboundedPastHugeBoundsIsReportedUnbounded) {
  const std::string dir = work_dir();
  ASSERT_FALSE(dir.empty());
  const char* model =
      "MODEL:\nMIN = 4 * X0 + 2 * X1 - 4 * X2;\nX1 + X2 >= 0;\n@BND(-1, X0, 1e20);\n"
      "@BND(1, X1, 1e20);\n@BND(1, X2, 1e20);\nEND\n";
  const mipgo::GoResult g = mipgo::run_go(model, 0, dir, "huge");
  EXPECT_EQ(g.rc, 0);
  EXPECT_NE(std::find(g.errors.begin(), g.errors.end(), 82), g.errors.end()) << g.log;
  EXPECT_EQ(std::find(g.errors.begin(), g.errors.end(), 191), g.errors.end()) << g.log;
  rmdir(dir.c_str());
}

}  // namespace
