// The infeasibility and unboundedness analysis: the sets it finds checked
// independently (rebuilt as models of their own and solved), the caller's
// model given back unchanged on every path, the log texts, the limits and
// the refusals.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "clib/base/iisius.h"
#include "clib/base/model.h"
#include "mps_test_reader.h"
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

// min x + y; r1: x >= 5, r2: x <= 3, r3: x <= 2, r4: y <= 10.
Lp two_conflicts();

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
    if (!lp.colTypes.empty()) {
      ASSERT_EQ(QVloadVarType(m, lp.colTypes.c_str()), 0);
    }
  }

  static bool has_int(const Lp& lp) { return lp.colTypes.find_first_not_of('C') != std::string::npos; }

  // Loads and solves; the status of the solve.
  static int solve(QuorvModel* m, const Lp& lp) {
    int status = 0;
    if (has_int(lp)) EXPECT_EQ(QVsolveMIP(m, &status), 0);
    else EXPECT_EQ(QVoptimize(m, 0, &status), 0);
    return status;
  }

  // A new model of the infeasible LP, solved, with the search method and
  // the sensitivity filter set and the log going to *log.
  QuorvModel* solved_for_search(const Lp& lp, int method, int sfilter, std::string* log) {
    QuorvModel* m = fresh();
    load(m, lp);
    EXPECT_EQ(solve(m, lp), 3);
    QVsetModelIntParameter(m, QV_IPARAM_IIS_METHOD, method);
    QVsetModelIntParameter(m, QV_IPARAM_IIS_USE_SFILTER, sfilter);
    QVsetModelLogfunc(m, log_sink, log);
    return m;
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
    // A binary's bounds count as bounds: the check sees it as an integer.
    sub.colTypes = lp.colTypes;
    std::replace(sub.colTypes.begin(), sub.colTypes.end(), 'B', 'I');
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
    QuorvModel* m = fresh();
    if (sub.b.empty()) {
      sub.types = "N";
      sub.b.push_back(0.0);
      sub.rows.push_back(std::vector<double>(n, 0.0));
      sub.rows.back()[0] = 1.0;
    }
    load(m, sub);
    const int status = solve(m, sub);
    QVdeleteModel(&m);
    return status;
  }

  // The set is infeasible and every member is needed; the elastic filter's
  // set need only be infeasible.
  void expect_irreducible(const Lp& lp, const Found& f, bool irreducible = true) {
    ASSERT_GT(f.iisRows + f.iisBnds, 0);
    EXPECT_EQ(status_of_set(lp, f, -1, -1), 3);
    if (!irreducible) return;
    for (int k = 0; k < f.iisRows; ++k)
      EXPECT_NE(status_of_set(lp, f, k, -1), 3) << "row " << f.rows[k] << " is not needed";
    for (int k = 0; k < f.iisBnds; ++k)
      EXPECT_NE(status_of_set(lp, f, -1, k), 3) << "bound of column " << f.cols[k]
                                                 << " is not needed";
  }

  // The sufficient members are those whose removal from the whole model
  // makes it feasible; removing a necessary one leaves it infeasible.
  void expect_sufficiency(const Lp& lp, const Found& f) {
    auto status_without = [&](int row, int col, int type) {
      Lp without = lp;
      std::replace(without.colTypes.begin(), without.colTypes.end(), 'B', 'I');
      if (row >= 0) without.types[row] = 'N';
      if (col >= 0 && type < 0) without.l[col] = -kInf;
      if (col >= 0 && type > 0) without.u[col] = kInf;
      QuorvModel* m = fresh();
      load(m, without);
      const int st = solve(m, without);
      QVdeleteModel(&m);
      return st;
    };
    for (int k = 0; k < f.iisRows; ++k) {
      const int st = status_without(f.rows[k], -1, 0);
      if (k < f.sufRows) EXPECT_NE(st, 3) << "row " << f.rows[k] << " reported sufficient";
      else EXPECT_EQ(st, 3) << "row " << f.rows[k] << " reported necessary";
    }
    for (int k = 0; k < f.iisBnds; ++k) {
      const int st = status_without(-1, f.cols[k], f.types[k]);
      if (k < f.sufBnds) EXPECT_NE(st, 3) << "bound of " << f.cols[k] << " reported sufficient";
      else EXPECT_EQ(st, 3) << "bound of " << f.cols[k] << " reported necessary";
    }
  }

  // two_conflicts() with a quadratic term y^2 in row 3, in model_, marked
  // infeasible as a quadratic solve would have left it.
  void load_quadratic_conflict() {
    const Lp lp = two_conflicts();
    load(model_, lp);
    ASSERT_EQ(solve(model_, lp), 3);
    const int row = 3, col = 1;
    const double q = 1.0;
    ASSERT_EQ(QVloadQCData(model_, 1, &row, &col, &col, &q), 0);
    ASSERT_NE(model_->sol, nullptr);
    model_->sol->model_status = 3;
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

// A bound conflict through rows: x + y >= 8 with x <= 3 and y <= 4 (bounds),
// beside a harmless row and an equality row that takes part.
Lp bound_conflict() {
  Lp lp;
  lp.c = {1, 2, 1};
  lp.types = "GLE";
  lp.b = {8, 100, 1};
  lp.rows = {{1, 1, 0}, {1, 1, 1}, {0, 1, -1}};
  lp.l = {0, 0, -kInf};
  lp.u = {3, 4, kInf};
  return lp;
}

// Equality rows in conflict: x + y = 4, x - y = 0, x = 3 (free columns).
Lp equality_conflict() {
  Lp lp;
  lp.c = {0, 0};
  lp.types = "EEEL";
  lp.b = {4, 0, 3, 50};
  lp.rows = {{1, 1}, {1, -1}, {1, 0}, {1, 2}};
  lp.l = {-kInf, -kInf};
  lp.u = {kInf, kInf};
  return lp;
}

// Integer but LP-feasible: 2x = 1 with x integer in [0, 5], beside y <= 3.
Lp mip_only_conflict() {
  Lp lp;
  lp.c = {1, 1};
  lp.types = "EL";
  lp.b = {1, 3};
  lp.rows = {{2, 0}, {0, 1}};
  lp.l = {0, 0};
  lp.u = {5, kInf};
  lp.colTypes = "IC";
  return lp;
}

// A binary column: x + y >= 3 with x binary and y <= 1.
Lp binary_conflict() {
  Lp lp;
  lp.c = {1, 1};
  lp.types = "GL";
  lp.b = {3, 1};
  lp.rows = {{1, 1}, {0, 1}};
  lp.l = {0, 0};
  lp.u = {1, kInf};
  lp.colTypes = "BC";
  return lp;
}

struct MethodCase {
  int method;
  int norm;
  const char* name;
};

class IisMethodTest : public IisTest, public ::testing::WithParamInterface<MethodCase> {};

// Every method and norm the analysis admits finds an irreducible set on each
// small model, at every level that asks for rows and bounds, and gives the
// model back as it was.
TEST_P(IisMethodTest, FindsAnIrreducibleSetAndRestoresTheModel) {
  const MethodCase mc = GetParam();
  const Lp models[] = {two_conflicts(), bound_conflict(), equality_conflict(),
                       mip_only_conflict(), binary_conflict()};
  int k = 0;
  for (const Lp& lp : models) {
    SCOPED_TRACE(k++);
    if (has_int(lp) && (mc.method == 5 || mc.norm == 2)) continue;
    QuorvModel* m = fresh();
    load(m, lp);
    ASSERT_EQ(solve(m, lp), 3);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_IIS_METHOD, mc.method), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_IIS_INFEAS_NORM, mc.norm), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_IIS_PRINT_LEVEL, 0), 0);
    const Snapshot before = snapshot(m);
    ASSERT_EQ(QVfindIIS(m, 15), 0);
    EXPECT_EQ(snapshot(m), before);
    const Found f = found(m);
    expect_irreducible(lp, f, mc.method != 6);
    expect_sufficiency(lp, f);
    QVdeleteModel(&m);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, IisMethodTest,
    ::testing::Values(MethodCase{1, 0, "deletion_free"}, MethodCase{1, 1, "deletion_one_obj"},
                      MethodCase{1, 2, "deletion_inf_obj"}, MethodCase{1, 3, "deletion_one_org"},
                      MethodCase{1, 4, "deletion_one_bnd"}, MethodCase{3, 0, "gbs_free"},
                      MethodCase{3, 1, "gbs_one_obj"}, MethodCase{3, 4, "gbs_one_bnd"},
                      MethodCase{4, 0, "dfbs_free"}, MethodCase{4, 1, "dfbs_one_obj"},
                      MethodCase{4, 3, "dfbs_one_org"}, MethodCase{4, 4, "dfbs_one_bnd"},
                      MethodCase{5, 0, "fast_scan"}, MethodCase{6, 0, "elastic"}),
    [](const ::testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.name); });

