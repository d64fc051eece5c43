// The cut pool: a packed row store of cuts with their per-cut data, the
// switches between active and inactive, the point queries, and the cut rows
// that the pool writes into the model's LP while it is attached.
#include "clib/base/cutpool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "clib/base/advanced.h"
#include "clib/base/api_guard.h"
#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/modify.h"
#include "clib/base/qverr.h"
#include "clib/base/spx_params.h"
#include "quorv.h"

namespace {

// Used only when the model has no MIPPam; otherwise its zeroTol decides.
constexpr double kDefaultZeroTol = 1e-10;  // coefficients at or below it are not stored
constexpr int32_t kSpareNonzeros = 1000;   // nonzero room the pool grows by and keeps
constexpr int32_t kSpareSlots = 10;        // cut slots added beyond a short batch
constexpr int32_t kTrimSlots = 100;        // spare slots a trim keeps
// A cut with 100 or more stored entries is reported as violated only above kClearViolation, while
// a shorter one needs only the caller's tolerance.
constexpr int32_t kLongCut = 100;          // entries from which a cut must be clearly violated
constexpr double kClearViolation = 0.0055625;
constexpr double kSlackTol = 0.0001;

CutPool* pool_of(QuorvModel* m) { return m != nullptr ? m->cutPool : nullptr; }
// False for a null pool too, so callers that loop over a cut list need no separate null test.
bool in_range(const CutPool* p, int32_t k) { return p != nullptr && k >= 0 && k < p->count; }
// start[count] is the end offset of the last cut, which equals the number of entries in use. A
// pool without a row store counts as holding none.
int32_t used_nnz(const CutPool* p) {
  return p->rows != nullptr && p->rows->start != nullptr ? p->rows->start[p->count] : 0;
}
double zero_tol(const QuorvModel* m) {
  return m->MIPPam != nullptr ? m->MIPPam->zeroTol : kDefaultZeroTol;
}
// A value of 0 means that the cut rows last written into the LP no longer match the pool; the next
// attach then rewrites them.
void rows_changed(QuorvModel* m) { m->cutPoolInSync = 0; }
// Called once after a loop of status changes, so the solver memory is freed at most once per batch
// however many cuts changed.
void release_memory_if_stale(QuorvModel* m) {
  if (m->cutPoolInSync == 0) QVfreeSolverMemory(m);
}
bool has_usable_basis(const QuorvModel* m) {
  return m->sol != nullptr && m->sol->rowBasis != nullptr &&
         m->sol->basicStatus != QV_STATUS_UNLOADED;
}
// Row status of cut k in the stored basis (basic when there is none).
bool cut_row_basic(const QuorvModel* m, int32_t k) {
  if (!has_usable_basis(m)) return true;
  // Cut rows sit directly behind the model's own rows, so numRows must not include attached cut
  // rows here. With 20 model rows, cut 3 is row 23.
  const int32_t r = m->numRows + k;
  // A row beyond the stored record has no status yet and counts as basic, in line with new cuts,
  // which also start basic. A status of 0 or more means basic.
  return r >= m->sol->rowCap || m->sol->rowBasis[r] >= 0;
}

// Zeroes only the slots from old_len on, so old_len must be the length that holds valid data. T
// has to be a plain type for which all-zero bytes are a usable value.
template <typename T>
int resize_zeroed(T** array, int32_t old_len, int32_t new_len) {
  if (mem_realloc(array, new_len) != QVERR_OK) return QVERR_NO_MEMORY;
  if (new_len > old_len) std::memset(*array + old_len, 0, sizeof(T) * (new_len - old_len));
  return QVERR_OK;
}

// Every per-cut array to `len` slots; `capacity` takes it when all succeeded.
int resize_cut_arrays(CutPool* p, int32_t len) {
  const int32_t old = p->capacity;
  // The chain stops at the first failure and capacity keeps its old value. Arrays that already
  // grew are then merely longer than recorded, and a later retry zeroes their new part again.
  if (resize_zeroed(&p->sense, old, len) != QVERR_OK ||
      resize_zeroed(&p->rhs, old, len) != QVERR_OK ||
      resize_zeroed(&p->slack_bound, old, len) != QVERR_OK ||
      resize_zeroed(&p->max_coef, old, len) != QVERR_OK ||
      resize_zeroed(&p->active, old, len) != QVERR_OK ||
      resize_zeroed(&p->flags, old, len) != QVERR_OK ||
      resize_zeroed(&p->type_code, old, len) != QVERR_OK ||
      resize_zeroed(&p->inactive_count, old, len) != QVERR_OK)
    return QVERR_NO_MEMORY;
  p->capacity = len;
  return QVERR_OK;
}

// Vector capacity of the row store raised to `slots`.
int grow_row_vectors(CutPool* p, int32_t slots, int32_t nnz_cap) {
  if (p->rows == nullptr) {
    // nnz_cap matters only here, where the store is created. For an existing store this function
    // raises just the vector capacity, and entry room has to be reserved separately.
    p->rows = lmatrix_create(0, slots, std::max(nnz_cap, 1));
    if (p->rows == nullptr) return QVERR_NO_MEMORY;
    return QVERR_OK;
  }
  if (slots <= p->rows->vec_cap) return QVERR_OK;
  // One more start than slots is needed, because row k ends at start[k + 1].
  if (resize_zeroed(&p->rows->start, p->rows->vec_cap + 1, slots + 1) != QVERR_OK)
    return QVERR_NO_MEMORY;
  // Unused rows get the current end offset, so they read as empty and the offsets never decrease.
  // Left at zero, a row past the last one would appear to end before it begins.
  for (int32_t v = p->rows->nvec + 1; v <= slots; ++v) p->rows->start[v] = p->rows->start[p->rows->nvec];
  p->rows->vec_cap = slots;
  return QVERR_OK;
}

// Makes col_cut_count cover every model column, with at least one slot so that a model without
// columns still gets an array. Counts already present are kept and new ones start at zero.
int ensure_col_counts(QuorvModel* m, CutPool* p) {
  if (p->col_cut_count != nullptr && p->col_count_len >= m->numCols) return QVERR_OK;
  if (resize_zeroed(&p->col_cut_count, p->col_count_len, std::max(m->numCols, 1)) != QVERR_OK)
    return QVERR_NO_MEMORY;
  p->col_count_len = std::max(m->numCols, 1);
  return QVERR_OK;
}

// Scaled violation of cut k at x (positive: violated). A column fixed in
// the bounds counts at its value but stays in the cut: the bounds may be a
// node's, and the cut must stay valid for the whole search.
double scaled_violation(const CutPool* p, int32_t k, const double* x, const double* lower,
                        const double* upper, bool slack_scale) {
  const LMatrix* r = p->rows;
  double activity = 0.0;
  // The two scalings differ in purpose: the violation test divides by the largest free
  // coefficient, the slack test also by the right-hand side. For 2x + 4y <= 6 at x = 2, y = 1 the
  // activity is 8 and the excess 2, which gives 2 / 4 = 0.5 in the first case and 2 / 6 = 0.33 in
  // the second.
  double amax = slack_scale ? 1e-16 : 0.0;
  for (int32_t e = r->start[k]; e < r->start[k + 1]; ++e) {
    const double a = r->value[e];
    if (a == 0.0) continue;
    const int32_t j = r->index[e];
    // The coefficient of a fixed column does not enter amax, so a large coefficient on a column
    // that cannot move does not shrink the scaled result.
    if (lower[j] == upper[j]) {
      activity += a * lower[j];
      continue;
    }
    activity += a * x[j];
    amax = std::max(amax, std::fabs(a));
  }
  const double rest = p->rhs[k] - activity;
  // For 'L' the excess is activity minus rhs, for other senses rhs minus activity, so a positive
  // value means violated for both 'L' and 'G'. An equality is measured from one side only.
  const double v = p->sense[k] == 'L' ? -rest : rest;
  if (slack_scale) return v / std::max({std::fabs(p->rhs[k]), amax, 1.0});
  // The divisor is at least 1, so cuts with small coefficients are not scaled up and an empty cut
  // does not divide by zero.
  return v / std::max(amax, 1.0);
}

int32_t stored_entries(const CutPool* p, int32_t k) {
  return p->rows->start[k + 1] - p->rows->start[k];
}

void free_pool(CutPool* p) {
  if (p == nullptr) return;
  lmatrix_free(&p->rows);
  mem_release(&p->col_cut_count);
  mem_release(&p->sense);
  mem_release(&p->rhs);
  mem_release(&p->slack_bound);
  mem_release(&p->max_coef);
  mem_release(&p->active);
  mem_release(&p->flags);
  mem_release(&p->type_code);
  mem_release(&p->inactive_count);
  mem_free(p);
}

}  // namespace

