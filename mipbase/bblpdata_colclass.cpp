// Column structure of the LP copy once its rows carry their classes: the
// direction each column can move without hurting a row (its locks), big-M
// integer columns, switching candidates, rows that the objective pushes to
// equality, and whether the continuous part of the model is integral.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "quorv.h"

namespace {

// Switching rows looked at per kind and binary.
constexpr int32_t kSwitchRowsPerKind = 10;

bool in_set(int32_t code, std::initializer_list<int32_t> set) {
  return std::find(set.begin(), set.end(), code) != set.end();
}

// Bounds and right-hand sides as given, else the model's.
struct Data {
  // These pointers may lead into store, so a Data must not be copied: the copy's pointers would
  // still refer to the first object's store.
  const double* lower;
  const double* upper;
  const double* rhs;
  std::vector<double> store;
};

// When at least one array is missing, all three are read into store, laid out as n lower bounds, n
// upper bounds and m right-hand sides. Only the missing ones are then pointed there, so the
// caller's arrays keep priority. Returns false when no model is at hand or the read fails.
bool fill_data(QuorvModel* model, const BbLpData* lp, const double* lower, const double* upper,
               const double* rhs, Data* d) {
  const int32_t n = lp->ncols, m = lp->nrows;
  d->lower = lower;
  d->upper = upper;
  d->rhs = rhs;
  if (lower != nullptr && upper != nullptr && rhs != nullptr) return true;
  QuorvModel* src = model != nullptr ? model : lp->model_back;
  if (src == nullptr) return false;
  d->store.assign(2 * static_cast<size_t>(n) + m + 1, 0.0);
  if (QVgetLPData(src, nullptr, nullptr, nullptr, d->store.data() + 2 * n, nullptr, nullptr,
                  nullptr, nullptr, nullptr, d->store.data(), d->store.data() + n) != QVERR_OK)
    return false;
  if (d->lower == nullptr) d->lower = d->store.data();
  if (d->upper == nullptr) d->upper = d->store.data() + n;
  if (d->rhs == nullptr) d->rhs = d->store.data() + 2 * n;
  return true;
}

// +1 up-lock, -1 down-lock, 0 none, for coefficient a in row r.
int32_t lock_of(const BbLpData* lp, int32_t r, double a) {
  // Presolve flags outrank the sense of the row. With both flags set, each nonzero a gives an
  // up-lock. Callers leave out free rows and zero coefficients beforehand, since a zero would end
  // up as -1 here.
  const int16_t f = lp->row_flags[r];
  if (f & (BB_ROW_PRESOLVE_DOWN | BB_ROW_PRESOLVE_UP)) {
    const bool up = (a > 0 && (f & BB_ROW_PRESOLVE_UP)) || (a < 0 && (f & BB_ROW_PRESOLVE_DOWN));
    return up ? 1 : -1;
  }
  const int32_t s = lp->row_sense[r];
  if (s == BB_SENSE_E) return 0;
  return s * a > 0 ? 1 : -1;
}

// Without row classes the result is -1, a value no uint8_t entry can have, so comparisons with a
// class fail and the class-dependent counts stay at zero.
int32_t row_class(const uint8_t* row_type, int32_t r) { return row_type != nullptr ? row_type[r] : -1; }

// The other column of a row with two entries (the first nonzero entry that
// is not `col`), -1 none.
int32_t other_column(const BbLpData* lp, int32_t r, int32_t col, double* coef) {
  const LMatrix* rm = lp->row_matrix;
  for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k) {
    // Indices of the row matrix have to go through bb_entry_column to give a column, whereas those
    // of the column matrix are used directly as rows.
    const int32_t j = bb_entry_column(rm->index[k]);
    if (j != col && bb_nonzero(rm->value[k])) {
      if (coef != nullptr) *coef = rm->value[k];
      return j;
    }
  }
  return -1;
}

