#include "clib/base/lmatrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/qverr.h"

namespace {

using Entry = std::pair<int32_t, double>;
using Vectors = std::vector<std::vector<Entry>>;

struct MatrixDeleter {
  void operator()(LMatrix* m) const { lmatrix_free(&m); }
};
using MatrixPtr = std::unique_ptr<LMatrix, MatrixDeleter>;

MatrixPtr make_matrix(const Vectors& vecs, bool with_values = true, int32_t spare_vecs = 0,
                      int32_t spare_nnz = 0) {
  int32_t nnz = 0;
  for (const auto& v : vecs) nnz += static_cast<int32_t>(v.size());
  const int32_t n = static_cast<int32_t>(vecs.size());
  LMatrix* m = with_values ? lmatrix_create(n, n + spare_vecs, nnz + spare_nnz)
                           : lmatrix_create_pattern(n, n + spare_vecs, nnz + spare_nnz);
  int32_t pos = 0;
  for (int32_t v = 0; v < n; ++v) {
    for (const Entry& e : vecs[v]) {
      m->index[pos] = e.first;
      if (with_values) m->value[pos] = e.second;
      ++pos;
    }
    m->start[v + 1] = pos;
  }
  return MatrixPtr(m);
}

std::vector<int32_t> starts_of(const LMatrix* m) {
  return std::vector<int32_t>(m->start, m->start + m->nvec + 1);
}
std::vector<int32_t> indices_of(const LMatrix* m) {
  return std::vector<int32_t>(m->index, m->index + m->start[m->nvec]);
}
std::vector<double> values_of(const LMatrix* m) {
  return std::vector<double>(m->value, m->value + m->start[m->nvec]);
}

// ---------------------------------------------------------------------------
// Creation and resizing.

TEST(LMatrixCreate, ZeroFilledWithTheRequestedRoom) {
  MatrixPtr m(lmatrix_create(2, 5, 7));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->nvec, 2);
  EXPECT_EQ(m->vec_cap, 5);
  EXPECT_EQ(m->nnz_cap, 7);
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(m->start[i], 0);
  for (int i = 0; i <= 7; ++i) {
    EXPECT_EQ(m->index[i], 0);
    EXPECT_EQ(m->value[i], 0.0);
  }
  MatrixPtr p(lmatrix_create_pattern(0, 0, 0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->value, nullptr);
  EXPECT_EQ(p->start[0], 0);

  EXPECT_EQ(lmatrix_create(3, 2, 10), nullptr);
  EXPECT_EQ(lmatrix_create_pattern(-1, 2, 10), nullptr);

  LMatrix* raw = lmatrix_create(1, 1, 1);
  lmatrix_free(&raw);
  EXPECT_EQ(raw, nullptr);
  lmatrix_free(&raw);  // a null pointer is ignored
}

TEST(LMatrixExtend, AppendsEmptyVectorsOrDropsTheLastOnes) {
  MatrixPtr m = make_matrix({{{0, 1.0}}, {{1, 2.0}, {2, 3.0}}}, true, 3);
  EXPECT_EQ(lmatrix_extend_vectors(m.get(), 4), 1);
  EXPECT_EQ(starts_of(m.get()), (std::vector<int32_t>{0, 1, 3, 3, 3}));
  EXPECT_EQ(lmatrix_extend_vectors(m.get(), 1), 1);
  EXPECT_EQ(starts_of(m.get()), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(lmatrix_extend_vectors(m.get(), -1), 0);
  EXPECT_EQ(lmatrix_extend_vectors(m.get(), 6), 0);
  EXPECT_EQ(m->nvec, 1);
}

TEST(LMatrixReserve, ResizesToExactlyTheCapacityAndRefusesBelowUse) {
  MatrixPtr m = make_matrix({{{0, 1.0}, {3, 2.0}}, {{1, 4.0}}}, false, 0, 4);
  EXPECT_EQ(lmatrix_reserve(m.get(), 2), 0);
  EXPECT_EQ(m->nnz_cap, 7);
  // A pattern-only matrix receives a value array, reading zeros.
  ASSERT_EQ(lmatrix_reserve(m.get(), 10), 1);
  EXPECT_EQ(m->nnz_cap, 10);
  ASSERT_NE(m->value, nullptr);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(m->value[i], 0.0);
  EXPECT_EQ(indices_of(m.get()), (std::vector<int32_t>{0, 3, 1}));
  ASSERT_EQ(lmatrix_reserve(m.get(), 3), 1);
  EXPECT_EQ(m->nnz_cap, 3);
  EXPECT_EQ(indices_of(m.get()), (std::vector<int32_t>{0, 3, 1}));
}

TEST(LMatrixDropZeros, KeepsNaNAndShrinksToTheEntriesKept) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  MatrixPtr m = make_matrix(
      {{{0, 1.0}, {1, 0.0}, {2, 2.0}}, {{4, 0.0}}, {{0, nan}, {3, -0.0}, {5, 3.0}}}, true, 0, 6);
  ASSERT_EQ(lmatrix_drop_zeros(m.get()), 1);
  EXPECT_EQ(starts_of(m.get()), (std::vector<int32_t>{0, 2, 2, 4}));
  EXPECT_EQ(indices_of(m.get()), (std::vector<int32_t>{0, 2, 0, 5}));
  EXPECT_EQ(m->value[0], 1.0);
  EXPECT_EQ(m->value[1], 2.0);
  EXPECT_TRUE(std::isnan(m->value[2]));
  EXPECT_EQ(m->value[3], 3.0);
  EXPECT_EQ(m->nnz_cap, 4);

  MatrixPtr p = make_matrix({{{0, 0.0}}}, false);
  EXPECT_EQ(lmatrix_drop_zeros(p.get()), 0);
  EXPECT_EQ(starts_of(p.get()), (std::vector<int32_t>{0, 1}));
}

struct RoomCase {
  const char* name;
  std::vector<int32_t> extra;
  int32_t spare;  // nonzero room before the call
  std::vector<int32_t> start;
  std::vector<int32_t> index;
  std::vector<double> value;
  int32_t nnz_cap;
};

TEST(LMatrixMakeRoom, AppendsZeroSlotsBehindEachVector) {
  // Vectors {0:1, 2:2} and {1:3}; the slots read index 0 and value 0.0.
  const RoomCase cases[] = {
      {"second grows", {0, 2}, 0, {0, 2, 5}, {0, 2, 1, 0, 0}, {1, 2, 3, 0, 0}, 5},
      {"first grows within room", {1, -4}, 3, {0, 3, 4}, {0, 2, 0, 1}, {1, 2, 0, 3}, 6},
      {"both grow", {2, 1}, 0, {0, 4, 6}, {0, 2, 0, 0, 1, 0}, {1, 2, 0, 0, 3, 0}, 6},
      {"nothing to add", {0, -1}, 1, {0, 2, 3}, {0, 2, 1}, {1, 2, 3}, 4},
  };
  for (const RoomCase& c : cases) {
    SCOPED_TRACE(c.name);
    MatrixPtr m = make_matrix({{{0, 1.0}, {2, 2.0}}, {{1, 3.0}}}, true, 0, c.spare);
    ASSERT_EQ(lmatrix_make_room(m.get(), c.extra.data()), 1);
    EXPECT_EQ(starts_of(m.get()), c.start);
    EXPECT_EQ(indices_of(m.get()), c.index);
    EXPECT_EQ(values_of(m.get()), c.value);
    EXPECT_EQ(m->nnz_cap, c.nnz_cap);
  }
}

// ---------------------------------------------------------------------------
// Transposition.

TEST(LMatrixTranspose, RoundTripRestoresTheMatrix) {
  const Vectors cols = {{{0, 1.0}, {2, 2.0}}, {}, {{1, 3.0}, {2, 4.0}, {3, 5.0}}, {{3, 6.0}}};
  MatrixPtr a = make_matrix(cols);
  MatrixPtr rows(lmatrix_create(4, 4, 6));
  ASSERT_EQ(lmatrix_transpose(a.get(), rows.get()), QVERR_OK);
  EXPECT_EQ(starts_of(rows.get()), (std::vector<int32_t>{0, 1, 2, 4, 6}));
  EXPECT_EQ(indices_of(rows.get()), (std::vector<int32_t>{0, 2, 0, 2, 2, 3}));
  EXPECT_EQ(values_of(rows.get()), (std::vector<double>{1, 3, 2, 4, 5, 6}));

  MatrixPtr back(lmatrix_create(4, 4, 6));
  ASSERT_EQ(lmatrix_transpose(rows.get(), back.get()), QVERR_OK);
  EXPECT_EQ(starts_of(back.get()), starts_of(a.get()));
  EXPECT_EQ(indices_of(back.get()), indices_of(a.get()));
  EXPECT_EQ(values_of(back.get()), values_of(a.get()));
}

TEST(LMatrixTranspose, MarkedEntryCountsAsTheIndexItMarks) {
  MatrixPtr a = make_matrix({{{1, 1.0}}, {{-5, 2.0}, {0, 3.0}}}, true);
  MatrixPtr t(lmatrix_create(5, 5, 3));
  ASSERT_EQ(lmatrix_transpose(a.get(), t.get()), QVERR_OK);
  EXPECT_EQ(starts_of(t.get()), (std::vector<int32_t>{0, 1, 2, 2, 2, 3}));
  EXPECT_EQ(indices_of(t.get()), (std::vector<int32_t>{1, 0, 1}));
  EXPECT_EQ(values_of(t.get()), (std::vector<double>{3, 1, 2}));
  EXPECT_EQ(t->nvec, 5);
}

TEST(LMatrixTranspose, PatternSourceLeavesTargetValuesAlone) {
  MatrixPtr a = make_matrix({{{1, 0}}, {{0, 0}, {1, 0}}}, false);
  MatrixPtr t(lmatrix_create(2, 2, 3));
  t->value[0] = 9.0;
  ASSERT_EQ(lmatrix_transpose(a.get(), t.get()), QVERR_OK);
  EXPECT_EQ(indices_of(t.get()), (std::vector<int32_t>{1, 0, 1}));
  EXPECT_EQ(t->value[0], 9.0);
}

// The capacity and index checks end the transpose with 2015 and the
// diagnostic lines; the target is left as it was.
TEST(LMatrixTranspose, FaultsReturnInternalErrorAndLeaveTheTarget) {
  struct FaultCase {
    const char* name;
    Vectors src;
    int32_t target_vecs;
    int32_t target_cap;
    const char* text;
  };
  const FaultCase cases[] = {
      {"room exact", {{{0, 1.0}, {1, 2.0}}, {{1, 3.0}}}, 2, 3, ""},
      {"room one short",
       {{{0, 1.0}, {1, 2.0}}, {{1, 3.0}}},
       2,
       2,
       "\n fatal error arow  mxnnz is to small in transpose\n mxnnz=2 adjlist[ncol]=3 \n"
       "\n ncol=2 nrow=2 \n"},
      {"index beyond target",
       {{{0, 1.0}}, {{2, 3.0}}},
       2,
       4,
       "\n fatal error in index in acol in transpose i=2 "},
      {"marked index beyond target",
       {{{-4, 1.0}}},
       2,
       4,
       "\n fatal error in index in acol in transpose i=3 "},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    MatrixPtr a = make_matrix(c.src);
    MatrixPtr t(lmatrix_create(c.target_vecs, c.target_vecs, c.target_cap));
    t->start[1] = 77;
    ::testing::internal::CaptureStdout();
    int rc = lmatrix_transpose(a.get(), t.get());
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, c.text);
    if (*c.text == '\0') {
      EXPECT_EQ(rc, QVERR_OK);
    } else {
      EXPECT_EQ(rc, QVERR_INTERNAL);
      EXPECT_EQ(t->start[1], 77);
    }
  }
}