CutPool* cutpool_create() {
  CutPool* p = nullptr;
  if (mem_calloc(&p, 1) != QVERR_OK) return nullptr;
  return p;
}

// Leaves the model without a pool and can be called again, since both the detach and the free
// accept a null pool.
int cutpool_release(QuorvModel* model) {
  if (model == nullptr) return QVERR_OK;
  // An attached pool leaves the model's row count and columns first.
  cutpool_detach_from_lp(model);
  free_pool(model->cutPool);
  model->cutPool = nullptr;
  // With no pool left there is nothing to write into the LP, so the state counts as in sync.
  model->cutPoolInSync = 1;
  return QVERR_OK;
}

int32_t cutpool_num_rows(const CutPool* pool) { return pool != nullptr ? pool->count : 0; }

// Both amounts are added to the present capacity; they are not totals. The pool is created on
// demand, and a pool without slots ignores a request that asks for nonzeros alone.
int cutpool_grow(QuorvModel* m, int32_t extra_slots, int32_t extra_nnz) {
  if (m->cutPool == nullptr) {
    m->cutPool = cutpool_create();
    if (m->cutPool == nullptr) return QVERR_NO_MEMORY;
  }
  CutPool* p = m->cutPool;
  if (p->capacity == 0) {
    if (extra_slots <= 0) return QVERR_OK;
    if (ensure_col_counts(m, p) != QVERR_OK) return QVERR_NO_MEMORY;
    if (p->rows == nullptr) {
      p->rows = lmatrix_create(0, extra_slots, std::max(extra_nnz, 0) + 1);
      if (p->rows == nullptr) return QVERR_NO_MEMORY;
    } else if (grow_row_vectors(p, extra_slots, 0) != QVERR_OK) {
      return QVERR_NO_MEMORY;
    }
    return resize_cut_arrays(p, extra_slots);
  }
  if (extra_slots > 0) {
    // Row vectors grow before the per-cut arrays, and capacity rises last, so capacity never
    // promises a slot that the row store lacks.
    const int32_t slots = p->capacity + extra_slots;
    if (grow_row_vectors(p, slots, extra_nnz + kSpareNonzeros) != QVERR_OK) return QVERR_NO_MEMORY;
    if (resize_cut_arrays(p, slots) != QVERR_OK) return QVERR_NO_MEMORY;
  }
  if (extra_nnz != 0) {
    if (p->rows == nullptr && grow_row_vectors(p, p->capacity, 0) != QVERR_OK)
      return QVERR_NO_MEMORY;
    // Summed in 64 bits because entry offsets are 32-bit: a total above INT32_MAX is reported as
    // out of memory instead of wrapping round.
    const int64_t cap = static_cast<int64_t>(p->rows->nnz_cap) + extra_nnz;
    if (cap > INT32_MAX || lmatrix_reserve(p->rows, static_cast<int32_t>(cap)) == 0)
      return QVERR_NO_MEMORY;
  }
  return QVERR_OK;
}

// Makes room ahead of time for about k further entries. It reports nothing, so a caller that needs
// the room must still check or reserve it.
void cutpool_reserve_nonzeros(QuorvModel* m, int32_t k) {
  CutPool* p = pool_of(m);
  if (p == nullptr || p->rows == nullptr) return;
  const int32_t free_nnz = p->rows->nnz_cap - used_nnz(p);
  if (free_nnz <= k + 1) {
    // Grows by ten times the shortfall plus 1000. With k = 50 and 20 entries free, the capacity
    // rises by 10 * 30 + 1000 = 1300.
    const int64_t cap = static_cast<int64_t>(p->rows->nnz_cap) + 10 * (static_cast<int64_t>(k) - free_nnz) +
                        kSpareNonzeros;
    if (cap <= INT32_MAX) (void)lmatrix_reserve(p->rows, static_cast<int32_t>(cap));
  }
}

