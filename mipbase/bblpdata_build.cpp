// Construction and release of the branch-and-bound's LP copy, its matrix
// copies and its objective levels.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "clib/base/lmatrix.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"
#include "quorv.h"

namespace {

// The objective tolerance never drops below this.
constexpr double kObjTolFloor = 1e-10;
// Objective values that read as integers for the levels: below this size and
// count.
constexpr double kLevelIntegralMax = 1e8;
// Sizes the table in compute_levels that groups whole values. The table has max(n, 1000) slots, so
// with 50 columns a cost of 999 is grouped there, while 1000 goes through the plain sort.
constexpr int32_t kLevelIntegralCountMin = 1000;

// Error exit of build: releases what has been allocated so far and hands rc back, so that a caller
// can return in one line. It relies on build having zeroed the struct first, which leaves every
// pointer not yet reached null.
int fail(BbLpData* lp, int rc) {
  bblpdata_free(lp);
  return rc;
}

// The two flag arrays that the quadratic, cone and nonlinear marks need.
int ensure_flag_arrays(BbLpData* lp, int32_t col_cap, int32_t row_cap) {
  // Each array is created only when absent, because marks set by an earlier pass must survive: a
  // model with quadratic terms, cones and nonlinear terms comes through here three times.
  if (lp->col_flags == nullptr && mem_calloc(&lp->col_flags, int64_t{col_cap} + 1) != QVERR_OK)
    return QVERR_NO_MEMORY;
  if (lp->row_nonlinear == nullptr &&
      mem_calloc(&lp->row_nonlinear, int64_t{row_cap} + 1) != QVERR_OK)
    return QVERR_NO_MEMORY;
  return QVERR_OK;
}

int mark_quadratic(BbLpData* lp, QuorvModel* model, int32_t nqc, int32_t col_cap,
                   int32_t row_cap) {
  if (ensure_flag_arrays(lp, col_cap, row_cap) != QVERR_OK) return QVERR_NO_MEMORY;
  // These vectors may throw std::bad_alloc, which bblpdata_build catches and turns into
  // QVERR_NO_MEMORY after releasing lp.
  std::vector<int32_t> rows(nqc), c1(nqc), c2(nqc);
  std::vector<double> coef(nqc);
  if (QVgetQCData(model, rows.data(), c1.data(), c2.data(), coef.data()) != QVERR_OK)
    return QVERR_INTERNAL;
  for (int32_t k = 0; k < nqc; ++k) {
    // Row -1 stands for the objective. With rows {-1, 2, 2, 5} the loop counts one objective term,
    // two quadratic rows and four terms.
    if (rows[k] == -1)
      ++lp->nonlinear_obj_terms;
    else if (rows[k] >= 0 && rows[k] < row_cap) {
      // The bit is tested before it is set, so a row with several quadratic terms is counted once
      // in qc_rows.
      if ((lp->row_nonlinear[rows[k]] & BB_ROW_NONLINEAR) == 0) ++lp->qc_rows;
      lp->row_nonlinear[rows[k]] |= BB_ROW_NONLINEAR;
    }
    if (c1[k] >= 0 && c1[k] < col_cap) lp->col_flags[c1[k]] |= BB_COL_NONLINEAR;
    if (c2[k] >= 0 && c2[k] < col_cap) lp->col_flags[c2[k]] |= BB_COL_NONLINEAR;
    ++lp->qc_nnz;
  }
  lp->has_nonlinear = 1;
  return QVERR_OK;
}

int mark_cones(BbLpData* lp, QuorvModel* model, int32_t ncones, int32_t ncols, int32_t col_cap,
               int32_t row_cap) {
  if (ensure_flag_arrays(lp, col_cap, row_cap) != QVERR_OK) return QVERR_NO_MEMORY;
  std::vector<int32_t> members(static_cast<size_t>(ncols) + 1);
  for (int32_t c = 0; c < ncones; ++c) {
    char type = 0;
    int32_t count = 0;
    // A cone that cannot be read is passed over.
    if (QVgetConeDatai(model, c, &type, &count, members.data()) != QVERR_OK) continue;
    for (int32_t k = 0; k < count; ++k) {
      const int32_t j = members[k];
      if (j < 0 || j >= col_cap) continue;
      // The position inside the cone decides the bit: the first member of a 'Q' cone and the first
      // two of an 'R' cone are heads. An 'R' cone over columns 4, 7, 9 marks 4 and 7 as heads and
      // 9 as a member. Since bits are or-ed in, a column that sits in two cones can carry both
      // marks.
      int16_t bit = BB_COL_CONE_MEMBER;
      if (k == 0 && (type == 'Q' || type == 'R')) bit = BB_COL_CONE_HEAD;
      if (k == 1 && type == 'R') bit = BB_COL_CONE_HEAD;
      lp->col_flags[j] |= static_cast<int16_t>(BB_COL_NONLINEAR | bit);
      ++lp->cone_members;
    }
  }
  lp->has_nonlinear = 1;
  return QVERR_OK;
}

// Objective levels: columns ranked by |c_j|, equal values (within t) sharing
// a level, the zero group first.
int compute_levels(BbLpData* lp, const double* obj, double t) {
  // Expects obj_index, obj_nnz and the obj_level and level_order slices to be in place, so build
  // calls it last. Columns with |c_j| at or below t are absent from obj_index and therefore form
  // the zero group.
  const int32_t n = lp->ncols;
  if (n <= 0) return QVERR_OK;
  struct Pair {
    float value;
    int32_t col;
  };
  std::vector<int32_t> level(n, 0);
  std::vector<Pair> zero_group;
  std::vector<Pair> nonzero;
  std::vector<char> in_obj(n, 0);
  for (int32_t k = 0; k < lp->obj_nnz; ++k) in_obj[lp->obj_index[k]] = 1;
  // First column for each integral value, so later ones follow its level.
  const int32_t int_limit = std::max(n, kLevelIntegralCountMin);
  std::vector<int32_t> first_of_int(static_cast<size_t>(int_limit), -1);
  for (int32_t j = 0; j < n; ++j) {
    if (!in_obj[j]) {
      zero_group.push_back({0.0f, j});
      continue;
    }
    float v = static_cast<float>(std::fabs(obj[j]));
    level[j] = -1;
    const double dv = v;
    // The small shift before truncation keeps a value just under a whole number from falling to
    // the one below. The test that follows still demands a distance of at most t from k.
    const int64_t k = static_cast<int64_t>(dv + 1e-6);
    if (std::fabs(static_cast<double>(k) - dv) <= t && std::fabs(dv) < kLevelIntegralMax &&
        k < int_limit && k >= 0) {
      if (first_of_int[k] < 0) {
        first_of_int[k] = j;
        nonzero.push_back({static_cast<float>(k), j});
      } else {
        // A repeat of a whole value is not sorted; it stores the complement of the first column
        // that had it. For first column 4 that is ~4 = -5, which is negative and so cannot be
        // mistaken for a level.
        level[j] = ~first_of_int[k];
      }
      continue;
    }
    nonzero.push_back({v, j});
  }
  // Ties by column number: a total order.
  std::sort(nonzero.begin(), nonzero.end(), [](const Pair& a, const Pair& b) {
    if (a.value != b.value) return a.value < b.value;
    return a.col < b.col;
  });
  // Levels are numbered from 0 in the walk order: the zero group (when
  // present) opens level 0, every value further than t from the value that
  // opened the current level opens the next one.
  int32_t current = -1;
  double opener = 0.0;
  auto visit = [&](const Pair& p) {
    const double v = p.value;
    // The distance is measured from the value that opened the level, not from the previous one, so
    // a chain of close values cannot stretch a level beyond t. Costs 0, 0, 2, 5 give levels 0, 0,
    // 1, 2.
    if (current < 0 || std::fabs(v - opener) > t) {
      ++current;
      opener = v;
    }
    level[p.col] = current;
  };
  for (const Pair& p : zero_group) visit(p);
  for (const Pair& p : nonzero) visit(p);
  // Resolves the deferred repeats. The column referred to was put in nonzero and has its level by
  // now, so a single step is enough and the order of j does not matter.
  for (int32_t j = 0; j < n; ++j)
    if (level[j] < 0) level[j] = level[~level[j]];
  int32_t highest = 0;
  for (int32_t j = 0; j < n; ++j) highest = std::max(highest, level[j]);
  lp->obj_levels = highest + 1;
  std::memcpy(lp->obj_level, level.data(), sizeof(int32_t) * n);
  // Counting sort by level, ties by column number.
  std::vector<int32_t> count(static_cast<size_t>(lp->obj_levels) + 1, 0);
  // Counts are shifted by one slot so that after the running sum count[l] is the first position of
  // level l. Levels {1, 0, 1} give counts {0, 1, 3} and the order 1, 0, 2.
  for (int32_t j = 0; j < n; ++j) ++count[level[j] + 1];
  for (int32_t l = 0; l < lp->obj_levels; ++l) count[l + 1] += count[l];
  for (int32_t j = 0; j < n; ++j) lp->level_order[count[level[j]]++] = j;
  return QVERR_OK;
}

}  // namespace

