// Filing cuts under their type tags, and scoring candidates.
#include "bnb/cuts/divbandb_add_cut.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"

namespace {

// Candidates are scored against the one held in a slot, and rows are filed in the cut pool under
// their tag. On both paths a row on a single integer column can become a bound instead: scoring
// records it in the slot's list, while filing applies it at once at depth 0. An audit hook, if
// set, is shown filed rows and derived bounds together with the cutoff they may rely on. The hook,
// that cutoff and the audited search are kept per thread.
constexpr double kIntegralRhsLimit = 1e8;
constexpr double kLargeViolation = 0.05;
constexpr double kScoreTie = 1e-6;

thread_local const CutAuditHook* g_audit = nullptr;
// The cutoff of the search whose row the hook is shown (see
// divbandb_audit_cutoff).
thread_local double g_audit_cutoff = HUGE_VAL;

// Reduced-cost reasoning (the root's fixings, the probes' and the strong-
// branching trials' implications that enter the conflict graph) may remove
// points that are no better than the incumbent or the user's cutoff; the
// cutoff in force, in minimisation form, is what such a point is judged by.
double search_cutoff(const BnbState* s) {
  double c = HUGE_VAL;
  if (s->status == BNB_HAS_INCUMBENT) c = s->cutoff;
  if (s->use_cutoff_obj != 0) c = std::min(c, s->cutoff_obj * s->lp.sense_mult);
  return c;
}

// The integer index of variable j (columns, then row and cut slacks); -1
// for a continuous one or beyond the map.
int32_t int_index(const BnbState* s, int32_t j) {
  return s->ip.col_to_int != nullptr && j < s->ip.map_cap ? s->ip.col_to_int[j] : -1;
}

// A family's own factor wins; a factor of 0 means the size decides, so 49 counted entries give
// 1.3, 50 give 1.1 and 1000 give 0.5. An unknown tag is neutral.
double score_factor(const char* tag, int32_t counted) {
  const CutFamilyRow* e = divbandb_cut_family_by_tag(tag);
  if (e == nullptr) return 1.0;
  if (e->score_factor != 0.0) return e->score_factor;
  if (counted < 50) return 1.3;
  if (counted < 1000) return 1.1;
  return 0.5;
}

double rounding_eps(const BnbState* s) { return std::max(s->feas_tol, 1e-6); }

// The search whose cut passes derive bounds now (see
// divbandb_set_audit_search).
thread_local const BnbState* g_audit_search = nullptr;

// The cutoff is published just for the duration of the callback and reset to HUGE_VAL afterwards.
// The default search is read at each call, so callers without a state at hand use the one set last
// on this thread.
void audit_bound(int32_t j, bool upper, double b, const BnbState* s = g_audit_search) {
  if (g_audit == nullptr || g_audit->bound == nullptr) return;
  g_audit_cutoff = s != nullptr ? search_cutoff(s) : HUGE_VAL;
  g_audit->bound(g_audit->user, j, upper ? 1 : 0, b);
  g_audit_cutoff = HUGE_VAL;
}

// The row a x (sense) rhs on integer column j taken as a bound.
void take_as_bound(BnbState* s, int32_t sense, double a, int32_t j, double rhs, double* row_rhs) {
  double r = rhs / a;
  const bool upper = sense * a > 0.0;
  const double eps = rounding_eps(s);
  // The nudge away from zero lets a quotient such as 2.9999999 count as 3 before truncation.
  // Truncation then goes toward zero: tight for a positive upper or a negative lower bound, on the
  // loose side for the others, so no integer point is lost.
  if (r < 0.0 || (r == 0.0 && !upper))
    r -= eps;
  else
    r += eps;
  const double b = std::trunc(r);
  const int32_t p = int_index(s, j);
  // Read before the change is applied, since afterwards a column that was already fixed could not
  // be told from one fixed here, and its share would be subtracted from the right-hand sides
  // twice.
  const bool was_fixed = p >= 0 && s->ip.int_lower[p] == s->ip.int_upper[p];
  int infeasible = 0;
  if (upper) {
    // Takes only a strictly tighter bound that does not cross the opposite one; anything else
    // leaves the column as it is.
    if (b < s->col_upper[j] && b >= s->col_lower[j] && p >= 0) {
      audit_bound(j, true, b, s);
      ChangeRecord rec{s->ip.int_upper[p], static_cast<int32_t>(b), j};
      node_apply_upper_change(&rec, s, 0, 0, &infeasible);
      s->col_upper[j] = s->ip.int_upper[p];
    }
  } else if (b > s->col_lower[j] && b <= s->col_upper[j] && p >= 0) {
    audit_bound(j, false, b, s);
    ChangeRecord rec{s->ip.int_lower[p], static_cast<int32_t>(b), j};
    node_apply_lower_change(&rec, s, 0, 0, &infeasible);
    s->col_lower[j] = s->ip.int_lower[p];
  }
  // A column fixed by this call leaves the rows' right-hand sides once.
  if (p < 0 || was_fixed || s->ip.int_lower[p] != s->ip.int_upper[p]) return;
  const QuorvModel* m = s->model;
  const int32_t nrows = s->lp.nrows;
  for (int32_t e = m->colStart[j]; e < m->colStart[j] + m->colLen[j]; ++e) {
    const int32_t row = m->rowIndex[e];
    if (row < nrows) row_rhs[row] -= m->aValues[e] * s->col_lower[j];
  }
}

struct Counts {
  int32_t counted = 0, integer_count = 0, binary_count = 0, large_count = 0;
  int32_t last = -1;
  double last_coef = 0.0;
  double fixed_part = 0.0;  // the entries on fixed columns at their values
};

// The counts the scorer keeps of a candidate; coefficients at or below
// zero_tol are zeroed in place.
Counts count_entries(int32_t nnz, const int32_t* index, double* value, double zero_tol,
                     double int_tol, const double* lower, const double* upper,
                     const double* point, const double* ranges, int32_t n, BnbState* state) {
  Counts c;
  for (int32_t i = 0; i < nnz; ++i) {
    // Written as a negated comparison so that a NaN coefficient is zeroed too.
    if (!(std::fabs(value[i]) > zero_tol)) {
      value[i] = 0.0;
      continue;
    }
    const int32_t j = index[i];
    // Slacks, from n on, always count, and testing them first keeps lower and upper from being
    // read beyond the columns. When ranges are given, they decide by entry position whether a
    // column is fixed.
    const bool counts = j >= n || (ranges == nullptr ? lower[j] != upper[j] : ranges[i] != 0.0);
    if (!counts) {
      if (ranges == nullptr) c.fixed_part += value[i] * lower[j];
      continue;
    }
    ++c.counted;
    c.last = j;
    c.last_coef = value[i];
    if (int_index(state, j) < 0) continue;
    ++c.integer_count;
    // Counts integer columns whose point value rounds to at least 1 in magnitude: 0.6 counts, 0.4
    // does not.
    if (j < n && std::trunc(std::fabs(point[j]) + 0.5) > std::max(0.01, int_tol)) ++c.large_count;
    if ((j < n && upper[j] - lower[j] == 1.0) || (ranges != nullptr && ranges[i] == 1.0))
      ++c.binary_count;
  }
  return c;
}

}  // namespace