// Appends n cuts given in packed form, where cut l owns entries starts[l] up to starts[l + 1] and
// starts[n] is the length of coef and cols. All room is secured before the first entry is written.
// A null active array, or a negative entry in it, makes the cut active.
int cutpool_add_cuts(QuorvModel* m, int32_t n, const int8_t* active, const char* sense,
                     const int32_t* starts, const double* coef, const int32_t* cols,
                     const double* rhs, int32_t keep_all) {
  if (n <= 0) return QVERR_OK;
  if (m->cutPool == nullptr) {
    m->cutPool = cutpool_create();
    if (m->cutPool == nullptr) return QVERR_NO_MEMORY;
  }
  CutPool* p = m->cutPool;
  const int32_t batch = starts[n];
  int64_t extra_nnz = 0;
  if (p->capacity == 0) {
    extra_nnz = static_cast<int64_t>(batch) + kSpareNonzeros;
  } else {
    const int32_t free_nnz = p->rows != nullptr ? p->rows->nnz_cap - used_nnz(p) : 0;
    // Doubles the shortfall so that a series of batches does not reallocate each time. A batch of
    // 300 with 100 entries free asks for 2 * 200 + 1000 = 1400 more.
    if (free_nnz < batch) extra_nnz = 2 * (static_cast<int64_t>(batch) - free_nnz) + kSpareNonzeros;
  }
  // With 3 free slots and a batch of 5, 15 slots are added. A new pool has no free slots, so this
  // is always positive for it and the growth below sets up the arrays.
  const int32_t extra_slots = p->capacity - p->count < n ? n + kSpareSlots : 0;
  if (extra_nnz > INT32_MAX) return QVERR_NO_MEMORY;
  if (extra_slots != 0 || extra_nnz != 0) {
    const int rc = cutpool_grow(m, extra_slots, static_cast<int32_t>(extra_nnz));
    if (rc != QVERR_OK) return rc;
  }
  if (p->rows == nullptr && grow_row_vectors(p, p->capacity, batch + kSpareNonzeros) != QVERR_OK)
    return QVERR_NO_MEMORY;
  // Covers the cases in which the growth above did not supply the entries, such as a row store
  // that existed before the pool had slots.
  if (p->rows->nnz_cap - used_nnz(p) < batch &&
      lmatrix_reserve(p->rows, used_nnz(p) + batch + kSpareNonzeros) == 0)
    return QVERR_NO_MEMORY;
  rows_changed(m);

  const double tol = zero_tol(m);
  LMatrix* r = p->rows;
  int32_t at = used_nnz(p);
  for (int32_t l = 0; l < n; ++l) {
    const int32_t k = p->count + l;
    double amax = 0.0;
    for (int32_t e = starts[l]; e < starts[l + 1]; ++e) {
      // Written as a negated comparison so that a NaN coefficient is dropped as well. keep_all
      // stores every entry, zeros included, which fixes the pattern that cutpool_replace_cut can
      // later fill.
      if (keep_all == 0 && !(std::fabs(coef[e]) > tol)) continue;
      r->index[at] = cols[e];
      r->value[at] = coef[e];
      ++at;
      amax = std::max(amax, std::fabs(coef[e]));
    }
    // Only the end is written; the start of this row is the end of the one before, already in
    // place.
    r->start[k + 1] = at;
    p->max_coef[k] = amax;
    p->active[k] = active == nullptr || active[l] < 0 ? CUT_ACTIVE : active[l];
    p->flags[k] = 0;
    p->type_code[k] = 0;
    p->inactive_count[k] = 0;
    p->sense[k] = sense[l];
    p->rhs[k] = rhs[l];
    // No bound on the slack is known until cutpool_update_cut_slack_bounds computes one.
    p->slack_bound[k] = CUT_NO_SLACK_BOUND;
  }
  const int32_t first = p->count;
  p->count += n;
  r->nvec = p->count;

  if (LpSolution* sol = m->sol; sol != nullptr) {
    if (sol->rowCap < m->numRows + p->count) {
      // The resize may change the primal status, so it is saved and put back; adding rows must not
      // alter what is recorded about the solution.
      const int32_t primal = sol->primalStatus;
      const int rc = model_resize_solution(m);
      if (rc != QVERR_OK) return rc;
      if (m->sol != nullptr) m->sol->primalStatus = primal;
    }
    // Each new cut row starts basic, whether or not the record had to grow.
    sol = m->sol;
    // A basic row stores its own row index as status, and any value of 0 or more reads as basic.
    // Without this a new row could show a leftover status and look nonbasic.
    if (sol != nullptr && sol->rowBasis != nullptr)
      for (int32_t k = first; k < p->count && m->numRows + k < sol->rowCap; ++k)
        sol->rowBasis[m->numRows + k] = m->numRows + k;
  }
  return QVERR_OK;
}

int cutpool_trim(QuorvModel* m) {
  CutPool* p = pool_of(m);
  if (p == nullptr) return QVERR_OK;
  // Giving back entry room is optional, so a refusal is ignored.
  if (p->rows != nullptr) (void)lmatrix_reserve(p->rows, used_nnz(p) + kSpareNonzeros);
  if (p->sense == nullptr) return QVERR_OK;
  // With 250 cuts and 500 slots, 350 remain. A pool with 100 or fewer spare slots is left as it
  // is.
  const int32_t len = std::min(p->count + kTrimSlots, p->capacity);
  if (len == p->capacity) return QVERR_OK;
  // A refused shrink keeps that array at its size; only the last array's
  // failure is reported.
  (void)mem_realloc(&p->sense, len);
  (void)mem_realloc(&p->rhs, len);
  (void)mem_realloc(&p->slack_bound, len);
  (void)mem_realloc(&p->max_coef, len);
  (void)mem_realloc(&p->active, len);
  (void)mem_realloc(&p->flags, len);
  (void)mem_realloc(&p->type_code, len);
  if (mem_realloc(&p->inactive_count, len) != QVERR_OK) return QVERR_NO_MEMORY;
  p->capacity = len;
  // The start array is cut to match, again with one more element than slots. It still covers every
  // stored cut because len is at least count.
  if (p->rows != nullptr && p->rows->vec_cap > len) {
    (void)mem_realloc(&p->rows->start, static_cast<int64_t>(len) + 1);
    p->rows->vec_cap = len;
  }
  return QVERR_OK;
}

