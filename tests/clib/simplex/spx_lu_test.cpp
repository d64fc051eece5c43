// The factorization of a loaded basis kept for its next load: strong-branching
// style trials (a bound moved, the node's basis loaded again, the LP solved,
// the bound put back) on small LPs and MIP relaxations put the kept factor
// back instead of factorizing, and every trial ends exactly as it does with
// a new factorization each time; a basis with the same basic columns but
// other nonbasic bounds keeps the factor too, one with other basic columns
// is factorized.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/spx_params.h"
#include "clib/simplex/lu_factor.h"
#include "clib/simplex/spx_work.h"
#include "mps_test_reader.h"
#include "quorv.h"
#include "shared_case.h"

namespace {

constexpr double kInf = 1e30;
// Dual simplex, as the MIP search's trials solve.
constexpr int kDual = 2;
// Columns tried per model, each on both sides.
constexpr int kColumnsTried = 6;

// The end of one re-solve, compared bit for bit.
struct Outcome {
  int code = -1;
  int status = -1;
  int iters = -1;
  double obj = 0.0;
  std::vector<double> x;
};

bool same(const Outcome& a, const Outcome& b) {
  return a.code == b.code && a.status == b.status && a.iters == b.iters &&
         std::memcmp(&a.obj, &b.obj, sizeof a.obj) == 0 && a.x.size() == b.x.size() &&
         std::memcmp(a.x.data(), b.x.data(), a.x.size() * sizeof(double)) == 0;
}

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "code " << o.code << " status " << o.status << " iters " << o.iters << " obj "
            << o.obj;
}

// What a sequence of re-solves did to the factor.
struct Counts {
  int64_t restores = 0;
  int64_t runs = 0;
};

Counts counts(const QuorvModel* m) {
  const LuFactor* lu = m->spxWork != nullptr ? m->spxWork->lu : nullptr;
  return lu != nullptr ? Counts{lu->keptRestores, lu->factorRuns} : Counts{};
}

