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
#include "mipbase/bnbgraph.h"
#include "pnplib/lp/genpre_eval.h"
#include "pnplib/lp/postsolve_records.h"
#include "quorv.h"

namespace {

// Growth number (counted from the last mippresl_fail_growth_after call) that
// fails; 0 none.
thread_local int32_t g_failGrowthAt = 0;
// Counts only while a failure is armed, and separately for each thread.
thread_local int32_t g_growths = 0;

bool growth_refused() {
  if (g_failGrowthAt <= 0) return false;
  // The n-th growth and all later ones fail until the count is reset: with 2 armed, the first
  // growth passes, the second and third are refused.
  return ++g_growths >= g_failGrowthAt;
}

// The capacity a reservation of n entries grows a stack of capacity cap to.
int64_t grown_capacity(int32_t cap, int32_t n) { return (3 * int64_t{cap} + 2) / 2 + n; }

template <typename T>
int grow_stack(T** stack, int32_t* cap, int32_t count, int64_t new_cap) {
  // A capacity that would cut off live entries is ignored and still reported as success.
  if (new_cap <= count) return 1;
  // The capacity is stored only after the reallocation succeeded, so on failure it still describes
  // the old block.
  if (mem_realloc(stack, new_cap) != 0) return 0;
  *cap = static_cast<int32_t>(new_cap);
  return 1;
}

// The returned pointer lasts only until the next growth of the same stack, since reallocation may
// move the block. Reserving on the other stack does not disturb it.
template <typename T>
T* reserve(T** stack, int32_t* cap, int32_t* count, int32_t n) {
  if (n < 0) return nullptr;
  // The test is strict, so one entry beyond the request stays free. That also makes a request for
  // 0 entries on an empty stack of capacity 0 allocate, so its result is not mistaken for a
  // failure.
  if (!(*cap > *count + n)) {
    if (growth_refused()) return nullptr;
    // With capacity 100 and n = 10 the new capacity is (300 + 2) / 2 + 10 = 161; growing by about
    // half keeps reallocations rare.
    if (grow_stack(stack, cap, *count, grown_capacity(*cap, n)) == 0) return nullptr;
  }
  T* p = *stack + *count;
  *count += n;
  return p;
}

}  // namespace

void mippresl_clear_graph_node(MipPresolveWork* work, int32_t col) {
  ConflictGraph* g = work != nullptr ? work->graph : nullptr;
  if (g != nullptr && col >= 0 && col < g->n) bnbgraph_clear_node(g, col, 1);
}

int mippresl_reserve_record(PresolveRecord* record, int32_t ni, int32_t nr, int32_t** ints,
                            double** reals) {
  *ints = mippresl_reserve_ints(record, ni);
  if (*ints == nullptr) return 0;
  *reals = mippresl_reserve_reals(record, nr);
  if (*reals != nullptr) return 1;
  // Only the count is taken back; a capacity gained by the first reservation remains.
  record->int_count -= ni;
  *ints = nullptr;
  return 0;
}

void mippresl_fail_growth_after(int32_t n) {
  g_failGrowthAt = n;
  g_growths = 0;
}

// The record's pointers must be null or owned on entry: a failed first allocation already leads to
// the release of every array.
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
  // Must come before the zero fill, which wipes the eval pointer. Pointers not released here, such
  // as col_flags, are merely nulled.
  genpre_free_eval_context(record);
  std::memset(record, 0, sizeof *record);
}

// Calls grow_stack directly, so growths requested here are neither counted nor refused by the test
// hook.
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
  *ints = 0;
  *reals = 0;
  // The table depends on lp because codes 11 and 13 mean different records on the two stacks.
  const RecordKind* kind = postsolve_record_kind(lp, record->int_stack[top]);
  if (kind == nullptr) return 0;
  (lp ? kind->lp_lengths : kind->mip_lengths)(record->int_stack, top, ints, reals);
  return 1;
}

int mippresl_walk_stack(const PresolveRecord* record, int lp, int32_t* records) {
  int32_t ic = record->int_count, rc = record->real_count, count = 0;
  while (ic > 0) {
    int32_t ni = 0, nr = 0;
    if (mippresl_record_lengths(record, ic - 1, lp, &ni, &nr) == 0) break;
    // A length of 0 or less would keep the loop from advancing; a length above what is left would
    // step below the bottom.
    if (ni <= 0 || ni > ic || nr > rc) break;
    ic -= ni;
    rc -= nr;
    ++count;
  }
  // The count is stored on failure too and then tells how many records were stepped over before
  // the walk broke off.
  if (records != nullptr) *records = count;
  return ic == 0 && rc == 0 ? 1 : 0;
}

