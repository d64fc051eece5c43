// The presolve record: lifetime, growth and reservation of the two undo
// stacks, the MIP pushers, and a walker that steps a stack by its record
// lengths.
#include "pnplib/lp/mippresl_record.h"

#include <cmath>
#include <cstring>

#include "clib/base/lmatrix.h"
#include "clib/base/mem.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre_eval.h"
#include "quorv.h"

namespace {

// Growth number (counted from the last mippresl_fail_growth_after call) that
// fails; 0 none.
thread_local int32_t g_failGrowthAt = 0;
thread_local int32_t g_growths = 0;

bool growth_refused() {
  if (g_failGrowthAt <= 0) return false;
  return ++g_growths >= g_failGrowthAt;
}

// The capacity a reservation of n entries grows a stack of capacity cap to.
int64_t grown_capacity(int32_t cap, int32_t n) { return (3 * int64_t{cap} + 2) / 2 + n; }

template <typename T>
int grow_stack(T** stack, int32_t* cap, int32_t count, int64_t new_cap) {
  if (new_cap <= count) return 1;
  if (mem_realloc(stack, new_cap) != 0) return 0;
  *cap = static_cast<int32_t>(new_cap);
  return 1;
}

template <typename T>
T* reserve(T** stack, int32_t* cap, int32_t* count, int32_t n) {
  if (n < 0) return nullptr;
  if (!(*cap > *count + n)) {
    if (growth_refused()) return nullptr;
    if (grow_stack(stack, cap, *count, grown_capacity(*cap, n)) == 0) return nullptr;
  }
  T* p = *stack + *count;
  *count += n;
  return p;
}

// The conflict graph is not built yet: clearing a node of an absent graph
// does nothing.
void clear_graph_node(MipPresolveWork* work, int32_t /*col*/) { (void)work; }

void mark_recorded(PresolveRecord* record, int32_t col) {
  if (record->col_flags != nullptr && col >= 0) record->col_flags[col] |= PRESOLVE_COL_RECORDED;
}

}  // namespace

void mippresl_fail_growth_after(int32_t n) {
  g_failGrowthAt = n;
  g_growths = 0;
}

int mippresl_init_record(PresolveRecord* record, int32_t n) {
  if (n > 0) {
    if (mem_calloc(&record->real_stack, n) != 0 || mem_calloc(&record->int_stack, n) != 0) {
      mippresl_free_record(record);
      return 0;
    }
  }
  record->int_cap = record->real_cap = n > 0 ? n : 0;
  record->int_count = record->real_count = 0;
  mem_release(&record->added_slack_values);
  mem_release(&record->added_slack_basis);
  record->n_added_slacks = 0;
  record->presolve_outcome = 0;
  return 1;
}

void mippresl_free_record(PresolveRecord* record) {
  if (record == nullptr) return;
  mem_release(&record->int_stack);
  mem_release(&record->real_stack);
  mem_release(&record->added_slack_values);
  mem_release(&record->added_slack_basis);
  genpre_free_eval_context(record);
  std::memset(record, 0, sizeof *record);
}

int mippresl_grow_int_stack(PresolveRecord* record, int32_t cap) {
  return grow_stack(&record->int_stack, &record->int_cap, record->int_count, cap);
}

int mippresl_grow_real_stack(PresolveRecord* record, int32_t cap) {
  return grow_stack(&record->real_stack, &record->real_cap, record->real_count, cap);
}

int32_t* mippresl_reserve_ints(PresolveRecord* record, int32_t n) {
  return reserve(&record->int_stack, &record->int_cap, &record->int_count, n);
}

double* mippresl_reserve_reals(PresolveRecord* record, int32_t n) {
  return reserve(&record->real_stack, &record->real_cap, &record->real_count, n);
}