// ---------------------------------------------------------------------------
// Builders from a model.

// A model assembled by hand: three rows, four columns with spare room inside
// the column storage, explicit zeros, a tiny coefficient and three nonlinear
// entries (marked *):
//   column 0: row 0 1.0, row 2 0.0*
//   column 1: row 0 0.0, row 1 1e-12*, row 2 3.0
//   column 2: empty
//   column 3: row 0 0.0*, row 1 -2.0, row 2 5.0
struct HandModel {
  std::vector<int32_t> colStart{0, 3, 7, 7, 11};
  std::vector<int32_t> colLen{2, 3, 0, 3};
  std::vector<int32_t> rowIndex{0, 2, 99, 0, 1, 2, 99, 0, 1, 2, 99};
  std::vector<double> aValues{1.0, 0.0, 42.0, 0.0, 1e-12, 3.0, 42.0, 0.0, -2.0, 5.0, 42.0};
  std::vector<int32_t> nlpColStart{0, 1, 2, 2, 3};
  std::vector<int32_t> nlpColLen{1, 1, 0, 1};
  std::vector<int32_t> nlpPos{1, 1, 0};
  QuorvModel model;

  HandModel() {
    std::memset(&model, 0, sizeof model);
    model.loadState = QV_STATUS_LOADED;
    model.numRows = 3;
    model.numCols = 4;
    model.nnz = 8;
    model.colsSorted = 1;
    model.colStart = colStart.data();
    model.colLen = colLen.data();
    model.rowIndex = rowIndex.data();
    model.aValues = aValues.data();
    model.nlpColStart = nlpColStart.data();
    model.nlpColLen = nlpColLen.data();
    model.nlpPos = nlpPos.data();
    model.numNlpNonzeros = 3;
  }
};

