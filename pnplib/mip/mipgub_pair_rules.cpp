// The pair rules of the conflict-graph pass: a binary x and a neighbour y
// tied by two-literal relations (bit 2: x + y <= 1, 4: x <= y, 8: y <= x,
// 16: x + y >= 1), combined with one row that both lie in. The outcome fixes
// a column, marks the pair equal or complementary, marks a graph edge the
// row already states, or changes the row.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/mip/mipgub.h"

namespace {

// Sets the relations known for a pair beside the entries a and b of one row, and records what
// follows in a GubPairOutcome. The entry point checks what the row means now, then picks one of
// three rule sets: at-most-one rows, covering rows, or activity bounds for the rest. Fixings, pair
// kinds and implied edges are only recorded, while coefficients and right-hand sides change at
// once.
constexpr int kB2 = 2, kB4 = 4, kB8 = 8, kB16 = 16;

struct Rules {
  MipPresolveWork* w;
  PresolveCounts* counts;
  int32_t r, x, y;
  double a, b;
  int flags;
  double t;
  GubPairOutcome* out;

  bool has(int bit) const { return (flags & bit) != 0; }
  void fix(int32_t col, int value) {
    out->fix_col = col;
    out->fix_value = value;
  }
  // Kind 1 means x = y, kind 2 means x + y = 1.
  void pair(int kind) { out->pair = kind; }
  void implied(int bit) { out->implied |= bit; }

