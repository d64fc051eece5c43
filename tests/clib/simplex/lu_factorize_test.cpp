// Factorization of a table of bases: the result code, the accuracy of the
// solves against a dense reference, the absence of fill-in where singletons
// suffice, the threshold, and the regrowth of a file that is too small.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "clib/simplex/lu_factor.h"
#include "lu_test_util.h"

namespace {

using lutest::Dense;

struct BasisCase {
  std::string name;
  std::function<Dense()> make;
  std::vector<std::pair<int32_t, int32_t>> explicitZeros;
  int expected;     // result of lu_factor
  bool noFill;      // factors hold exactly the entries of B plus the unit entries
};

Dense identity(int32_t m) {
  Dense d(m, m);
  for (int32_t i = 0; i < m; ++i) d.at(i, i) = 1.0;
  return d;
}

Dense lower_triangular(int32_t m) {
  qv_srand(11);
  Dense d(m, m);
  for (int32_t j = 0; j < m; ++j) {
    d.at(j, j) = lutest::rand_uniform(1.0, 4.0);
    for (int32_t i = j + 1; i < m; ++i)
      if (qv_rand() % 3 == 0) d.at(i, j) = lutest::rand_uniform(-2.0, 2.0);
  }
  return d;
}

Dense transpose(const Dense& d) {
  Dense t(d.cols, d.rows);
  for (int32_t i = 0; i < d.rows; ++i)
    for (int32_t j = 0; j < d.cols; ++j) t.at(j, i) = d.at(i, j);
  return t;
}

Dense permuted_triangular(int32_t m) {
  Dense tri = lower_triangular(m);
  qv_srand(23);
  std::vector<int32_t> rp(m), cp(m);
  for (int32_t i = 0; i < m; ++i) rp[i] = cp[i] = i;
  for (int32_t i = m - 1; i > 0; --i) {
    std::swap(rp[i], rp[lutest::rand_below(i + 1)]);
    std::swap(cp[i], cp[lutest::rand_below(i + 1)]);
  }
  Dense d(m, m);
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j < m; ++j) d.at(rp[i], cp[j]) = tri.at(i, j);
  return d;
}

Dense dense_random(int32_t m, uint32_t seed) {
  qv_srand(seed);
  Dense d(m, m);
  for (auto& v : d.a) v = lutest::rand_uniform(-1.0, 1.0);
  return d;
}

// Dense diagonal blocks with a few unit columns between them.
Dense dense_blocks() {
  const int32_t sizes[] = {5, 1, 7, 1, 4};
  int32_t m = 0;
  for (int32_t s : sizes) m += s;
  Dense d(m, m);
  qv_srand(5);
  int32_t at = 0;
  for (int32_t s : sizes) {
    for (int32_t i = 0; i < s; ++i)
      for (int32_t j = 0; j < s; ++j) d.at(at + i, at + j) = lutest::rand_uniform(-1.0, 1.0);
    at += s;
  }
  return d;
}

// A dense first row and column with a diagonal: pivoting on the corner
// first would fill the whole matrix.
Dense arrowhead(int32_t m) {
  Dense d(m, m);
  for (int32_t i = 0; i < m; ++i) {
    d.at(i, i) = 4.0 + i;
    d.at(0, i) = 1.0;
    d.at(i, 0) = 1.0;
  }
  d.at(0, 0) = 100.0;
  return d;
}

Dense random_sparse(int32_t m, uint32_t seed) {
  qv_srand(seed);
  Dense d(m, m);
  for (int32_t j = 0; j < m; ++j) {
    d.at(j, j) = lutest::rand_uniform(1.0, 2.0);
    for (int k = 0; k < 3; ++k) d.at(lutest::rand_below(m), j) = lutest::rand_uniform(-1.0, 1.0);
  }
  return d;
}

Dense with_empty_row() {
  Dense d = random_sparse(8, 3);
  for (int32_t j = 0; j < 8; ++j) d.at(5, j) = 0.0;
  return d;
}

Dense with_empty_column() {
  Dense d = random_sparse(8, 4);
  for (int32_t i = 0; i < 8; ++i) d.at(i, 2) = 0.0;
  return d;
}