// Adds the marks of general nonlinear terms to those of the quadratic and cone passes. It needs
// ncols, nrows, row_cap and col_extra_cap to be set. A further call on the same lp would add
// nl_obj to nonlinear_obj_terms again.
int bblpdata_mark_nonlinear(BbLpData* lp, QuorvModel* model) {
  const int32_t n = lp->ncols;
  if (ensure_flag_arrays(lp, n + lp->col_extra_cap, lp->row_cap) != QVERR_OK)
    return QVERR_NO_MEMORY;
  int32_t nl_obj = 0;
  int rc = QVgetDimensions(model, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           &nl_obj, nullptr, nullptr, nullptr);
  if (rc != QVERR_OK) return rc;
  std::vector<int32_t> rows(static_cast<size_t>(lp->nrows) + 1);
  for (int32_t j = 0; j < n; ++j) {
    int32_t count = 0;
    // A column whose nonlinear data cannot be read, or that has none, is passed over and keeps the
    // marks it already has.
    if (QVgetNLPVariableDataj(model, j, &count, rows.data(), nullptr) != QVERR_OK) continue;
    if (count <= 0) continue;
    lp->col_flags[j] |= BB_COL_NONLINEAR;
    for (int32_t k = 0; k < count; ++k)
      if (rows[k] >= 0 && rows[k] < lp->row_cap) lp->row_nonlinear[rows[k]] |= BB_ROW_NONLINEAR;
  }
  if (nl_obj > 0) {
    std::vector<int32_t> cols(static_cast<size_t>(nl_obj) + 1);
    int32_t count = 0;
    if (QVgetNLPObjectiveData(model, &count, cols.data(), nullptr) == QVERR_OK)
      for (int32_t k = 0; k < count; ++k)
        if (cols[k] >= 0 && cols[k] < n) lp->col_flags[cols[k]] |= BB_COL_NONLINEAR;
  }
  lp->nonlinear_obj_terms += nl_obj;
  lp->has_nonlinear = 1;
  return QVERR_OK;
}