// The active array must have room for count bytes, so callers that do not know the size ask for
// the count first and pass null for active.
int cutpool_get_count(QuorvModel* m, int32_t* count, int8_t* active) {
  const CutPool* p = pool_of(m);
  const int32_t c = p != nullptr ? p->count : 0;
  if (count != nullptr) *count = c;
  if (active != nullptr && c > 0) std::memcpy(active, p->active, static_cast<size_t>(c));
  return QVERR_OK;
}

// Copies the cut out; null outputs are skipped. The length is not checked against the caller's
// arrays, so ask for nnz alone first when it is unknown. For an index out of range only nnz is
// set, to 0, and the other outputs keep their old contents.
int cutpool_get_cut(QuorvModel* m, int32_t k, int8_t* active, uint8_t* flags, uint8_t* type_code,
                    char* sense, int32_t* nnz, int32_t* cols, double* coef, double* rhs) {
  const CutPool* p = pool_of(m);
  if (!in_range(p, k) || p->rows == nullptr) {
    if (nnz != nullptr) *nnz = 0;
    return QVERR_OK;
  }
  if (active != nullptr) *active = p->active[k];
  if (flags != nullptr) *flags = p->flags[k];
  if (type_code != nullptr) *type_code = p->type_code[k];
  if (sense != nullptr) *sense = p->sense[k];
  const int32_t s = p->rows->start[k];
  const int32_t len = stored_entries(p, k);
  if (nnz != nullptr) *nnz = len;
  if (cols != nullptr) std::copy(p->rows->index + s, p->rows->index + s + len, cols);
  if (coef != nullptr) std::copy(p->rows->value + s, p->rows->value + s + len, coef);
  if (rhs != nullptr) *rhs = p->rhs[k];
  return QVERR_OK;
}

// Hands out pointers into the row store instead of copies. They hold only until the store is
// reallocated, compacted or freed, so do not keep them across calls that add, delete, trim or
// shrink cuts.
int cutpool_get_cut_row(QuorvModel* m, int32_t k, int8_t* active, char* sense, uint8_t* type_code,
                        int32_t* nnz, const int32_t** cols, const double** coef, double* rhs) {
  const CutPool* p = pool_of(m);
  if (!in_range(p, k) || p->rows == nullptr) {
    if (nnz != nullptr) *nnz = 0;
    return QVERR_OK;
  }
  if (active != nullptr) *active = p->active[k];
  if (sense != nullptr) *sense = p->sense[k];
  if (type_code != nullptr) *type_code = p->type_code[k];
  if (nnz != nullptr) *nnz = stored_entries(p, k);
  if (cols != nullptr) *cols = p->rows->index + p->rows->start[k];
  if (coef != nullptr) *coef = p->rows->value + p->rows->start[k];
  if (rhs != nullptr) *rhs = p->rhs[k];
  return QVERR_OK;
}

// Entries of out whose cut index is out of range stay untouched, so preset them if such indices
// can occur. The rhs and flags queries below behave the same way.
int cutpool_get_cut_senses(QuorvModel* m, int32_t n, const int32_t* cuts, char* out) {
  const CutPool* p = pool_of(m);
  for (int32_t i = 0; i < n; ++i)
    if (in_range(p, cuts[i])) out[i] = p->sense[cuts[i]];
  return QVERR_OK;
}

int cutpool_get_cut_rhs(QuorvModel* m, int32_t n, const int32_t* cuts, double* out) {
  const CutPool* p = pool_of(m);
  for (int32_t i = 0; i < n; ++i)
    if (in_range(p, cuts[i])) out[i] = p->rhs[cuts[i]];
  return QVERR_OK;
}

int cutpool_get_cut_flags(QuorvModel* m, int32_t n, const int32_t* cuts, uint8_t* out) {
  const CutPool* p = pool_of(m);
  for (int32_t i = 0; i < n; ++i)
    if (in_range(p, cuts[i])) out[i] = p->flags[cuts[i]];
  return QVERR_OK;
}

double cutpool_get_cut_bound(QuorvModel* m, int32_t k) {
  const CutPool* p = pool_of(m);
  return in_range(p, k) ? p->slack_bound[k] : CUT_NO_SLACK_BOUND;
}

double cutpool_get_cut_max_coef(QuorvModel* m, int32_t k) {
  const CutPool* p = pool_of(m);
  return in_range(p, k) ? p->max_coef[k] : 1.0;
}

int cutpool_set_cut_senses(QuorvModel* m, int32_t n, const int32_t* cuts, const char* senses) {
  CutPool* p = pool_of(m);
  for (int32_t i = 0; i < n; ++i)
    if (in_range(p, cuts[i])) p->sense[cuts[i]] = senses[i];
  if (p != nullptr) rows_changed(m);
  return QVERR_OK;
}

// A new right-hand side makes the stored slack bound meaningless and restarts the inactivity
// count. The LP rows become stale only if the cut is active or held, since an inactive cut's rhs
// is not written there.
int cutpool_set_cut_rhs(QuorvModel* m, int32_t n, const int32_t* cuts, const double* values) {
  CutPool* p = pool_of(m);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t k = cuts[i];
    if (!in_range(p, k)) continue;
    p->rhs[k] = values[i];
    p->slack_bound[k] = CUT_NO_SLACK_BOUND;
    p->inactive_count[k] = 0;
    if (p->active[k] != CUT_INACTIVE) rows_changed(m);
  }
  return QVERR_OK;
}

// Adds bits and never clears any. It does not touch objective_cut_count, so CUT_FLAG_OBJECTIVE
// belongs to cutpool_mark_objective_cut, which keeps the two in step.
int cutpool_set_cut_flags(QuorvModel* m, int32_t n, const int32_t* cuts, const uint8_t* bits) {
  CutPool* p = pool_of(m);
  for (int32_t i = 0; i < n; ++i)
    if (in_range(p, cuts[i])) p->flags[cuts[i]] |= bits[i];
  return QVERR_OK;
}