// Columns 0 and 1 both live in row 0 only: every row and column has an
// entry, yet the structural rank is m - 1.
Dense structurally_deficient() {
  Dense d(4, 4);
  d.at(0, 0) = 1.0;
  d.at(0, 1) = 2.0;
  d.at(1, 2) = 1.0;
  d.at(2, 2) = 1.0;
  d.at(1, 3) = 1.0;
  d.at(2, 3) = -1.0;
  d.at(3, 3) = 1.0;
  d.at(3, 2) = 1.0;
  return d;
}

Dense duplicate_columns() {
  Dense d = dense_random(6, 9);
  for (int32_t i = 0; i < 6; ++i) d.at(i, 4) = d.at(i, 1);
  return d;
}

// Column 5 is the sum of columns 0 and 3.
Dense dependent_columns() {
  Dense d = dense_random(7, 21);
  for (int32_t i = 0; i < 7; ++i) d.at(i, 5) = d.at(i, 0) + d.at(i, 3);
  return d;
}

// A triangular basis whose column 3 holds only an explicit zero.
Dense zero_column_singleton() {
  Dense d = lower_triangular(6);
  for (int32_t i = 0; i < 6; ++i) d.at(i, 3) = 0.0;
  return d;
}

// Row 2 holds only an explicit zero in column 4.
Dense zero_row_singleton() {
  Dense d = dense_random(6, 31);
  for (int32_t j = 0; j < 6; ++j) d.at(2, j) = 0.0;
  return d;
}

// Well defined but close to singular: two nearly parallel columns.
Dense near_singular() {
  Dense d = dense_random(8, 41);
  for (int32_t i = 0; i < 8; ++i) d.at(i, 6) = d.at(i, 2) * (1.0 + 1e-7 * (i + 1));
  return d;
}

std::vector<BasisCase> cases() {
  return {
      {"Identity", [] { return identity(10); }, {}, 0, true},
      {"LowerTriangular", [] { return lower_triangular(12); }, {}, 0, true},
      {"UpperTriangular", [] { return transpose(lower_triangular(12)); }, {}, 0, true},
      {"PermutedTriangular", [] { return permuted_triangular(15); }, {}, 0, true},
      {"DenseRandom", [] { return dense_random(9, 7); }, {}, 0, false},
      {"DenseBlocks", dense_blocks, {}, 0, false},
      {"Arrowhead", [] { return arrowhead(12); }, {}, 0, false},
      {"RandomSparse", [] { return random_sparse(60, 17); }, {}, 0, false},
      {"NearSingular", near_singular, {}, 0, false},
      {"EmptyRow", with_empty_row, {}, 1, false},
      {"EmptyColumn", with_empty_column, {}, 1, false},
      {"StructurallyDeficient", structurally_deficient, {}, 1, false},
      {"DuplicateColumns", duplicate_columns, {}, 1, false},
      {"DependentColumns", dependent_columns, {}, 1, false},
      {"ZeroColumnSingleton", zero_column_singleton, {{3, 3}}, 1, false},
      {"ZeroRowSingleton", zero_row_singleton, {{2, 4}}, 1, false},
  };
}

class LuFactorBases : public ::testing::TestWithParam<BasisCase> {};

