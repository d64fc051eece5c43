// Upkeep of the presolve copy: one row's activity records under added,
// removed and changed terms, the row test that reads them, the acceptance of
// a coefficient made by a substitution, and room made inside a row or column
// of a matrix copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "column_lp.h"
#include "mip_work.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "quorv.h"

namespace {

// The activity records of a copy of `rows` rows, with nothing else.
struct Rows {
  explicit Rows(int32_t rows)
      : nnz(rows), minf(rows), maxf(rows), smin(rows), smax(rows), sense(rows), flags(rows) {
    lp.nrows = rows;
    lp.row_nnz = nnz.data();
    lp.min_finite = minf.data();
    lp.max_finite = maxf.data();
    lp.rhs_minus_min = smin.data();
    lp.rhs_minus_max = smax.data();
    lp.row_sense = sense.data();
    lp.row_flags = flags.data();
  }
  BbLpData lp{};
  std::vector<int32_t> nnz, minf, maxf;
  std::vector<double> smin, smax;
  std::vector<int32_t> sense;
  std::vector<int16_t> flags;
};

TEST(ActivityTerms, ChangesKeepTheRecordsOfTheSameTerms) {
  Rows a(1), b(1);
  mippresl_add_activity_term(&a.lp, 0, 0.0, 1, 4, 1, 1);
  EXPECT_EQ(a.nnz[0], 0);
  // 2 -> -3 on a column in [1, 4] is the removal and the addition.
  mippresl_add_activity_term(&a.lp, 0, 2.0, 1, 4, 1, 1);
  mippresl_update_activity_bounds(&a.lp, 0, 2.0, -3.0, 1, 4, 1, 1);
  mippresl_add_activity_term(&b.lp, 0, -3.0, 1, 4, 1, 1);
  EXPECT_EQ(a.nnz[0], b.nnz[0]);
  EXPECT_EQ(a.minf[0], b.minf[0]);
  EXPECT_EQ(a.maxf[0], b.maxf[0]);
  EXPECT_DOUBLE_EQ(a.smin[0], b.smin[0]);
  EXPECT_DOUBLE_EQ(a.smax[0], b.smax[0]);
  // -3 -> 0 takes the term out.
  mippresl_update_activity_bounds(&a.lp, 0, -3.0, 0.0, 1, 4, 1, 1);
  EXPECT_EQ(a.nnz[0], 0);
  EXPECT_EQ(a.minf[0], 0);
  EXPECT_DOUBLE_EQ(a.smin[0], 0.0);
}

TEST(ActivityTerms, RowTestReadsTheRecords) {
  const struct {
    int32_t sense;
    int32_t nnz, minf, maxf;
    double smin, smax;
    int16_t flags;
    int expect;
  } cases[] = {
      {BB_SENSE_E, 0, 0, 0, 0.0, 0.0, 0, 1},    // empty row, b = 0: redundant
      {BB_SENSE_E, 0, 0, 0, 1.0, 1.0, 0, -1},   // empty row, b = 1: infeasible
      // L row, slack the only infinite maximum term: max activity b + 1e-9
      {BB_SENSE_L, 2, 1, 1, 5.0, -1e-9, 0, 1},
      {BB_SENSE_L, 2, 1, 1, 5.0, -1e-7, 0, 0},  // b + 1e-7: neither
      {BB_SENSE_L, 2, 1, 1, 5.0, -1e-9, BB_ROW_STALE, 0},  // stale sums are not read
  };
  for (const auto& c : cases) {
    Rows r(1);
    r.sense[0] = c.sense;
    r.nnz[0] = c.nnz;
    r.minf[0] = c.minf;
    r.maxf[0] = c.maxf;
    r.smin[0] = c.smin;
    r.smax[0] = c.smax;
    r.flags[0] = c.flags;
    EXPECT_EQ(mippresl_check_row_activity(&r.lp, 0, 1e-7, 1e-10), c.expect) << c.smax;
  }
}

// The sums of x + 2y - z <= 7.3 without x, y in [0, 1.7], z in [-0.4, 3]:
// right-hand side less the minimum 2*0 - 3 and the maximum 2*1.7 + 0.4, over
// y, z and the slack, whatever x's term is. Taking a huge term of x back out
// of the stored sums would lose the other terms.
TEST(ActivityTerms, RowWithoutAColumnPastAHugeTerm) {
  constexpr double kInf = 1e30;
  const struct {
    const char* name;
    double a, l, u;
  } cases[] = {
      {"x in [0, 4]", 1, 0, 4},
      {"x in [-1e20, 4]", 1, -1e20, 4},
      {"x in [0, 1e20]", 1, 0, 1e20},
      {"-x in [-1e20, 1e20]", -1, -1e20, 1e20},
      {"1e15 x in [0, 1]", 1e15, 0, 1},
      {"x free", 1, -kInf, kInf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const presolvetest::WorkLp lp{1,
                                  "L",
                                  {7.3},
                                  {presolvetest::Col{0, c.l, c.u, {{0, c.a}}},
                                   presolvetest::Col{0, 0, 1.7, {{0, 2}}},
                                   presolvetest::Col{0, -0.4, 3, {{0, -1}}}}};
    presolvetest::MipWork m(lp, {});
    const BbBound own{c.l, c.u, c.l > -1e28, c.u < 1e28};
    const BbTerms rest = mippresl_row_rest(&m.w, 0, 0, c.a, own);
    EXPECT_NEAR(rest.minus_min, 7.3 + 3, 1e-12);
    EXPECT_NEAR(rest.minus_max, 7.3 - 3.4 - 0.4, 1e-12);
    EXPECT_EQ(rest.min_finite, 3);
    EXPECT_EQ(rest.max_finite, 2);
    EXPECT_EQ(rest.terms, 3);
  }
}

TEST(ActivityTerms, SubstitutedCoefficientAcceptance) {
  EXPECT_EQ(mippresl_accept_coefficient(3, 5e7, 1, 1e-10, 1e-7, 100), 1);
  EXPECT_EQ(mippresl_accept_coefficient(4, 5e7, 1, 1e-10, 1e-7, 100), 0);
  EXPECT_EQ(mippresl_accept_coefficient(4, 1e-16, 1, 1e-10, 1e-7, 100), 2);
  EXPECT_EQ(mippresl_accept_coefficient(4, 1e-8, 1, 1e-10, 1e-7, 100), 0);
}

// A row-wise matrix of three rows over four columns with spare room.
struct Matrix {
  Matrix() : cols(4, 1), flags(3, 0) {
    lp.nrows = 3;
    lp.row_flags = flags.data();
    lp.row_matrix = lmatrix_create(3, 3, 12);
    LMatrix* m = lp.row_matrix;
    const int32_t starts[] = {0, 2, 5, 7};
    const int32_t idx[] = {0, 1, 0, 2, 3, 1, 3};
    const double val[] = {1, 2, 3, 0, 4, 5, 6};
    for (int k = 0; k < 4; ++k) m->start[k] = starts[k];
    for (int k = 0; k < 7; ++k) {
      m->index[k] = idx[k];
      m->value[k] = val[k];
    }
  }
  ~Matrix() { lmatrix_free(&lp.row_matrix); }
  // Row i's (index, value) pairs as a flat list.
  std::vector<double> row(int32_t i) const {
    std::vector<double> out;
    const LMatrix* m = lp.row_matrix;
    for (int32_t e = m->start[i]; e < m->start[i + 1]; ++e) {
      out.push_back(m->index[e]);
      out.push_back(m->value[e]);
    }
    return out;
  }
  BbLpData lp{};
  std::vector<int32_t> cols;
  std::vector<int16_t> flags;
};

TEST(MakeRoom, RowFreesItsDeadEntriesFirstThenMovesTheLaterRows) {
  Matrix m;
  // Row 1 holds a zero entry: one slot needs nothing moved.
  ASSERT_EQ(mippresl_make_room_in_row(&m.lp, m.cols.data(), 1, 1), 1);
  EXPECT_EQ(m.row(1), (std::vector<double>{0, 3, 3, 4, 0, 0}));
  EXPECT_EQ(m.lp.row_matrix->start[3], 7);
  // Column 3 removed: row 1 gives both its dead entries, a third slot moves
  // row 2 up by one.
  m.cols[3] = -1;
  ASSERT_EQ(mippresl_make_room_in_row(&m.lp, m.cols.data(), 1, 3), 1);
  EXPECT_EQ(m.row(1), (std::vector<double>{0, 3, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(m.row(2), (std::vector<double>{1, 5, 3, 6}));
  EXPECT_EQ(m.lp.row_matrix->start[3], 8);
  // A removed previous row gives its slots.
  m.flags[0] = BB_ROW_DROPPED;
  ASSERT_EQ(mippresl_make_room_in_row(&m.lp, m.cols.data(), 1, 5), 1);
  EXPECT_EQ(m.lp.row_matrix->start[1], 0);
  EXPECT_EQ(m.lp.row_matrix->start[3], 8);
  // No room left anywhere.
  EXPECT_EQ(mippresl_make_room_in_row(&m.lp, m.cols.data(), 2, 20), 0);
}

}  // namespace

namespace {

// The MIP presolve copy of a model of columns (cost, lower, upper, entries).
struct Copy {
  Copy(const char* types, std::vector<double> b, std::vector<presolvetest::Col> cols) : rhs(b) {
    int code = -1;
    env = QVcreateEnv(&code, nullptr);
    model = QVcreateModel(env, &code);
    for (const presolvetest::Col& c : cols) {
      cost.push_back(c.c);
      lower.push_back(c.l);
      upper.push_back(c.u);
      nrows.push_back(static_cast<int32_t>(c.e.size()));
    }
    const int n = static_cast<int>(cols.size()), m = static_cast<int>(b.size());
    built = presolvetest::load_columns(model, 1, types, b, cols) == 0 &&
            bblpdata_build(model, 0, 1, &lp, 0, 0, 0, 1e-12, 0, 0) == 0;
    std::vector<double> scratch(2 * n + m + 1);
    built = built && bblpdata_init_activities(&lp, model, scratch.data(), 0, nullptr, nullptr,
                                              nullptr) == 1;
    work = MipPresolveWork{nullptr, lower.data(), upper.data(), rhs.data(), cost.data(),
                           nrows.data(), &lp, nullptr, nullptr, nullptr, nullptr, 0};
  }
  ~Copy() {
    bblpdata_free(&lp);
    QVdeleteEnv(&env);
  }
  QuorvEnv* env = nullptr;
  QuorvModel* model = nullptr;
  BbLpData lp{};
  bool built = false;
  std::vector<double> rhs, cost, lower, upper;
  std::vector<int32_t> nrows;
  MipPresolveWork work{};
};

TEST(ImpliedBounds, RowsWithASecondInfiniteTermImplyNothing) {
  // x in [0, 10] in rows whose other column y is free.
  Copy c("LG", {4, -4}, {{0, 0, 10, {{0, 1}, {1, 1}}}, {0, -1e30, 1e30, {{0, 1}, {1, -1}}}});
  ASSERT_TRUE(c.built);
  double lo = 0, up = 0;
  EXPECT_EQ(mippresl_implied_column_bounds(&c.lp, nullptr, c.lower.data(), c.upper.data(), 0,
                                           nullptr, &lo, &up),
            0);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(up, 10);
  // With y in [1, 2] the first row bounds x by 3 from above.
  c.lower[1] = 1;
  c.upper[1] = 2;
  bblpdata_recompute_row(&c.lp, c.rhs.data(), c.lower.data(), c.upper.data(), nullptr, nullptr,
                         nullptr, 0, nullptr);
  bblpdata_recompute_row(&c.lp, c.rhs.data(), c.lower.data(), c.upper.data(), nullptr, nullptr,
                         nullptr, 1, nullptr);
  EXPECT_EQ(mippresl_implied_column_bounds(&c.lp, nullptr, c.lower.data(), c.upper.data(), 0,
                                           nullptr, &lo, &up),
            4);
  EXPECT_DOUBLE_EQ(up, 3);
}

TEST(ImpliedBounds, SmallBoundThatDoesNotImproveIsKeptALargeOneDropped) {
  // x + y <= b with y in [0, 1] implies x <= b; x's own upper bound is 1e-5.
  const struct {
    double b;
    int has_upper;
    double upper;
  } cases[] = {{5e-5, 1, 5e-5}, {5e-3, 0, 1e-5}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.b);
    Copy c("L", {k.b}, {{0, 0, 1e-5, {{0, 1}}}, {0, 0, 1, {{0, 1}}}});
    ASSERT_TRUE(c.built);
    ColumnBounds out{};
    mippresl_column_bounds_from_rows(&c.work, 0, 0, 0.0, &out);
    EXPECT_EQ(out.has_upper, k.has_upper);
    EXPECT_DOUBLE_EQ(out.upper, k.upper);
    EXPECT_EQ(out.has_lower, 0);
  }
}

TEST(ImpliedBounds, TheObjectiveBoundedByTheCutoffBoundsAColumn) {
  // min x + y with y in [0, 1] and cutoff 3: x <= 3 - 0; x unbounded above
  // and in a row x + y - z <= 100 with z free, which implies nothing.
  Copy c("L", {100},
         {{1, 0, 1e30, {{0, 1}}}, {1, 0, 1, {{0, 1}}}, {0, -1e30, 1e30, {{0, -1}}}});
  ASSERT_TRUE(c.built);
  ColumnBounds out{};
  mippresl_column_bounds_from_rows(&c.work, 0, 1, 3.0, &out);
  EXPECT_EQ(out.has_upper, 1);
  EXPECT_DOUBLE_EQ(out.upper, 3);
  EXPECT_EQ(out.upper_source, BOUND_SOURCE_OBJECTIVE);
  mippresl_column_bounds_from_rows(&c.work, 0, 0, 3.0, &out);
  EXPECT_EQ(out.has_upper, 0);
}

// A MIP presolve copy of three binaries with the rows given, classified.
struct ClassifiedCopy {
  ClassifiedCopy(const char* types, std::vector<double> b, std::vector<presolvetest::Col> cols) {
    int code = -1;
    env = QVcreateEnv(&code, nullptr);
    model = QVcreateModel(env, &code);
    EXPECT_EQ(presolvetest::load_columns(model, 1, types, b, cols), 0);
    EXPECT_EQ(QVloadVarType(model, std::string(cols.size(), 'B').c_str()), 0);
    EXPECT_EQ(bblpdata_build(model, 1, 1, &lp, 0, 0, 0, 1e-10, 0, 0), 0);
    EXPECT_EQ(bbipdata_build(model, &lp, 1, 0, 0, 1e-10, 1e-6, &ip, 1, nullptr), 0);
    rhs.assign(lp.nrows + 1, 0.0);
    bblpdata_compute_activities(&lp, model, rhs.data(), 0, lp.lower, lp.upper, ip.col_to_int,
                                ip.int_lower, ip.int_upper);
    rhs = b;
    work.lp = &lp;
    work.intdata = &ip;
    work.col_lower = lp.lower;
    work.col_upper = lp.upper;
    work.row_rhs = rhs.data();
    params.feasTol = 1e-7;
    params.zeroTol = 1e-7;
    std::vector<int32_t> ints(lp.ncols + 1);
    std::vector<double> reals(2 * lp.ncols + 1);
    result = mippresl_classify_rows(&work, &params, ints.data(), reals.data(), &status);
  }
  ~ClassifiedCopy() {
    bbipdata_free(&ip);
    bblpdata_free(&lp);
    QVdeleteEnv(&env);
  }
  // Row i's coefficient of column j in the row-wise and column-wise copies.
  double row_coef(int32_t i, int32_t j) const { return coef(lp.row_matrix, i, j); }
  double col_coef(int32_t i, int32_t j) const { return coef(lp.col_matrix, j, i); }
  static double coef(const LMatrix* mat, int32_t v, int32_t k) {
    for (int32_t p = mat->start[v]; p < mat->start[v + 1]; ++p)
      if (mat->index[p] == k) return mat->value[p];
    return 0.0;
  }

  QuorvEnv* env = nullptr;
  QuorvModel* model = nullptr;
  BbLpData lp{};
  BbIpData ip{};
  MipParamBlock params{};
  MipPresolveWork work{};
  std::vector<double> rhs;
  int32_t status = 0;
  int result = -1;
};

TEST(ClassifyRows, ReversedPlantLocationEqualityIsTurnedAround) {
  // x0 + x1 + x2 + 2 x3 = 3 over binaries reads as a plant-location row
  // only negated; a second row x0 + x1 >= 3 proves the model infeasible, and
  // then the row is left as classified.
  struct Case {
    const char* name;
    std::vector<double> b;
    bool infeasible;
  };
  const Case cases[] = {{"feasible", {3, 0}, false}, {"infeasible", {3, 3}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClassifiedCopy cc("EG", c.b,
                      {{0, 0, 1, {{0, 1}, {1, 1}}}, {0, 0, 1, {{0, 1}, {1, 1}}},
                       {0, 0, 1, {{0, 1}}}, {0, 0, 1, {{0, 2}}}});
    EXPECT_EQ(cc.result, 0);
    EXPECT_EQ(cc.status < 0, c.infeasible);
    const double sign = c.infeasible ? 1.0 : -1.0;
    EXPECT_EQ(cc.lp.row_type[0], c.infeasible ? RC_PLANTLOC_REV : RC_PLANTLOC);
    EXPECT_EQ(cc.row_coef(0, 0), sign);
    EXPECT_EQ(cc.row_coef(0, 3), sign * 2);
    EXPECT_EQ(cc.col_coef(0, 3), sign * 2);
    EXPECT_EQ(cc.rhs[0], sign * 3);
    EXPECT_EQ((cc.lp.row_flags[0] & BB_ROW_STALE) != 0, !c.infeasible);
    // The second row keeps its orientation.
    EXPECT_EQ(cc.row_coef(1, 0), 1);
    EXPECT_EQ(cc.col_coef(1, 0), 1);
  }
}

}  // namespace