struct ColumnsCase {
  const char* name;
  double tol;
  int nl_as_one;
  int drop_zeros;
  std::vector<int32_t> start;
  std::vector<int32_t> index;
  std::vector<double> value;
  int32_t dropped;
};

TEST(LMatrixColumnsFromModel, KeepRuleOnAHandModel) {
  const ColumnsCase cases[] = {
      {"zeros kept",
       0.0,
       0,
       0,
       {0, 2, 5, 5, 8},
       {0, 2, 0, 1, 2, 0, 1, 2},
       {1, 0, 0, 1e-12, 3, 0, -2, 5},
       0},
      {"zeros dropped outside the pattern",
       0.0,
       0,
       1,
       {0, 2, 4, 4, 7},
       {0, 2, 1, 2, 0, 1, 2},
       {1, 0, 1e-12, 3, 0, -2, 5},
       1},
      {"pattern zeros read one",
       0.0,
       1,
       1,
       {0, 2, 4, 4, 7},
       {0, 2, 1, 2, 0, 1, 2},
       {1, 1, 1e-12, 3, 1, -2, 5},
       1},
      {"small pattern entries read one",
       1e-9,
       1,
       0,
       {0, 2, 4, 4, 7},
       {0, 2, 1, 2, 0, 1, 2},
       {1, 1, 1, 3, 1, -2, 5},
       1},
      {"large tolerance keeps the pattern",
       2.5,
       0,
       0,
       {0, 1, 3, 3, 5},
       {2, 1, 2, 0, 2},
       {0, 1e-12, 3, 0, 5},
       3},
  };
  HandModel hm;
  for (const ColumnsCase& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t dropped = -1;
    int err = -1;
    MatrixPtr m(lmatrix_columns_from_model(&hm.model, 2, c.tol, 5, c.nl_as_one, c.drop_zeros,
                                           &dropped, &err));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(err, QVERR_OK);
    EXPECT_EQ(m->nvec, 4);
    EXPECT_EQ(m->vec_cap, 6);
    EXPECT_EQ(m->nnz_cap, 13);
    EXPECT_EQ(starts_of(m.get()), c.start);
    EXPECT_EQ(indices_of(m.get()), c.index);
    EXPECT_EQ(values_of(m.get()), c.value);
    EXPECT_EQ(dropped, c.dropped);
  }
}