// Counts stored entries, including near-zero coefficients and entries in free rows, so it can
// exceed the number of rows that classify_columns counts.
int32_t column_length(const BbLpData* lp, int32_t j) {
  return lp->col_matrix->start[j + 1] - lp->col_matrix->start[j];
}

}  // namespace

namespace {

// Works in three passes. The first gives each column a class from its locks, the second pairs
// binaries with the columns they switch, and the third upgrades integer columns to CC_LINKED. The
// later passes read classes written by the first, so the order is fixed. Both matrices, col_flags,
// row_flags and row_sense must be present; the last two passes are skipped without row_type or
// col_to_int.
int classify_columns(QuorvModel* model, BbLpData* lp, int16_t* col_class, const uint8_t* row_type,
                     const int32_t* col_to_int, const int32_t* mask, const double* lower,
                     const double* upper, const double* rhs, int32_t* partner) {
  const int32_t n = lp->ncols;
  Data d;
  if (!fill_data(model, lp, lower, upper, rhs, &d)) return QVERR_INTERNAL;
  const LMatrix* cm = lp->col_matrix;
  for (int32_t j = 0; j < n; ++j) {
    // Clears the marks of the second pass, so that pairs found with other bounds or row classes do
    // not linger.
    lp->col_flags[j] &= static_cast<int16_t>(~(BB_COL_SWITCHED | BB_COL_SWITCHING));
    if (partner != nullptr) partner[j] = -1;
  }
  // Per column: rows of its down-locks in class-12 rows (for the last pass).
  for (int32_t j = 0; j < n; ++j) {
    // The tests run from strongest to weakest: a fixed or masked column is CC_FIXED even if it
    // also carries presolve or nonlinear marks.
    if (d.lower[j] == d.upper[j] || (mask != nullptr && mask[j] < 0)) {
      col_class[j] = CC_FIXED;
      continue;
    }
    if (lp->col_flags[j] & BB_COL_PRESOLVE) {
      // The first row of the column decides; a column without entries has no such row and becomes
      // CC_EQ_SINGLE.
      const int32_t first = cm->start[j] < cm->start[j + 1] ? cm->index[cm->start[j]] : -1;
      col_class[j] = first >= 0 && (lp->row_flags[first] & BB_ROW_PRESOLVE_UP) ? CC_EQ_UNBOUNDED
                                                                               : CC_EQ_SINGLE;
      continue;
    }
    if (lp->col_flags[j] & BB_COL_NONLINEAR) {
      col_class[j] = CC_NONLINEAR;
      continue;
    }
    int32_t up = 0, down = 0, rows = 0, equal = 0, sw_up = 0, sw_down = 0;
    int32_t sw_up_row = -1, sw_down_row = -1, up_from_presolve = 0, down_from_presolve = 0;
    bool pack_pos = false, pack_neg = false;
    double eq_coef = 0.0;
    for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k) {
      const int32_t r = cm->index[k];
      const double a = cm->value[k];
      // Rows that cannot restrict the column are left out of rows as well, so the comparison of
      // equal with rows below covers only rows that matter.
      if (!bb_nonzero(a) || lp->row_sense[r] == BB_SENSE_FREE) continue;
      const int32_t cls = row_class(row_type, r);
      if (row_type != nullptr && cls == RC_REDUNDANT) continue;
      ++rows;
      const int32_t lk = lock_of(lp, r, a);
      const bool flagged = (lp->row_flags[r] & (BB_ROW_PRESOLVE_DOWN | BB_ROW_PRESOLVE_UP)) != 0;
      if (lk == 0) {
        ++equal;
        eq_coef = a;
      } else if (lk > 0) {
        ++up;
        if (flagged) ++up_from_presolve;
        if (cls == RC_SWITCH) {
          ++sw_up;
          sw_up_row = r;
        }
      } else {
        ++down;
        if (flagged) ++down_from_presolve;
        if (cls == RC_SWITCH) {
          ++sw_down;
          sw_down_row = r;
        }
      }
      const int32_t len = lp->row_matrix->start[r + 1] - lp->row_matrix->start[r];
      // Only stored lengths above two count as packing. The plant location classes join in only
      // for a coefficient other than 1 or -1.
      if (len > 2 && (cls == RC_GUB || cls == RC_GUB_REV ||
                      ((cls == RC_PLANTLOC || cls == RC_PLANTLOC_REV) && std::fabs(a) != 1.0))) {
        // Puts the row in "less or equal" direction before the sign is read. A coefficient of 1
        // counts as positive in an RC_GUB row of sense L, but as negative in an RC_GUB_REV row. A
        // column seen both ways may become CC_PACKING_BOTH below.
        const int32_t sigma = (cls == RC_GUB_REV || lp->row_sense[r] == BB_SENSE_G) ? -1 : 1;
        if (sigma * a > 0)
          pack_pos = true;
        else
          pack_neg = true;
        lp->col_flags[j] |= BB_COL_IN_PACKING;
      }
    }
    // One lock on either side is enough: up = 1 with down = 3 qualifies. A single equality row
    // rules the mark out, because it blocks both directions.
    if (equal == 0 && (up == 1 || down == 1)) {
      lp->col_flags[j] |= BB_COL_SINGLE_LOCK;
      if ((up == 1 && up_from_presolve == 1) || (down == 1 && down_from_presolve == 1))
        lp->col_flags[j] |= BB_COL_PRESOLVE_LOCK;
    }
    int16_t cls;
    // The empty case has to be tested first, since equal == rows also holds when both are zero.
    if (rows == 0) {
      cls = CC_NO_ROWS;
    } else if (equal == rows) {
      if (rows > 1) {
        cls = CC_EQUALITIES;
      } else {
        // With one equality row, what counts is whether the column can grow the row's activity
        // without limit. A column in [0, infinity) with coefficient 2 is CC_EQ_UNBOUNDED, one in
        // (-infinity, 0] with the same coefficient is CC_EQ_SINGLE, and two finite bounds give
        // CC_EQ_BOUNDED.
        const bool lf = std::fabs(d.lower[j]) < BB_INF_SUMS,
                   uf = std::fabs(d.upper[j]) < BB_INF_SUMS;
        if (lf && uf)
          cls = CC_EQ_BOUNDED;
        else if ((eq_coef > 0 && !uf) || (eq_coef < 0 && !lf))
          cls = CC_EQ_UNBOUNDED;
        else
          cls = CC_EQ_SINGLE;
      }
    } else if (equal > 0) {
      cls = CC_IN_EQUALITY;
    } else if (down == 0) {
      // From here on there are no equality rows, so up + down equals rows and a zero on one side
      // means that all locks are on the other.
      cls = CC_DOWN_FREE;
    } else if (up == 0) {
      cls = CC_UP_FREE;
    } else if (rows >= 2 && down == 1 && sw_down == 1) {
      // The down side is tried first: a column with one up-lock and one down-lock, both in
      // switching rows, becomes CC_SWITCH_DOWN and its partner comes from the down-lock row.
      cls = CC_SWITCH_DOWN;
      if (partner != nullptr) partner[j] = other_column(lp, sw_down_row, j, nullptr);
    } else if (rows >= 2 && up == 1 && sw_up == 1) {
      cls = CC_SWITCH_UP;
      if (partner != nullptr) partner[j] = other_column(lp, sw_up_row, j, nullptr);
    } else {
      cls = CC_TWO_WAY;
    }
    // Replaces only these three classes. Columns free in one direction and switching columns keep
    // their class even with both packing signs.
    if ((cls == CC_EQUALITIES || cls == CC_TWO_WAY || cls == CC_IN_EQUALITY) && pack_pos &&
        pack_neg)
      cls = CC_PACKING_BOTH;
    col_class[j] = cls;
  }