namespace {

int build(QuorvModel* model, int own_bounds, int with_activities, BbLpData* lp,
          int32_t extra_rows, int32_t extra_cols, int32_t extra_nnz, double zero_tol,
          int keep_nonlinear_pattern, int with_levels) {
  // Must come first: fail and the catch in bblpdata_build release whatever pointers lp holds. It
  // also means that an lp still holding a built copy has to go through bblpdata_free before it is
  // built again, or its buffers are lost.
  std::memset(lp, 0, sizeof(*lp));
  lp->zero_tol = zero_tol;
  lp->model_back = model;
  lp->nlp_convex = 1;
  const double t = std::max(zero_tol, kObjTolFloor);

  int32_t n = 0, m = 0, ncones = 0, nnz = 0, nqc = 0, ncone_nz = 0, nnl = 0, nnl_obj = 0;
  int rc = QVgetDimensions(model, &n, &m, &ncones, &nnz, &nqc, &ncone_nz, &nnl, &nnl_obj,
                           nullptr, nullptr, nullptr);
  if (rc != QVERR_OK) return fail(lp, rc);
  lp->ncols = n;
  lp->nrows = m;
  lp->ncones = ncones;
  lp->row_cap = m + extra_rows;
  lp->col_extra_cap = extra_cols;
  const int32_t col_cap = n + extra_cols;
  const int32_t row_cap = lp->row_cap;
  if (nqc > 0 || nnl > 0 || nnl_obj > 0) {
    int convex = 1;
    if (QVgetModelIntParameter(model, QV_IPARAM_NLP_CONVEX, &convex) == QVERR_OK)
      lp->nlp_convex = convex;
  }
  if (nqc > 0) {
    rc = mark_quadratic(lp, model, nqc, col_cap, row_cap);
    if (rc != QVERR_OK) return fail(lp, rc);
  }
  if (ncones > 0) {
    rc = mark_cones(lp, model, ncones, n, col_cap, row_cap);
    if (rc != QVERR_OK) return fail(lp, rc);
  }

  lp->sense_mult = 1.0;
  if (own_bounds) {
    // One block holds both bound arrays, lower first and upper from col_cap on. Only lower owns
    // the memory, so bblpdata_free releases lower alone.
    if (mem_calloc(&lp->lower, 2 * int64_t{col_cap}) != QVERR_OK) return fail(lp, QVERR_NO_MEMORY);
    lp->upper = lp->lower + col_cap;
  }
  int32_t sense = 1;
  if (QVgetLPData(model, &sense, &lp->obj_const, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, own_bounds ? lp->lower : nullptr,
                  own_bounds ? lp->upper : nullptr) != QVERR_OK)
    return fail(lp, QVERR_INTERNAL);
  lp->obj_sense = sense;
  if (lp->col_flags == nullptr &&
      mem_calloc(&lp->col_flags, int64_t{col_cap} + 1) != QVERR_OK)
    return fail(lp, QVERR_NO_MEMORY);
  if (with_levels && lp->row_nonlinear == nullptr &&
      mem_calloc(&lp->row_nonlinear, int64_t{row_cap} + 1) != QVERR_OK)
    return fail(lp, QVERR_NO_MEMORY);

  std::vector<double> obj(static_cast<size_t>(n) + 1, 0.0);
  if (n > 0 && QVgetLPData(model, nullptr, nullptr, obj.data(), nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr) != QVERR_OK)
    return fail(lp, QVERR_INTERNAL);
  int32_t obj_count = 0;
  // A counting pass, since obj_count sizes the blocks below. obj_last_abs keeps the last counted
  // magnitude rather than the smallest: costs 5 and -3 leave obj_max_abs at 5 and obj_last_abs at
  // 3.
  for (int32_t j = 0; j < n; ++j) {
    const double a = std::fabs(obj[j]);
    if (a > t) {
      ++obj_count;
      lp->obj_max_abs = std::max(lp->obj_max_abs, a);
      lp->obj_last_abs = a;
    }
  }
  if (sense == -1) lp->sense_mult = -1.0;

  // The shared blocks.
  if (with_activities &&
      mem_calloc(&lp->rhs_minus_max, 2 * int64_t{row_cap} + 1) != QVERR_OK)
    return fail(lp, QVERR_NO_MEMORY);
  // One block for all integer arrays, cut up by cursor below; the sum has to match those cuts.
  // With row_cap 10, col_cap 6, four costs and both options it is 40 + 4 + 22 + 1 = 67: obj_index
  // starts at 40, obj_level at 44, level_order at 50 and row_aux at 56.
  const int64_t ints = int64_t{row_cap} * (with_activities ? 4 : 1) + obj_count +
                       (with_levels ? 2 * int64_t{col_cap} + row_cap : 0) + 1;
  if (mem_calloc(&lp->row_sense, ints) != QVERR_OK) return fail(lp, QVERR_NO_MEMORY);
  if (mem_calloc(&lp->col_class, int64_t{col_cap} + row_cap + 1) != QVERR_OK)
    return fail(lp, QVERR_NO_MEMORY);
  lp->row_flags = lp->col_class + col_cap;
  if (mem_calloc(&lp->row_type, int64_t{row_cap} + 1) != QVERR_OK)
    return fail(lp, QVERR_NO_MEMORY);
  if (obj_count > 0 && mem_calloc(&lp->obj_value, obj_count) != QVERR_OK)
    return fail(lp, QVERR_NO_MEMORY);
  int32_t* cursor = lp->row_sense + row_cap;
  if (with_activities) {
    lp->max_finite = cursor;
    lp->min_finite = cursor + row_cap;
    lp->row_nnz = cursor + 2 * row_cap;
    cursor += 3 * row_cap;
    lp->rhs_minus_min = lp->rhs_minus_max + row_cap;
  }
  lp->obj_index = cursor;
  cursor += obj_count;
  for (int32_t j = 0, k = 0; j < n; ++j) {
    // This must be the same test as in the counting pass, because obj_index and obj_value have
    // room for exactly obj_count entries. Values keep the model's sign; sense_mult carries the
    // direction.
    if (std::fabs(obj[j]) > t) {
      lp->obj_index[k] = j;
      lp->obj_value[k] = obj[j];
      ++k;
    }
  }
  lp->obj_nnz = obj_count;
  lp->obj_dense = nullptr;
  lp->model = model;
  if (m > 0) {
    rc = QVgetLPData(model, nullptr, nullptr, nullptr, nullptr,
                     reinterpret_cast<char*>(lp->row_type), nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    if (rc != QVERR_OK) return fail(lp, rc);
  }

  // Matrix copies: column-wise from the model, transposed twice so that the
  // row indices of every column ascend.
  int err = QVERR_OK;
  // A null matrix is reported as QVERR_NO_MEMORY, whatever err holds.
  if (n > 0)
    lp->col_matrix = lmatrix_columns_from_model(model, extra_cols, zero_tol, extra_nnz,
                                                keep_nonlinear_pattern, 1, &lp->dropped_small,
                                                &err);
  else  // a model without columns still gets its (empty) copies
    lp->col_matrix = lmatrix_create(0, extra_cols, std::max(extra_nnz, 0));
  if (lp->col_matrix == nullptr) return fail(lp, QVERR_NO_MEMORY);
  lp->row_matrix = lmatrix_create(m, row_cap, lp->col_matrix->nnz_cap);
  if (lp->row_matrix == nullptr) return fail(lp, QVERR_NO_MEMORY);
  if (lmatrix_transpose(lp->col_matrix, lp->row_matrix) != QVERR_OK ||
      lmatrix_transpose(lp->row_matrix, lp->col_matrix) != QVERR_OK)
    return fail(lp, QVERR_NO_MEMORY);
  lp->has_row_matrix = 1;
  lp->has_col_matrix = 1;
  lp->nnz = lp->col_matrix->start[n];
  lp->has_nnz = 1;

  if (with_levels) {
    lp->obj_level = cursor;
    lp->level_order = cursor + col_cap;
    lp->row_aux = cursor + 2 * col_cap;
  }
  // Has to run before nonlinear_rows is counted, so that rows marked here are included along with
  // the quadratic ones.
  if (nnl > 0 || nnl_obj > 0) {
    rc = bblpdata_mark_nonlinear(lp, model);
    if (rc != QVERR_OK) return fail(lp, rc);
  }
  if (lp->row_nonlinear != nullptr)
    for (int32_t i = 0; i < m; ++i)
      if (lp->row_nonlinear[i] & BB_ROW_NONLINEAR) ++lp->nonlinear_rows;
  // At this point row_type holds the sense letters read from the model. bblpdata_mark_bigm_columns
  // later expects row classes in the same array, so the senses have to be moved to row_sense
  // before any class is written.
  for (int32_t i = 0; i < m; ++i) {
    switch (lp->row_type[i]) {
      case 'G': lp->row_sense[i] = BB_SENSE_G; break;
      case 'L': lp->row_sense[i] = BB_SENSE_L; break;
      case 'N': lp->row_sense[i] = BB_SENSE_FREE; break;
      default: lp->row_sense[i] = BB_SENSE_E; break;
    }
  }
  if (with_levels) {
    try {
      rc = compute_levels(lp, obj.data(), t);
    } catch (const std::bad_alloc&) {
      rc = QVERR_NO_MEMORY;
    }
    if (rc != QVERR_OK) return rc;
  }
  return QVERR_OK;
}

}  // namespace

int bblpdata_build(QuorvModel* model, int own_bounds, int with_activities, BbLpData* lp,
                   int32_t extra_rows, int32_t extra_cols, int32_t extra_nnz, double zero_tol,
                   int keep_nonlinear_pattern, int with_levels) {
  try {
    return build(model, own_bounds, with_activities, lp, extra_rows, extra_cols, extra_nnz,
                 zero_tol, keep_nonlinear_pattern, with_levels);
  } catch (const std::bad_alloc&) {
    return fail(lp, QVERR_NO_MEMORY);
  }
}

// Releases the owning pointers only; upper, row_flags, obj_index and the other slices lie inside
// those blocks. The model is not touched, and neither is the struct's own storage. The final
// memset clears the slices too, so none is left pointing into released memory.
void bblpdata_free(BbLpData* lp) {
  if (lp == nullptr) return;
  mem_release(&lp->lower);
  mem_release(&lp->rhs_minus_max);
  mem_release(&lp->row_type);
  mem_release(&lp->row_sense);
  mem_release(&lp->obj_value);
  lmatrix_free(&lp->col_matrix);
  lmatrix_free(&lp->row_matrix);
  mem_release(&lp->col_flags);
  mem_release(&lp->row_nonlinear);
  mem_release(&lp->col_class);
  std::memset(lp, 0, sizeof(*lp));
}

void bblpdata_free_matrices(BbLpData* lp) {
  lmatrix_free(&lp->col_matrix);
  lmatrix_free(&lp->row_matrix);
}

void bblpdata_free_row_matrix(BbLpData* lp) { lmatrix_free(&lp->row_matrix); }

// Returns 1 or 0, not a QVERR code. It tests the pointer rather than has_row_matrix, and rebuilds
// from model_back, so changes made only to the dropped copy do not come back.
int bblpdata_ensure_row_matrix(BbLpData* lp) {
  if (lp->row_matrix == nullptr && lp->model_back != nullptr)
    lp->row_matrix = lmatrix_from_model(lp->model_back, 0, 0, 1, 0.0, 0);
  return lp->row_matrix != nullptr ? 1 : 0;
}

// Rebuilds from the row matrix and never from the model. When both copies are gone, call
// bblpdata_ensure_row_matrix first, otherwise this returns 0.
int bblpdata_ensure_col_matrix(BbLpData* lp) {
  if (lp->col_matrix == nullptr && lp->row_matrix != nullptr) {
    LMatrix* cm = lmatrix_create(lp->ncols, lp->ncols, lp->row_matrix->nnz_cap);
    if (cm == nullptr) return 0;
    if (lmatrix_transpose(lp->row_matrix, cm) != QVERR_OK) {
      lmatrix_free(&cm);
      return 0;
    }
    // Stored only after the transpose has succeeded, so lp never holds a half-filled matrix.
    lp->col_matrix = cm;
    lp->has_col_matrix = 1;
  }
  return lp->col_matrix != nullptr ? 1 : 0;
}

void bblpdata_drop_matrix(LMatrix** matrix) {
  if (matrix != nullptr) lmatrix_free(matrix);
}