// The elastic pre-pass hands its rows to the deletion filter as candidates.
TEST_F(IisTest, ElasticPrePassNarrowsTheDeletionFilter) {
  for (int norm : {1, 4}) {
    SCOPED_TRACE(norm);
    QuorvModel* m = fresh();
    const Lp lp = two_conflicts();
    load(m, lp);
    ASSERT_EQ(solve(m, lp), 3);
    QVsetModelIntParameter(m, QV_IPARAM_IIS_METHOD, 1);
    QVsetModelIntParameter(m, QV_IPARAM_IIS_USE_EFILTER, 1);
    QVsetModelIntParameter(m, QV_IPARAM_IIS_INFEAS_NORM, norm);
    const Snapshot before = snapshot(m);
    ASSERT_EQ(QVfindIIS(m, 1), 0);
    EXPECT_EQ(snapshot(m), before);
    expect_irreducible(lp, found(m));
    QVdeleteModel(&m);
  }
}

// The search's limits reach its sub-solves; the model comes back also then.
TEST_F(IisTest, IterationLimitEndsTheSearchWithTheModelRestored) {
  for (int method : {1, 3, 4}) {
    SCOPED_TRACE(method);
    QuorvModel* m = fresh();
    const Lp lp = two_conflicts();
    load(m, lp);
    ASSERT_EQ(solve(m, lp), 3);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_IIS_METHOD, method), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_IIS_ITER_LIMIT, 0), 0);
    std::string log;
    QVsetModelLogfunc(m, log_sink, &log);
    const Snapshot before = snapshot(m);
    EXPECT_EQ(QVfindIIS(m, 15), 2016);
    EXPECT_EQ(snapshot(m), before);
    EXPECT_NE(log.find("IIS (partial) results"), std::string::npos);
    QVdeleteModel(&m);
  }
}

// Eight rows of which two conflict: x0 >= 5 (row 6) against x0 <= 3 (row 2).
Lp conflict_among_many() {
  Lp lp;
  lp.c = {1, 1, 1};
  lp.types = "LLLGLLGL";
  lp.b = {20, 30, 3, -5, 40, 50, 5, 60};
  lp.rows = {{1, 1, 0}, {0, 1, 1}, {1, 0, 0}, {-1, 0, -1},
             {1, 1, 1}, {0, 0, 1}, {1, 0, 0},  {1, -1, 1}};
  lp.l = {0, 0, 0};
  lp.u = {kInf, kInf, kInf};
  return lp;
}