  // Switching candidates: a binary y paired through class-12 rows with a
  // column x that y bounds from above and from below.
  if (row_type != nullptr && col_to_int != nullptr) {
    for (int32_t y = 0; y < n; ++y) {
      // The bounds are compared exactly: y must be an integer column with bounds 0 and 1 as passed
      // in.
      if (col_to_int[y] < 0 || d.lower[y] != 0.0 || d.upper[y] != 1.0) continue;
      if (col_class[y] == CC_DOWN_FREE || col_class[y] == CC_UP_FREE) continue;
      int32_t n12 = 0, nsw = 0;
      for (int32_t k = cm->start[y]; k < cm->start[y + 1]; ++k) {
        const int32_t cls = row_type[cm->index[k]];
        if (cls == RC_SWITCH) ++n12;
        if (in_set(cls, {RC_SWITCH, RC_DISAGG, RC_DISAGG_EXACT, RC_DISAGG_LOOSE})) ++nsw;
      }
      // Cheap filter before the vectors are built: y needs a switching row and, counting that one,
      // at least two rows of the switching or disaggregation classes.
      if (n12 < 1 || nsw < 2) continue;
      std::vector<int32_t> upper_x, lower_x;
      for (int32_t k = cm->start[y]; k < cm->start[y + 1]; ++k) {
        const int32_t r = cm->index[k];
        if (row_type[r] != RC_SWITCH || lp->row_sense[r] == BB_SENSE_E ||
            lp->row_sense[r] == BB_SENSE_FREE)
          continue;
        double ax = 0.0;
        const int32_t x = other_column(lp, r, y, &ax);
        if (x < 0 || d.lower[x] == d.upper[x] || !(d.lower[x] > -BB_INF)) continue;
        // An integer x whose bounds are one apart is itself two-valued and is not taken as a
        // switched column.
        if (col_to_int[x] >= 0 && d.upper[x] - d.lower[x] == 1.0) continue;
        const int32_t sigma = lp->row_sense[r] == BB_SENSE_G ? -1 : 1;
        // Checks that x at its lower bound makes the row tight when y is 0. For x - 10y <= 0 with
        // lower bound 0, both products are 0 and the difference vanishes.
        if (!(std::fabs(sigma * d.rhs[r] - d.lower[x] * sigma * ax) < lp->zero_tol)) continue;
        const double ay = cm->value[k];
        const double say = sigma * ay, sax = sigma * ax;
        if (!((say > 0 && sax < 0) || (say < 0 && sax > 0))) continue;
        // The sign of y tells the kind of bound. In x - 10y <= 0, say is -10 and sax is 1, so y
        // limits x from above. In x - 2y >= 0, sigma is -1, say is 2 and sax is -1, so y limits x
        // from below.
        if (say <= 0) {
          if (static_cast<int32_t>(upper_x.size()) < kSwitchRowsPerKind) upper_x.push_back(x);
        } else if (static_cast<int32_t>(lower_x.size()) < kSwitchRowsPerKind) {
          lower_x.push_back(x);
        }
      }
      for (int32_t x : upper_x) {
        if (d.lower[x] != 0.0) continue;
        // Both kinds are needed: with the two rows above, y = 0 forces x to 0 and y = 1 puts it
        // between 2 and 10.
        if (std::find(lower_x.begin(), lower_x.end(), x) == lower_x.end()) continue;
        lp->col_flags[x] |= BB_COL_SWITCHED;
        lp->col_flags[y] |= BB_COL_SWITCHING;
      }
    }
  }