int cutpool_set_cut_types(QuorvModel* m, int32_t n, const int32_t* cuts, const uint8_t* codes) {
  CutPool* p = pool_of(m);
  for (int32_t i = 0; i < n; ++i)
    if (in_range(p, cuts[i])) p->type_code[cuts[i]] = codes[i];
  return QVERR_OK;
}

// Counts a cut once however often it is marked, and returns k unchanged, even when it is out of
// range.
int32_t cutpool_mark_objective_cut(QuorvModel* m, int32_t k) {
  CutPool* p = pool_of(m);
  if (in_range(p, k) && (p->flags[k] & CUT_FLAG_OBJECTIVE) == 0) {
    p->flags[k] |= CUT_FLAG_OBJECTIVE;
    ++p->objective_cut_count;
  }
  return k;
}

// Changes an entry that is already stored; a column outside the cut's pattern gives
// QVERR_PARAM_RANGE and changes nothing.
int cutpool_set_cut_coefficient(QuorvModel* m, int32_t k, int32_t col, double value) {
  CutPool* p = pool_of(m);
  if (!in_range(p, k) || p->rows == nullptr) return QVERR_PARAM_RANGE;
  for (int32_t e = p->rows->start[k]; e < p->rows->start[k + 1]; ++e) {
    if (p->rows->index[e] != col) continue;
    p->rows->value[e] = value;
    // Can only raise the maximum. After a large coefficient is made smaller it remains an upper
    // bound until cutpool_refresh_max_coef recomputes it.
    p->max_coef[k] = std::max(p->max_coef[k], std::fabs(value));
    p->slack_bound[k] = CUT_NO_SLACK_BOUND;
    rows_changed(m);
    return QVERR_OK;
  }
  return QVERR_PARAM_RANGE;
}

// Gives a cut new values inside its existing pattern, so no other row has to move. scratch is
// indexed by column and must cover all columns of the old cut and of cols. It needs no clearing
// beforehand and is left filled.
int cutpool_replace_cut(QuorvModel* m, int32_t k, char sense, double rhs, int32_t n,
                        const int32_t* cols, const double* values, int32_t* scratch) {
  CutPool* p = pool_of(m);
  if (!in_range(p, k) || p->rows == nullptr) return QVERR_PARAM_RANGE;
  LMatrix* r = p->rows;
  for (int32_t e = r->start[k]; e < r->start[k + 1]; ++e) scratch[r->index[e]] = -1;
  for (int32_t i = 0; i < n; ++i) scratch[cols[i]] = i;
  int32_t found = 0;
  for (int32_t e = r->start[k]; e < r->start[k + 1]; ++e)
    if (scratch[r->index[e]] >= 0) ++found;
  // Rejects a new cut that does not fit, before anything is changed. For a row on columns 3, 5, 8,
  // new columns 3 and 8 are both found and column 5 becomes 0, whereas 3 and 9 find only one of
  // two and fail. A repeated column also fails this way when the row holds it once.
  if (found < n) return QVERR_PARAM_RANGE;
  double amax = 0.0;
  for (int32_t e = r->start[k]; e < r->start[k + 1]; ++e) {
    const int32_t i = scratch[r->index[e]];
    r->value[e] = i >= 0 ? values[i] : 0.0;
  }
  for (int32_t i = 0; i < n; ++i) amax = std::max(amax, std::fabs(values[i]));
  p->max_coef[k] = amax;
  p->slack_bound[k] = CUT_NO_SLACK_BOUND;
  p->sense[k] = sense;
  p->rhs[k] = rhs;
  p->inactive_count[k] = 0;
  rows_changed(m);
  return QVERR_OK;
}

int cutpool_refresh_max_coef(QuorvModel* m, int32_t k) {
  CutPool* p = pool_of(m);
  if (!in_range(p, k) || p->rows == nullptr) return QVERR_OK;
  double amax = 0.0;
  for (int32_t e = p->rows->start[k]; e < p->rows->start[k + 1]; ++e)
    if (p->rows->index[e] >= 0 && p->rows->value[e] != 0.0)
      amax = std::max(amax, std::fabs(p->rows->value[e]));
  p->max_coef[k] = amax;
  p->slack_bound[k] = CUT_NO_SLACK_BOUND;
  rows_changed(m);
  return QVERR_OK;
}

namespace {
// Brings the listed cuts to `state` (CUT_ACTIVE or CUT_HELD); an inactive
// cut changes the LP rows and starts its inactivity count afresh.
int switch_on(QuorvModel* m, int32_t count, const int32_t* cuts, int8_t state) {
  CutPool* p = pool_of(m);
  if (p == nullptr) return QVERR_OK;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t k = cuts[i];
    if (!in_range(p, k)) continue;
    // Moving between active and held leaves the LP row as it was, so only a cut coming from
    // inactive makes the rows stale.
    if (p->active[k] == CUT_INACTIVE) {
      p->inactive_count[k] = 0;
      rows_changed(m);
    }
    p->active[k] = state;
  }
  release_memory_if_stale(m);
  return QVERR_OK;
}
}  // namespace

int cutpool_activate_cuts(QuorvModel* m, int32_t count, const int32_t* cuts) {
  return switch_on(m, count, cuts, CUT_ACTIVE);
}

int cutpool_hold_cuts(QuorvModel* m, int32_t count, const int32_t* cuts) {
  return switch_on(m, count, cuts, CUT_HELD);
}

// Switches off only cuts in state CUT_ACTIVE; a held cut stays in the LP even when it is listed.
int cutpool_deactivate_cuts(QuorvModel* m, int32_t count, const int32_t* cuts) {
  CutPool* p = pool_of(m);
  if (p == nullptr) return QVERR_OK;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t k = cuts[i];
    if (!in_range(p, k) || p->active[k] != CUT_ACTIVE) continue;
    p->active[k] = CUT_INACTIVE;
    rows_changed(m);
  }
  release_memory_if_stale(m);
  return QVERR_OK;
}