// The model of the case read twice: model_ keeps factorizations as the
// library does, the second model has every solve factorize anew.
class BasisReload : public mpstest::SharedFileTest {
 protected:
  void open(const char* folder) {
    open_case(folder, ".mps", 1);
    if (model_ == nullptr) return;
    int rc = -1;
    fresh_ = QVcreateModel(env_, &rc);
    ASSERT_NE(fresh_, nullptr);
    ASSERT_EQ(QVreadMPSFile(fresh_, path_.c_str(), 1), 0);
    for (QuorvModel* m : {model_, fresh_}) {
      ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_LP_PRELEVEL, 0), 0);
    }
  }
  void TearDown() override {
    if (fresh_ != nullptr) QVdeleteModel(&fresh_);
    SharedFileTest::TearDown();
  }

  void check_reloads();
  void check_basis_solves();

  // Loads the statuses and re-solves; `fresh` has the solve factorize the
  // basis anew and keep nothing, as before factorizations were kept.
  Outcome resolve(QuorvModel* m, std::vector<int>& cols, std::vector<int>& rows, bool fresh) {
    Outcome o;
    EXPECT_NE(m->spxWork, nullptr) << "the trials run on the kept work object";
    EXPECT_EQ(QVloadBasis(m, cols.data(), rows.data()), 0);
    if (fresh && m->spxWork != nullptr) {
      lu_drop_kept(m->spxWork->lu);
      m->spxWork->keepNextFactor = 0;
    }
    o.code = QVoptimize(m, kDual, &o.status);
    QVgetInfo(m, QV_IINFO_SIM_ITER, &o.iters);
    QVgetInfo(m, QV_DINFO_POBJ, &o.obj);
    o.x.assign(m->numCols, 0.0);
    if (o.status == QV_STATUS_OPTIMUM) {
      EXPECT_EQ(QVgetPrimalSolution(m, o.x.data()), 0);
    }
    return o;
  }

  // The trials, then a load of the node's basis with one nonbasic column at
  // its other bound, then a load of the slack basis. `seen` receives the
  // factor's counts after the trials, after the second load, and before and
  // after the slack basis.
  std::vector<Outcome> run(QuorvModel* m, bool fresh, std::vector<Counts>* seen) {
    std::vector<Outcome> out;
    int status = -1;
    EXPECT_EQ(QVoptimize(m, kDual, &status), 0);
    EXPECT_EQ(status, QV_STATUS_OPTIMUM);
    const int n = m->numCols;
    const int rowCount = m->numRows;
    std::vector<int> cols(n), rows(rowCount);
    std::vector<double> x(n);
    EXPECT_EQ(QVgetBasis(m, cols.data(), rows.data()), 0);
    EXPECT_EQ(QVgetPrimalSolution(m, x.data()), 0);

    int tried = 0;
    for (int j = 0; j < n && tried < kColumnsTried; ++j) {
      const double lo = m->lower[j];
      const double up = m->upper[j];
      if (cols[j] < 0 || !(x[j] > lo + 1e-6 && x[j] < up - 1e-6)) continue;
      ++tried;
      // The branching bounds of a fractional value, else a step of nine
      // tenths of the way to the bound (at most 10).
      const double fl = std::floor(x[j]);
      const double ce = std::ceil(x[j]);
      const double down =
          fl < x[j] - 1e-6 && fl >= lo ? fl : x[j] - 0.9 * std::min(x[j] - lo, 10.0);
      const double rise =
          ce > x[j] + 1e-6 && ce <= up ? ce : x[j] + 0.9 * std::min(up - x[j], 10.0);
      EXPECT_EQ(QVmodifyUpperBounds(m, 1, &j, &down), 0);
      out.push_back(resolve(m, cols, rows, fresh));
      EXPECT_EQ(QVmodifyUpperBounds(m, 1, &j, &up), 0);
      EXPECT_EQ(QVmodifyLowerBounds(m, 1, &j, &rise), 0);
      out.push_back(resolve(m, cols, rows, fresh));
      EXPECT_EQ(QVmodifyLowerBounds(m, 1, &j, &lo), 0);
    }
    EXPECT_GE(tried, 2) << "too few basic columns inside their bounds";
    seen->push_back(counts(m));

    // The same basic columns with a nonbasic column at its other bound.
    std::vector<int> other = cols;
    for (int j = 0; j < n; ++j) {
      if (other[j] == QV_BASTYPE_ATLO && m->upper[j] < kInf && m->lower[j] > -kInf) {
        other[j] = QV_BASTYPE_ATUP;
        break;
      }
    }
    out.push_back(resolve(m, other, rows, fresh));
    seen->push_back(counts(m));

    // The slack basis: other basic columns.
    std::vector<int> slackCols(n), slackRows(rowCount);
    for (int j = 0; j < n; ++j) {
      if (m->lower[j] > -kInf)
        slackCols[j] = QV_BASTYPE_ATLO;
      else
        slackCols[j] = m->upper[j] < kInf ? QV_BASTYPE_ATUP : QV_BASTYPE_FNUL;
    }
    for (int i = 0; i < rowCount; ++i) slackRows[i] = i;
    const Counts before = counts(m);
    out.push_back(resolve(m, slackCols, slackRows, fresh));
    seen->push_back(before);
    seen->push_back(counts(m));
    return out;
  }

  QuorvModel* fresh_ = nullptr;
};