struct RowsCase {
  const char* name;
  double tol;
  int drop_zeros;
  std::vector<int32_t> start;
  std::vector<int32_t> index;
  std::vector<double> value;
};

TEST(LMatrixFromModel, RowsListTheirColumnsAscending) {
  const RowsCase cases[] = {
      {"zeros kept", 0.0, 0, {0, 3, 5, 8}, {0, 1, 3, 1, 3, 0, 1, 3}, {1, 0, 0, 1e-12, -2, 0, 3, 5}},
      {"zeros dropped outside the pattern",
       0.0,
       1,
       {0, 2, 4, 7},
       {0, 3, 1, 3, 0, 1, 3},
       {1, 0, 1e-12, -2, 0, 3, 5}},
      {"large tolerance keeps the pattern",
       2.5,
       0,
       {0, 1, 2, 5},
       {3, 1, 0, 1, 3},
       {0, 1e-12, 0, 3, 5}},
  };
  HandModel hm;
  for (const RowsCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int with_values : {1, 0}) {
      int err = -1;
      MatrixPtr m(lmatrix_from_model(&hm.model, 1, 3, with_values, c.tol, c.drop_zeros, &err));
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(err, QVERR_OK);
      EXPECT_EQ(m->nvec, 3);
      EXPECT_EQ(m->vec_cap, 4);
      EXPECT_EQ(m->nnz_cap, 11);
      EXPECT_EQ(starts_of(m.get()), c.start);
      EXPECT_EQ(indices_of(m.get()), c.index);
      if (with_values != 0) {
        EXPECT_EQ(values_of(m.get()), c.value);
      } else {
        EXPECT_EQ(m->value, nullptr);
      }
    }
  }
}