int mippresl_record_lengths(const PresolveRecord* record, int32_t top, int lp, int32_t* ints,
                            int32_t* reals) {
  const int32_t* s = record->int_stack;
  auto at = [&](int32_t back) { return top - back >= 0 ? s[top - back] : 0; };
  const int32_t type = s[top];
  *ints = 0;
  *reals = 0;
  if (lp) {
    switch (type) {
      case POSTSOLVE_ROW_REMOVED: *ints = 2; return 1;
      case POSTSOLVE_FIX_VALUE: {
        const int32_t n = at(3), m = n >= 0 ? n : ~n;
        *ints = m + 6;
        *reals = m + 4;
        return 1;
      }
      case POSTSOLVE_SUBSTITUTE: {
        const int32_t a = at(5), nj = at(4), k = at(2);
        if (k >= 0) {
          const int32_t nk = at(6);
          *ints = *reals = a + nj + nk + 5;
        } else {
          *ints = a + nj + 5;
          *reals = a + nj + 3;
        }
        return 1;
      }
      case POSTSOLVE_COLUMN_MAP:
      case POSTSOLVE_SCALE: *ints = at(1) + 2; return 1;
      case POSTSOLVE_MERGED_COLUMNS: *ints = 3; *reals = 6; return 1;
      case POSTSOLVE_SPARSE_ROW: {
        const int32_t a = at(3), r2 = at(2);
        const int32_t b = r2 >= 0 ? at(4) : 0;
        *ints = r2 >= 0 ? a + b + 5 : a + 4;
        *reals = a + b;
        return 1;
      }
      case POSTSOLVE_LITERAL: *ints = at(4) + 5; *reals = 1; return 1;
      case POSTSOLVE_SLACK_COLUMN: *ints = 4; return 1;
      case POSTSOLVE_SLACK_FOLDED: *ints = 4; *reals = 2; return 1;
      case POSTSOLVE_SPQ: {
        const int32_t a = at(5), nj = at(4);
        *ints = a + nj + 5;
        *reals = a + nj + 4;
        return 1;
      }
      default: return 0;
    }
  }
  switch (type) {
    case POSTSOLVE_ROW_REMOVED: *ints = 1; return 1;
    case POSTSOLVE_FIX_VALUE: *ints = 2; *reals = 1; return 1;
    case POSTSOLVE_FIX_INT: *ints = 3; return 1;
    case POSTSOLVE_SUBSTITUTE: *ints = *reals = at(3) + 4; return 1;
    case POSTSOLVE_COLUMN_MAP: *ints = at(1) + 2; return 1;
    case POSTSOLVE_BOUND: *ints = 2; *reals = 1; return 1;
    case POSTSOLVE_MERGED_COLUMNS: *ints = 4; *reals = 5; return 1;
    case POSTSOLVE_SHIFT: *ints = 2; *reals = 1; return 1;
    case POSTSOLVE_SCALE_SHIFT: *ints = 2; *reals = 2; return 1;
    case POSTSOLVE_SCALE: *ints = 2; *reals = 1; return 1;
    case POSTSOLVE_LITERAL: *ints = 3; return 1;
    default: return 0;
  }
}

int mippresl_walk_stack(const PresolveRecord* record, int lp, int32_t* records) {
  int32_t ic = record->int_count, rc = record->real_count, count = 0;
  while (ic > 0) {
    int32_t ni = 0, nr = 0;
    if (mippresl_record_lengths(record, ic - 1, lp, &ni, &nr) == 0) break;
    if (ni <= 0 || ni > ic || nr > rc) break;
    ic -= ni;
    rc -= nr;
    ++count;
  }
  if (records != nullptr) *records = count;
  return ic == 0 && rc == 0 ? 1 : 0;
}

int mippresl_push_shift_column(int32_t col, double shift, PresolveRecord* record) {
  int32_t* ints = mippresl_reserve_ints(record, 2);
  if (ints == nullptr) return 0;
  double* reals = mippresl_reserve_reals(record, 1);
  if (reals == nullptr) return 0;
  ints[0] = col;
  ints[1] = POSTSOLVE_SHIFT;
  reals[0] = shift;
  mark_recorded(record, col);
  return 1;
}