void BasisReload::check_reloads() {
  std::vector<Counts> keptSeen, freshSeen;
  const std::vector<Outcome> a = run(model_, false, &keptSeen);
  const std::vector<Outcome> b = run(fresh_, true, &freshSeen);
  ASSERT_EQ(a.size(), b.size());
  for (size_t t = 0; t < a.size(); ++t)
    EXPECT_TRUE(same(a[t], b[t])) << "solve " << t << ": " << a[t] << " against " << b[t];

  // The first load of the node's basis is factorized, each later one is put
  // back; the same basic columns with another nonbasic bound are put back as
  // well; the slack basis is factorized.
  const int64_t trials = static_cast<int64_t>(a.size()) - 2;
  ASSERT_EQ(keptSeen.size(), 4u);
  EXPECT_GE(keptSeen[0].restores, trials - 1);
  EXPECT_GT(keptSeen[1].restores, keptSeen[0].restores);
  EXPECT_EQ(keptSeen[3].restores, keptSeen[2].restores);
  EXPECT_GT(keptSeen[3].runs, keptSeen[2].runs);
  for (const Counts& c : freshSeen) EXPECT_EQ(c.restores, 0);
  EXPECT_LE(keptSeen[0].runs + trials - 1, freshSeen[0].runs);
}

// A basis solve after a run (the tableau rows of a cut pass) gets the run's
// last factorization back instead of factorizing the final basis again, and
// answers bit for bit as a new factorization does.
void BasisReload::check_basis_solves() {
  for (QuorvModel* m : {model_, fresh_}) {
    int status = -1;
    ASSERT_EQ(QVoptimize(m, kDual, &status), 0);
    ASSERT_EQ(status, QV_STATUS_OPTIMUM);
    ASSERT_NE(m->spxWork, nullptr);
  }
  lu_drop_kept(fresh_->spxWork->lu);
  const Counts kept0 = counts(model_), fresh0 = counts(fresh_);
  const int rows = model_->numRows;
  for (int r : {0, rows / 2, rows - 1}) {
    const double one = 1.0;
    int lenA = -1, lenB = -1;
    std::vector<int> idxA(rows), idxB(rows);
    std::vector<double> valA(rows), valB(rows);
    ASSERT_EQ(QVdoBTRAN(model_, 1, &r, &one, &lenA, idxA.data(), valA.data()), 0);
    ASSERT_EQ(QVdoBTRAN(fresh_, 1, &r, &one, &lenB, idxB.data(), valB.data()), 0);
    ASSERT_EQ(lenA, lenB) << "row " << r;
    idxA.resize(lenA), idxB.resize(lenB), valA.resize(lenA), valB.resize(lenB);
    EXPECT_EQ(idxA, idxB) << "row " << r;
    EXPECT_EQ(std::memcmp(valA.data(), valB.data(), valA.size() * sizeof(double)), 0) << "row " << r;
  }
  EXPECT_EQ(counts(model_).restores, kept0.restores + 1);
  EXPECT_EQ(counts(model_).runs, kept0.runs);
  EXPECT_EQ(counts(fresh_).restores, 0);
  EXPECT_EQ(counts(fresh_).runs, fresh0.runs + 1);
}