TEST(LMatrixFromModelNlp, RowPatternOfTheNonlinearEntries) {
  HandModel hm;
  for (int with_values : {1, 0}) {
    MatrixPtr m(lmatrix_from_model_nlp(&hm.model, with_values));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nvec, 3);
    EXPECT_EQ(m->vec_cap, 3);
    EXPECT_EQ(m->nnz_cap, 8);
    EXPECT_EQ(starts_of(m.get()), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(indices_of(m.get()), (std::vector<int32_t>{3, 1, 0}));
    if (with_values != 0) {
      EXPECT_EQ(values_of(m.get()), (std::vector<double>{0, 1e-12, 0}));
    } else {
      EXPECT_EQ(m->value, nullptr);
    }
  }

  // Two nonlinear entries in one row come out in column order.
  hm.nlpColStart = {0, 1, 2, 2, 4};
  hm.nlpColLen = {1, 1, 0, 2};
  hm.nlpPos = {1, 1, 0, 2};
  hm.model.nlpColStart = hm.nlpColStart.data();
  hm.model.nlpColLen = hm.nlpColLen.data();
  hm.model.nlpPos = hm.nlpPos.data();
  MatrixPtr m(lmatrix_from_model_nlp(&hm.model, 1));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(starts_of(m.get()), (std::vector<int32_t>{0, 1, 2, 4}));
  EXPECT_EQ(indices_of(m.get()), (std::vector<int32_t>{3, 1, 0, 3}));
  EXPECT_EQ(values_of(m.get()), (std::vector<double>{0, 1e-12, 0, 5}));
}

TEST(LMatrixBuilders, ModelsThatCannotBeBuiltGiveNullAndTheReason) {
  {
    HandModel hm;
    hm.model.loadState = QV_STATUS_UNLOADED;
    int err = 0;
    int32_t dropped = -1;
    EXPECT_EQ(lmatrix_columns_from_model(&hm.model, 0, 0.0, 0, 0, 0, &dropped, &err), nullptr);
    EXPECT_EQ(err, QVERR_NOT_AVAILABLE);
    EXPECT_EQ(dropped, 0);
    err = 0;
    EXPECT_EQ(lmatrix_from_model(&hm.model, 0, 0, 1, 0.0, 0, &err), nullptr);
    EXPECT_EQ(err, QVERR_NOT_AVAILABLE);
    err = 0;
    EXPECT_EQ(lmatrix_from_model_nlp(&hm.model, 1, &err), nullptr);
    EXPECT_EQ(err, QVERR_NOT_AVAILABLE);
  }
  {
    // Without rows there is no nonlinear pattern; without columns no
    // column-ordered copy.
    HandModel hm;
    hm.model.numRows = 0;
    int err = -1;
    EXPECT_EQ(lmatrix_from_model_nlp(&hm.model, 0, &err), nullptr);
    EXPECT_EQ(err, QVERR_OK);
    hm.model.numRows = 3;
    hm.model.numCols = 0;
    int32_t dropped = -1;
    EXPECT_EQ(lmatrix_columns_from_model(&hm.model, 0, 0.0, 0, 0, 0, &dropped, &err), nullptr);
    EXPECT_EQ(err, QVERR_OK);
  }
  {
    // The columns hold more entries than the model's nonzero count says:
    // nothing is read past the matrix, and the caller gets 2015.
    HandModel hm;
    hm.model.nnz = 7;
    int err = 0;
    int32_t dropped = -1;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(lmatrix_columns_from_model(&hm.model, 0, 0.0, 0, 0, 0, &dropped, &err), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\n fatal error to short vector load acol\n QVgetLPData needs reprogramming"
              "\n Anonzeros=7 tnnz=8 \n");
    EXPECT_EQ(err, QVERR_INTERNAL);
    err = 0;
    EXPECT_EQ(lmatrix_from_model(&hm.model, 0, 0, 1, 0.0, 0, &err), nullptr);
    EXPECT_EQ(err, QVERR_INTERNAL);
  }
}