int32_t mippresl_fold_objective(BbLpData* lp, PresolveRecord* record, int32_t col, double c,
                                double v) {
  if (std::fabs(c) > lp->zero_tol) {
    lp->obj_rhs_minus_min += c * v;
    lp->obj_rhs_minus_max += c * v;
    --lp->obj_terms;
    --lp->obj_min_finite;
    --lp->obj_max_finite;
  }
  const bool nl_col = lp->col_flags != nullptr && (lp->col_flags[col] & BB_COL_NONLINEAR);
  if (!nl_col) {
    lp->obj_const += c * v;
    return 0;
  }
  // A nonlinear objective without quadratic data carries the term itself.
  if (!(lp->nonlinear_obj_terms > 0 && lp->qc_nnz == 0)) lp->obj_const += c * v;
  int32_t count = 0;
  if (record->nl_row_counts == nullptr || record->nl_model == nullptr ||
      QVgetNLPVariableDataj(record->nl_model, col, &count, record->nl_row_list, nullptr) != 0)
    return 0;
  for (int32_t k = 0; k < count; ++k) --record->nl_row_counts[record->nl_row_list[k]];
  return count;
}

void mippresl_fold_fixed_column(MipPresolveWork* work, PresolveRecord* record, int32_t col,
                                double v, PresolveCounts* counts, const SparseVec* entries) {
  BbLpData* lp = work->lp;
  const double c = work->cost[col];
  clear_graph_node(work, col);
  const bool nl_col = lp->col_flags != nullptr && (lp->col_flags[col] & BB_COL_NONLINEAR);
  const int32_t nl_count = mippresl_fold_objective(lp, record, col, c, v);
  if (c != 0.0) lp->obj_flags |= BB_ROW_STALE;
  work->col_nrows[col] = -1;
  int32_t pos = 0;
  for (int32_t k = 0; k < entries->count; ++k) {
    const int32_t r = entries->index[k];
    const double a = entries->value[k];
    if (a == 0.0 || (lp->row_flags[r] & BB_ROW_DROPPED)) continue;
    bool keep_rhs = false;
    if ((lp->row_flags[r] & BB_ROW_NONLINEAR) && nl_col && lp->qc_nnz == 0) {
      while (pos < nl_count && record->nl_row_list[pos] < r) ++pos;
      keep_rhs = pos < nl_count && record->nl_row_list[pos] == r;
    }
    if (!keep_rhs) work->row_rhs[r] -= a * v;
    --lp->row_nnz[r];
    --lp->min_finite[r];
    --lp->max_finite[r];
    --counts->nonzeros;
  }
}

int mippresl_push_fix_column(MipPresolveWork* work, PresolveRecord* record, int32_t col,
                             PresolveCounts* counts, const SparseVec* entries) {
  --counts->cols;
  int32_t* ints = mippresl_reserve_ints(record, 2);
  if (ints == nullptr) return 0;
  double* reals = mippresl_reserve_reals(record, 1);
  if (reals == nullptr) return 0;
  ints[0] = col;
  ints[1] = POSTSOLVE_FIX_VALUE;
  reals[0] = work->col_lower[col];
  mippresl_fold_fixed_column(work, record, col, work->col_lower[col], counts, entries);
  return 1;
}

int mippresl_push_fix_integer_column(MipPresolveWork* work, PresolveRecord* record, int32_t col,
                                     PresolveCounts* counts, const SparseVec* entries) {
  if (work->col_nrows[col] < 0) return 1;
  --counts->int_cols;
  if (work->col_flag != nullptr && work->col_flag[col] != 0) {
    work->col_flag[col] = 0;
    --counts->bin_cols;
  }
  if (std::fabs(work->col_lower[col]) > 2147483645.0)
    return mippresl_push_fix_column(work, record, col, counts, entries);
  --counts->cols;
  int32_t* ints = mippresl_reserve_ints(record, 3);
  if (ints == nullptr) return 0;
  const BbIpData* ip = work->intdata;
  const int32_t k = ip != nullptr ? ip->col_to_int[col] : -1;
  ints[0] = k >= 0 ? ip->int_lower[k] : static_cast<int32_t>(work->col_lower[col]);
  ints[1] = col;
  ints[2] = POSTSOLVE_FIX_INT;
  mippresl_fold_fixed_column(work, record, col, work->col_lower[col], counts, entries);
  return 1;
}

