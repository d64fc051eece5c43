// The solution report and the debug log of working models.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "clib/base/model.h"
#include "clib/global/gopbbman_print.h"
#include "gop_fixture.h"

namespace {

using namespace goptest;

// Checks printed text and forwarded bounds by their visible results. Solution reports go through a
// temporary file into a string that is searched for fragments, and the debug log is read back from
// its fixed file name. The forwarding tests pair an owner with a working model: the callback reads
// the working model's MIP bound, stores it in the owner's solution record and passes on the
// owner's wish to stop.
std::string report(QuorvModel* m, int32_t n, int32_t mip) {
  FILE* f = std::tmpfile();
  EXPECT_EQ(gopbbman_print_solution(m, f, 1, n, mip), 0);
  // The stream was just written, so it must be repositioned before it can be read.
  std::rewind(f);
  std::string text;
  char buf[256];
  while (std::fgets(buf, sizeof buf, f) != nullptr) text += buf;
  std::fclose(f);
  return text;
}

class GopPrint : public GopModelTest {
 protected:
  QuorvModel* model() {
    Lists l;
    l.objective(1, {V, 0, V, 1, MUL});
    // With both variables in [0, 1], x0 + x1 <= 0 leaves (0, 0) as the one feasible point.
    l.row('L', {V, 0, V, 1, ADD});
    return load(l, {0, 0}, {1, 1});
  }
};

TEST_F(GopPrint, MipStatusTwoPrintsTheStatusLinesOnly) {
  QuorvModel* m = model();
  ASSERT_EQ(model_ensure_mip_solution(m), 0);
  // The status is set by hand, without a solve; it alone suppresses the variable listing, although
  // two variables are requested.
  m->mipsol->MIPstatus = 2;
  m->mipsol->Branch_count = 3;
  const std::string t = report(m, 2, 1);
  EXPECT_NE(t.find("\nMIP solstatus=2, BRANCH_count=3 objbnd="), std::string::npos) << t;
  EXPECT_EQ(t.find("Printing"), std::string::npos) << t;
}

TEST_F(GopPrint, NoVariablesPrintsHeaderAndObjective) {
  QuorvModel* m = model();
  ASSERT_EQ(QVoptimize(m, 0, nullptr), 0);
  const std::string t = report(m, 0, 0);
  EXPECT_NE(t.find("\nPrinting the solution for first 0 var \n"), std::string::npos) << t;
  EXPECT_NE(t.find("obj = "), std::string::npos);
  // This prefix also matches the x0001 found in the second report, so its absence shows that a
  // count of 0 lists no such name.
  EXPECT_EQ(t.find("x000"), std::string::npos);
  const std::string two = report(m, 2, 0);
  EXPECT_NE(two.find("x0001  "), std::string::npos) << two;
}

TEST(GopDebugLog, AppendsTextsInOrder) {
  // The log appends, so a file left by an earlier run would put its text ahead of the expected
  // one.
  std::remove("gopmip.dat");
  char a[] = "first";
  char b[] = " second\n";
  gopbbman_log_to_debug_file(nullptr, a, nullptr);
  gopbbman_log_to_debug_file(nullptr, b, nullptr);
  // A null text adds nothing to the file.
  gopbbman_log_to_debug_file(nullptr, nullptr, nullptr);
  std::ifstream in("gopmip.dat");
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "first second\n");
  std::remove("gopmip.dat");
}

}  // namespace

namespace {

using namespace goptest;

int stop_callback(QuorvModel*, int, void* data) {
  ++*static_cast<int*>(data);
  return 1;  // asks to stop
}

class GopForward : public GopModelTest {};

TEST_F(GopForward, OwnersCallbackSeesTheEventAndItsBoundMovesFirst) {
  Lists l;
  l.objective(1, {V, 0, V, 1, MUL});
  l.row('L', {V, 0, V, 1, ADD});
  QuorvModel* owner = load(l, {0, 0}, {1, 1});
  QuorvModel* w = load(l, {0, 0}, {1, 1});
  ASSERT_EQ(model_ensure_gop_solution(owner), 0);
  // A starting value unlike the working model's 3.5 makes the update visible.
  owner->gopsol->bestbound = -7;
  int calls = 0;
  QVsetCallback(owner, stop_callback, &calls);
  GopForwardTarget target{owner, 1.0, 1e30};
  QVsetCallback(w, gopbbman_forward_progress_callback, &target);
  ASSERT_EQ(model_ensure_mip_solution(w), 0);
  w->mipsol->bestbound = 3.5;
  w->mipsol->MIPstatus = 5;
  // The owner's callback returns 1, which comes back from the forwarder as an interrupt code.
  EXPECT_EQ(gopbbman_forward_progress_callback(w, 5, &target), QVERR_INTERRUPT);
  EXPECT_EQ(calls, 1);
  // The bound is taken even though the owner's callback asked to stop; the
  // working model's own callback is back in place.
  double bound = 0;
  if (QVgetInfo(w, QV_DINFO_MIP_BESTBOUND, &bound) == 0) {
    EXPECT_EQ(owner->gopsol->bestbound, bound);
  }
  EXPECT_EQ(w->callback, gopbbman_forward_progress_callback);
  EXPECT_EQ(w->callbackData, &target);
}

// A MIP solved below an objective cut bounds only that part of the range:
// the bound it forwards is capped at the cut, in either sense (cap in
// minimization form), and passes unchanged without a cut.
TEST_F(GopForward, TheBoundOfAMipBelowTheCutIsCappedAtTheCut) {
  Lists l;
  l.objective(1, {V, 0, V, 1, MUL});
  l.row('L', {V, 0, V, 1, ADD});
  QuorvModel* owner = load(l, {0, 0}, {1, 1});
  QuorvModel* w = load(l, {0, 0}, {1, 1});
  ASSERT_EQ(model_ensure_gop_solution(owner), 0);
  ASSERT_EQ(model_ensure_mip_solution(w), 0);
  const struct {
    // With sign -1 the cap is negated back to the user's sense: cap -5 is a cut at 5, so a bound
    // of 4 is forwarded as 5, while 6 is already weaker and passes. A cap of 1e30 means no cut.
    double sign, cap, mipBound, forwarded;
  } cases[] = {
      {1, 1e30, 3.5, 3.5}, {1, 2.0, 3.5, 2.0}, {1, 2.0, 1.5, 1.5},
      {-1, 1e30, 4.0, 4.0}, {-1, -5.0, 4.0, 5.0}, {-1, -5.0, 6.0, 6.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "sign " << c.sign << ", cap " << c.cap << ", bound "
                                    << c.mipBound);
    GopForwardTarget target{owner, c.sign, c.cap};
    w->mipsol->bestbound = c.mipBound;
    double bound = 0;
    ASSERT_EQ(QVgetInfo(w, QV_DINFO_MIP_BESTBOUND, &bound), 0);
    // Confirms that the query returns the stored bound unchanged, so a difference in the owner
    // comes from the cap.
    ASSERT_EQ(bound, c.mipBound);
    EXPECT_EQ(gopbbman_forward_progress_callback(w, 5, &target), QVERR_OK);
    // Both models are reused, but neighbouring cases expect different values, so a bound left over
    // from the previous case would fail here.
    EXPECT_EQ(owner->gopsol->bestbound, c.forwarded);
  }
}

}  // namespace