  // Integer columns whose down-locks all sit in switching or disaggregation
  // rows over columns of one direction become class 12.
  if (col_to_int != nullptr && row_type != nullptr) {
    for (int32_t j = 0; j < n; ++j) {
      if (col_to_int[j] < 0 || !in_set(col_class[j], {CC_TWO_WAY, CC_SWITCH_DOWN, CC_SWITCH_UP}))
        continue;
      bool all = true;
      for (int32_t k = cm->start[j]; k < cm->start[j + 1] && all; ++k) {
        const int32_t r = cm->index[k];
        const double a = cm->value[k];
        if (!bb_nonzero(a) || lp->row_sense[r] == BB_SENSE_FREE || row_type[r] == RC_REDUNDANT)
          continue;
        // Up-locks and equality rows are no obstacle here; only rows that block the way down are
        // examined.
        if (lock_of(lp, r, a) >= 0) continue;
        if (!in_set(row_type[r],
                    {RC_SWITCH, RC_DISAGG, RC_DISAGG_EXACT, RC_BIN_MIN_TIGHT, RC_DISAGG_LOOSE})) {
          all = false;
          break;
        }
        const LMatrix* rm = lp->row_matrix;
        for (int32_t p = rm->start[r]; p < rm->start[r + 1]; ++p) {
          const int32_t o = bb_entry_column(rm->index[p]);
          if (o == j || !bb_nonzero(rm->value[p])) continue;
          // A neighbour that is itself switched down by j is accepted too. This depends on partner
          // from the first pass, so without a partner array such columns count as an obstacle.
          const bool linked14 = col_class[o] == CC_SWITCH_DOWN && row_type[r] == RC_SWITCH &&
                                partner != nullptr && partner[o] == j;
          if (col_class[o] != CC_DOWN_FREE && col_class[o] != CC_UP_FREE && !linked14) {
            all = false;
            break;
          }
        }
      }
      // Written in place while the pass is running: a column turned into CC_LINKED here no longer
      // counts as CC_SWITCH_DOWN for the columns that follow.
      if (all) col_class[j] = CC_LINKED;
    }
  }
  return QVERR_OK;
}

}  // namespace

