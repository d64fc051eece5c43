// Failures injected into the relaxation solves while the heuristics of the
// search run (the reduced-cost guided fixing and its restricted sub-MIPs,
// the sub-MIP restart, the rounding and enumeration at the nodes): out of
// memory, the time limit and an interrupt, from the k-th relaxation on.
// Whatever the search was doing, the user's model comes back with its
// data, types and MIP parameters byte for byte, and a failure is never
// reported as a finished search.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb_state_fixture.h"
#include "clib/base/bnbsolve_params.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

struct Injected {
  int code = 0;
  int from = 0;   // the first relaxation that fails
  int calls = 0;
};

int failing_from(QuorvModel* m, int method, void* data) {
  auto* in = static_cast<Injected*>(data);
  if (++in->calls >= in->from) return in->code;
  return QVoptimize(m, method, nullptr);
}

// Everything of the model a solve must leave alone.
struct Picture {
  std::vector<double> data, lower, upper;
  std::vector<char> types;
  MipParamBlock params{};
  explicit Picture(const QuorvModel* m)
      : data(bnbtest::model_data(m)),
        lower(m->lower, m->lower + m->numCols),
        upper(m->upper, m->upper + m->numCols),
        types(m->colTypes, m->colTypes + m->numCols) {
    std::memcpy(&params, m->MIPPam, sizeof(params));
  }
  void expect_same(const QuorvModel* m) const {
    EXPECT_EQ(bnbtest::model_data(m), data);
    EXPECT_EQ(std::vector<double>(m->lower, m->lower + m->numCols), lower);
    EXPECT_EQ(std::vector<double>(m->upper, m->upper + m->numCols), upper);
    EXPECT_EQ(std::vector<char>(m->colTypes, m->colTypes + m->numCols), types);
    EXPECT_EQ(std::memcmp(&params, m->MIPPam, sizeof(params)), 0);
  }
};

TEST(HeuristicFailures, InjectedFailuresLeaveTheModelByteForByte) {
  const char* samples[] = {"p0548", "lseu"};
  const int codes[] = {QVERR_NO_MEMORY, QVERR_TIME_LIMIT, QVERR_INTERRUPT};
  const int firsts[] = {8, 25, 45, 60};
  int failed = 0;
  for (const char* name : samples) {
    for (int code : codes) {
      for (int from : firsts) {
        SCOPED_TRACE(std::string(name) + " code " + std::to_string(code) + " from " +
                     std::to_string(from));
        bnbtest::ModelHolder h;
        QuorvModel* m = h.get();
        const std::string path = std::string(QUORV_SAMPLE_DIR) + "/" + name + ".mps";
        ASSERT_EQ(QVreadMPSFile(m, path.c_str(), 1), 0);
        QVsetModelIntParameter(m, QV_IPARAM_MIP_PRINTLEVEL, 0);
        const Picture before(m);
        Injected in{code, from, 0};
        bandb_set_optimize_hook(failing_from, &in);
        int status = -1;
        const int rc = QVsolveMIP(m, &status);
        bandb_set_optimize_hook(nullptr, nullptr);
        before.expect_same(m);
        if (in.calls >= from) {
          ++failed;
          // A relaxation that failed proves nothing.
          EXPECT_NE(status, QV_STATUS_GLOBAL_OPTIMUM) << "rc " << rc;
          EXPECT_NE(status, QV_STATUS_INFEASIBLE) << "rc " << rc;
        }
      }
    }
  }
  // Most of the 24 solves reach their injected failure (a solve the
  // presolve settles early makes fewer relaxation calls).
  EXPECT_GE(failed, 12);
}

}  // namespace