// The binary searches narrow eight rows down to the conflicting pair, with
// and without the sensitivity filter; the depth-first search lists its rows
// by descending index, and a single row in conflict with the bounds is a set
// of its own.
TEST_F(IisTest, BinarySearchesNarrowToTheConflictingRows) {
  for (int method : {3, 4}) {
    for (int sfilter : {0, 1}) {
      SCOPED_TRACE(method * 10 + sfilter);
      const Lp lp = conflict_among_many();
      std::string log;
      QuorvModel* m = solved_for_search(lp, method, sfilter, &log);
      ASSERT_EQ(QVfindIIS(m, 1), 0);
      EXPECT_NE(log.find(std::string("\nInfeasibility norm ..........: L-one (bnd)\nAnalysis method "
                                     ".............: ") +
                         (method == 3 ? "Generalized Binary Search Filter\n"
                                      : "Depth First Binary Search Filter\n")),
                std::string::npos)
          << log;
      EXPECT_NE(log.find("\n\nIsolated 2 IIS constraints.\n"), std::string::npos) << log;
      const Found f = found(m);
      ASSERT_EQ(f.iisRows, 2);
      std::vector<int> rows = f.rows;
      if (method == 4) {
        EXPECT_EQ(rows, (std::vector<int>{6, 2}));
      }
      std::sort(rows.begin(), rows.end());
      EXPECT_EQ(rows, (std::vector<int>{2, 6}));
      expect_irreducible(lp, f);
      QVdeleteModel(&m);

      // x0 + x1 <= -1 against x >= 0.
      Lp single = conflict_among_many();
      single.types[5] = 'L';
      single.b[5] = -1;
      single.rows[5] = {1, 1, 0};
      single.b[6] = 0;
      m = fresh();
      load(m, single);
      ASSERT_EQ(solve(m, single), 3);
      QVsetModelIntParameter(m, QV_IPARAM_IIS_METHOD, method);
      QVsetModelIntParameter(m, QV_IPARAM_IIS_USE_SFILTER, sfilter);
      ASSERT_EQ(QVfindIIS(m, 1), 0);
      const Found one = found(m);
      EXPECT_EQ(one.rows, (std::vector<int>{5}));
      QVdeleteModel(&m);
    }
  }
}

// Under the norms whose tests end infeasible (rows switched off by type,
// elastic columns held at zero) the sensitivity filter reads the row weights
// that proved the last test infeasible: rows outside the proof leave the
// search at once, so fewer tests find the same pair.
TEST_F(IisTest, SensitivityFilterReadsTheProofUnderTheInfeasibleNorms) {
  const std::pair<int, int> searches[] = {{1, 3}, {1, 4}, {3, 4}, {4, 3}, {4, 4}};
  for (const auto& [method, norm] : searches) {
    SCOPED_TRACE(method * 10 + norm);
    int lps[2] = {0, 0};
    std::string logs[2];
    for (int sfilter : {0, 1}) {
      const Lp lp = conflict_among_many();
      QuorvModel* m = solved_for_search(lp, method, sfilter, &logs[sfilter]);
      QVsetModelIntParameter(m, QV_IPARAM_IIS_INFEAS_NORM, norm);
      QVsetModelIntParameter(m, QV_IPARAM_IIS_PRINT_LEVEL, 3);
      ASSERT_EQ(QVfindIIS(m, 1), 0);
      const Found f = found(m);
      std::vector<int> rows = f.rows;
      std::sort(rows.begin(), rows.end());
      EXPECT_EQ(rows, (std::vector<int>{2, 6}));
      expect_irreducible(lp, f);
      QVgetInfo(m, QV_IINFO_IIS_LPCOUNT, &lps[sfilter]);
      QVdeleteModel(&m);
    }
    EXPECT_EQ(logs[0].find("SF-DELE_R"), std::string::npos);
    EXPECT_NE(logs[1].find("SF-DELE_R"), std::string::npos) << logs[1];
    EXPECT_LT(lps[1], lps[0]);
  }
}

// Refusals: a model without an infeasible solve or a level out of range is
// refused before anything changes; a method the analysis does not offer is
// refused after the preparation, with the model as it was.
TEST_F(IisTest, RefusalsLeaveTheModelAlone) {
  const Lp lp = two_conflicts();
  load(model_, lp);
  EXPECT_EQ(QVfindIIS(model_, 15), 2009);  // not solved yet
  EXPECT_EQ(model_->iisResult, nullptr);
  ASSERT_EQ(solve(model_, lp), 3);
  ASSERT_EQ(QVfindIIS(model_, 1), 0);
  const Found first = found(model_);
  EXPECT_EQ(QVfindIIS(model_, 16), 2024);
  EXPECT_EQ(QVfindIIS(nullptr, 1), 2010);
  EXPECT_EQ(found(model_).rows, first.rows);

  // Method 2, and the binary searches under the maximum norm, which they do
  // not admit.
  const std::pair<int, int> refused[] = {{2, 0}, {3, 2}, {4, 2}, {3, 3}};
  for (const auto& [method, norm] : refused) {
    SCOPED_TRACE(method * 10 + norm);
    QVsetModelIntParameter(model_, QV_IPARAM_IIS_METHOD, method);
    QVsetModelIntParameter(model_, QV_IPARAM_IIS_INFEAS_NORM, norm);
    std::string log;
    QVsetModelLogfunc(model_, log_sink, &log);
    const Snapshot before = snapshot(model_);
    EXPECT_EQ(QVfindIIS(model_, 1), 2029);
    EXPECT_EQ(snapshot(model_), before);
    EXPECT_NE(log.find("IIS (partial) results"), std::string::npos);
    // At most the preliminary solve of a model without a basis: the search
    // refuses before its first sub-solve.
    int lps = -1;
    QVgetInfo(model_, QV_IINFO_IIS_LPCOUNT, &lps);
    EXPECT_LE(lps, 1);
    QVsetModelLogfunc(model_, nullptr, nullptr);
  }
  QVsetModelIntParameter(model_, QV_IPARAM_IIS_INFEAS_NORM, 0);

  // The Fast Scan Filter reads the LP dual: no MIP.
  QuorvModel* mip = fresh();
  const Lp mipLp = mip_only_conflict();
  load(mip, mipLp);
  ASSERT_EQ(solve(mip, mipLp), 3);
  QVsetModelIntParameter(mip, QV_IPARAM_IIS_METHOD, 5);
  const Snapshot mipBefore = snapshot(mip);
  EXPECT_EQ(QVfindIIS(mip, 15), 2029);
  EXPECT_EQ(snapshot(mip), mipBefore);
  QVdeleteModel(&mip);

  // A feasible model.
  QuorvModel* m = fresh();
  Lp ok = two_conflicts();
  ok.b[0] = 1;
  load(m, ok);
  ASSERT_EQ(solve(m, ok), 2);
  EXPECT_EQ(QVfindIIS(m, 15), 2009);
  EXPECT_EQ(m->iisResult, nullptr);
  QVdeleteModel(&m);
}