int mippresl_push_substitute_literal(MipPresolveWork* work, PresolveRecord* record, int32_t d,
                                     int32_t kept) {
  const int32_t e = d >= 0 ? d : ~d;
  clear_graph_node(work, e);
  int32_t* ints = mippresl_reserve_ints(record, 3);
  if (ints == nullptr) return 0;
  mark_recorded(record, kept);
  mark_recorded(record, e);
  ints[0] = kept;
  ints[1] = d;
  ints[2] = POSTSOLVE_LITERAL;
  return 1;
}

int mippresl_push_eliminated_row(MipPresolveWork* work, PresolveRecord* record,
                                 const double* lower, const double* upper, double rhs,
                                 const SparseVec* row, int32_t col, double pivot) {
  clear_graph_node(work, col);
  int32_t k = 0;
  for (int32_t e = 0; e < row->count; ++e)
    if (row->index[e] != col && row->value[e] != 0.0) ++k;
  int32_t* ints = mippresl_reserve_ints(record, k + 4);
  if (ints == nullptr) return 0;
  double* reals = mippresl_reserve_reals(record, k + 4);
  if (reals == nullptr) {
    // All or nothing: the stacks stay replayable.
    record->int_count -= k + 4;
    return 0;
  }
  int32_t w = 0;
  for (int32_t e = 0; e < row->count; ++e) {
    mark_recorded(record, row->index[e]);
    if (row->index[e] == col || row->value[e] == 0.0) continue;
    ints[w] = row->index[e];
    reals[w] = row->value[e];
    ++w;
  }
  ints[k] = k;
  ints[k + 1] = 0;
  ints[k + 2] = col;
  ints[k + 3] = POSTSOLVE_SUBSTITUTE;
  reals[k] = pivot;
  reals[k + 1] = rhs;
  reals[k + 2] = lower[col];
  reals[k + 3] = upper[col];
  mark_recorded(record, col);
  return 1;
}

int mippresl_push_column_substitution(MipPresolveWork* work, PresolveRecord* record,
                                      BbLpData* lp, const double* lower, const double* upper,
                                      double* cost, const double* rhs, int32_t* nrows,
                                      int update, int32_t row, int32_t col, double pivot,
                                      PresolveCounts* counts, int32_t rounding) {
  clear_graph_node(work, col);
  const double mult = cost != nullptr ? cost[col] / pivot : 0.0;
  const LMatrix* rm = lp->row_matrix;
  int32_t k = 0;
  for (int32_t e = rm->start[row]; e < rm->start[row + 1]; ++e) {
    const int32_t c = rm->index[e];
    if (nrows[c] < 0 || c == col || rm->value[e] == 0.0) continue;
    ++k;
  }
  int32_t* ints = mippresl_reserve_ints(record, k + 4);
  if (ints == nullptr) return 0;
  double* reals = mippresl_reserve_reals(record, k + 4);
  if (reals == nullptr) return 0;
  int32_t w = 0;
  for (int32_t e = rm->start[row]; e < rm->start[row + 1]; ++e) {
    const int32_t c = rm->index[e];
    mark_recorded(record, c);
    if (nrows[c] < 0 || c == col || rm->value[e] == 0.0) continue;
    ints[w] = c;
    reals[w] = rm->value[e];
    ++w;
    if (cost != nullptr) cost[c] -= mult * rm->value[e];
    if (update) {
      --counts->nonzeros;
      --nrows[c];
    }
  }
  ints[k] = k;
  ints[k + 1] = rounding;
  ints[k + 2] = col;
  ints[k + 3] = POSTSOLVE_SUBSTITUTE;
  reals[k] = pivot;
  reals[k + 1] = rhs[row];
  reals[k + 2] = lower[col];
  reals[k + 3] = upper[col];
  mark_recorded(record, col);
  return 1;
}