// One change of the model between two loads of the same basis.
struct Change {
  const char* name;
  // Applies the change to the model; `cols` and `rows` are the basis to
  // load afterwards and grow with the model.
  void (*apply)(QuorvModel* m, std::vector<int>* cols, std::vector<int>* rows);
  bool keepsFactor;  // the factorization of the basis reads nothing it changed
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

// The first structural column basic in the loaded basis that has an entry.
int first_basic_column(const QuorvModel* m, const std::vector<int>& cols) {
  for (int j = 0; j < m->numCols; ++j)
    if (cols[j] >= 0 && m->colLen[j] > 0) return j;
  return -1;
}

const Change kChanges[] = {
    {"BoundsOfAColumnMoved",
     [](QuorvModel* m, std::vector<int>* cols, std::vector<int>*) {
       // A nonbasic column with both bounds finite gets a wider range.
       for (int j = 0; j < m->numCols; ++j) {
         if ((*cols)[j] >= 0 || m->upper[j] >= kInf || m->lower[j] <= -kInf) continue;
         const double up = m->upper[j] + 1.0;
         ASSERT_EQ(QVmodifyUpperBounds(m, 1, &j, &up), 0);
         return;
       }
       const int j = 0;
       const double lo = m->lower[0] - 1.0;
       ASSERT_EQ(QVmodifyLowerBounds(m, 1, &j, &lo), 0);
     },
     true},
    {"EntryOfABasicColumnChanged",
     [](QuorvModel* m, std::vector<int>* cols, std::vector<int>*) {
       const int j = first_basic_column(m, *cols);
       ASSERT_GE(j, 0);
       const int64_t at = m->colStart[j];
       ASSERT_EQ(QVmodifyAij(m, m->rowIndex[at], j, m->aValues[at] * (1.0 + 0x1p-20)), 0);
     },
     false},
    {"CutRowAdded",
     [](QuorvModel* m, std::vector<int>* cols, std::vector<int>* rows) {
       // A row over two basic columns that the optimum keeps, its slack basic.
       const int j = first_basic_column(m, *cols);
       ASSERT_GE(j, 0);
       const int starts[2] = {0, 1};
       const double one = 1.0, big = 1e9;
       ASSERT_EQ(QVaddConstraints(m, 1, "L", nullptr, starts, &one, &j, &big), 0);
       rows->push_back(static_cast<int>(rows->size()));
     },
     false},
};

// The node's basis loaded, solved, the model changed, the basis loaded again
// and solved, on a model that keeps factorizations and on one that has every
// solve factorize anew: each solve ends bit for bit alike, and the second
// load gets the kept factor back when the change left what the
// factorization reads alone.
class ChangedModel : public mpstest::SharedFileTest {
 protected:
  // The two solves after the loads; `restores` receives what the second
  // one put back (0 when the work object was replaced).
  std::vector<Outcome> run(const Change& change, bool fresh, int64_t* restores) {
    std::vector<Outcome> out;
    int rc = -1;
    QuorvModel* m = QVcreateModel(env_, &rc);
    EXPECT_NE(m, nullptr);
    if (m == nullptr) return out;
    EXPECT_EQ(QVreadMPSFile(m, path_.c_str(), 1), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_LP_PRELEVEL, 0), 0);
    int status = -1;
    EXPECT_EQ(QVoptimize(m, kDual, &status), 0);
    EXPECT_EQ(status, QV_STATUS_OPTIMUM);
    std::vector<int> cols(m->numCols), rows(m->numRows);
    EXPECT_EQ(QVgetBasis(m, cols.data(), rows.data()), 0);
    for (int round = 0; round < 2 && !HasFatalFailure(); ++round) {
      if (round == 1) change.apply(m, &cols, &rows);
      if (HasFatalFailure()) break;
      EXPECT_EQ(QVloadBasis(m, cols.data(), rows.data()), 0);
      if (fresh && m->spxWork != nullptr) {
        lu_drop_kept(m->spxWork->lu);
        m->spxWork->keepNextFactor = 0;
      }
      const Counts before = counts(m);
      const SimplexWork* work = m->spxWork;
      Outcome o;
      o.code = QVoptimize(m, kDual, &o.status);
      QVgetInfo(m, QV_IINFO_SIM_ITER, &o.iters);
      QVgetInfo(m, QV_DINFO_POBJ, &o.obj);
      o.x.assign(m->numCols, 0.0);
      if (o.status == QV_STATUS_OPTIMUM) {
        EXPECT_EQ(QVgetPrimalSolution(m, o.x.data()), 0);
      }
      out.push_back(o);
      const bool sameWork = work != nullptr && m->spxWork == work;
      *restores = sameWork ? counts(m).restores - before.restores : 0;
    }
    QVdeleteModel(&m);
    return out;
  }