// Ctrl-C is allowed during the search; the caller's handler is back after it.
TEST_F(IisTest, InterruptHandlerIsGivenBack) {
  struct sigaction mine {};
  mine.sa_handler = SIG_IGN;
  sigemptyset(&mine.sa_mask);
  struct sigaction keptInt {}, keptQuit {};
  sigaction(SIGINT, &mine, &keptInt);
  sigaction(SIGQUIT, &mine, &keptQuit);
  const Lp lp = two_conflicts();
  load(model_, lp);
  ASSERT_EQ(solve(model_, lp), 3);
  ASSERT_EQ(QVfindIIS(model_, 15), 0);
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigaction(SIGQUIT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigaction(SIGINT, &keptInt, nullptr);
  sigaction(SIGQUIT, &keptQuit, nullptr);
}

int interrupt_after_first_phase(QuorvModel*, int location, void*) {
  if (location == 15) raise(SIGINT);
  return 0;
}

// Ctrl-C during the search is the search's own interrupt: it ends with 2023
// and the model as it was, and the caller's handler is back afterwards.
TEST_F(IisTest, InterruptDuringTheSearch) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction keptInt {};
  sigaction(SIGINT, &ignore, &keptInt);
  const Lp lp = two_conflicts();
  load(model_, lp);
  ASSERT_EQ(solve(model_, lp), 3);
  QVsetModelIntParameter(model_, QV_IPARAM_IIS_PRINT_LEVEL, 0);
  const Snapshot before = snapshot(model_);
  QVsetCallback(model_, interrupt_after_first_phase, nullptr);
  EXPECT_EQ(QVfindIIS(model_, 15), 2023);
  QVsetCallback(model_, nullptr, nullptr);
  EXPECT_EQ(snapshot(model_), before);
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigaction(SIGINT, &keptInt, nullptr);
}

// A quadratic model's sub-solves go to the barrier: the search isolates its
// set and gives the model back, its quadratic data included.
TEST_F(IisTest, QuadraticSubSolvesFindTheSetAndGiveTheModelBack) {
  load_quadratic_conflict();
  std::string log;
  QVsetModelLogfunc(model_, log_sink, &log);
  const Snapshot before = snapshot(model_);
  const int rc = QVfindIIS(model_, 15);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(snapshot(model_), before);
  EXPECT_EQ(log.find("IIS (partial) results"), std::string::npos) << log;
  EXPECT_NE(log.find("Isolated 2 IIS constraints."), std::string::npos) << log;
  int qc = 0;
  QVgetInfo(model_, QV_IINFO_NUM_QC_NONZ, &qc);
  EXPECT_EQ(qc, 1);
}

// The search sees binaries as general integers; the caller sees 'B' again.
TEST_F(IisTest, BinaryColumnsAreGeneralIntegersDuringTheSearch) {
  const Lp lp = binary_conflict();
  load(model_, lp);
  ASSERT_EQ(solve(model_, lp), 3);
  QVsetModelIntParameter(model_, QV_IPARAM_IIS_PRINT_LEVEL, 0);
  ASSERT_EQ(QVfindIIS(model_, 15), 0);
  const Found f = found(model_);
  // The binary's upper bound 1 is a bound of the set.
  bool upperOfBinary = false;
  for (int k = 0; k < f.iisBnds; ++k) upperOfBinary |= f.cols[k] == 0 && f.types[k] == 1;
  EXPECT_TRUE(upperOfBinary);
  char types[3] = {0, 0, 0};
  ASSERT_EQ(QVgetVarType(model_, types), 0);
  EXPECT_EQ(std::string(types), "BC");
  // A 'G' column is solved as an integer one.
  model_->colTypes[0] = 'G';
  double lo = 0, up = 5;
  int col = 0;
  QVmodifyUpperBounds(model_, 1, &col, &up);
  QVmodifyLowerBounds(model_, 1, &col, &lo);
  double half = 0.5, one = 1.0;
  QVmodifyObjective(model_, 1, &col, &one);
  int row = 0;
  double rhs = 2.5;
  QVmodifyRHS(model_, 1, &row, &rhs);
  int status = 0;
  ASSERT_EQ(QVsolveMIP(model_, &status), 0);
  double x[2] = {0, 0};
  ASSERT_EQ(QVgetMIPPrimalSolution(model_, x), 0);
  EXPECT_EQ(x[0], std::floor(x[0]));
  (void)half;
}

// min -x - y with x - y <= 1: unbounded along y.
Lp unbounded_along_y() {
  Lp lp;
  lp.c = {-1, -1};
  lp.types = "L";
  lp.b = {1};
  lp.rows = {{1, -1}};
  lp.l = {0, 0};
  lp.u = {kInf, kInf};
  return lp;
}

// IUS: min -x - y with x - y <= 1 is unbounded along y; y is in the set and
// fixing it at 0 ends the unboundedness.
TEST_F(IisTest, UnboundedRayColumns) {
  const Lp lp = unbounded_along_y();
  load(model_, lp);
  int status = 0;
  ASSERT_EQ(QVoptimize(model_, 1, &status), 0);
  ASSERT_EQ(status, 4);
  const Snapshot before = snapshot(model_);
  ASSERT_EQ(QVfindIUS(model_, 15), 0);
  int suf = 0, count = 0, cols[2] = {-1, -1};
  ASSERT_EQ(QVgetIUS(model_, &suf, &count, cols), 0);
  ASSERT_GE(count, 1);
  ASSERT_GE(suf, 1);
  EXPECT_NE(std::find(cols, cols + suf, 1), cols + suf);
  int iusol = 0;
  QVgetModelIntParameter(model_, QV_IPARAM_SOLVER_IUSOL, &iusol);
  EXPECT_EQ(iusol, 1);
  Snapshot after = snapshot(model_);
  // IUSOL stays set on purpose; everything else is as before.
  const size_t iusolAt = std::find(std::begin(kIntParams), std::end(kIntParams),
                                   QV_IPARAM_SOLVER_IUSOL) - std::begin(kIntParams);
  after.ints[iusolAt] = before.ints[iusolAt];
  EXPECT_EQ(after, before);

  QuorvModel* m = fresh();
  const Lp bad = two_conflicts();
  load(m, bad);
  ASSERT_EQ(solve(m, bad), 3);
  EXPECT_EQ(QVfindIUS(m, 2), 2009);
  // After the IIS search the stored solution is gone; the IUS search re-solves
  // and still finds no ray to read.
  QVsetModelIntParameter(m, QV_IPARAM_IIS_PRINT_LEVEL, 0);
  ASSERT_EQ(QVfindIIS(m, 1), 0);
  EXPECT_EQ(QVfindIUS(m, 2), 2009);
  QVdeleteModel(&m);
}

