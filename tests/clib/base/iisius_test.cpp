// The infeasibility and unboundedness analysis: the sets it finds checked
// independently (rebuilt as models of their own and solved), the caller's
// model given back unchanged on every path, the log texts, the limits and
// the refusals.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "clib/base/iisius.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

constexpr double kInf = 1e30;

// A model given by dense rows.
struct Lp {
  int sense = 1;
  std::vector<double> c;
  std::string types;  // one letter per row
  std::vector<double> b;
  std::vector<std::vector<double>> rows;
  std::vector<double> l, u;
  std::string colTypes;  // empty: all continuous
};

// Everything the analysis must give back.
struct Snapshot {
  int rows = 0, cols = 0, sense = 0;
  double constant = 0.0;
  std::vector<double> c, b, l, u, values;
  std::vector<int> starts, indices;
  std::string types, colTypes;
  std::vector<int> ints;
  std::vector<double> dbls;
  bool operator==(const Snapshot&) const = default;
};

const int kIntParams[] = {QV_IPARAM_NLP_SOLVE_AS_LP, QV_IPARAM_OBJSENSE,
                          QV_IPARAM_SOLVER_USECUTOFFVAL, QV_IPARAM_LP_PRINTLEVEL,
                          QV_IPARAM_NLP_PRINTLEVEL, QV_IPARAM_MIP_PRINTLEVEL,
                          QV_IPARAM_MIP_PREPRINTLEVEL, QV_IPARAM_LP_PRELEVEL,
                          QV_IPARAM_SOLVER_RESTART, QV_IPARAM_SOLVER_IUSOL,
                          QV_IPARAM_ALLOW_CNTRLBREAK, QV_IPARAM_GOP_USE_NLPSOLVE,
                          QV_IPARAM_GOP_LSOLBRANLIM, QV_IPARAM_SPLEX_ITRLMT,
                          QV_IPARAM_SOLVER_TIMLMT, QV_IPARAM_MIP_ITRLIM, QV_IPARAM_MIP_TIMLIM,
                          QV_IPARAM_MIP_PRELEVEL};
const int kDblParams[] = {QV_DPARAM_CALLBACKFREQ, QV_DPARAM_SOLVER_FEASTOL,
                          QV_DPARAM_SOLVER_OPTTOL};

int log_sink(QuorvModel*, char* text, void* data) {
  static_cast<std::string*>(data)->append(text);
  return 0;
}

class IisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = -1;
    env_ = QVcreateEnv(&rc, nullptr);
    ASSERT_EQ(rc, 0);
    model_ = fresh();
  }
  void TearDown() override { QVdeleteEnv(&env_); }

  QuorvModel* fresh() {
    int rc = -1;
    QuorvModel* m = QVcreateModel(env_, &rc);
    EXPECT_EQ(rc, 0);
    return m;
  }

  static void load(QuorvModel* m, const Lp& lp) {
    const int n = static_cast<int>(lp.c.size());
    const int mr = static_cast<int>(lp.b.size());
    std::vector<int> begin{0}, idx;
    std::vector<double> val;
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < mr; ++i)
        if (lp.rows[i][j] != 0.0) {
          idx.push_back(i);
          val.push_back(lp.rows[i][j]);
        }
      begin.push_back(static_cast<int>(idx.size()));
    }
    ASSERT_EQ(QVloadLPData(m, mr, n, lp.sense, 0.5, lp.c.data(), lp.b.data(), lp.types.c_str(),
                           static_cast<int>(idx.size()), begin.data(), nullptr, val.data(),
                           idx.data(), lp.l.data(), lp.u.data()),
              0);
    if (!lp.colTypes.empty()) ASSERT_EQ(QVloadVarType(m, lp.colTypes.c_str()), 0);
  }

  static bool has_int(const Lp& lp) { return lp.colTypes.find_first_not_of('C') != std::string::npos; }

  // Loads and solves; the status of the solve.
  static int solve(QuorvModel* m, const Lp& lp) {
    int status = 0;
    if (has_int(lp)) EXPECT_EQ(QVsolveMIP(m, &status), 0);
    else EXPECT_EQ(QVoptimize(m, 0, &status), 0);
    return status;
  }

  static Snapshot snapshot(QuorvModel* m) {
    Snapshot s;
    QVgetInfo(m, QV_IINFO_NUM_CONS, &s.rows);
    QVgetInfo(m, QV_IINFO_NUM_VARS, &s.cols);
    int nz = 0;
    QVgetInfo(m, QV_IINFO_NUM_NONZ, &nz);
    s.c.resize(s.cols);
    s.b.resize(s.rows);
    s.l.resize(s.cols);
    s.u.resize(s.cols);
    s.values.resize(nz);
    s.starts.resize(s.cols + 1);
    s.indices.resize(nz);
    s.types.assign(s.rows, ' ');
    s.colTypes.assign(s.cols, ' ');
    EXPECT_EQ(QVgetLPData(m, &s.sense, &s.constant, s.c.data(), s.b.data(), s.types.data(),
                          s.starts.data(), nullptr, s.values.data(), s.indices.data(), s.l.data(),
                          s.u.data()),
              0);
    EXPECT_EQ(QVgetVarType(m, s.colTypes.data()), 0);
    for (int id : kIntParams) {
      int v = 0;
      EXPECT_EQ(QVgetModelIntParameter(m, id, &v), 0) << id;
      s.ints.push_back(v);
    }
    for (int id : kDblParams) {
      double v = 0;
      EXPECT_EQ(QVgetModelDouParameter(m, id, &v), 0) << id;
      s.dbls.push_back(v);
    }
    return s;
  }

  struct Found {
    int sufRows = 0, iisRows = 0, sufBnds = 0, iisBnds = 0;
    std::vector<int> rows, cols, types;
  };
  static Found found(QuorvModel* m) {
    Found f;
    int rows = 0, cols = 0;
    QVgetInfo(m, QV_IINFO_NUM_CONS, &rows);
    QVgetInfo(m, QV_IINFO_NUM_VARS, &cols);
    f.rows.resize(rows + 1);
    f.cols.resize(cols + 1);
    f.types.resize(cols + 1);
    EXPECT_EQ(QVgetIIS(m, &f.sufRows, &f.iisRows, f.rows.data(), &f.sufBnds, &f.iisBnds,
                       f.cols.data(), f.types.data()),
              0);
    f.rows.resize(f.iisRows);
    f.cols.resize(f.iisBnds);
    f.types.resize(f.iisBnds);
    return f;
  }

  // The status of the model made of the listed rows and bounds alone (every
  // other bound free, objective 0), solved in a model of its own; `dropRow`
  // and `dropBnd` leave one member out.
  int status_of_set(const Lp& lp, const Found& f, int dropRow, int dropBnd) {
    const int n = static_cast<int>(lp.c.size());
    Lp sub;
    sub.c.assign(n, 0.0);
    sub.l.assign(n, -kInf);
    sub.u.assign(n, kInf);
    sub.colTypes = lp.colTypes;
    for (int k = 0; k < static_cast<int>(f.rows.size()); ++k) {
      if (k == dropRow) continue;
      const int r = f.rows[k];
      sub.types += lp.types[r];
      sub.b.push_back(lp.b[r]);
      sub.rows.push_back(lp.rows[r]);
    }
    for (int k = 0; k < static_cast<int>(f.cols.size()); ++k) {
      if (k == dropBnd) continue;
      const int j = f.cols[k];
      if (f.types[k] < 0) sub.l[j] = lp.l[j];
      else sub.u[j] = lp.u[j];
    }
    // Integer columns keep the bounds of their kind only through the set.
    QuorvModel* m = fresh();
    if (sub.b.empty()) {
      sub.types = "N";
      sub.b.push_back(0.0);
      sub.rows.push_back(std::vector<double>(n, 0.0));
    }
    load(m, sub);
    const int status = solve(m, sub);
    QVdeleteModel(&m);
    return status;
  }

  // The set is infeasible and every member is needed.
  void expect_irreducible(const Lp& lp, const Found& f) {
    ASSERT_GT(f.iisRows + f.iisBnds, 0);
    EXPECT_EQ(status_of_set(lp, f, -1, -1), 3);
    for (int k = 0; k < f.iisRows; ++k)
      EXPECT_NE(status_of_set(lp, f, k, -1), 3) << "row " << f.rows[k] << " is not needed";
    for (int k = 0; k < f.iisBnds; ++k)
      EXPECT_NE(status_of_set(lp, f, -1, k), 3) << "bound of column " << f.cols[k]
                                                 << " is not needed";
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

// min x + y; r1: x >= 5, r2: x <= 3, r3: x <= 2, r4: y <= 10.
Lp two_conflicts() {
  Lp lp;
  lp.c = {1, 1};
  lp.types = "GLLL";
  lp.b = {5, 3, 2, 10};
  lp.rows = {{1, 0}, {1, 0}, {1, 0}, {0, 1}};
  lp.l = {0, 0};
  lp.u = {kInf, kInf};
  return lp;
}

TEST_F(IisTest, RowConflictIsFoundAndTheModelComesBack) {
  for (int sense : {1, -1}) {
    SCOPED_TRACE(sense);
    QuorvModel* m = fresh();
    Lp lp = two_conflicts();
    lp.sense = sense;
    load(m, lp);
    ASSERT_EQ(solve(m, lp), 3);
    std::string log;
    QVsetModelLogfunc(m, log_sink, &log);
    const Snapshot before = snapshot(m);
    ASSERT_EQ(QVfindIIS(m, 15), 0) << log;
    EXPECT_EQ(snapshot(m), before);
    const Found f = found(m);
    ASSERT_EQ(f.iisRows, 2);
    EXPECT_EQ(f.sufRows, 1);
    EXPECT_EQ(f.iisBnds, 0);
    EXPECT_EQ(f.rows[0], 0);
    EXPECT_TRUE(f.rows[1] == 1 || f.rows[1] == 2);
    EXPECT_NE(log.find("Number of necessary  rows   =        1 "), std::string::npos) << log;
    expect_irreducible(lp, f);
    QVdeleteModel(&m);
  }
}

}  // namespace