// Turns a failed vector allocation into a return code. After such an error the classes, partners
// and column marks may be partly rewritten, so the results should not be used.
int bblpdata_classify_columns(QuorvModel* model, BbLpData* lp, int16_t* col_class,
                              const uint8_t* row_type, const int32_t* col_to_int,
                              const int32_t* mask, const double* lower, const double* upper,
                              int32_t /*unused*/, const double* rhs, int32_t* partner) {
  try {
    return classify_columns(model, lp, col_class, row_type, col_to_int, mask, lower, upper, rhs,
                            partner);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
}

// Marks binaries whose coefficient is large both against threshold and against the rest of their
// row. Row classes must already be in lp->row_type, and the bound and right-hand side arrays are
// read without a fallback to the model. A threshold of BB_INF or more turns the marking off.
void bblpdata_mark_bigm_columns(BbLpData* lp, const BbIpData* ip, double threshold,
                                const double* lower, const double* upper, const double* rhs,
                                int32_t* /*scratch*/) {
  if (ip == nullptr || ip->nint == 0 || lp->col_flags == nullptr || threshold >= BB_INF) return;
  const LMatrix* rm = lp->row_matrix;
  struct Big {
    int32_t col;
    double a;
  };
  std::vector<Big> big;
  for (int32_t i = 0; i < lp->nrows; ++i) {
    if (lp->row_flags[i] & BB_ROW_DROPPED) continue;
    if (!in_set(lp->row_type[i], {RC_DISAGG, RC_MIXED_BIN, RC_MIXED, RC_SWITCH, RC_DISAGG_EXACT,
                                  RC_BIN_MIN_TIGHT, RC_BIN_MAX_TIGHT, RC_DISAGG_LOOSE}))
      continue;
    double r = rhs[i];
    double M = 0.0;
    int32_t entries = 0;
    big.clear();
    for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
      const int32_t j = bb_entry_column(rm->index[k]);
      const double a = rm->value[k];
      if (!bb_nonzero(a)) continue;
      ++entries;
      if (lower[j] == upper[j]) {
        // Fixed columns move to the right-hand side, so their coefficients do not affect M, but
        // they still count in entries.
        r -= lower[j] * a;
        continue;
      }
      const int32_t kk = ip->col_to_int[j];
      const bool binary = kk >= 0 && ip->int_lower[kk] == 0 && ip->int_upper[kk] == 1;
      // M gathers the ordinary part of the row: nonbinary columns of whatever size, and binaries
      // below threshold.
      if (!binary || std::fabs(a) < threshold)
        M = std::max(M, std::fabs(a));
      else
        big.push_back({j, a});
    }
    // Without a large binary there is nothing to mark, and when every entry is one there is no
    // ordinary part to compare with.
    if (big.empty() || static_cast<int32_t>(big.size()) == entries) continue;
    for (const Big& b : big) {
      // S is the scale of the row: M, or the right-hand side left with b at 0 or at 1, whichever
      // of those two is smaller, and at least 1. With threshold 1000, x - 5000y <= 0 gives S = 1
      // and q = 1, so y is marked. If x had coefficient 800, q would be 8 and 5000 would fall
      // short of 8000.
      const double S = std::max({1.0, M, std::min(std::fabs(r), std::fabs(r - b.a))});
      const double q = std::max(S / 100.0, 1.0);
      if (!(lp->col_flags[b.col] & BB_COL_BIGM) && q * threshold <= std::fabs(b.a))
        lp->col_flags[b.col] |= BB_COL_BIGM;
    }
  }
}