void divbandb_set_audit_hook(const CutAuditHook* hook) { g_audit = hook; }
const CutAuditHook* divbandb_audit_hook() { return g_audit; }
double divbandb_audit_cutoff() { return g_audit_cutoff; }
// Returns the previous search so that a caller can put it back when its passes end.
const BnbState* divbandb_set_audit_search(const BnbState* state) {
  const BnbState* before = g_audit_search;
  g_audit_search = state;
  return before;
}

// The code holds column and side in one number: j for an upper bound, -1 - j for a lower one, so
// column 0 gives 0 and -1. A bound already listed under the same code is merged to the tighter
// value, and the hook sees the merged one.
void divbandb_record_bound(BestCutSlot* list, int32_t code, double value) {
  ++list->writes;
  const bool is_upper = code >= 0;
  const int32_t j = is_upper ? code : -1 - code;
  for (int32_t i = 0; i < list->bound_count; ++i) {
    if (list->bound_code[i] != code) continue;
    list->bound_value[i] =
        is_upper ? std::min(list->bound_value[i], value) : std::max(list->bound_value[i], value);
    audit_bound(j, is_upper, list->bound_value[i]);
    return;
  }
  if (list->bound_count >= CUT_BOUND_LIST_MAX) return;  // a full list takes nothing
  audit_bound(j, is_upper, value);
  list->bound_code[list->bound_count] = code;
  list->bound_value[list->bound_count] = value;
  ++list->bound_count;
}

uint8_t divbandb_cut_type_code(const char* tag) {
  const CutFamilyRow* e = divbandb_cut_family_by_tag(tag);
  return e != nullptr ? e->pool_code : 0;
}

