// The list of switching pairs (a binary y and a continuous column x that y
// switches between 0 and [L*y, U*y]): the finder that fills it from the
// class-12 rows, the check that re-validates a pair after the rows changed,
// and the release. The search state owns the list.
#include <cmath>
#include <cstring>

#include "clib/base/lmatrix.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"

namespace {

// Rows of each kind looked at per binary.
constexpr int32_t kRowsPerKind = 10;
// Pair records added when the list is full.
constexpr int32_t kPairGrowth = 1000;

// Orientation of an inequality row: +1 for <=, -1 for >=.
int32_t row_sigma(const BbLpData* lp, int32_t r) {
  return lp->row_sense[r] == BB_SENSE_G ? -1 : 1;
}

// Uses the bounds passed in, so a general integer tightened to [0, 1] counts as binary here.
bool is_binary(const BbIpData* ip, const double* lower, const double* upper, int32_t j) {
  return ip->col_to_int[j] >= 0 && lower[j] == 0.0 && upper[j] == 1.0;
}

// One switching row of a binary: the other column and whether it bounds that
// column from above (x <= U*y) or from below (x >= L*y with ratio L).
struct LinkRow {
  int32_t row;
  int32_t column;
  // Set for lower rows only; upper rows carry 0.
  double ratio;
  // Keeps a lower row from being matched twice.
  bool used;
};

// The list is changed only after the reallocation succeeds, so on failure the old records and
// capacity still hold.
bool grow_pairs(SemicontList* list, int32_t need) {
  if (need <= list->capacity) return true;
  SemicontPair* grown = list->pairs;
  if (mem_realloc(&grown, static_cast<int64_t>(need)) != 0) return false;
  list->pairs = grown;
  list->capacity = need;
  return true;
}

}  // namespace

int32_t bblpdata_find_semicontinuous(QuorvModel* model, BbLpData* lp, const BbIpData* ip,
                                     const double* lower, const double* upper, const double* rhs,
                                     SemicontList* list, int32_t* marks) {
  const int32_t n = lp->ncols, m = lp->nrows;
  if (lower == nullptr) lower = lp->lower;
  if (upper == nullptr) upper = lp->upper;
  if (rhs == nullptr) rhs = model != nullptr ? model->rhs : lp->model_back->rhs;
  // Reset before any early return, so a failed or empty search never leaves old pairs counted.
  list->count = 0;

  // Only a first estimate for the list's capacity. The search below does not require
  // BB_COL_SWITCHED, so it can find more pairs and then grows the list.
  int32_t candidates = 0;
  for (int32_t j = 0; j < n; ++j)
    if ((lp->col_flags[j] & BB_COL_SWITCHED) && lower[j] == 0.0 && !is_binary(ip, lower, upper, j))
      ++candidates;
  // Cleared even when nothing is found, so that no row keeps the flag of an earlier search.
  for (int32_t i = 0; i < m; ++i) lp->row_flags[i] &= static_cast<int16_t>(~BB_ROW_SWITCH_PAIR);
  if (candidates == 0) return 0;

  const int64_t room = static_cast<int64_t>(n) + (lp->col_extra_cap - lp->col_extra_used);
  if (list->pair_of == nullptr) {
    if (mem_calloc(&list->pair_of, room) != 0) return 0;
  } else {
    // An existing array is cleared at the newly computed size without being resized, so it must
    // have been allocated at least that large.
    std::memset(list->pair_of, 0, sizeof(int32_t) * static_cast<size_t>(room));
  }
  if (!grow_pairs(list, candidates)) return 0;
  // marks[x] becomes 1 once x is paired, so a column belongs to one pair at most, while a binary
  // may switch several columns.
  std::memset(marks, 0, sizeof(int32_t) * static_cast<size_t>(n));

  const LMatrix* cm = lp->col_matrix;
  const LMatrix* rm = lp->row_matrix;
  LinkRow uppers[kRowsPerKind];
  LinkRow lowers[kRowsPerKind];
  for (int32_t k = 0; k < ip->nint; ++k) {
    const int32_t y = ip->int_list[k];
    if (!(lp->col_flags[y] & BB_COL_SWITCHING) || lower[y] != 0.0 || upper[y] != 1.0) continue;
    int32_t nup = 0, nlow = 0;
    for (int32_t p = cm->start[y]; p < cm->start[y + 1]; ++p) {
      const int32_t r = cm->index[p];
      if (lp->row_type[r] != RC_SWITCH) continue;
      if (lp->row_sense[r] != BB_SENSE_L && lp->row_sense[r] != BB_SENSE_G) continue;
      int32_t x = -1;
      double ax = 0.0;
      // Takes the first nonzero entry besides y as the partner. If that column is fixed, the
      // bounds test below drops the row.
      for (int32_t q = rm->start[r]; q < rm->start[r + 1]; ++q) {
        const int32_t c = bb_entry_column(rm->index[q]);
        if (c != y && bb_nonzero(rm->value[q])) {
          x = c;
          ax = rm->value[q];
          break;
        }
      }
      if (x < 0 || lower[x] != 0.0 || lower[x] == upper[x] || is_binary(ip, lower, upper, x) ||
          marks[x] != 0)
        continue;
      // A zero right-hand side is what makes y = 0 force x to 0 once both rows are combined.
      if (!(std::fabs(rhs[r]) < lp->zero_tol)) continue;
      const int32_t sigma = row_sigma(lp, r);
      const double say = sigma * cm->value[p], sax = sigma * ax;
      // In the <= orientation the coefficients must have opposite signs, or the row does not tie x
      // to a multiple of y.
      if (!((say > 0 && sax < 0) || (say < 0 && sax > 0))) continue;
      // x - 10y <= 0 has say = -10 and is an upper row. x - 2y >= 0 turns into 2y - x <= 0 with
      // say = 2 and sax = -1, a lower row with ratio 2. Rows beyond kRowsPerKind are ignored.
      if (say <= 0) {
        if (nup < kRowsPerKind) uppers[nup++] = {r, x, 0.0, false};
      } else if (nlow < kRowsPerKind) {
        lowers[nlow++] = {r, x, -say / sax, false};
      }
    }
    for (int32_t u = 0; u < nup; ++u) {
      const int32_t x = uppers[u].column;
      // An earlier upper row of this same binary may have paired x since the rows were collected.
      if (marks[x] != 0) continue;
      LinkRow* low = nullptr;
      for (int32_t l = 0; l < nlow && low == nullptr; ++l)
        if (!lowers[l].used && lowers[l].column == x) low = &lowers[l];
      if (low == nullptr) continue;
      // Running out of memory here keeps the pairs found so far.
      if (list->count == list->capacity && !grow_pairs(list, list->capacity + kPairGrowth))
        return list->count;
      low->used = true;
      list->pairs[list->count] = {y, x, low->row, uppers[u].row, low->ratio};
      marks[x] = 1;
      lp->col_flags[x] |= BB_COL_SWITCHED;
      lp->row_flags[low->row] |= BB_ROW_SWITCH_PAIR;
      lp->row_flags[uppers[u].row] |= BB_ROW_SWITCH_PAIR;
      ++list->count;
      // Holds the pair's index plus one, so that 0 can mean no pair. A binary with several columns
      // keeps its last pair only.
      list->pair_of[y] = list->count;
      list->pair_of[x] = list->count;
    }
  }
  return list->count;
}