// Fills locks first and then uses it to flag rows for equality. The codes are -1 for a column left
// out, -2 for one held by an equality or nonlinear row, and otherwise its number of down-locks.
// col_class must come from the classification of the same rows, since the one-direction classes
// are taken on trust instead of being counted again.
void bblpdata_count_column_locks(BbLpData* lp, const uint8_t* row_type, const int16_t* col_class,
                                 double /*unused_tol*/, double tol, const int32_t* col_to_int,
                                 const int32_t* /*int_lower*/, const int32_t* /*int_upper*/,
                                 int32_t /*nint*/, int32_t* nrows_out,
                                 const int32_t* length_override, const double* obj,
                                 const double* lower, const double* upper, const double* rhs,
                                 int32_t* locks) {
  const int32_t n = lp->ncols, m = lp->nrows;
  const LMatrix* cm = lp->col_matrix;
  const LMatrix* rm = lp->row_matrix;
  auto length = [&](int32_t j) {
    return length_override != nullptr && length_override[j] != 0 ? length_override[j]
                                                                  : column_length(lp, j);
  };
  for (int32_t j = 0; j < n; ++j) {
    if (lower[j] == upper[j] || (length_override != nullptr && length_override[j] < 1)) {
      locks[j] = -1;
      continue;
    }
    const int16_t cls = col_class[j];
    bool eq_or_nl = in_set(cls, {CC_NONLINEAR, CC_EQUALITIES, CC_IN_EQUALITY, CC_PACKING_BOTH});
    int32_t down = 0;
    // Does not run at all when the class has already settled the answer.
    for (int32_t k = cm->start[j]; k < cm->start[j + 1] && !eq_or_nl; ++k) {
      const int32_t r = cm->index[k];
      if (lp->row_flags[r] & BB_ROW_DROPPED) continue;
      if (lp->row_sense[r] == BB_SENSE_E || (lp->row_flags[r] & BB_ROW_NONLINEAR)) {
        eq_or_nl = true;
        break;
      }
      if (lp->row_sense[r] != BB_SENSE_FREE && bb_nonzero(cm->value[k]) &&
          lock_of(lp, r, cm->value[k]) < 0)
        ++down;
    }
    if (eq_or_nl)
      locks[j] = -2;
    else if (cls == CC_DOWN_FREE)
      locks[j] = 0;
    else if (cls == CC_UP_FREE)
      locks[j] = length(j);
    else
      locks[j] = down;
  }

  int32_t flagged = 0;
  for (int32_t i = 0; i < m; ++i) {
    // Cleared before any row is skipped, so a flag from an earlier call disappears even where the
    // row is no longer eligible.
    lp->row_flags[i] &= static_cast<int16_t>(~BB_ROW_MAKE_EQUAL);
    const int32_t sense = lp->row_sense[i];
    if (sense == BB_SENSE_E || sense == BB_SENSE_FREE) continue;
    const int32_t cls = row_type[i];
    if (cls == RC_REDUNDANT || cls == RC_NLP) continue;
    const int32_t sigma = sense == BB_SENSE_G ? -1 : 1;
    // The lock rules of one column; false when it fails. count moves by the
    // column's contribution.
    auto column_ok = [&](int32_t x, double a, int32_t* count) {
      // L is the number of down-locks and N - L is taken as the number of up-locks. c is the cost
      // in minimising direction, so a negative c pushes the column up.
      const int32_t L = locks[x];
      const int32_t N = length(x);
      const double c = obj[x] * lp->sense_mult;
      if (L < -1) return false;
      // A column left out neither helps nor hinders, so count stays as it is.
      if (L == -1) return true;
      // Rejects a cost that pushes up a column without down-locks, or pushes down one whose locks
      // are all down.
      if ((L == 0 && c < -tol) || (L == N && c > tol)) return false;
      // In "less or equal" direction a negative coefficient makes this row a down-lock and a
      // positive one an up-lock. The column passes if it has at most one lock on that side and,
      // where it has one, the cost does not pull the other way.
      const double dcoef = sigma * a;
      if (dcoef < 0) {
        if (L > 1) return false;
        if (L == 1) {
          if (c < -tol) return false;
          ++*count;
        } else {
          --*count;
        }
      } else if (dcoef > 0) {
        if (N - L > 1) return false;
        if (N - L == 1) {
          if (c > tol) return false;
          ++*count;
        } else {
          --*count;
        }
      }
      return true;
    };
    if (in_set(cls, {RC_IKNAP, RC_GUB, RC_GLB, RC_GUB_REV, RC_GLB_REV})) {
      int32_t count = 0;
      bool ok = true;
      for (int32_t k = rm->start[i]; k < rm->start[i + 1] && ok; ++k) {
        const double a = rm->value[k];
        if (!bb_nonzero(a)) continue;
        ok = column_ok(bb_entry_column(rm->index[k]), a, &count);
      }
      // Two columns with coefficient 1, two entries each, one down-lock and cost -3 in a row x1 +
      // x2 <= 1 each add 1: the count is 2, and 1 <= 2 flags the row.
      if (ok && sigma * rhs[i] <= count) {
        lp->row_flags[i] |= BB_ROW_MAKE_EQUAL;
        ++flagged;
      }
    } else if (cls == RC_MIXED) {
      int32_t s = -1, conts = 0;
      double as = 0.0;
      bool any_int = false, all_int = true, ok = true;
      // The right-hand side less the others at the bounds that leave s the
      // most room.
      double worst = rhs[i];
      bool worst_finite = true;
      int32_t count = 0;
      for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
        const int32_t x = bb_entry_column(rm->index[k]);
        const double a = rm->value[k];
        if (!bb_nonzero(a)) continue;
        if (col_to_int == nullptr || col_to_int[x] < 0) {
          ++conts;
          s = x;
          as = a;
        }
      }
      // conts is tested first because s is still -1 when the row has no continuous column.
      if (conts != 1 || column_length(lp, s) != 1) continue;
      for (int32_t k = rm->start[i]; k < rm->start[i + 1] && ok; ++k) {
        const int32_t x = bb_entry_column(rm->index[k]);
        const double a = rm->value[k];
        if (!bb_nonzero(a) || x == s) continue;
        const bool is_int = col_to_int != nullptr && col_to_int[x] >= 0;
        any_int = any_int || is_int;
        all_int = all_int && is_int;
        // Picks the bound at which x uses the least of the row, which leaves s the longest way to
        // go. An infinite one makes worst meaningless, and worst_finite then stops the row before
        // it is used.
        const double far = sigma * a > 0 ? lower[x] : upper[x];
        if (std::fabs(far) >= BB_INF) worst_finite = false;
        worst -= a * far;
        // Only the verdict matters for this row class; count is not compared with anything
        // afterwards.
        ok = column_ok(x, a, &count);
      }
      if (!ok) continue;
      const bool b_integral = std::fabs(rhs[i] - std::round(rhs[i])) <= tol;
      // With other columns in the row, the coefficients and the right-hand side must be integral
      // as well. When s is alone, any_int is false and the test does not apply.
      if (any_int && !(all_int && (lp->row_flags[i] & BB_ROW_INTEGRAL) && b_integral)) continue;
      const double cs = obj[s] * lp->sense_mult;
      const double sas = sigma * as;
      // s, alone in the row, moves towards the bound its cost prefers
      // until the row binds: the row holds with equality at every optimum
      // when it binds before s's bound whatever the others are. (The others
      // are integers here; moved in whole steps they may overshoot the
      // slack, so their own bounds cannot be assumed.)
      if (!worst_finite) continue;
      // The value of s at which the row binds with the most room. For s + 2y <= 10 with y in [0,
      // 3], worst is 10 and t is 10: with upper bound 10 and a negative cost the row is flagged,
      // but with upper bound 8 s could stop at its bound first, so it is not.
      const double t = worst / as;
      if ((sas > 0 && cs < -tol && t <= upper[s]) || (sas < 0 && cs > tol && t >= lower[s])) {
        lp->row_flags[i] |= BB_ROW_MAKE_EQUAL;
        ++flagged;
      }
    }
  }
  if (nrows_out != nullptr) *nrows_out = flagged;
}