// Removes the listed cuts and closes the gaps in place, keeping the order of the rest. map, if
// given, needs one entry per old cut and receives the new index or -1: deleting cut 1 of four
// gives 0, -1, 1, 2.
int cutpool_delete_cuts(QuorvModel* m, int32_t n, const int32_t* cuts, int32_t* map) {
  CutPool* p = pool_of(m);
  if (p == nullptr) return QVERR_OK;
  bool marked = false;
  for (int32_t i = 0; i < n; ++i)
    if (in_range(p, cuts[i])) {
      // The sense 'N' serves as the deletion mark, so duplicates in the list do no harm. A cut
      // that already had sense 'N' goes too, once at least one listed cut is valid.
      p->sense[cuts[i]] = 'N';
      marked = true;
    }
  if (!marked) {
    if (map != nullptr)
      for (int32_t k = 0; k < p->count; ++k) map[k] = k;
    return QVERR_OK;
  }
  LMatrix* r = p->rows;
  int32_t kept = 0;
  int32_t at = 0;
  int32_t objective = 0;
  for (int32_t k = 0; k < p->count; ++k) {
    // Both offsets are read before start[kept] is overwritten. Since kept never exceeds k, the
    // offsets of later cuts are still the old ones when their turn comes.
    const int32_t s = r != nullptr ? r->start[k] : 0;
    const int32_t e = r != nullptr ? r->start[k + 1] : 0;
    if (p->sense[k] == 'N') {
      if (map != nullptr) map[k] = -1;
      continue;
    }
    if (map != nullptr) map[k] = kept;
    p->sense[kept] = p->sense[k];
    p->type_code[kept] = p->type_code[k];
    p->rhs[kept] = p->rhs[k];
    p->slack_bound[kept] = p->slack_bound[k];
    p->max_coef[kept] = p->max_coef[k];
    p->active[kept] = p->active[k];
    p->flags[kept] = p->flags[k];
    p->inactive_count[kept] = p->inactive_count[k];
    if ((p->flags[kept] & CUT_FLAG_OBJECTIVE) != 0) ++objective;
    if (r != nullptr) {
      r->start[kept] = at;
      for (int32_t q = s; q < e; ++q) {
        // Explicit zeros are squeezed out on the way, so a kept cut may lose the slots that
        // cutpool_replace_cut left at 0.
        if (r->value[q] == 0.0) continue;
        r->index[at] = r->index[q];
        r->value[at] = r->value[q];
        ++at;
      }
    }
    ++kept;
  }
  if (r != nullptr) {
    r->start[kept] = at;
    r->nvec = kept;
  }
  p->count = kept;
  // Recounted from the flags of the survivors, so it stays right whichever cuts were removed.
  p->objective_cut_count = objective;
  rows_changed(m);
  QVfreeSolverMemory(m);
  return QVERR_OK;
}

int cutpool_reset_inactivity_counters(QuorvModel* m) {
  CutPool* p = pool_of(m);
  if (p != nullptr && p->count > 0) std::fill(p->inactive_count, p->inactive_count + p->count, 0);
  return QVERR_OK;
}

int cutpool_update_inactivity_counters(QuorvModel* m, const int32_t* row_status,
                                       const double* slacks, double tol) {
  CutPool* p = pool_of(m);
  if (p == nullptr) return QVERR_OK;
  for (int32_t k = 0; k < p->count; ++k) {
    if (p->active[k] == CUT_INACTIVE) continue;
    const int32_t r = m->numRows + k;
    if (row_status[r] >= 0) {
      // A basic row counts as inactive only when its slack is clearly nonzero, beyond 10 * tol. A
      // basic row nearly at its bound keeps its count, and a nonbasic one resets it. Without
      // slacks, each basic row counts.
      if (slacks == nullptr || std::fabs(slacks[r]) > 10.0 * tol) ++p->inactive_count[k];
    } else {
      p->inactive_count[k] = 0;
    }
  }
  return QVERR_OK;
}

// Switches off active cuts that were basic for at least limit counted rounds, and switches on
// inactive cuts whose row is nonbasic. Run cutpool_update_inactivity_counters first, since its
// counts decide. Cuts with CUT_FLAG_KEPT are passed over, and held cuts match neither case.
// Returns the number switched on.
int32_t cutpool_toggle_active_by_basis(QuorvModel* m, const int32_t* row_status, int32_t limit) {
  CutPool* p = pool_of(m);
  if (p == nullptr) return 0;
  int32_t activated = 0;
  for (int32_t k = 0; k < p->count; ++k) {
    if ((p->flags[k] & CUT_FLAG_KEPT) != 0) continue;
    const bool basic = row_status[m->numRows + k] >= 0;
    if (p->active[k] == CUT_ACTIVE && basic && p->inactive_count[k] >= limit) {
      p->active[k] = CUT_INACTIVE;
      rows_changed(m);
    } else if (p->active[k] == CUT_INACTIVE && !basic) {
      p->active[k] = CUT_ACTIVE;
      p->inactive_count[k] = 0;
      rows_changed(m);
      ++activated;
    }
  }
  release_memory_if_stale(m);
  return activated;
}

int cutpool_list_violated_inactive_cuts(QuorvModel* m, const double* x, const double* lower,
                                        const double* upper, int32_t* out, int32_t* out_count,
                                        int32_t max_count, double tol) {
  *out_count = 0;
  const CutPool* p = pool_of(m);
  if (p == nullptr || p->rows == nullptr) return 0;
  for (int32_t k = 0; k < p->count && *out_count < max_count; ++k) {
    if (p->active[k] != CUT_INACTIVE || (p->flags[k] & CUT_FLAG_KEPT) != 0) continue;
    const double v = scaled_violation(p, k, x, lower, upper, false);
    // With tol = 1e-6, a violation of 0.002 lists a cut of 50 entries but not one of 150, which
    // would have to exceed 0.0055625.
    if ((v > tol && stored_entries(p, k) < kLongCut) || v > std::max(tol, kClearViolation))
      out[(*out_count)++] = k;
  }
  return *out_count > 0 ? 1 : 0;
}