// ---------------------------------------------------------------------------
// Duplicate vectors.

struct DupCase {
  const char* name;
  Vectors vecs;
  int32_t m;
  std::vector<int32_t> skip;  // empty: none
  int with_values;
  double tol;
  std::vector<int32_t> group;
  int32_t result;
};

std::vector<int32_t> run_duplicates(const Vectors& vecs, int32_t m,
                                    const std::vector<int32_t>& skip, int with_values, double tol,
                                    int32_t* result) {
  MatrixPtr mat = make_matrix(vecs);
  const int32_t n = mat->nvec;
  // The work array may hold anything on entry.
  std::vector<int32_t> work(2 * static_cast<size_t>(m) + 5 * static_cast<size_t>(n), 12345);
  std::vector<int32_t> group(n, 777);
  *result = lmatrix_find_duplicates(mat.get(), m, work.data(), group.data(),
                                    skip.empty() ? nullptr : skip.data(), with_values, tol);
  return group;
}

TEST(LMatrixFindDuplicates, ChainEncodingOverATableOfCases) {
  // Eight vectors: 0 and 4 share pattern {0}; 3 and 6 share {2, 3} with
  // different ratios; 2, 5 and 7 are empty.
  const Vectors mixed = {{{0, 1.0}}, {{1, 1.0}},           {}, {{2, 1.0}, {3, 1.0}}, {{0, 2.0}},
                         {},         {{2, 1.0}, {3, 2.0}}, {}};
  const DupCase cases[] = {
      {"patterns and empty vectors", mixed, 4, {}, 0, 1e-10, {-5, -2, 0, -7, 0, 3, 0, -6}, 5},
      {"values split pattern groups, empty vectors fall apart",
       mixed,
       4,
       {},
       1,
       1e-10,
       {-5, -2, -3, -4, 0, -6, -7, -8},
       5},
      {"scaled copy, near copy",
       {{{0, 1.0}, {1, 2.0}, {2, 3.0}},
        {{0, 2.0}, {1, 4.0}, {2, 6.0}},
        {{0, 1.0}, {1, 2.0}, {2, 3.1}}},
       3,
       {},
       1,
       1e-10,
       {-2, 0, -3},
       2},
      {"same pattern without the value test",
       {{{0, 1.0}, {1, 2.0}, {2, 3.0}},
        {{0, 2.0}, {1, 4.0}, {2, 6.0}},
        {{0, 1.0}, {1, 2.0}, {2, 3.1}}},
       3,
       {},
       0,
       1e-10,
       {-2, 3, 0},
       2},
      {"negative scale",
       {{{0, 1.0}, {1, 2.0}, {2, 3.0}}, {{0, -1.0}, {1, -2.0}, {2, -3.0}}},
       3,
       {},
       1,
       1e-10,
       {-2, 0},
       2},
      {"same indices in another order",
       {{{0, 1.0}, {1, 1.0}}, {{1, 1.0}, {0, 1.0}}},
       2,
       {},
       0,
       0.0,
       {-1, -2},
       3},
      {"chain runs from the lowest member up",
       {{{0, 1.0}},
        {{1, 1.0}, {2, 1.0}},
        {{2, 1.0}},
        {{1, 1.0}, {2, 1.0}},
        {{1, 1.0}, {2, 1.0}},
        {{0, 1.0}, {2, 1.0}},
        {{1, 1.0}, {2, 1.0}}},
       3,
       {},
       0,
       0.0,
       {-1, -4, -3, 5, 7, -6, 0},
       5},
      {"largest ratio first, pairs always join",
       {{{0, 1.0}, {1, 1.0}}, {{0, 1.0}, {1, 3.0}}, {{0, 2.0}, {1, 6.0}}, {{0, 5.0}, {1, 5.0}}},
       2,
       {},
       1,
       1e-10,
       {-4, -3, 0, 0},
       2},
      {"single entries are always proportional",
       {{{2, 5.0}}, {{2, -3.0}}, {{1, 1.0}}, {{2, 7.0}}},
       3,
       {},
       1,
       1e-10,
       {-2, 4, -3, 0},
       3},
      {"a zero tolerance separates every ratio",
       {{{2, 5.0}}, {{2, -3.0}}},
       3,
       {},
       1,
       0.0,
       {-1, -2},
       2},
      {"skipped tails",
       {{{0, 1.0}, {1, 1.0}, {2, 5.0}}, {{0, 1.0}, {1, 1.0}}, {{2, 4.0}}, {}},
       3,
       {1, 0, 1, 0},
       0,
       0.0,
       {-2, 0, 0, -3},
       3},
      {"index beyond the range leaves every vector alone",
       {{{0, 1.0}}, {{3, 1.0}}, {{0, 1.0}}},
       3,
       {},
       0,
       0.0,
       {-1, -2, -3},
       0},
  };
  for (const DupCase& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t result = -1;
    std::vector<int32_t> group = run_duplicates(c.vecs, c.m, c.skip, c.with_values, c.tol, &result);
    EXPECT_EQ(group, c.group);
    EXPECT_EQ(result, c.result);
  }
}