int32_t mippresl_fold_objective(BbLpData* lp, PresolveRecord* record, int32_t col, double c,
                                double v) {
  if (std::fabs(c) > lp->zero_tol) {
    // The sums hold right-hand side minus activity, so removing a term adds it back. At a fixed
    // value the least and greatest terms agree: c = 2, v = 3 raises both by 6.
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
  // Without nonlinear data, or when the query fails, no rows are listed and the caller folds the
  // column into every live row's right-hand side.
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
  mippresl_clear_graph_node(work, col);
  const bool nl_col = lp->col_flags != nullptr && (lp->col_flags[col] & BB_COL_NONLINEAR);
  const int32_t nl_count = mippresl_fold_objective(lp, record, col, c, v);
  if (c != 0.0) lp->obj_flags |= BB_ROW_STALE;
  // Marks the column as removed; its matrix entries stay and readers skip them by this sign.
  work->col_nrows[col] = -1;
  int32_t pos = 0;
  for (int32_t k = 0; k < entries->count; ++k) {
    const int32_t r = entries->index[k];
    const double a = entries->value[k];
    if (a == 0.0 || (lp->row_flags[r] & BB_ROW_DROPPED)) continue;
    bool keep_rhs = false;
    // pos only moves forward, so both the column's entries and nl_row_list must be in ascending
    // row order. A listed row keeps its right-hand side.
    if ((lp->row_flags[r] & BB_ROW_NONLINEAR) && nl_col && lp->qc_nnz == 0) {
      while (pos < nl_count && record->nl_row_list[pos] < r) ++pos;
      keep_rhs = pos < nl_count && record->nl_row_list[pos] == r;
    }
    // For 3x + y <= 10 with x fixed at 2 the right-hand side becomes 4. Right-hand side minus
    // least activity is unchanged, as both lose 6, so only the counters below need adjusting.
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
  // The undo record goes first, so a failed push leaves matrix, objective and right-hand sides
  // untouched.
  if (postsolve_push_fix_value_mip(record, col, work->col_lower[col]) == 0) return 0;
  mippresl_fold_fixed_column(work, record, col, work->col_lower[col], counts, entries);
  return 1;
}

int mippresl_push_fix_integer_column(MipPresolveWork* work, PresolveRecord* record, int32_t col,
                                     PresolveCounts* counts, const SparseVec* entries) {
  // A second call for a removed column must not lower the counters again or push another record.
  if (work->col_nrows[col] < 0) return 1;
  --counts->int_cols;
  if (work->col_flag != nullptr && work->col_flag[col] != 0) {
    work->col_flag[col] = 0;
    --counts->bin_cols;
  }
  // Values this close to the 32-bit limit are recorded as a double instead of an integer.
  if (std::fabs(work->col_lower[col]) > 2147483645.0)
    return mippresl_push_fix_column(work, record, col, counts, entries);
  --counts->cols;
  const BbIpData* ip = work->intdata;
  const int32_t k = ip != nullptr ? ip->col_to_int[col] : -1;
  // The cast drops any fraction, so a column without an integer index relies on col_lower being
  // integral.
  const int32_t value = k >= 0 ? ip->int_lower[k] : static_cast<int32_t>(work->col_lower[col]);
  if (postsolve_push_fix_int(record, col, value) == 0) return 0;
  mippresl_fold_fixed_column(work, record, col, work->col_lower[col], counts, entries);
  return 1;
}

int mippresl_push_eliminated_row(MipPresolveWork* work, PresolveRecord* record,
                                 const double* lower, const double* upper, double rhs,
                                 const SparseVec* row, int32_t col, double pivot) {
  mippresl_clear_graph_node(work, col);
  // This count must use the same test as the fill loop below, or the block length would not match.
  // For 2x + 3y + 0z with x eliminated, k = 1 and each stack gets 5 entries.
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
    postsolve_mark_recorded(record, row->index[e]);
    if (row->index[e] == col || row->value[e] == 0.0) continue;
    ints[w] = row->index[e];
    reals[w] = row->value[e];
    ++w;
  }
  postsolve_write_substitute_mip(ints, reals, k, 0, col, pivot, rhs, lower[col], upper[col]);
  postsolve_mark_recorded(record, col);
  return 1;
}

int mippresl_push_column_substitution(MipPresolveWork* work, PresolveRecord* record,
                                      BbLpData* lp, const double* lower, const double* upper,
                                      double* cost, const double* rhs, int32_t* nrows,
                                      int update, int32_t row, int32_t col, double pivot,
                                      PresolveCounts* counts, int32_t rounding) {
  mippresl_clear_graph_node(work, col);
  // Substituting the column out moves its cost onto the others: cost 6 and pivot 2 give 3, so a
  // column with coefficient 4 and cost 5 ends at 5 - 12 = -7. The objective constant is not
  // changed here.
  const double mult = cost != nullptr ? cost[col] / pivot : 0.0;
  const LMatrix* rm = lp->row_matrix;
  int32_t k = 0;
  for (int32_t e = rm->start[row]; e < rm->start[row + 1]; ++e) {
    const int32_t c = rm->index[e];
    // Removed columns still have entries in the row until a compaction, so they are passed over
    // here and in the fill loop.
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
    postsolve_mark_recorded(record, c);
    if (nrows[c] < 0 || c == col || rm->value[e] == 0.0) continue;
    ints[w] = c;
    reals[w] = rm->value[e];
    ++w;
    if (cost != nullptr) cost[c] -= mult * rm->value[e];
    // The row leaves the other columns' counts; the pivot entry and nrows[col] are not adjusted
    // here.
    if (update) {
      --counts->nonzeros;
      --nrows[c];
    }
  }
  postsolve_write_substitute_mip(ints, reals, k, rounding, col, pivot, rhs[row], lower[col],
                                 upper[col]);
  postsolve_mark_recorded(record, col);
  return 1;
}