int cutpool_is_cut_slack(QuorvModel* m, const double* x, const double* lower, const double* upper,
                         int32_t k, int32_t include_inactive, double tol, double basic_tol) {
  const CutPool* p = pool_of(m);
  if (!in_range(p, k) || p->rows == nullptr) return 0;
  if (p->active[k] == CUT_INACTIVE && include_inactive == 0) return 0;
  // An equality has no slack to offer, and a kept cut is never reported as removable.
  if ((p->flags[k] & CUT_FLAG_KEPT) != 0 || p->sense[k] == 'E') return 0;
  if (!cut_row_basic(m, k)) return 0;
  const double v = scaled_violation(p, k, x, lower, upper, true);
  // The tolerance is capped at 0.0001: tol = 0.01 still reports a scaled slack of 0.001, while tol
  // = 1e-6 is used as given.
  if (v < -std::min(tol, kSlackTol)) return 1;
  // The second threshold applies only with a stored basis, where the test above has confirmed that
  // the row is basic or not yet recorded.
  return v <= -basic_tol && has_usable_basis(m) ? 1 : 0;
}

int cutpool_list_slack_active_cuts(QuorvModel* m, const double* x, const double* lower,
                                   const double* upper, CutSlackRecord* out, int32_t* out_count,
                                   int32_t max_count, double tol, int32_t min_nnz) {
  *out_count = 0;
  const CutPool* p = pool_of(m);
  if (p == nullptr || p->rows == nullptr) return 0;
  for (int32_t k = 0; k < p->count && *out_count < max_count; ++k) {
    if (p->active[k] == CUT_INACTIVE || stored_entries(p, k) < min_nnz) continue;
    if ((p->flags[k] & CUT_FLAG_KEPT) != 0 || p->sense[k] == 'E' || !cut_row_basic(m, k)) continue;
    const double v = scaled_violation(p, k, x, lower, upper, true);
    // The record keeps the scaled slack as a positive number, so larger means further from
    // binding.
    if (v < -std::min(tol, kSlackTol)) out[(*out_count)++] = {k, std::fabs(v)};
  }
  return *out_count > 0 ? 1 : 0;
}

int cutpool_list_inactive_flagged_cuts(QuorvModel* m, int32_t* out, int32_t* out_count,
                                       int32_t max_count, int32_t min_nnz) {
  *out_count = 0;
  const CutPool* p = pool_of(m);
  if (p == nullptr || p->rows == nullptr) return 0;
  for (int32_t k = 0; k < p->count && *out_count < max_count; ++k) {
    if (p->active[k] != CUT_INACTIVE || stored_entries(p, k) < min_nnz) continue;
    if ((p->flags[k] & CUT_FLAG_TABLEAU) == 0 || (p->flags[k] & CUT_FLAG_KEPT) != 0) continue;
    if (p->sense[k] == 'E') continue;
    out[(*out_count)++] = k;
  }
  return *out_count > 0 ? 1 : 0;
}

// Computes the largest slack a cut can have within the column bounds: the right-hand side minus
// the smallest possible activity. Start at first to handle only recently added cuts.
int cutpool_update_cut_slack_bounds(QuorvModel* m, int32_t first, const double* lower,
                                    const double* upper) {
  CutPool* p = pool_of(m);
  if (p == nullptr || p->rows == nullptr) return QVERR_OK;
  for (int32_t k = std::max(first, 0); k < p->count; ++k) {
    if (p->sense[k] == 'E') {
      p->slack_bound[k] = 0.0;
      continue;
    }
    if (p->sense[k] != 'L' && p->sense[k] != 'G') continue;
    // A 'G' cut is negated into 'L' form, so one loop serves both senses.
    const double s = p->sense[k] == 'L' ? 1.0 : -1.0;
    double h = s * p->rhs[k];
    bool finite = true;
    for (int32_t e = p->rows->start[k]; e < p->rows->start[k + 1] && finite; ++e) {
      const double a = s * p->rows->value[e];
      const int32_t j = p->rows->index[e];
      if (a > 0.0) {
        // The smallest activity takes the lower bound for a positive coefficient and the upper
        // bound for a negative one. For 2x - 3y <= 10 with x in [1, 4] and y in [0, 2], h = 10 - 2
        // + 6 = 14. One infinite bound that is needed leaves the slack unbounded, and the old
        // value stays.
        if (lower[j] > -MODEL_NUMBER_INFINITE_IN_SUMS) h -= a * lower[j];
        else finite = false;
      } else if (a < 0.0) {
        if (upper[j] < MODEL_NUMBER_INFINITE_IN_SUMS) h -= a * upper[j];
        else finite = false;
      }
    }
    // The stored bound only tightens here; functions that change a cut's rhs or coefficients reset
    // it first.
    if (finite) p->slack_bound[k] = std::min(p->slack_bound[k], h);
  }
  return QVERR_OK;
}

// Removes fixed columns from the last n cuts and moves their contribution into the right-hand
// side. The bounds must therefore hold wherever the cuts are used later. The cut numbered exempt
// keeps all its entries but may still shift position in the store.
int cutpool_drop_fixed_columns(QuorvModel* m, int32_t n, const double* lower, const double* upper,
                               const int32_t* col_status, int32_t exempt) {
  CutPool* p = pool_of(m);
  if (p == nullptr || p->rows == nullptr || n <= 0) return 0;
  LMatrix* r = p->rows;
  const int32_t first = std::max(0, p->count - n);
  const int32_t before = used_nnz(p);
  int32_t at = r->start[first];
  bool removed = false;
  for (int32_t k = first; k < p->count; ++k) {
    // The old offsets are read before start[k] is replaced. Writing never overtakes reading,
    // because at only falls behind q as entries are dropped.
    const int32_t s = r->start[k];
    const int32_t e = r->start[k + 1];
    r->start[k] = at;
    for (int32_t q = s; q < e; ++q) {
      const int32_t j = r->index[q];
      const double a = r->value[q];
      bool drop = false;
      if (k != exempt) {
        // A fixed column with status 0 or more stays in a cut that is in the LP, so that the
        // entries the current basis works with do not change. In inactive cuts it can go.
        drop = a == 0.0 || (lower[j] == upper[j] &&
                            !(col_status != nullptr && col_status[j] >= 0 &&
                              p->active[k] != CUT_INACTIVE));
      }
      if (drop) {
        // For 3x + 2y <= 10 with x fixed at 2, the cut becomes 2y <= 4, which is the same
        // condition on y.
        p->rhs[k] -= a * lower[j];
        removed = true;
        continue;
      }
      r->index[at] = j;
      r->value[at] = a;
      ++at;
    }
  }
  r->start[p->count] = at;
  if (at != before) {
    rows_changed(m);
    QVfreeSolverMemory(m);
  }
  return removed ? 1 : 0;
}