// Many short vectors over a small index range, so that runs split over
// several refinement levels: every group must be exactly the set of vectors
// with the same index sequence, chained from its lowest member up, and the
// empty vectors chained from the highest down.
TEST(LMatrixFindDuplicates, PatternGroupsMatchIndexSequences) {
  uint32_t state = 12345;
  auto next = [&state](uint32_t range) {
    state = state * 214013u + 2531011u;
    return ((state >> 16) & 0x7FFF) % range;
  };
  const int32_t m = 4;
  Vectors vecs(600);
  for (auto& v : vecs) {
    uint32_t len = next(4);
    for (uint32_t k = 0; k < len; ++k) v.push_back({static_cast<int32_t>(next(m)), 1.0});
  }
  int32_t result = -1;
  std::vector<int32_t> group = run_duplicates(vecs, m, {}, 0, 0.0, &result);

  auto pattern = [&vecs](size_t v) {
    std::vector<int32_t> p;
    for (const Entry& e : vecs[v]) p.push_back(e.first);
    return p;
  };
  std::vector<int32_t> expected(vecs.size());
  std::vector<bool> done(vecs.size(), false);
  int32_t patterns = 0;
  for (size_t v = 0; v < vecs.size(); ++v) {
    if (done[v]) continue;
    std::vector<int32_t> members;
    for (size_t u = v; u < vecs.size(); ++u) {
      if (!done[u] && pattern(u) == pattern(v)) {
        members.push_back(static_cast<int32_t>(u));
        done[u] = true;
      }
    }
    if (vecs[v].empty()) std::reverse(members.begin(), members.end());
    ++patterns;
    if (members.size() == 1) {
      expected[members[0]] = -(members[0] + 1);
      continue;
    }
    expected[members[0]] = -(members[1] + 1);
    for (size_t i = 1; i + 1 < members.size(); ++i) expected[members[i]] = members[i + 1] + 1;
    expected[members.back()] = 0;
  }
  EXPECT_EQ(group, expected);
  EXPECT_EQ(result, patterns + 1);
}