  void check_changes() {
    for (const Change& change : kChanges) {
      SCOPED_TRACE(change.name);
      int64_t keptRestores = -1, freshRestores = -1;
      const std::vector<Outcome> a = run(change, false, &keptRestores);
      const std::vector<Outcome> b = run(change, true, &freshRestores);
      if (HasFatalFailure()) return;
      ASSERT_EQ(a.size(), 2u);
      ASSERT_EQ(b.size(), 2u);
      for (size_t t = 0; t < a.size(); ++t)
        EXPECT_TRUE(same(a[t], b[t])) << "solve " << t << ": " << a[t] << " against " << b[t];
      EXPECT_EQ(freshRestores, 0);
      if (change.keepsFactor) {
        EXPECT_GE(keptRestores, 1) << "the loaded basis's factor comes back";
      }
    }
  }
};

TEST_P(ChangedModel, SecondLoadEndsAsWithNewFactorizations) {
  open_case(GetParam().optimum == 0 ? "netlib" : "miplib3", ".mps", 1);
  if (!IsSkipped() && !HasFatalFailure()) check_changes();
}

// The optimum field only picks the folder here: 0 Netlib, 1 MIPLIB 3.
INSTANTIATE_TEST_SUITE_P(Models, ChangedModel,
                         ::testing::Values(mpstest::SharedCase{"afiro", 0},
                                           mpstest::SharedCase{"sc105", 0},
                                           mpstest::SharedCase{"p0033", 1},
                                           mpstest::SharedCase{"lseu", 1}),
                         mpstest::shared_case_name<::testing::TestParamInfo<mpstest::SharedCase>>);

// A MIP search frees its working model's work object before a node solve
// and solves from the stored basis: the trials below do so with the model's
// MIP-active flag set. The factorizations the freed object kept stay on the
// model, and the next object puts them back; every trial ends bit for bit
// as on a model that drops them before each solve. Outside a search, freeing
// the solver memory leaves nothing behind.
class FreedWork : public mpstest::SharedFileTest {
 protected:
  std::vector<Outcome> run(bool drop, int64_t* restores) {
    std::vector<Outcome> out;
    *restores = 0;
    int rc = -1;
    QuorvModel* m = QVcreateModel(env_, &rc);
    EXPECT_NE(m, nullptr);
    if (m == nullptr) return out;
    EXPECT_EQ(QVreadMPSFile(m, path_.c_str(), 1), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_LP_PRELEVEL, 0), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_SPLEX_SCALE, 0), 0);
    int status = -1;
    EXPECT_EQ(QVoptimize(m, kDual, &status), 0);
    EXPECT_EQ(status, QV_STATUS_OPTIMUM);
    const int n = m->numCols;
    std::vector<int> cols(n), rows(m->numRows);
    std::vector<double> x(n);
    EXPECT_EQ(QVgetBasis(m, cols.data(), rows.data()), 0);
    EXPECT_EQ(QVgetPrimalSolution(m, x.data()), 0);
    m->LPPam->mipActive = 1;
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_SOLVER_RESTART, 0), 0);
    int tried = 0;
    for (int j = 0; j < n && tried < kColumnsTried; ++j) {
      const double lo = m->lower[j];
      const double up = m->upper[j];
      if (cols[j] < 0 || !(x[j] > lo + 1e-6 && x[j] < up - 1e-6)) continue;
      ++tried;
      const double down = std::floor(x[j]) >= lo ? std::floor(x[j]) : lo;
      // Twice on the same side: the second trial factorizes what the first
      // did, on another work object.
      for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(QVmodifyUpperBounds(m, 1, &j, &down), 0);
        QVfreeSolverMemory(m);
        if (drop) spx_drop_kept_factors(m);
        EXPECT_EQ(m->spxWork, nullptr);
        EXPECT_EQ(QVloadBasis(m, cols.data(), rows.data()), 0);
        Outcome o;
        o.code = QVoptimize(m, kDual, &o.status);
        QVgetInfo(m, QV_IINFO_SIM_ITER, &o.iters);
        QVgetInfo(m, QV_DINFO_POBJ, &o.obj);
        o.x.assign(n, 0.0);
        if (o.status == QV_STATUS_OPTIMUM) {
          EXPECT_EQ(QVgetPrimalSolution(m, o.x.data()), 0);
        }
        out.push_back(o);
        *restores += counts(m).restores;
        EXPECT_EQ(QVmodifyUpperBounds(m, 1, &j, &up), 0);
      }
    }
    EXPECT_GT(tried, 0);
    m->LPPam->mipActive = 0;
    QVfreeSolverMemory(m);
    EXPECT_EQ(m->spxKeptFactors, nullptr) << "outside a search nothing stays behind";
    QVdeleteModel(&m);
    return out;
  }
};