  int32_t slot_of(int32_t col) const {
    const LMatrix* rm = w->lp->row_matrix;
    for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k)
      if (bb_entry_column(rm->index[k]) == col && bb_nonzero(rm->value[k])) return k;
    return -1;
  }
  // A complemented literal takes its constant along, so its coefficient is passed as rhs_change:
  // -x + y + z >= 0 reads (1 - x) + y + z >= 1, and without x the right-hand side becomes 0 - (-1)
  // = 1.
  void drop(int32_t col, double rhs_change) {
    const int32_t k = slot_of(col);
    if (k < 0) return;
    w->row_rhs[r] -= rhs_change;
    mipgub_set_coefficient(w, counts, r, k, 0.0);
    mipgub_refresh_row(w, r);
    out->row_changed = 1;
    if (col == x) out->x_left = 1;
  }
  void set_coef(int32_t col, double v) {
    const int32_t k = slot_of(col);
    if (k < 0) return;
    mipgub_set_coefficient(w, counts, r, k, v);
    mipgub_refresh_row(w, r);
    out->row_changed = 1;
  }
  // The row becomes ca*x + cb*y <= rhs, a GUB row.
  void rewrite(double ca, double cb, double rhs) {
    const LMatrix* rm = w->lp->row_matrix;
    for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k) {
      const int32_t c = bb_entry_column(rm->index[k]);
      if (!bb_nonzero(rm->value[k]) || w->col_nrows[c] < 0) continue;
      mipgub_set_coefficient(w, counts, r, k, c == x ? ca : c == y ? cb : 0.0);
    }
    w->row_rhs[r] = rhs;
    w->lp->row_sense[r] = BB_SENSE_L;
    w->lp->row_type[r] = RC_GUB;
    mipgub_refresh_row(w, r);
    out->row_changed = 1;
    out->row_rewritten = 1;
  }
  // A covering row cut down to its two literals (sign g of its reading):
  // the other literals leave, a complemented one with its constant.
  void reduce_to_pair(double g) {
    const LMatrix* rm = w->lp->row_matrix;
    for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k) {
      const int32_t c = bb_entry_column(rm->index[k]);
      const double h = rm->value[k];
      if (!bb_nonzero(h) || w->col_nrows[c] < 0 || c == x || c == y) continue;
      // With g = 1, x + y - z >= 0 reads x + y + (1 - z) >= 1; z leaves with h = -1, giving x + y
      // >= 1.
      if (g * h < 0) w->row_rhs[r] -= h;
      mipgub_set_coefficient(w, counts, r, k, 0.0);
    }
    mipgub_refresh_row(w, r);
    out->row_changed = 1;
    out->row_rewritten = 1;
  }

  // The signs of A and B tell which relation the row states for the pair. Joined with the known
  // one it may leave a single value for a column: y <= x with x + y >= 1 leaves xy = 10 and 11, so
  // x = 1.
  void gub_rules(double g) {
    const double A = g * a, B = g * b;
    if (A == 0.0 || B == 0.0) return;
    if (A > 0 && B > 0) {  // x + y <= 1
      if (has(kB4)) fix(x, 0);
      else if (has(kB8)) fix(y, 0);
      else if (has(kB16)) pair(2);
      else if (has(kB2)) implied(kB2);
    } else if (A < 0 && B > 0) {  // y <= x
      if (has(kB4)) pair(1);
      else if (has(kB8)) return;
      else if (has(kB16)) fix(x, 1);
      else if (has(kB2)) fix(y, 0);
    } else if (A > 0 && B < 0) {  // x <= y
      if (has(kB4)) implied(kB4);
      else if (has(kB8)) pair(1);
      else if (has(kB16)) fix(y, 1);
      else if (has(kB2)) fix(x, 0);
    } else {  // x + y >= 1
      if (has(kB4)) fix(y, 1);
      else if (has(kB8)) fix(x, 1);
      else if (has(kB16)) implied(kB16);
      else if (has(kB2)) pair(2);
    }
  }

  // A literal that implies another literal of the row is spare and leaves. Where the relation
  // alone guarantees a true literal among the two, the row is cut down to state just that
  // relation. row_nnz counts the slack, so more than 3 means a literal besides x and y.
  void covering_rules(double g) {
    const double A = g * a, B = g * b;
    const int32_t nnz = w->lp->row_nnz[r];
    if (A > 0 && B > 0) {
      if (has(kB4)) drop(x, 0.0);
      else if (has(kB8)) drop(y, 0.0);
      else if (has(kB16) && nnz > 3) reduce_to_pair(g);
    } else if (A < 0 && B > 0) {
      if (has(kB4)) {
        if (nnz > 3) reduce_to_pair(g);
      } else if (!has(kB8)) {
        if (has(kB16)) drop(x, a);
        else if (has(kB2)) drop(y, 0.0);
      }
    } else if (A > 0 && B < 0) {
      if (has(kB4)) return;
      if (!has(kB8)) {
        if (has(kB16)) drop(y, b);
        else if (has(kB2)) drop(x, 0.0);
      } else if (nnz > 3) {
        reduce_to_pair(g);
      }
    } else if (A < 0 && B < 0) {
      if (has(kB4)) drop(y, b);
      else if (has(kB8)) drop(x, a);
      else if (has(kB16)) return;
      else if (has(kB2) && nnz > 3) reduce_to_pair(g);
    }
  }

  // The general rules; true when the scan of y ends.
  bool general_rules() {
    const BbLpData* lp = w->lp;
    const int32_t s = lp->row_sense[r], nnz = lp->row_nnz[r];
    // Lo is the right-hand side less the smallest activity of the other columns, Up the same with
    // the largest. For binaries in 3x - 2y + z <= 2, Lo = 4 + 0 - 2 = 2 and Up = -2 + 3 + 0 = 1.
    const double Lo = lp->rhs_minus_min[r] + std::min(a, 0.0) + std::min(b, 0.0);
    const double Up = lp->rhs_minus_max[r] + std::max(a, 0.0) + std::max(b, 0.0);
    auto mg = [&](double R) { return t * (std::fabs(R) + 10); };
    const bool Ltest = s >= 0 && lp->min_finite[r] == nnz;
    const bool Gtest = s <= 0 && lp->max_finite[r] == nnz;
    // The one infinite entry allowed here is the row's own slack, so Up (or Lo below) still bounds
    // the columns.
    const bool Lslack = s == BB_SENSE_L && nnz == lp->max_finite[r] + 1;
    const bool Gslack = s == BB_SENSE_G && nnz == lp->min_finite[r] + 1;
    // A pair kind alone lets the rules go on; a changed row must end them, as Lo and Up describe
    // it before the change.
    auto done = [&]() { return out->fix_col >= 0 || out->row_changed != 0; };
    if (has(kB2)) {  // 00, 10, 01
      if (Ltest) {
        // If 10 breaks the row, x is 0; if 00 does, exactly one is 1. A row that holds whenever x
        // = 0 or y = 0 can cut only 11, already forbidden, so x + y <= 1 replaces it: 2x + 2y + z
        // <= 3.5 has Up = 2.5, which exceeds 2.
        if (a > Lo + mg(Lo)) fix(x, 0);
        else if (b > Lo + mg(Lo)) fix(y, 0);
        else if (Lo < -10 * t) pair(2);
        else if (Lslack && Up - std::max(b, 0.0) > t / 10 && Up - std::max(a, 0.0) > t / 10)
          rewrite(1, 1, 1);
        if (done()) return true;
      }
      if (Gtest) {
        if (a < Up - mg(Up)) fix(x, 0);
        else if (b < Up - mg(Up)) fix(y, 0);
        else if (Up > 10 * t) pair(2);
        else if (Gslack && Lo - std::min(b, 0.0) < t / 10 && Lo - std::min(a, 0.0) < t / 10)
          rewrite(1, 1, 1);
        if (done()) return true;
      }
    }
    if (has(kB4)) {  // 00, 01, 11
      if (Ltest) {
        if (a + b > Lo + mg(Lo)) fix(x, 0);
        else if (Lo < -10 * t) fix(y, 1);
        else if (Lslack && Up - (b + std::max(a, 0.0)) > -t / 10) {
          // The row holds whenever y = 1. If it holds at 00 too, it is redundant and x <= y takes
          // its place; otherwise it matters only at y = 0, where x is 0 as well and its entry is
          // of no use.
          if (Up > -t / 10) rewrite(1, -1, 0);
          else if (a < 0) drop(x, 0.0);
        }
        if (done()) return true;
      }
      if (Gtest) {
        if (a + b < Up - mg(Up)) fix(x, 0);
        else if (Up > 10 * t) fix(y, 1);
        else if (Gslack && Lo - (b + std::min(a, 0.0)) < t / 10) {
          if (Lo < t / 10) rewrite(1, -1, 0);
          else if (a > 0) drop(x, 0.0);
        }
        if (done()) return true;
      }
    }
    if (has(kB8)) {  // 00, 10, 11
      if (Ltest) {
        if (a + b > Lo + mg(Lo)) fix(y, 0);
        else if (Lo < -10 * t) fix(x, 1);
        else if (Lslack && Up - (a + std::max(b, 0.0)) > -t / 10) {
          if (Up > -t / 10) rewrite(-1, 1, 0);
          else if (b < 0) drop(y, 0.0);
        }
        if (done()) return true;
      }
      if (Gtest) {
        if (a + b < Up - mg(Up)) fix(y, 0);
        else if (Up > 10 * t) fix(x, 1);
        else if (Gslack && Lo - (a + std::min(b, 0.0)) < t / 10) {
          if (Lo < t / 10) {
            rewrite(-1, 1, 0);
          } else if (b > 0) {
            drop(y, 0.0);
          } else {
            const double wv = std::max(Up - std::min(a, 0.0), Lo - a);
            // The row holds at x = 1, and x = 0 forces y = 0, so b may fall until 11 just meets
            // the row. For 5x - y + z >= 2 with z in 0..10, wv = max(-8, 2 - 5) = -3, and 5 - 3
            // still reaches 2.
            if (wv < b * (1 + t)) set_coef(y, std::fabs(wv) < 1e-12 ? 0.0 : wv);
          }
        }
        if (done()) return true;
      }
    }
    if (has(kB16)) {  // 10, 01, 11
      if (Ltest) {
        // Losing 10 leaves 01 and 11, both with y = 1.
        if (a > Lo + mg(Lo)) fix(y, 1);
        else if (b > Lo + mg(Lo)) fix(x, 1);
        else if (a + b > Lo + 10 * t) pair(2);
        else if (Lslack && Up - (b + std::max(a, 0.0)) > t / 10 &&
                 Up - (std::max(b, 0.0) + a) > t / 10)
          rewrite(-1, -1, -1);
        if (done()) return true;
      }
      if (Gtest) {
        if (a < Up - mg(Up)) fix(y, 1);
        else if (b < Up - mg(Up)) fix(x, 1);
        else if (a + b < Up - 10 * t) pair(2);
        else if (Gslack && Lo - (b + std::min(a, 0.0)) < t / 10 &&
                 Lo - (std::min(b, 0.0) + a) < t / 10)
          rewrite(-1, -1, -1);
        if (done()) return true;
      }
    }
    return false;
  }
};

}  // namespace