// Returns 1 if pair k still holds and 0 otherwise. It repeats the finder's conditions on current
// bounds and rows, and changes the pair only on success.
int32_t bblpdata_check_link_row(int32_t k, BbLpData* lp, const BbIpData* ip, const double* lower,
                                const double* upper, const double* rhs, SemicontList* list,
                                const int32_t* marks) {
  if (k < 0 || k >= list->count) return 0;
  SemicontPair& pair = list->pairs[k];
  const int32_t y = pair.binary, x = pair.column;
  // With marks given, both columns need a mark above 1.
  if (marks != nullptr && (marks[y] <= 1 || marks[x] <= 1)) return 0;
  if (ip->col_to_int[y] < 0 || lower[y] != 0.0 || upper[y] != 1.0) return 0;
  if (lower[x] == upper[x] || lower[x] != 0.0 || is_binary(ip, lower, upper, x)) return 0;
  const LMatrix* rm = lp->row_matrix;
  double lower_ratio = 0.0;
  // The upper row is tested first, then the lower row, whose coefficients give the new ratio.
  for (int32_t side = 0; side < 2; ++side) {
    const int32_t r = side == 0 ? pair.upper_row : pair.lower_row;
    if (lp->row_flags[r] & BB_ROW_DROPPED) return 0;
    if (lp->row_sense[r] != BB_SENSE_L && lp->row_sense[r] != BB_SENSE_G) return 0;
    if (lp->row_nnz[r] != 3 || !(std::fabs(rhs[r]) <= lp->zero_tol)) return 0;
    double ay = 0.0, ax = 0.0;
    bool has_y = false, has_x = false;
    for (int32_t q = rm->start[r]; q < rm->start[r + 1]; ++q) {
      const int32_t c = bb_entry_column(rm->index[q]);
      if (c == y) {
        ay = rm->value[q];
        has_y = true;
      } else if (c == x) {
        ax = rm->value[q];
        has_x = true;
      }
    }
    if (!has_y || !has_x) return 0;
    const int32_t sigma = row_sigma(lp, r);
    const double say = sigma * ay, sax = sigma * ax;
    // Same sign pattern as in the finder, except that zero coefficients are let through here.
    if (side == 0 && !(say <= 0 && sax >= 0)) return 0;
    if (side == 1 && !(say >= 0 && sax <= 0)) return 0;
    // The orientation cancels in the quotient, so the raw coefficients do: x - 2y >= 0 gives -(-2)
    // / 1 = 2.
    if (side == 1) lower_ratio = -ay / ax;
  }
  // Written after both sides have passed, so a failed check leaves the old ratio in place.
  pair.ratio = lower_ratio;
  return 1;
}

// Accepts a null list. With the count at 0, bblpdata_check_link_row rejects every index.
void bblpdata_free_semicontinuous(SemicontList* list) {
  if (list == nullptr) return;
  mem_release(&list->pairs);
  mem_release(&list->pair_of);
  list->count = 0;
  list->capacity = 0;
}