// Returns 1 only if no row raises an objection; the first one that does ends the search with 0.
// Rows of the listed classes are accepted without looking at their entries.
int bblpdata_continuous_part_integral(const BbLpData* lp, const BbIpData* ip,
                                      QuorvModel* /*model*/, const double* lower,
                                      const double* upper) {
  if (lp->has_nonlinear) return 0;
  const double t = std::max(lp->zero_tol, 1e-10);
  const int32_t n = lp->ncols;
  const LMatrix* rm = lp->row_matrix;
  auto integral = [t](double v) { return std::fabs(v - std::round(v)) <= t; };
  for (int32_t i = 0; i < lp->nrows; ++i) {
    if (lp->row_sense[i] == BB_SENSE_FREE) continue;
    if (in_set(lp->row_type[i], {RC_IKNAP, RC_GUB, RC_GLB, RC_PLANTLOC, RC_GUB_REV, RC_GLB_REV,
                                 RC_PLANTLOC_REV, RC_GINVAR}))
      continue;
    // The map may extend past the columns, with position n + i belonging to row i; map_cap guards
    // the read. A row with an integer index there is accepted as it stands.
    if (ip->col_to_int != nullptr && n + i < ip->map_cap && ip->col_to_int[n + i] >= 0) continue;
    if (!(lp->row_flags[i] & BB_ROW_INTEGRAL)) return 0;
    for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
      const int32_t j = bb_entry_column(rm->index[k]);
      if (ip->col_to_int != nullptr && ip->col_to_int[j] >= 0) continue;
      if (lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_IMPLIED_INTEGRAL)) continue;
      // A continuous column may appear in one row only, with coefficient 1 or -1, so that the
      // integral rest of the row carries over to it. In x + 3y <= 7 with y integer, x in [0, 4]
      // passes, while x in [0, 2.5] fails on its upper bound.
      if (column_length(lp, j) != 1 || std::fabs(rm->value[k]) != 1.0) return 0;
      if (!(lower[j] <= BB_INT_LO_INFINITE || integral(lower[j]))) return 0;
      if (!(upper[j] >= BB_INT_UP_INFINITE || integral(upper[j]))) return 0;
    }
  }
  return 1;
}