TEST_P(FreedWork, KeptFactorsOutliveTheWorkObjectAndChangeNothing) {
  open_case(GetParam().optimum == 0 ? "netlib" : "miplib3", ".mps", 1);
  if (IsSkipped() || HasFatalFailure()) return;
  int64_t keptRestores = 0, droppedRestores = 0;
  const std::vector<Outcome> a = run(false, &keptRestores);
  const std::vector<Outcome> b = run(true, &droppedRestores);
  ASSERT_EQ(a.size(), b.size());
  for (size_t t = 0; t < a.size(); ++t)
    EXPECT_TRUE(same(a[t], b[t])) << "trial " << t << ": " << a[t] << " against " << b[t];
  EXPECT_EQ(droppedRestores, 0);
  EXPECT_GE(keptRestores, static_cast<int64_t>(a.size() / 2)) << "each repeated trial restores";
}

// The optimum field only picks the folder here: 0 Netlib, 1 MIPLIB 3.
INSTANTIATE_TEST_SUITE_P(Models, FreedWork,
                         ::testing::Values(mpstest::SharedCase{"sc105", 0},
                                           mpstest::SharedCase{"p0033", 1},
                                           mpstest::SharedCase{"lseu", 1},
                                           mpstest::SharedCase{"p0282", 1}),
                         mpstest::shared_case_name<::testing::TestParamInfo<mpstest::SharedCase>>);

class NetlibReload : public BasisReload {};
class MiplibReload : public BasisReload {};

TEST_P(NetlibReload, KeptFactorEndsEveryTrialAsANewOne) {
  open("netlib");
  if (!IsSkipped() && !HasFatalFailure()) check_reloads();
}

// The LP relaxations of small MIPs, tried on their fractional columns.
TEST_P(MiplibReload, KeptFactorEndsEveryTrialAsANewOne) {
  open("miplib3");
  if (!IsSkipped() && !HasFatalFailure()) check_reloads();
}

TEST_P(NetlibReload, BasisSolvesAfterARunGetItsLastFactorBack) {
  open("netlib");
  if (!IsSkipped() && !HasFatalFailure()) check_basis_solves();
}

TEST_P(MiplibReload, BasisSolvesAfterARunGetItsLastFactorBack) {
  open("miplib3");
  if (!IsSkipped() && !HasFatalFailure()) check_basis_solves();
}

INSTANTIATE_TEST_SUITE_P(Models, NetlibReload,
                         ::testing::Values(mpstest::SharedCase{"afiro", 0},
                                           mpstest::SharedCase{"sc105", 0},
                                           mpstest::SharedCase{"adlittle", 0},
                                           mpstest::SharedCase{"share2b", 0},
                                           mpstest::SharedCase{"scagr25", 0}),
                         mpstest::shared_case_name<::testing::TestParamInfo<mpstest::SharedCase>>);
INSTANTIATE_TEST_SUITE_P(Models, MiplibReload,
                         ::testing::Values(mpstest::SharedCase{"p0033", 0},
                                           mpstest::SharedCase{"lseu", 0},
                                           mpstest::SharedCase{"p0282", 0}),
                         mpstest::shared_case_name<::testing::TestParamInfo<mpstest::SharedCase>>);

}  // namespace