TEST_P(LuFactorBases, FactorizesOrReportsSingular) {
  const BasisCase& bc = GetParam();
  const Dense d = bc.make();
  const int32_t m = d.rows;
  lutest::Store store(d, bc.explicitZeros);
  ASSERT_EQ(store.rc(), 0);
  lutest::Factor lu(store.get(), m, m, store.get()->nnz, 5, 20);
  ASSERT_EQ(lu.code(), 0);
  std::vector<int32_t> head(m);
  for (int32_t p = 0; p < m; ++p) head[p] = p;

  ASSERT_EQ(lu_factor(lu.get(), store.get(), head.data()), bc.expected);
  if (bc.expected != 0) {
    EXPECT_EQ(lu_status(lu.get()), LU_STATUS_EMPTY);
    lutest::Vec in(m), out(m);
    in.set_sparse({{0, 1.0}});
    EXPECT_EQ(lu_ftran(lu.get(), in.get(), out.get()), 4);
    return;
  }
  EXPECT_EQ(lu_status(lu.get()), LU_STATUS_FACTORED);
  EXPECT_EQ(lu_eta_count(lu.get()), 0);

  // Every pivot row and column position is used exactly once.
  std::vector<int> rowSeen(m, 0), colSeen(m, 0);
  for (int32_t k = 0; k < m; ++k) {
    ++rowSeen[lu->pivotRowSeq[k]];
    ++colSeen[lu->pivotColSeq[k]];
  }
  for (int32_t i = 0; i < m; ++i) {
    EXPECT_EQ(rowSeen[i], 1);
    EXPECT_EQ(colSeen[i], 1);
  }
  int64_t nnzB = 0;
  for (double v : d.a) nnzB += v != 0.0;
  if (bc.noFill) {
    EXPECT_EQ(lu_piv_nnz(lu.get()) + lu_mult_nnz(lu.get()), nnzB + m);
  }

  // FTRAN of the column at position p is e_p.
  const double scale = bc.name == "NearSingular" ? 1e-3 : 1e-10;
  for (int32_t p = 0; p < m; ++p) {
    lutest::Vec in(m), out(m);
    const SpxMatVec& col = store.get()->vec[head[p]];
    std::vector<std::pair<int32_t, double>> e;
    for (int32_t k = 0; k < col.count; ++k) e.push_back({col.index[k], col.value[k]});
    in.set_sparse(e);
    ASSERT_EQ(lu_ftran(lu.get(), in.get(), out.get()), 0);
    std::vector<double> x = out.dense();
    std::vector<double> unit(m, 0.0);
    unit[p] = 1.0;
    EXPECT_LT(lutest::max_abs_diff(x, unit), scale) << "position " << p;
  }

  // Dense right-hand sides against the reference, both directions.
  qv_srand(99);
  std::vector<double> rhs(m);
  for (double& v : rhs) v = lutest::rand_uniform(-1.0, 1.0);
  const Dense b = lutest::basis_matrix(store.get(), head);
  for (bool transposed : {false, true}) {
    std::vector<double> ref;
    ASSERT_TRUE(lutest::dense_solve(b, rhs, transposed, &ref));
    lutest::Vec in(m), out(m);
    in.set_dense(rhs);
    ASSERT_EQ(transposed ? lu_btran(lu.get(), in.get(), out.get())
                         : lu_ftran(lu.get(), in.get(), out.get()),
              0);
    const std::vector<double> x = out.dense();
    // Backward error for every basis; forward error where B is well conditioned.
    double residual = 0.0, normB = 0.0;
    for (int32_t i = 0; i < m; ++i) {
      double r = -rhs[i], row = 0.0;
      for (int32_t j = 0; j < m; ++j) {
        const double bij = transposed ? b.at(j, i) : b.at(i, j);
        r += bij * x[j];
        row += std::fabs(bij);
      }
      residual = std::max(residual, std::fabs(r));
      normB = std::max(normB, row);
    }
    EXPECT_LT(residual, 1e-13 * m * (normB * lutest::max_abs(x) + 1.0));
    if (bc.name != "NearSingular") {
      EXPECT_LT(lutest::max_abs_diff(x, ref), 1e-9 * (1.0 + lutest::max_abs(ref)));
    }
  }
  EXPECT_TRUE(lutest::work_arrays_zero(lu.get()));
}