int record_location(QuorvModel*, int location, void* data) {
  static_cast<std::vector<int>*>(data)->push_back(location);
  return 0;
}

// The texts of the search at each print level, and the progress callback at
// location 15 after every phase and at 11 at the end.
TEST_F(IisTest, LogTextsAndProgressCallback) {
  struct Case {
    int printLevel;
    const char* tableHeader;
  } cases[] = {
      {1, "\n\n    ITER   #LPs  IIS_R  IIS_B SUFF_R SUFF_B ACTV_R ACTV_B\n"},
      {2, "\n\n    ITER   TIME   #LPs       INFEAS  IIS_R  IIS_B SUFF_R SUFF_B ACTV_R ACTV_B STAT\n"},
      {3, "\n\nKEEP/DELE(ROW/COL)     ITER   TIME   #LPs  IIS_R  IIS_B SUFF_R SUFF_B ACTV_R "
          "ACTV_B\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printLevel);
    QuorvModel* m = fresh();
    const Lp lp = two_conflicts();
    load(m, lp);
    ASSERT_EQ(solve(m, lp), 3);
    std::string log;
    std::vector<int> locations;
    QVsetModelLogfunc(m, log_sink, &log);
    QVsetCallback(m, record_location, &locations);
    QVsetModelIntParameter(m, QV_IPARAM_IIS_PRINT_LEVEL, c.printLevel);
    ASSERT_EQ(QVfindIIS(m, 15), 0);
    EXPECT_NE(log.find("\n\n\nIIS finder version ..........: 2.0.11\nSensitivity filter "
                       "..........: 1\nAnalysis level ..............: 15\nPrint level "
                       ".................: " +
                       std::to_string(c.printLevel) +
                       "\nInfeasibility norm ..........: L-one (obj)\nAnalysis method "
                       ".............: Deletion Filter\n\nOri. size (m, n, nz ):      4,      2, "
                       "       4\nAug. size (m, n, nz ):      4,      6,        8 \n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(c.tableHeader), std::string::npos) << log;
    for (const char* text :
         {"\n\nSearching for necessary constraints.\n", "\n\nIsolated 2 IIS constraints.\n",
          "\n\nSearching for necessary variable bounds.\n",
          "\n\nNo IIS variable bounds were found.\n",
          "\n\nIsolated 1 sufficient constraints in the IIS.\n",
          "\n\nNo sufficient variable bounds were found.\n",
          "\n***  IIS final results    ***\n\nNumber of necessary  rows   =        1 \nNumber of "
          "sufficient rows   =        1 \nNumber of necessary  bounds =        0 \nNumber of "
          "sufficient bounds =        0 \n"})
      EXPECT_NE(log.find(text), std::string::npos) << text;
    if (c.printLevel == 3) {
      EXPECT_NE(log.find("\nDF-KEEP_R(      "), std::string::npos) << log;
    }
    EXPECT_EQ(std::count(locations.begin(), locations.end(), 15), 4);
    ASSERT_FALSE(locations.empty());
    EXPECT_EQ(locations.back(), 11);
    QVdeleteModel(&m);
  }
}

int stop_at_once(QuorvModel*, int, void*) { return 1; }

// A caller's callback that asks to stop ends the search as an interrupt,
// with the model given back and the summary titled partial.
TEST_F(IisTest, CallbackStopEndsTheSearchWithTheModelRestored) {
  for (int method : {1, 3, 4, 5, 6}) {
    SCOPED_TRACE(method);
    QuorvModel* m = fresh();
    const Lp lp = bound_conflict();
    load(m, lp);
    ASSERT_EQ(solve(m, lp), 3);
    std::string log;
    QVsetModelLogfunc(m, log_sink, &log);
    QVsetModelIntParameter(m, QV_IPARAM_IIS_METHOD, method);
    QVsetModelDouParameter(m, QV_DPARAM_CALLBACKFREQ, 0.0);
    const Snapshot before = snapshot(m);
    QVsetCallback(m, stop_at_once, nullptr);
    const int rc = QVfindIIS(m, 15);
    QVsetCallback(m, nullptr, nullptr);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(snapshot(m), before);
    EXPECT_NE(log.find("IIS (partial) results"), std::string::npos);
    QVdeleteModel(&m);
  }
}

// Levels that skip phases: 8 runs both bound phases, 4 alone a sufficiency
// pass over an empty list; a MIP defaults to the original-row norm.
TEST_F(IisTest, LevelsAndModelClassDefaults) {
  const Lp lp = bound_conflict();
  load(model_, lp);
  ASSERT_EQ(solve(model_, lp), 3);
  std::string log;
  QVsetModelLogfunc(model_, log_sink, &log);
  ASSERT_EQ(QVfindIIS(model_, 8), 0);
  EXPECT_EQ(log.find("Searching for necessary constraints."), std::string::npos);
  EXPECT_NE(log.find("Searching for necessary variable bounds."), std::string::npos);
  EXPECT_NE(log.find("Searching for sufficient variable bounds."), std::string::npos);
  log.clear();
  ASSERT_EQ(QVfindIIS(model_, 4), 0);
  EXPECT_NE(log.find("\n\nNo sufficient constraints were found.\n"), std::string::npos);

  QuorvModel* m = fresh();
  const Lp mip = mip_only_conflict();
  load(m, mip);
  ASSERT_EQ(solve(m, mip), 3);
  log.clear();
  QVsetModelLogfunc(m, log_sink, &log);
  ASSERT_EQ(QVfindIIS(m, 1), 0);
  EXPECT_NE(log.find("\nDefaulted to IIS_NORM_ONE_ORG for MIP...\n\nDisabled sensitivity "
                     "filter...\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("#MIPs"), std::string::npos);
  QVdeleteModel(&m);
}

// ---------------------------------------------------------------------------
// The reports.

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class IisReportTest : public IisTest {
 protected:
  void SetUp() override {
    IisTest::SetUp();
    char pattern[] = "/tmp/iis_report_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    IisTest::TearDown();
  }
  // Reads a report back as a model of its own; the status of its solve.
  int solve_file(const std::string& path, bool mps) {
    QuorvModel* m = fresh();
    const int rc = mps ? QVreadMPSFile(m, path.c_str(), 0) : QVreadQuorvFile(m, path.c_str());
    EXPECT_EQ(rc, 0) << read_file(path);
    int status = 0, nInt = 0;
    QVgetInfo(m, QV_IINFO_NUM_INT, &nInt);
    if (rc == 0) {
      if (nInt > 0) EXPECT_EQ(QVsolveMIP(m, &status), 0);
      else EXPECT_EQ(QVoptimize(m, 0, &status), 0);
    }
    QVdeleteModel(&m);
    return status;
  }
  // Loads, solves and analyses the model at the level; the report's text.
  std::string analysed_report(const Lp& lp, int level, const std::string& path) {
    load(model_, lp);
    EXPECT_EQ(solve(model_, lp), 3);
    EXPECT_EQ(QVfindIIS(model_, level), 0);
    EXPECT_EQ(QVwriteIIS(model_, path.c_str()), 0);
    return read_file(path);
  }
  std::string dir_;
};

// The LP report: header, counts, rows with the sufficient ones first, then
// the bounds; read back, it is an infeasible model.
TEST_F(IisReportTest, LpReportReadsBackInfeasible) {
  const std::string path = dir_ + "/iis.ltx";
  const std::string text = analysed_report(two_conflicts(), 15, path);
  const std::string dashes(51, '-');
  const std::string head = "\n\n! " + dashes + "\n!  IIS Report by\n!  Quorv API v. ";
  EXPECT_EQ(text.compare(0, head.size(), head), 0) << text;
  const char* sections[] = {
      "(Built ",
      ")\n! " ,
      "\n\n! Filter algorithm     : 0\n! Infeasibility norm   : 0\n! Analysis level       : 15\n"
      "! Sensitivity filter   : 1\n\n\n! Necessary rows       : 2\n! Necessary cols       : 0\n"
      "! Sufficient rows      : 1\n! Sufficient cols      : 0\n\n\nMINIMIZE  0 DUMMY\n\nSUBJECT "
      "TO\n! The sufficient rows in the IIS:\nR0000000)\n   +1.000000 C0000000\n   > 5.000000\n"
      "! The necessary rows in the IIS:\nR000000",
      "\nEND\n",
      "\n\n! Variables whose lower or upper bounds are part of\n! the IIS should have the opposite "
      "bounds set to infinity.\n\n",
      "\n\n! Variables whose lower and upper bounds are not \n! part of the IIS should be set as "
      "free variables..\n\nFREE C0000000\nFREE C0000001\n"};
  size_t at = 0;
  for (const char* section : sections) {
    const size_t found = text.find(section, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << section << "\n" << text;
    at = found + std::strlen(section);
  }
  EXPECT_EQ(at, text.size());
  EXPECT_EQ(solve_file(path, false), 3);
}

// With bounds in the set: each bound with its opposite bound set to
// infinity, every other column free; read back, still infeasible.
TEST_F(IisReportTest, BoundsOfTheSetReadBackInfeasible) {
  const std::string path = dir_ + "/iis.ltx";
  const std::string text = analysed_report(bound_conflict(), 15, path);
  const Found f = found(model_);
  ASSERT_EQ(f.iisBnds, 2);
  const std::string first = f.sufBnds > 0 ? "! The sufficient variable bounds in the IIS:\n"
                                          : "! The necessary variable bounds in the IIS:\n";
  for (const std::string& line :
       {first, std::string("SUB  C0000000 3.000000\n"), std::string("SUB  C0000001 4.000000\n"),
        std::string("SLB  C0000000 -1000000000000000019884624838656.000000\n"),
        std::string("FREE C0000002\n")})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
  EXPECT_EQ(solve_file(path, false), 3);
}

// Names as the report writes them; the bounds of a search that left them
// out are written as they are, with their integer types.
TEST_F(IisReportTest, NamesAndUnanalysedBounds) {
  Lp lp = two_conflicts();
  lp.u = {kInf, 2.5};
  lp.l = {0, -kInf};
  lp.c.push_back(0);
  for (auto& row : lp.rows) row.push_back(0);
  lp.l.push_back(5);
  lp.u.push_back(kInf);
  load(model_, lp);
  char r0[] = "a.b[1]", r1[] = "low x", r2[] = "r2", r3[] = "r3";
  char c0[] = "2X", c1[] = "y#", c2[] = "z";
  char* rows[] = {r0, r1, r2, r3};
  char* cols[] = {c0, c1, c2};
  ASSERT_EQ(QVloadNameData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, rows, cols, nullptr),
            0);
  ASSERT_EQ(solve(model_, lp), 3);
  ASSERT_EQ(QVfindIIS(model_, 1), 0);
  const std::string path = dir_ + "/iis.ltx";
  ASSERT_EQ(QVwriteIIS(model_, path.c_str()), 0);
  const std::string text = read_file(path);
  for (const char* line :
       {"! The necessary rows in the IIS:\na_b_1_)   +1.000000 V2X\n   > 5.000000\n",
        "\n\n! Variable bounds were not included in the analysis,\n! hence they remain "
        "unchanged.\n\n",
        "SLB         y_ -1000000000000000019884624838656.\nSUB   y_ 2.5\nSLB          z 5.\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
  EXPECT_EQ(text.find("FREE"), std::string::npos) << text;
  EXPECT_EQ(solve_file(path, false), 3);
}

// A MIP's IIS is the whole model with the other rows free, as MPS, under
// the name with its extension replaced, or added where the name has none;
// a '.' in a directory name is no extension.
TEST_F(IisReportTest, MipReportIsMpsUnderTheNameWithItsExtension) {
  const Lp lp = binary_conflict();
  load(model_, lp);
  ASSERT_EQ(solve(model_, lp), 3);
  ASSERT_EQ(QVfindIIS(model_, 15), 0);
  std::filesystem::create_directory(dir_ + "/out.d");
  const struct {
    std::string given, written;
  } names[] = {{dir_ + "/iis.txt", dir_ + "/iis.mps"},
               {dir_ + "/iis", dir_ + "/iis.mps"},
               {dir_ + "/out.d/iis", dir_ + "/out.d/iis.mps"}};
  for (const auto& name : names) {
    SCOPED_TRACE(name.given);
    std::filesystem::remove(name.written);
    char types[3] = {0, 0, 0};
    ASSERT_EQ(QVwriteIIS(model_, name.given.c_str()), 0);
    ASSERT_TRUE(std::filesystem::exists(name.written));
    EXPECT_FALSE(std::filesystem::exists(name.given));
    EXPECT_EQ(solve_file(name.written, true), 3);
    char rowTypes[3] = {0, 0, 0};
    QVgetLPData(model_, nullptr, nullptr, nullptr, nullptr, rowTypes, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr);
    EXPECT_EQ(std::string(rowTypes), "GL");
    ASSERT_EQ(QVgetVarType(model_, types), 0);
    EXPECT_EQ(std::string(types), "BC");
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/out.mps"));
}

// A quadratic model's IIS is MPS too: the rows outside the set are free
// rows of the file and keep their types in the model.
TEST_F(IisReportTest, QuadraticReportFreesTheOtherRows) {
  load_quadratic_conflict();
  ASSERT_EQ(QVfindIIS(model_, 1), 0);
  const Found f = found(model_);
  ASSERT_EQ(f.iisRows, 2);
  ASSERT_EQ(QVwriteIIS(model_, (dir_ + "/q.txt").c_str()), 0);
  const std::string text = read_file(dir_ + "/q.mps");
  EXPECT_NE(text.find(" G  R0000000\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" N  R0000003\n"), std::string::npos) << text;
  char types[5] = {0, 0, 0, 0, 0};
  QVgetLPData(model_, nullptr, nullptr, nullptr, nullptr, types, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr);
  EXPECT_EQ(std::string(types), "GLLL");
}

// The IUS report: the marked columns in the objective and the rows, an
// unnamed column's mark on the next line, then the bounds.
TEST_F(IisReportTest, IusReport) {
  const Lp lp = unbounded_along_y();
  load(model_, lp);
  const std::string path = dir_ + "/ius.ltx";
  EXPECT_EQ(QVwriteIUS(model_, path.c_str()), 2009);
  int status = 0;
  ASSERT_EQ(QVoptimize(model_, 1, &status), 0);
  ASSERT_EQ(QVfindIUS(model_, 15), 0);
  int suf = 0, count = 0, list[2] = {-1, -1};
  ASSERT_EQ(QVgetIUS(model_, &suf, &count, list), 0);
  ASSERT_EQ(QVwriteIUS(model_, path.c_str()), 0);
  const std::string text = read_file(path);
  EXPECT_EQ(text.compare(0, 9, "MINIMIZE\n"), 0) << text;
  EXPECT_NE(text.find("   -1.000000 C0000001\n   ! sufficient column.\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\nSUBJECT TO\nR0000000)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("   -1.000000 C0000001   ! sufficient column.\n   < 1.000000\n\nEND\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("SUB  C0000001 1000000000000000019884624838656.000000\n"),
            std::string::npos)
      << text;
}

// Refusals: no model, no file name, no result record, a file that cannot
// be made.
TEST_F(IisReportTest, Refusals) {
  EXPECT_EQ(QVwriteIIS(nullptr, "x"), 2010);
  EXPECT_EQ(QVwriteIUS(nullptr, "x"), 2010);
  EXPECT_EQ(QVwriteIIS(model_, nullptr), 2010);
  const Lp lp = two_conflicts();
  load(model_, lp);
  EXPECT_EQ(QVwriteIIS(model_, (dir_ + "/a").c_str()), 2009);
  ASSERT_EQ(solve(model_, lp), 3);
  ASSERT_EQ(QVfindIIS(model_, 15), 0);
  EXPECT_EQ(QVwriteIIS(model_, (dir_ + "/missing/iis.ltx").c_str()), 2002);
  EXPECT_EQ(QVwriteIIS_ref(nullptr, "x"), 2010);
}

// ---------------------------------------------------------------------------
// Infeasible variants of the shared Netlib models: a row that forces the
// objective one percent (and one unit) past its optimum.

bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

struct NetlibCase {
  const char* name;
  int method;
  int norm = 0;
};
void PrintTo(const NetlibCase& c, std::ostream* os) {
  *os << c.name << "_" << c.method << "_" << c.norm;
}

class IisNetlibTest : public IisTest, public ::testing::WithParamInterface<NetlibCase> {
 protected:
  // The model with the objective row added, as dense rows; false when the
  // data is missing outside CI.
  bool infeasible_variant(Lp* lp) {
    const std::string dir = mpstest::test_data_dir() + "/netlib";
    std::vector<std::pair<std::string, double>> optima;
    std::string error;
    if (!mpstest::read_optima(dir + "/optima.csv", &optima, &error)) {
      if (in_ci()) ADD_FAILURE() << error;
      return false;
    }
    double optimum = 0.0;
    for (const auto& [name, value] : optima)
      if (name == GetParam().name) optimum = value;
    mpstest::MpsModel mps;
    if (!mpstest::read_mps_file(dir + "/" + GetParam().name + ".mps.gz", &mps, &error)) {
      if (in_ci()) ADD_FAILURE() << error;
      return false;
    }
    mpstest::ranges_to_slack_columns(&mps);
    const int n = mps.numCols(), m = mps.numRows();
    lp->sense = mps.objSense;
    lp->c = mps.cost;
    lp->l = mps.lower;
    lp->u = mps.upper;
    lp->types.assign(mps.rowType.begin(), mps.rowType.end());
    lp->b = mps.rhs;
    lp->rows.assign(m, std::vector<double>(n, 0.0));
    for (int j = 0; j < n; ++j)
      for (int k = mps.colStart[j]; k < mps.colStart[j + 1]; ++k)
        lp->rows[mps.rowIndex[k]][j] += mps.value[k];
    // c'x + constant beyond the optimum, in the direction the sense forbids.
    const double gap = 0.01 * std::fabs(optimum) + 1.0;
    lp->rows.push_back(mps.cost);
    lp->types += mps.objSense == 1 ? 'L' : 'G';
    lp->b.push_back(optimum - mps.objConst - mps.objSense * gap);
    return true;
  }
  // The variant loaded into model_, solved (status 3) and set up for the
  // case's method and norm; false when the data is missing.
  bool prepare(Lp* lp) {
    if (!infeasible_variant(lp)) return false;
    load(model_, *lp);
    int status = 0;
    EXPECT_EQ(QVoptimize(model_, 0, &status), 0);
    EXPECT_EQ(status, 3);
    QVsetModelIntParameter(model_, QV_IPARAM_IIS_METHOD, GetParam().method);
    QVsetModelIntParameter(model_, QV_IPARAM_IIS_INFEAS_NORM, GetParam().norm);
    QVsetModelIntParameter(model_, QV_IPARAM_IIS_PRINT_LEVEL, 0);
    return true;
  }
};

// The set is irreducible (the elastic filter's: infeasible); a sufficient
// row taken out of the whole model makes it feasible, a necessary one does
// not; the model comes back; re-solves after one switch start warm.
TEST_P(IisNetlibTest, IrreducibleSetOfTheForcedObjective) {
  Lp lp;
  if (!prepare(&lp)) GTEST_SKIP() << "no Netlib data";
  // The cold solve the warm starts are measured against runs without
  // presolve, as the sub-solves do.
  int coldIters = 0;
  {
    QuorvModel* cold = fresh();
    load(cold, lp);
    QVsetModelIntParameter(cold, QV_IPARAM_LP_PRELEVEL, 0);
    int coldStatus = 0;
    ASSERT_EQ(QVoptimize(cold, 0, &coldStatus), 0);
    QVgetInfo(cold, QV_IINFO_SIM_ITER, &coldIters);
    QVdeleteModel(&cold);
  }
  const Snapshot before = snapshot(model_);
  ASSERT_EQ(QVfindIIS(model_, 15), 0);
  EXPECT_EQ(snapshot(model_), before);
  const Found f = found(model_);
  expect_irreducible(lp, f, GetParam().method != 6);

  // Sufficient rows and bounds against the whole model.
  expect_sufficiency(lp, f);

  if (GetParam().method == 1 && GetParam().norm == 0) {
    // The warm starts: a re-solve after switching one row costs far fewer
    // iterations than a cold solve of the model.
    int subSolves = 0, iters = 0;
    QVgetInfo(model_, QV_IINFO_IIS_LPCOUNT, &subSolves);
    QVgetInfo(model_, QV_IINFO_IIS_SIM_ITER, &iters);
    ASSERT_GT(subSolves, 2);
    EXPECT_LT(static_cast<double>(iters) / subSolves, 0.5 * coldIters)
        << iters << " iterations over " << subSolves << " sub-solves, cold " << coldIters;
  }
}

class IisStoppedNetlibTest : public IisNetlibTest {};

// A search stopped by its iteration limit inside the row phase lists the
// rows it knows to be needed: distinct rows of the model, each needed in
// the whole set the search would have found, and at most as many as that.
TEST_P(IisStoppedNetlibTest, StoppedSearchListsRowsFoundSoFar) {
  Lp lp;
  if (!prepare(&lp)) GTEST_SKIP() << "no Netlib data";
  ASSERT_EQ(QVfindIIS(model_, 1), 0);
  const Found whole = found(model_);
  int iters = 0, status = 0;
  QVgetInfo(model_, QV_IINFO_IIS_SIM_ITER, &iters);
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  const Snapshot before = snapshot(model_);
  for (int share : {3, 2}) {
    SCOPED_TRACE(share);
    QVsetModelIntParameter(model_, QV_IPARAM_IIS_ITER_LIMIT, iters / share);
    ASSERT_EQ(QVfindIIS(model_, 1), 2016);
    EXPECT_EQ(snapshot(model_), before);
    const Found part = found(model_);
    std::vector<int> rows = part.rows;
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(std::adjacent_find(rows.begin(), rows.end()), rows.end());
    EXPECT_LE(part.iisRows, whole.iisRows);
    for (int r : rows)
      EXPECT_NE(std::find(whole.rows.begin(), whole.rows.end(), r), whole.rows.end()) << r;
  }
}

INSTANTIATE_TEST_SUITE_P(Netlib, IisNetlibTest,
                         ::testing::Values(NetlibCase{"afiro", 1}, NetlibCase{"afiro", 3},
                                           NetlibCase{"afiro", 4}, NetlibCase{"afiro", 5},
                                           NetlibCase{"afiro", 6}, NetlibCase{"sc50b", 1},
                                           NetlibCase{"sc50b", 3}, NetlibCase{"sc50b", 4},
                                           NetlibCase{"sc50b", 5}, NetlibCase{"adlittle", 1},
                                           NetlibCase{"adlittle", 3}, NetlibCase{"adlittle", 4},
                                           NetlibCase{"adlittle", 5}, NetlibCase{"sc105", 1},
                                           NetlibCase{"sc50b", 1, 4}, NetlibCase{"afiro", 3, 1},
                                           NetlibCase{"sc50b", 4, 1}, NetlibCase{"afiro", 4, 3}),
                         [](const ::testing::TestParamInfo<NetlibCase>& info) {
                           return std::string(info.param.name) + "_" +
                                  std::to_string(info.param.method) +
                                  (info.param.norm != 0 ? "_norm" + std::to_string(info.param.norm)
                                                        : std::string());
                         });

INSTANTIATE_TEST_SUITE_P(Netlib, IisStoppedNetlibTest,
                         ::testing::Values(NetlibCase{"afiro", 3}, NetlibCase{"afiro", 4},
                                           NetlibCase{"sc50b", 3}, NetlibCase{"sc50b", 4},
                                           NetlibCase{"adlittle", 3}, NetlibCase{"adlittle", 4},
                                           NetlibCase{"adlittle", 4, 3}),
                         [](const ::testing::TestParamInfo<NetlibCase>& info) {
                           return std::string(info.param.name) + "_" +
                                  std::to_string(info.param.method) + "_norm" +
                                  std::to_string(info.param.norm);
                         });

}  // namespace