// True ends the scan of y. out must arrive with fix_col negative and row_changed 0, since both are
// read back as the result.
bool mipgub_apply_pair_rules(GubPassState* ps, int32_t r, int32_t x, int32_t y, double a, double b,
                             int flags, GubPairOutcome* out) {
  MipPresolveWork* w = ps->work;
  BbLpData* lp = w->lp;
  if ((lp->row_flags[r] & BB_ROW_STALE) != 0) mipgub_refresh_row(w, r);
  Rules R{w, ps->counts, r, x, y, a, b, flags, ps->mip->feasTol, out};
  const int32_t cls = lp->row_type[r], s = lp->row_sense[r];
  const bool gub_class = cls == RC_GUB || cls == RC_GUB_REV;
  const bool plant_pair = cls == RC_PLANTLOC && (std::fabs(a) > 1.5 || std::fabs(b) > 1.5);
  if (gub_class || plant_pair) {
    // The class is a pre-filter: the row must say "at most one" of the pair.
    const int32_t g = (s < 0 || cls == RC_GUB_REV) ? -1 : 1;
    GubRowMeaning mr;
    mipgub_read_row(w, r, g, &mr);
    // With mr.e below |big| + 1, a true big literal leaves less than 1 for the units, so it
    // excludes each of them.
    const bool ok = gub_class ? mr.verdict == GUB_VERDICT_GUB && mr.big_col < 0
                              : mr.nother == 0 && mr.big_col >= 0 &&
                                    (mr.big_col == x || mr.big_col == y) &&
                                    mr.e < std::fabs(mr.big) + 1 - 1e-9 && mr.e > -1e-9;
    if (ok) R.gub_rules(g);
    return out->fix_col >= 0;
  }
  if ((cls == RC_GLB || cls == RC_GLB_REV) && s != BB_SENSE_E) {
    const double g = cls == RC_GLB_REV ? -1.0 : 1.0;
    GubRowMeaning mr;
    mipgub_read_row(w, r, cls == RC_GLB ? -1 : 1, &mr);
    if (mr.verdict == GUB_VERDICT_COVERING && mr.big_col < 0) R.covering_rules(g);
    return out->row_changed != 0;
  }
  if ((lp->row_flags[r] & BB_ROW_NONLINEAR) != 0) return false;
  return R.general_rules();
}