INSTANTIATE_TEST_SUITE_P(Table, LuFactorBases, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

TEST(LuFactorize, IdentityTakesSingletonsOnly) {
  const Dense d = identity(20);
  lutest::Store store(d);
  lutest::Factor lu(store.get(), 20, 20, 20, 5, 10);
  std::vector<int32_t> head(20);
  // The logical columns form the slack basis.
  for (int32_t p = 0; p < 20; ++p) head[p] = 20 + p;
  ASSERT_EQ(lu_factor(lu.get(), store.get(), head.data()), 0);
  EXPECT_EQ(lu_piv_nnz(lu.get()), 20);
  EXPECT_EQ(lu_mult_nnz(lu.get()), 20);
  EXPECT_EQ(lu->factorOps, 0);
  for (int32_t r = 0; r < 20; ++r) {
    EXPECT_EQ(lu->pivRows[r].len, 1);
    EXPECT_EQ(lu->multCols[r].len, 1);
  }
  EXPECT_EQ(lu->sparseLimit, 5);
  EXPECT_EQ(lu_eta_half_avg(lu.get()), 10);
}

TEST(LuFactorize, ArrowheadAvoidsTheDenseCorner) {
  const int32_t m = 30;
  const Dense d = arrowhead(m);
  lutest::Store store(d);
  lutest::Factor lu(store.get(), m, m, store.get()->nnz, 5, 10);
  std::vector<int32_t> head(m);
  for (int32_t p = 0; p < m; ++p) head[p] = p;
  ASSERT_EQ(lu_factor(lu.get(), store.get(), head.data()), 0);
  // Markowitz leaves the dense row and column for last: no fill at all.
  const int64_t nnzB = 3 * m - 2;
  EXPECT_EQ(lu_piv_nnz(lu.get()) + lu_mult_nnz(lu.get()), nnzB + m);
}

// The lowest-merit entries are 0.01 next to a column maximum of 1: R = 7
// accepts them (2^7 * 0.01 > 1), R = 3 does not, and every multiplier of a
// Markowitz pivot then stays below 2^3.
TEST(LuFactorize, ThresholdDecidesThePivot) {
  Dense d(4, 4);
  d.at(0, 0) = 0.01;
  d.at(1, 0) = 1.0;
  d.at(0, 1) = 1.0;
  d.at(1, 1) = 2.0;
  d.at(2, 1) = 1.0;
  d.at(1, 2) = 1.0;
  d.at(2, 2) = 3.0;
  d.at(3, 2) = 1.0;
  d.at(2, 3) = 1.0;
  d.at(3, 3) = 0.01;
  lutest::Store store(d);
  std::vector<int32_t> head{0, 1, 2, 3};
  for (int32_t ratRange : {7, 3}) {
    lutest::Factor lu(store.get(), 4, 4, store.get()->nnz, 5, 10);
    lu->ratRange = ratRange;
    ASSERT_EQ(lu_factor(lu.get(), store.get(), head.data()), 0);
    const int32_t r0 = lu->pivotRowSeq[0];
    const double firstPivot = std::fabs(lu->file.val[lu->pivRows[r0].start]);
    if (ratRange == 7) {
      EXPECT_EQ(firstPivot, 0.01);
    } else {
      EXPECT_GE(firstPivot, 1.0 / 8.0);
    }
    std::vector<double> rhs{1.0, -2.0, 0.5, 3.0}, ref;
    ASSERT_TRUE(lutest::dense_solve(d, rhs, false, &ref));
    lutest::Vec in(4), out(4);
    in.set_dense(rhs);
    ASSERT_EQ(lu_ftran(lu.get(), in.get(), out.get()), 0);
    EXPECT_LT(lutest::max_abs_diff(out.dense(), ref), 1e-12);
  }
}

TEST(LuFactorize, MultipliersRespectTheThreshold) {
  const int32_t m = 25;
  const Dense d = dense_random(m, 77);
  lutest::Store store(d);
  for (int32_t ratRange : {3, 7}) {
    lutest::Factor lu(store.get(), m, m, store.get()->nnz, 5, 10);
    lu->ratRange = ratRange;
    std::vector<int32_t> head(m);
    for (int32_t p = 0; p < m; ++p) head[p] = p;
    ASSERT_EQ(lu_factor(lu.get(), store.get(), head.data()), 0);
    // A dense basis has no singletons until its last pivot.
    double largest = 0.0;
    for (int32_t k = 0; k + 1 < m; ++k) {
      const LuVec& col = lu->multCols[lu->pivotRowSeq[k]];
      for (int32_t s = col.start + 1; s < col.start + col.len; ++s)
        largest = std::max(largest, std::fabs(lu->file.val[s]));
    }
    EXPECT_LT(largest, std::ldexp(1.0, ratRange)) << "R = " << ratRange;
  }
}

// Sparse bases without a triangular structure: the pivots come from the
// Markowitz candidate list, and a pivot taken from anything but the list's
// own candidates (a fill-in element that took over the slots of a deleted
// candidate, say) fills in several times more. Factors of three or four
// times B's entries are what the candidate rules give here; the bound leaves
// room for other equally valid ties.
TEST(LuFactorize, MarkowitzPivotsKeepTheFillOfSparseBasesLow) {
  constexpr double kMostFillPerEntry = 7.0;
  const int32_t m = 300;
  for (uint32_t seed : {31u, 32u, 33u}) {
    const Dense d = random_sparse(m, seed);
    lutest::Store store(d);
    lutest::Factor lu(store.get(), m, m, store.get()->nnz, 5, 10);
    std::vector<int32_t> head(m);
    for (int32_t p = 0; p < m; ++p) head[p] = p;
    ASSERT_EQ(lu_factor(lu.get(), store.get(), head.data()), 0) << "seed " << seed;
    const double entries = static_cast<double>(store.get()->nnz);
    EXPECT_LE(lu_piv_nnz(lu.get()) + lu_mult_nnz(lu.get()), kMostFillPerEntry * entries)
        << "seed " << seed;
  }
}

// A first file far too small is doubled until the factorization fits; the
// factors are those of a file that was large enough at once.
TEST(LuFactorize, SmallFileIsRegrownAndGivesTheSameFactors) {
  const int32_t m = 30;
  const Dense d = random_sparse(m, 55);
  lutest::Store store(d);
  std::vector<int32_t> head(m);
  for (int32_t p = 0; p < m; ++p) head[p] = p;

  lutest::Factor small(store.get(), m, m, 0, 0, 10);
  lutest::Factor large(store.get(), m, m, store.get()->nnz, 50, 10);
  const int32_t smallCap = lu_file_capacity(small.get());
  ASSERT_LT(smallCap, store.get()->nnz);
  ASSERT_EQ(lu_factor(small.get(), store.get(), head.data()), 0);
  ASSERT_EQ(lu_factor(large.get(), store.get(), head.data()), 0);
  EXPECT_GT(lu_file_capacity(small.get()), smallCap);

  for (int32_t k = 0; k < m; ++k) {
    EXPECT_EQ(small->pivotRowSeq[k], large->pivotRowSeq[k]);
    EXPECT_EQ(small->pivotColSeq[k], large->pivotColSeq[k]);
  }
  for (int32_t r = 0; r < m; ++r) {
    for (const auto& [s, l] : {std::make_pair(small->pivRows[r], large->pivRows[r]),
                               std::make_pair(small->multCols[r], large->multCols[r])}) {
      ASSERT_EQ(s.len, l.len);
      for (int32_t e = 0; e < s.len; ++e) {
        EXPECT_EQ(small->file.idx[s.start + e], large->file.idx[l.start + e]);
        EXPECT_EQ(small->file.val[s.start + e], large->file.val[l.start + e]);
      }
    }
  }
  EXPECT_EQ(lu_piv_nnz(small.get()), lu_piv_nnz(large.get()));
  EXPECT_EQ(lu_mult_nnz(small.get()), lu_mult_nnz(large.get()));
}

// Bases that leave many dead entries behind: dense rows and columns whose
// elements die a few at a time as the pivots around them are taken, and a
// band with no singletons, so that every list is walked again and again
// while it still links dead elements.
struct DeadEntryCase {
  const char* name;
  int32_t m;
  int32_t denseLines;  // leading rows and columns that are full
  uint32_t seed;
};

void PrintTo(const DeadEntryCase& c, std::ostream* os) { *os << c.name; }

Dense dead_entry_basis(const DeadEntryCase& c) {
  qv_srand(c.seed);
  Dense d(c.m, c.m);
  for (int32_t i = 0; i < c.m; ++i) {
    d.at(i, i) = lutest::rand_uniform(2.0, 4.0);
    // A band in both directions leaves no row or column singleton.
    d.at(i, (i + 1) % c.m) = lutest::rand_uniform(-1.0, 1.0);
    d.at((i + 2) % c.m, i) = lutest::rand_uniform(-1.0, 1.0);
  }
  for (int32_t t = 0; t < c.denseLines; ++t) {
    for (int32_t k = 0; k < c.m; ++k) {
      d.at(t, k) = lutest::rand_uniform(0.5, 1.0);
      d.at(k, t) = lutest::rand_uniform(0.5, 1.0);
    }
  }
  return d;
}

class LuDeadEntries : public ::testing::TestWithParam<DeadEntryCase> {};

// The factors multiply back to B (sum over the pivots of the multiplier
// column times the pivot row): an element lost, linked twice or kept alive
// after its deletion in the row or column lists shows up there (beyond the
// rounding of the products, 1e-12 relative to their magnitudes, and beyond
// the fill-in under the drop tolerance that the elimination leaves out,
// which a few products of entries near zero in B repeat). Every pivot
// row and multiplier column lists an index once, and the solves reach a
// relative residual of 1e-12.
TEST_P(LuDeadEntries, FactorsStayConsistentAndSolve) {
  // Fill-in of magnitude under the drop tolerance (1e-13) is not stored; a
  // lost or doubled element is of the order of the entries (0.5 to 4).
  constexpr double kDroppedFill = 1e-11;
  const DeadEntryCase& c = GetParam();
  const int32_t m = c.m;
  const Dense d = dead_entry_basis(c);
  lutest::Store store(d);
  lutest::Factor lu(store.get(), m, m, store.get()->nnz, 5, 10);
  std::vector<int32_t> head(m);
  for (int32_t p = 0; p < m; ++p) head[p] = p;
  ASSERT_EQ(lu_factor(lu.get(), store.get(), head.data()), 0);
  EXPECT_GT(lu->factorOps, 0);

  Dense product(m, m), magnitude(m, m);
  const int32_t* idx = lu->file.idx;
  const double* val = lu->file.val;
  for (int32_t r = 0; r < m; ++r) {
    const LuVec& u = lu->pivRows[r];
    const LuVec& l = lu->multCols[r];
    ASSERT_EQ(idx[l.start], r);
    ASSERT_EQ(val[l.start], 1.0);
    std::vector<int> seen(m, 0);
    for (int32_t s = u.start; s < u.start + u.len; ++s) EXPECT_EQ(++seen[idx[s]], 1) << "row " << r;
    std::fill(seen.begin(), seen.end(), 0);
    for (int32_t s = l.start; s < l.start + l.len; ++s) EXPECT_EQ(++seen[idx[s]], 1) << "col " << r;
    for (int32_t a = l.start; a < l.start + l.len; ++a)
      for (int32_t b = u.start; b < u.start + u.len; ++b) {
        product.at(idx[a], idx[b]) += val[a] * val[b];
        magnitude.at(idx[a], idx[b]) += std::fabs(val[a] * val[b]);
      }
  }
  double worst = 0.0;
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j < m; ++j)
      worst = std::max(worst, std::max(0.0, std::fabs(product.at(i, j) - d.at(i, j)) -
                                                kDroppedFill) /
                                  (magnitude.at(i, j) + std::fabs(d.at(i, j)) + 1e-300));
  EXPECT_LT(worst, 1e-12);

  qv_srand(c.seed + 1);
  std::vector<double> rhs(m);
  for (double& v : rhs) v = lutest::rand_uniform(-1.0, 1.0);
  for (bool transposed : {false, true}) {
    lutest::Vec in(m), out(m);
    in.set_dense(rhs);
    ASSERT_EQ(transposed ? lu_btran(lu.get(), in.get(), out.get())
                         : lu_ftran(lu.get(), in.get(), out.get()),
              0);
    const std::vector<double> x = out.dense();
    double residual = 0.0, normB = 0.0;
    for (int32_t i = 0; i < m; ++i) {
      double r = -rhs[i], row = 0.0;
      for (int32_t j = 0; j < m; ++j) {
        const double bij = transposed ? d.at(j, i) : d.at(i, j);
        r += bij * x[j];
        row += std::fabs(bij);
      }
      residual = std::max(residual, std::fabs(r));
      normB = std::max(normB, row);
    }
    EXPECT_LT(residual / (normB * lutest::max_abs(x) + lutest::max_abs(rhs)), 1e-12)
        << (transposed ? "btran" : "ftran");
  }
  EXPECT_TRUE(lutest::work_arrays_zero(lu.get()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LuDeadEntries,
    ::testing::Values(DeadEntryCase{"OneDenseLine", 40, 1, 3},
                      DeadEntryCase{"TwoDenseLines", 60, 2, 5},
                      DeadEntryCase{"ManyDenseLines", 120, 6, 8},
                      DeadEntryCase{"Large", 400, 3, 13}),
    [](const auto& info) { return std::string(info.param.name); });

// The row and column arrays of the elimination live in a file of their own
// that starts at an estimate from the basis: a basis whose fill-in outgrows
// it makes the factorization grow that file and start over, with the same
// pivots and factors as a factor object whose file was large from the start
// (here grown by an earlier, denser basis).
TEST(LuFactorize, LineFileIsRegrownAndGivesTheSameFactors) {
  // Four entries a column at random fill in far beyond the basis itself.
  const Dense dd = dead_entry_basis(DeadEntryCase{"dense", 120, 60, 21});
  const Dense ds = random_sparse(120, 17);
  lutest::Store storeDense(dd), storeSparse(ds);
  const int32_t m = 120;
  std::vector<int32_t> head(m);
  for (int32_t p = 0; p < m; ++p) head[p] = p;

  lutest::Factor fresh(storeSparse.get(), m, m, storeSparse.get()->nnz, 5, 10);
  lutest::Factor grown(storeDense.get(), m, m, storeDense.get()->nnz, 5, 10);
  ASSERT_EQ(lu_factor(grown.get(), storeDense.get(), head.data()), 0);
  const int32_t grownCap = grown->lines.cap;
  ASSERT_EQ(lu_factor(grown.get(), storeSparse.get(), head.data()), 0);
  EXPECT_EQ(grown->lines.cap, grownCap);  // large enough: no regrowth

  ASSERT_EQ(lu_factor(fresh.get(), storeSparse.get(), head.data()), 0);
  int64_t z = 0;  // entries of the basis, which the first estimate counts
  for (int32_t p = 0; p < m; ++p) z += storeSparse.get()->vec[head[p]].count;
  EXPECT_GT(fresh->lines.cap, 4 * z + 10 * m) << "the fill-in should outgrow the first estimate";
  for (int32_t k = 0; k < m; ++k) {
    EXPECT_EQ(fresh->pivotRowSeq[k], grown->pivotRowSeq[k]);
    EXPECT_EQ(fresh->pivotColSeq[k], grown->pivotColSeq[k]);
  }
  for (int32_t r = 0; r < m; ++r) {
    for (const auto& [a, b] : {std::make_pair(fresh->pivRows[r], grown->pivRows[r]),
                               std::make_pair(fresh->multCols[r], grown->multCols[r])}) {
      ASSERT_EQ(a.len, b.len);
      for (int32_t e = 0; e < a.len; ++e) {
        EXPECT_EQ(fresh->file.idx[a.start + e], grown->file.idx[b.start + e]);
        EXPECT_EQ(fresh->file.val[a.start + e], grown->file.val[b.start + e]);
      }
    }
  }
}

TEST(LuFactorize, BasisEntriesOutsideTheStoreAreRefused) {
  const Dense d = identity(4);
  lutest::Store store(d);
  lutest::Factor lu(store.get(), 4, 4, 4, 5, 10);
  std::vector<int32_t> head{0, 1, 2, 8};  // 8 = n + m: no such variable
  EXPECT_EQ(lu_factor(lu.get(), store.get(), head.data()), 1);
  head[3] = -1;
  EXPECT_EQ(lu_factor(lu.get(), store.get(), head.data()), 1);
  head[3] = 3;
  EXPECT_EQ(lu_factor(lu.get(), store.get(), head.data()), 0);
}

TEST(LuFactorize, ScratchIsHandedOutFromTheBlock) {
  LuBlock block{64, 0, nullptr};
  EXPECT_EQ(lu_scratch_take(8, &block), nullptr);  // no base
  alignas(8) unsigned char buffer[64];
  block.base = buffer;
  EXPECT_EQ(lu_scratch_take(4, &block), buffer);
  EXPECT_EQ(lu_scratch_take(8, &block), buffer + 8);  // aligned to 8
  EXPECT_EQ(block.handed, 16);
  EXPECT_EQ(lu_scratch_take(48, &block), nullptr);  // not fewer than the 48 left
  EXPECT_NE(lu_scratch_take(40, &block), nullptr);
  EXPECT_EQ(lu_scratch_take(8, nullptr), nullptr);
}

}  // namespace