// Returns 1 when the row is in the pool, 2 when it had no entries left or was taken as a bound,
// and -1 when it could not be filed. Only a result of 1 raises *count.
int divbandb_add_cut(BnbState* s, int32_t limit, int32_t sense, double drop_tol, double rhs,
                     int32_t nnz, const int32_t* index, const double* value, int32_t* count,
                     int32_t keep_all, double* row_rhs, int32_t basis_flag, const char* tag) {
  ++s->cuts.separation_epoch;
  QuorvModel* model = s->model;
  cutpool_reserve_nonzeros(model, nnz);
  if (*count + 1 > limit) return -1;
  const char sense_char = sense == 0 ? 'E' : (sense < 0 ? 'G' : 'L');

  int32_t counted = 0;
  int32_t binary = 0;
  bool all_integral = true;
  double amin = 1.0;
  bool any = false;
  int32_t last = -1;
  double last_coef = 0.0;
  for (int32_t i = 0; i < nnz; ++i) {
    const double a = std::fabs(value[i]);
    // Small entries are left out of the counts and tests only; the pool is still handed the full
    // arrays.
    if (!(a > drop_tol)) continue;
    ++counted;
    amin = any ? std::min(amin, a) : a;
    any = true;
    last = index[i];
    last_coef = value[i];
    const int32_t j = index[i];
    if (int_index(s, j) < 0) {
      all_integral = false;
      continue;
    }
    if (!(std::fabs(std::trunc(a + 0.5) - a) < s->zero_tol)) all_integral = false;
    if (j < s->lp.ncols && s->col_lower[j] == 0.0 && s->col_upper[j] == 1.0) ++binary;
  }
  // The tolerance scales with the smallest counted coefficient, so a row of small coefficients
  // does not lose a right-hand side that matters to it.
  if (std::fabs(rhs) < s->zero_tol * amin) rhs = 0.0;
  // With integer columns, integral coefficients and an integral right-hand side, the slack of the
  // cut is itself integer at integer points.
  const bool integral_row = all_integral && std::fabs(rhs) < kIntegralRhsLimit &&
                            std::fabs(std::fabs(rhs) - std::trunc(std::fabs(rhs) + 0.5)) < s->zero_tol;
  if (basis_flag != 0) {
    ++s->cuts.basis_count;
    s->cuts.basis_length += counted;
  }
  if (counted == 0) return 2;
  if (counted == 1 && s->cuts.node_depth == 0 && int_index(s, last) >= 0 && row_rhs != nullptr &&
      last < s->lp.ncols) {
    take_as_bound(s, sense, last_coef, last, rhs, row_rhs);
    return 2;
  }

  const int32_t m = s->lp.nrows;
  const int32_t n = s->lp.ncols;
  int32_t k = 0;
  cutpool_get_count(model, &k, nullptr);
  // The last row below the limit is reserved for the objective cut. With a limit of 100, 99 rows
  // and cuts together refuse every other tag, and 100 refuse that one too.
  if (s->tree.basis_row_limit > 0) {
    const bool obj = tag != nullptr && std::strcmp(tag, CUT_TAG_OBJ) == 0;
    if (m + k >= s->tree.basis_row_limit) return -1;
    if (m + k >= s->tree.basis_row_limit - 1 && !obj) return -1;
  }
  // The map grows before the pool does, so a failure here leaves the pool unchanged and the
  // slack's entry has its place once the cut is in.
  if (bandb_grow_int_map(s, n + m + k + 1) == 0) return -1;
  if (g_audit != nullptr && g_audit->cut != nullptr) {
    g_audit_cutoff = search_cutoff(s);
    g_audit->cut(g_audit->user, tag, sense, rhs, nnz, index, value);
    g_audit_cutoff = HUGE_VAL;
  }
  const int32_t starts[2] = {0, nnz};
  const int8_t active = CUT_ACTIVE;
  if (cutpool_add_cuts(model, 1, &active, &sense_char, starts, value, index, &rhs, keep_all) != 0)
    return -1;
  // Slacks of cuts follow the columns and row slacks in the map, and k, the pool count before the
  // add, serves as the new cut's number.
  s->ip.col_to_int[n + m + k] = integral_row ? k : -1;
  uint8_t flags = 0;
  if (binary == counted) flags |= CUT_FLAG_BINARY;
  if (basis_flag != 0) flags |= CUT_FLAG_TABLEAU;
  if (tag != nullptr && std::strcmp(tag, CUT_TAG_CLIQUE) == 0) flags |= CUT_FLAG_CLIQUE;
  if (flags != 0) cutpool_set_cut_flags(model, 1, &k, &flags);
  const uint8_t code = divbandb_cut_type_code(tag);
  if (code != 0) cutpool_set_cut_types(model, 1, &k, &code);
  ++*count;
  return 1;
}

// Refreshes the held candidate's counts against the given bounds and point, so that later
// comparisons do not use stale ones. It can also zero small coefficients in the slot.
void divbandb_recount_cut(BestCutSlot* slot, double zero_tol, double int_tol,
                          const double* lower, const double* upper, const double* point,
                          int32_t n, BnbState* state) {
  const Counts c = count_entries(slot->nnz, slot->index, slot->value, zero_tol, int_tol, lower,
                                 upper, point, nullptr, n, state);
  slot->counted = c.counted;
  slot->integer_count = c.integer_count;
  slot->binary_count = c.binary_count;
  slot->large_count = c.large_count;
}