// Writes the cuts behind the model's rows and behind each column's own entries, without changing
// numRows or colLen; cutpool_attach_to_lp does that. It must run while the pool is detached, as
// otherwise those lengths would already include the cuts.
int cutpool_rebuild_lp_rows(QuorvModel* m) {
  CutPool* p = pool_of(m);
  if (m->cutPoolInSync == 1 || p == nullptr || p->count == 0 || p->rows == nullptr)
    return QVERR_OK;
  QVfreeSolverMemory(m);
  if (ensure_col_counts(m, p) != QVERR_OK) return QVERR_NO_MEMORY;
  std::fill(p->col_cut_count, p->col_cut_count + p->col_count_len, 0);
  const LMatrix* r = p->rows;
  for (int32_t k = 0; k < p->count; ++k) {
    if (p->active[k] == CUT_INACTIVE) continue;
    // First pass: count the nonzeros per column, so that each column has enough spare room before
    // any entry is written.
    for (int32_t e = r->start[k]; e < r->start[k + 1]; ++e)
      if (r->value[e] != 0.0) ++p->col_cut_count[r->index[e]];
  }
  int rc = modify_add_column_spaces(m, p->col_cut_count);
  if (rc != QVERR_OK) return rc;
  const int32_t rows = m->numRows + p->count;
  if (m->rowCap < rows) {
    const int32_t old_cap = m->rowCap;
    rc = modify_set_alloc_sizes(m, -1, rows, -1);
    if (rc != QVERR_OK) return rc;
    if (m->rowRanges != nullptr &&
        resize_zeroed(&m->rowRanges, old_cap + 1, m->rowCap + 1) != QVERR_OK)
      return QVERR_NO_MEMORY;
  }
  QVfreeSolverMemory(m);
  advanced_drop_row_index(m);
  if (m->sol != nullptr && m->sol->rowCap < rows) {
    const int32_t primal = m->sol->primalStatus;
    rc = model_resize_solution(m);
    if (rc != QVERR_OK) return rc;
    if (m->sol != nullptr) m->sol->primalStatus = primal;
  }
  advanced_drop_matrix_caches(m);
  // Set only after every allocation has succeeded, so a failure further up leaves the rows marked
  // as stale and the next attach tries again.
  m->cutPoolInSync = 1;
  // The counts are reset and serve as write positions in the second pass. They end at the same
  // totals, which attach and detach then use.
  std::fill(p->col_cut_count, p->col_cut_count + p->col_count_len, 0);
  for (int32_t k = 0; k < p->count; ++k) {
    const int32_t row = m->numRows + k;
    m->rhs[row] = 0.0;
    // An inactive cut still takes a row, left as the empty equation 0 = 0. Cut k is therefore at
    // numRows + k whatever is switched on or off.
    m->rowTypes[row] = 'E';
    if (m->nlpRowCount != nullptr) m->nlpRowCount[row] = 0;
    if (m->rowRanges != nullptr) m->rowRanges[row] = 0.0;
    if (p->active[k] == CUT_INACTIVE) continue;
    m->rhs[row] = p->rhs[k];
    m->rowTypes[row] = p->sense[k];
    for (int32_t e = r->start[k]; e < r->start[k + 1]; ++e) {
      const double a = r->value[e];
      if (a == 0.0) continue;
      const int32_t j = r->index[e];
      // For a column that starts at 40 with 3 entries of its own, the first cut entry goes to 43
      // and the second to 44.
      const int32_t at = m->colStart[j] + m->colLen[j] + p->col_cut_count[j];
      m->rowIndex[at] = row;
      m->aValues[at] = a;
      ++p->col_cut_count[j];
    }
  }
  return QVERR_OK;
}

int cutpool_attach_to_lp(QuorvModel* m) {
  CutPool* p = pool_of(m);
  if (p == nullptr || p->count <= 0 || m->cutRowsAttached != 0) return QVERR_OK;
  // Cuts enter the LP only while a MIP solve is active; otherwise the call succeeds without doing
  // anything.
  if (m->LPPam == nullptr || m->LPPam->mipActive == 0) return QVERR_OK;
  if (m->cutPoolInSync == 0) {
    const int rc = cutpool_rebuild_lp_rows(m);
    if (rc != QVERR_OK) return rc;
  }
  // Makes the entries behind each column visible by lengthening the column. They remain in place
  // after a detach, so a pool still in sync can be attached again without a rebuild.
  const int32_t cols = std::min(m->numCols, p->col_count_len);
  for (int32_t j = 0; j < cols; ++j) {
    m->colLen[j] += p->col_cut_count[j];
    m->nnz += p->col_cut_count[j];
  }
  m->cutRowsAttached = 1;
  m->numRows += p->count;
  return QVERR_OK;
}

// Takes back exactly what the attach added, using the same count and col_cut_count. Neither may
// change while the pool is attached, or the model's row and entry counts would not return to their
// former values.
int cutpool_detach_from_lp(QuorvModel* m) {
  CutPool* p = pool_of(m);
  if (p == nullptr || m->cutRowsAttached == 0) return QVERR_OK;
  const int32_t cols = std::min(m->numCols, p->col_count_len);
  for (int32_t j = 0; j < cols; ++j) {
    m->colLen[j] -= p->col_cut_count[j];
    m->nnz -= p->col_cut_count[j];
  }
  m->numRows -= p->count;
  m->cutRowsAttached = 0;
  return QVERR_OK;
}

// Drops the entries but leaves count and the per-cut arrays, so code that reads rows must test the
// pointer even when the pool holds cuts.
int cutpool_free_row_store(QuorvModel* m) {
  CutPool* p = pool_of(m);
  if (p != nullptr) lmatrix_free(&p->rows);
  return QVERR_OK;
}

extern "C" QV_API int QVfreeCutpool(QuorvModel* model) {
  return api_guarded([&] {
    // A null model is an error at this public entry, although cutpool_release itself accepts one.
    if (model == nullptr) return static_cast<int>(QVERR_NULL_POINTER);
    cutpool_release(model);
    return QVcompressModel(model);
  });
}