// Reference and stopping entry: members compared with the same reference
// and stopped at the same entry are compared with each other from there on.
TEST(LMatrixFindDuplicates, PairwiseTestFollowsReferencesAndStops) {
  const Vectors vecs = {
      {{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 1.0}},  // A
      {{0, 1.0}, {1, 1.0}, {2, 2.0}, {3, 2.0}},  // C
      {{0, 2.0}, {1, 2.0}, {2, 2.0}, {3, 2.0}},  // B = 2A
      {{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 3.0}},  // E
      {{0, 1.0}, {1, 1.0}, {2, 2.0}, {3, 2.0}},  // D = C
  };
  int32_t result = -1;
  std::vector<int32_t> group = run_duplicates(vecs, 4, {}, 1, 1e-10, &result);
  EXPECT_EQ(group, (std::vector<int32_t>{-3, -5, 0, -4, 0}));
  EXPECT_EQ(result, 2);

  // Within 10 tol above magnitude 1 and 30 tol below it.
  const double tol = 1e-6;
  struct Near {
    double a, b;
    bool joins;
  };
  const Near near[] = {{2.0, 2.0 * (1 + 9e-6), true},
                       {2.0, 2.0 * (1 + 11e-6), false},
                       {0.5, 0.5 * (1 + 29e-6), true},
                       {0.5, 0.5 * (1 + 31e-6), false}};
  for (const Near& c : near) {
    SCOPED_TRACE(c.b);
    const Vectors pair = {{{0, 1.0}, {1, 1.0}, {2, c.a}}, {{0, 1.0}, {1, 1.0}, {2, c.b}}};
    std::vector<int32_t> g = run_duplicates(pair, 3, {}, 1, tol, &result);
    EXPECT_EQ(g, c.joins ? (std::vector<int32_t>{-2, 0}) : (std::vector<int32_t>{-1, -2}));
  }
}

// Runs of 1000 proportional vectors or more are left alone when they have
// three entries or more; pairs of entries are always grouped.
TEST(LMatrixFindDuplicates, LargeRunsSkipThePairwiseTest) {
  struct LimitCase {
    int32_t count;
    int32_t entries;
    bool grouped;
  };
  const LimitCase cases[] = {{999, 3, true}, {1000, 3, false}, {1000, 2, true}};
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<Entry> v;
    for (int32_t k = 0; k < c.entries; ++k) v.push_back({k, 1.0 + k});
    Vectors vecs(c.count, v);
    int32_t result = -1;
    std::vector<int32_t> group = run_duplicates(vecs, c.entries, {}, 1, 1e-10, &result);
    EXPECT_EQ(result, 2);
    if (c.grouped) {
      EXPECT_EQ(group[0], -2);
      for (int32_t i = 1; i + 1 < c.count; ++i) ASSERT_EQ(group[i], i + 2);
      EXPECT_EQ(group[c.count - 1], 0);
    } else {
      for (int32_t i = 0; i < c.count; ++i) ASSERT_EQ(group[i], -(i + 1));
    }
  }
}

TEST(LMatrixFindDuplicateColumns, ReadsTheModelsColumnStorage) {
  // Columns {0:1, 1:2}, {0:3, 1:6}, {0:1, 1:2.5} with spare room between.
  std::vector<int32_t> colStart{0, 3, 6, 9};
  std::vector<int32_t> colLen{2, 2, 2};
  std::vector<int32_t> rowIndex{0, 1, 7, 0, 1, 7, 0, 1, 7};
  std::vector<double> aValues{1, 2, 9, 3, 6, 9, 1, 2.5, 9};
  QuorvModel model;
  std::memset(&model, 0, sizeof model);
  model.loadState = QV_STATUS_LOADED;
  model.numRows = 2;
  model.numCols = 3;
  model.nnz = 6;
  model.colStart = colStart.data();
  model.colLen = colLen.data();
  model.rowIndex = rowIndex.data();
  model.aValues = aValues.data();

  std::vector<int32_t> work(2 * 2 + 5 * 3);
  std::vector<int32_t> group(3, 777);
  EXPECT_EQ(lmatrix_find_duplicate_columns(&model, 2, work.data(), group.data(), nullptr, 1, 1e-10),
            0);
  EXPECT_EQ(group, (std::vector<int32_t>{777, 777, 777}));

  model.colsSorted = 1;
  EXPECT_EQ(lmatrix_find_duplicate_columns(&model, 2, work.data(), group.data(), nullptr, 0, 1e-10),
            2);
  EXPECT_EQ(group, (std::vector<int32_t>{-2, 3, 0}));
  EXPECT_EQ(lmatrix_find_duplicate_columns(&model, 2, work.data(), group.data(), nullptr, 1, 1e-10),
            2);
  EXPECT_EQ(group, (std::vector<int32_t>{-2, 0, -3}));
}

}  // namespace