// Returns 1 only when the candidate replaces the one in the slot; a recorded bound gives 0. Small
// entries of value may be zeroed whatever the outcome.
int divbandb_score_cut(BestCutSlot* slot, int32_t sense, int32_t nnz, double rhs,
                       const int32_t* index, double* value, const char* tag, double violation,
                       double min_violation, double zero_tol, double int_tol, const double* lower,
                       const double* upper, const double* point, const double* ranges, int32_t n,
                       int32_t copy_index, BnbState* state) {
  // A candidate of more than one entry must beat the least violation; a
  // single entry may still give a bound however little it cuts.
  if (sense == 0 || (violation <= min_violation && nnz != 1)) return 0;
  Counts c = count_entries(nnz, index, value, zero_tol, int_tol, lower, upper, point, ranges, n,
                           state);
  if (c.counted == 0) return 0;

  // One integer column: a pending bound, when it moves one.
  if (c.counted == 1 && c.last < n && int_index(state, c.last) >= 0 && ranges == nullptr) {
    const int32_t j = c.last;
    // The other entries sit on fixed columns: the bound is what their values
    // leave of the right-hand side.
    const double r = (rhs - c.fixed_part) / c.last_coef;
    const double eps = rounding_eps(state);
    const double b = r >= 0.0 ? std::trunc(r + eps * (std::fabs(r) + 1.0))
                              : std::trunc(r - eps * (std::fabs(r) + 1.0));
    const bool is_upper = sense * c.last_coef > 0.0;
    // A bound that tightens nothing, or would cross the opposite one, is not recorded; the row
    // goes on to be judged as an ordinary cut.
    const bool moves = is_upper ? (lower[j] <= b && b < upper[j]) : (lower[j] < b && b <= upper[j]);
    if (moves) {
      divbandb_record_bound(slot, is_upper ? j : -1 - j, b);
      return 0;
    }
  }
  if (violation <= 0.0) return 0;

  auto score_of = [](double v, const Counts& k, const char* t) {
    double sc = v;
    const int32_t d = k.integer_count - k.large_count;
    // Many integer columns near zero at the point dampen the score: 12 of them give floor(12 / 3)
    // = 4 and halve it, while 10 or fewer leave it alone.
    if (d > 10) sc = v / std::sqrt(std::max(1.0, std::floor(d / 3.0)));
    if (k.counted > 1000) sc *= 0.9;
    if (k.counted == k.integer_count) sc *= 1.05;
    if (k.large_count == 0) sc *= 1.1;
    return sc * score_factor(t, k.counted);
  };
  // A sense of 0 marks an empty slot, which takes the candidate without comparison.
  if (slot->sense != 0) {
    const double v = violation;
    const double vb = slot->violation;
    // A held violation of 0.01 gives way to one of 0.05 whatever the scores say.
    const bool dominant = vb < kLargeViolation && v > 4.0 * vb;
    if (!dominant) {
      // Scores are compared only for violations of similar size. A held 0.04 needs at least 0.01
      // from the newcomer, a held 0.8 at least 0.08; anything less is turned away.
      const bool comparable = (vb < kLargeViolation && 4.0 * v >= vb) ||
                              (vb >= kLargeViolation && v >= kLargeViolation && 10.0 * v >= vb);
      if (!comparable) return 0;
      Counts held;
      held.counted = slot->counted;
      held.integer_count = slot->integer_count;
      held.large_count = slot->large_count;
      const double mine = score_of(v, c, tag);
      const double theirs = score_of(vb, held, slot->tag);
      const bool better = mine > theirs ||
                          (std::fabs(mine - theirs) < kScoreTie && c.integer_count > slot->integer_count);
      if (!better) return 0;
    }
  }
  if (nnz > slot->capacity) return 0;  // no room to keep it
  ++slot->writes;
  std::memset(slot->tag, 0, sizeof slot->tag);
  if (tag != nullptr) std::strncpy(slot->tag, tag, sizeof slot->tag - 1);
  slot->rhs = rhs;
  slot->violation = violation;
  slot->counted = c.counted;
  slot->integer_count = c.integer_count;
  slot->binary_count = c.binary_count;
  slot->large_count = c.large_count;
  slot->sense = sense;
  slot->nnz = nnz;
  std::copy(value, value + nnz, slot->value);
  // With copy_index 0 the slot's indices stay as they were, so the caller must see that they match
  // the values just copied.
  if (copy_index != 0) std::copy(index, index + nnz, slot->index);
  return 1;
}
