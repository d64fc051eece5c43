// Row strengthening before a relaxation is solved: coefficients of
// inequality rows tightened from the rows' activity bounds, keeping every
// point of the mixed-integer model. First the switched columns (x is 0 when
// its binary y is 0 and at least w when y is 1): x's coefficient shrinks
// where any x >= w already covers the row, and y's coefficient grows with
// the right-hand side where the other columns already cover the row at
// y = 0. Then the classic tightening of each integer column with finite
// bounds, on its lower and then on its upper bound. Changes go to the row
// copy and its sums, the caller's right-hand sides and the working model.
#include <algorithm>
#include <array>
#include <cmath>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata_terms.h"
#include "quorv.h"

namespace {

// Pairs one column pass may change; the rest wait for the next call.
constexpr int32_t kListCap = 1000;
// Coefficients from this size on are not made, nor shrunk from within ten
// times it.
constexpr double kHugeCoef = 1e8;
// The structured rows whose shape the integer part keeps.
bool kept_class(uint8_t c) {
  return c == RC_GUB_REV || c == RC_GUB || c == RC_PLANTLOC || c == RC_PLANTLOC_REV ||
         c == RC_IKNAP || c == RC_GINVAR;
}

// The rows one column pass changed, with their new coefficients.
struct ChangeList {
  std::array<int32_t, kListCap> rows;
  std::array<double, kListCap> values;
  int32_t count = 0;
  bool full() const { return count >= kListCap; }
  void push(int32_t r, double v) {
    rows[count] = r;
    values[count] = v;
    ++count;
  }
};

// One row's sums and counts.
struct Sums {
  double rmin;  // right-hand side less the finite minimum terms
  double rmax;  // right-hand side less the finite maximum terms
  int32_t fmin;
  int32_t fmax;
  int32_t nnz;
};

// A column's bounds as its terms read them.
struct Bounds {
  double l;
  double u;
  bool lf;
  bool uf;
};

// Takes the finite terms of a*x out of the sums (sign -1) or puts them in
// (sign +1).
void move_terms(Sums* q, double a, const Bounds& b, int sign) {
  if (a == 0.0) return;
  const bool min_at_l = a > 0;
  if (min_at_l ? b.lf : b.uf) {
    q->rmin -= sign * a * (min_at_l ? b.l : b.u);
    q->fmin += sign;
  }
  if (min_at_l ? b.uf : b.lf) {
    q->rmax -= sign * a * (min_at_l ? b.u : b.l);
    q->fmax += sign;
  }
}

struct Strengthen {
  BnbState* s;
  const double* lower;
  const double* upper;
  double* rhs;
  int32_t zeroed = 0;
  bool changed = false;

  BbLpData& lp() const { return s->lp; }

  Sums load(int32_t i) const {
    const BbLpData& d = lp();
    return {d.rhs_minus_min[i], d.rhs_minus_max[i], d.min_finite[i], d.max_finite[i],
            d.row_nnz[i]};
  }
  void store(int32_t i, const Sums& q) {
    BbLpData& d = lp();
    d.rhs_minus_min[i] = q.rmin;
    d.rhs_minus_max[i] = q.rmax;
    d.min_finite[i] = q.fmin;
    d.max_finite[i] = q.fmax;
    d.row_nnz[i] = q.nnz;
  }
  void refresh(int32_t i) {
    if (lp().row_flags[i] & BB_ROW_STALE)
      bblpdata_recompute_row(&s->lp, rhs, lower, upper, s->ip.col_to_int, s->ip.int_lower,
                             s->ip.int_upper, i, nullptr);
  }
  // The bounds of column j in the sums: its integer bounds when it has them.
  Bounds bounds(int32_t j) const {
    const int32_t k = s->ip.col_to_int[j];
    if (k >= 0)
      return {static_cast<double>(s->ip.int_lower[k]), static_cast<double>(s->ip.int_upper[k]),
              s->ip.int_lower[k] >= BB_INT_LO_FINITE, s->ip.int_upper[k] < BB_INT_UP_INFINITE};
    return {lower[j], upper[j], lower[j] > -BB_INF_SUMS, upper[j] < BB_INF_SUMS};
  }
  // No dual test may trust a dual of the row's old form.
  void clear_duals(int32_t i) { bandb_clear_row_duals(s, i); }
  void set_entry(int32_t i, int32_t j, double v) {
    LMatrix* R = lp().row_matrix;
    for (int32_t q = R->start[i]; q < R->start[i + 1]; ++q)
      if (bb_entry_column(R->index[q]) == j) {
        R->value[q] = v;
        return;
      }
  }
  void set_rhs(int32_t i, double delta, Sums* q) {
    if (delta == 0.0) return;
    rhs[i] += delta;
    QVmodifyRHS(s->model, 1, &i, &rhs[i]);
    q->rmin += delta;
    q->rmax += delta;
  }
  // Column j's coefficient in row i becomes v over sums q that hold j's
  // terms with its old coefficient taken out.
  void put_back(int32_t i, int32_t j, const Bounds& b, double v, Sums q, ChangeList* list) {
    move_terms(&q, v, b, 1);
    if (v == 0.0) {
      --q.nnz;
      ++zeroed;
    }
    store(i, q);
    set_entry(i, j, v);
    list->push(i, v);
    changed = true;
  }
  void flush(int32_t j, ChangeList* list) {
    if (list->count == 0) return;
    s->row_change_count += list->count;
    QVmodifyAj(s->model, j, list->count, list->rows.data(), list->values.data());
    list->count = 0;
  }
  void finish_zeros() {
    s->coef_change_count += zeroed;
    if (zeroed > 0) lmatrix_drop_zeros(lp().row_matrix);
  }

  // Acceptance of a new coefficient *v for old a. Integer part: t from the
  // feasibility tolerance, floor by pass; switched columns: t capped at 1e-6.
  bool accept(double a, double* v, uint8_t cls, bool switched, double floor) const {
    const double D = std::fabs(*v), A = std::fabs(a);
    if (switched) {
      const double t = std::min(s->feas_tol, 1e-6);
      const bool keep = (D >= kHugeCoef && A <= 10 * D) || std::fabs(D - A) <= 1000 * t * (D + 1);
      if (keep && !(cls == RC_SWITCH && std::fabs(D - A) > 100 * t * (D + 1))) return false;
    } else {
      const double t = std::max(s->feas_tol, 1e-7);
      if (D >= kHugeCoef && A <= 10 * D) return false;
      if (!(std::fabs(D - A) > 1000 * t * (D + 1) ||
            (cls == RC_SWITCH && std::fabs(D - A) > 100 * t * (D + 1))))
        return false;
    }
    if (D < s->zero_tol) {
      *v = 0.0;
      return true;
    }
    return D >= floor;
  }

  void switched_pair(const SemicontPair& p);
  void integer_pass(int32_t j, bool at_lower);
};

// The model's entries of column j.
struct ColumnView {
  const int32_t* rows;
  const double* values;
  int32_t count;
};
ColumnView column_of(const QuorvModel* m, int32_t j) {
  const int32_t b = m->colStart[j];
  const int32_t len = m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - b;
  return {m->rowIndex + b, m->aValues + b, len};
}

void Strengthen::switched_pair(const SemicontPair& p) {
  const int32_t x = p.column, y = p.binary;
  const double w = p.ratio;
  if (!(lower[x] == 0.0 && lower[y] == 0.0 && upper[y] == 1.0)) return;
  const int32_t kx = s->ip.col_to_int[x];
  Bounds bx{0.0, upper[x], true, upper[x] < BB_INF_SUMS};
  if (kx >= 0) {
    bx.u = s->ip.int_upper[kx];
    bx.uf = s->ip.int_upper[kx] < BB_INT_UP_INFINITE;
  }
  const Bounds by{0.0, 1.0, true, true};
  const double floor = 1000 * s->zero_tol;
  ChangeList xl, yl;
  const ColumnView cx = column_of(s->model, x), cy = column_of(s->model, y);
  int32_t py = 0;
  for (int32_t q = 0; q < cx.count && !xl.full() && !yl.full(); ++q) {
    const int32_t i = cx.rows[q];
    const double a = cx.values[q];
    while (py < cy.count && cy.rows[py] < i) ++py;
    const double c = py < cy.count && cy.rows[py] == i ? cy.values[py] : 0.0;
    if (a == 0.0 || i >= lp().nrows || i == p.lower_row || i == p.upper_row) continue;
    if (lp().row_flags[i] & (BB_ROW_NONLINEAR | BB_ROW_MAKE_EQUAL | BB_ROW_DROPPED)) continue;
    const int32_t sense = lp().row_sense[i];
    if (sense == BB_SENSE_E) continue;
    refresh(i);
    const Sums full = load(i);
    Sums wo = full;
    move_terms(&wo, a, bx, -1);
    const double d = wo.rmin, e = wo.rmax;
    const uint8_t cls = lp().row_type[i];
    auto note_size = [&](double old_v, double new_v) {
      if (std::fabs(old_v) > kHugeCoef && std::fabs(new_v) < kHugeCoef)
        lp().row_flags[i] |= BB_ROW_STALE;
    };
    if (sense < 0 && wo.fmin == full.nnz + sense - 1) {
      if (a > 0 && d >= 0) {
        // Any x >= w already covers the others' shortfall d.
        if (a > d / w + 1e-5) {
          double v = std::max(d / w, 0.0);
          if (accept(a, &v, cls, true, floor)) {
            clear_duals(i);
            put_back(i, x, bx, v, wo, &xl);
            note_size(a, v);
          }
        }
      } else if (d < -1e-5 && c != 0.0) {
        // The others at their minimum exceed the right-hand side by -d:
        // y = 0 may ask that much more, y = 1 keeps the row as it is.
        double cn = c > 0 ? c - d : std::max(c - d, 0.0);
        if (accept(c, &cn, cls, true, floor)) {
          clear_duals(i);
          Sums q = full;
          set_rhs(i, cn - c, &q);
          move_terms(&q, c, by, -1);
          put_back(i, y, by, cn, q, &yl);
          note_size(c, cn);
        }
      }
    } else if (sense == BB_SENSE_L && wo.fmax == full.nnz - 2 && a < 0 && e <= 0 &&
               a < e / w - 1e-5) {
      double v = std::min(e / w, 0.0);
      if (accept(a, &v, cls, true, floor)) {
        clear_duals(i);
        put_back(i, x, bx, v, wo, &xl);
        note_size(a, v);
      }
    }
  }
  flush(x, &xl);
  flush(y, &yl);
}

void Strengthen::integer_pass(int32_t j, bool at_lower) {
  const Bounds b = bounds(j);
  const double l = b.l, u = b.u;
  const double t = std::max(s->feas_tol, 1e-7);
  const double floor =
      at_lower ? std::max(10 * t, 1e-6) : std::max(1000 * s->zero_tol, 10 * t);
  ChangeList list;
  const ColumnView col = column_of(s->model, j);
  for (int32_t q = 0; q < col.count && !list.full(); ++q) {
    const int32_t i = col.rows[q];
    const double a = col.values[q];
    if (a == 0.0 || i >= lp().nrows) continue;
    if (lp().row_flags[i] & (BB_ROW_MAKE_EQUAL | BB_ROW_DROPPED | BB_ROW_NONLINEAR)) continue;
    const uint8_t cls = lp().row_type[i];
    if (kept_class(cls)) continue;
    refresh(i);
    Sums wo = load(i);
    move_terms(&wo, a, b, -1);
    const int32_t sense = lp().row_sense[i];
    const bool max_all = wo.fmax == lp().row_nnz[i] - 2;
    const bool min_all = wo.fmin == lp().row_nnz[i] - 2;
    double v = 0.0;
    bool found = false;
    if (at_lower) {
      // z = x - l in [0, u - l].
      if (sense == BB_SENSE_L && max_all) {
        const double e = wo.rmax - a * l;
        if (a < e) {
          if (a < 0) {
            v = std::min(e, 0.0);
            found = true;
          } else if (b.uf && e > a * (u - l)) {
            v = e / (u - l);
            found = true;
          }
        }
      } else if (sense == BB_SENSE_G && min_all) {
        const double e = wo.rmin - a * l;
        if (e < a) {
          if (a > 0) {
            v = std::max(e, 0.0);
            found = true;
          } else if (b.uf && a * (u - l) > e) {
            v = e / (u - l);
            found = true;
          }
        }
      }
    } else {
      // z = u - x in [0, u - l].
      if (sense == BB_SENSE_L && max_all) {
        const double c = a * u - wo.rmax;
        if (c < a) {
          if (a > 0) {
            v = std::max(c, 0.0);
            found = true;
          } else if (b.lf && a * (u - l) > c) {
            v = c / (u - l);
            found = true;
          }
        }
      } else if (sense == BB_SENSE_G && min_all) {
        const double c = a * u - wo.rmin;
        if (c > a) {
          if (a < 0) {
            v = std::min(c, 0.0);
            found = true;
          } else if (b.lf && a * (u - l) < c) {
            v = c / (u - l);
            found = true;
          }
        }
      }
    }
    if (!found || !accept(a, &v, cls, false, floor)) continue;
    clear_duals(i);
    set_rhs(i, (v - a) * (at_lower ? l : u), &wo);
    put_back(i, j, b, v, wo, &list);
  }
  flush(j, &list);
}

}  // namespace

int32_t bandb_strengthen_switch_rows(BnbState* state, const double* lower, const double* upper,
                                     double* rhs) {
  const SemicontList& sc = state->semicont;
  if (sc.count == 0 || sc.pairs == nullptr || state->lp.row_matrix == nullptr) return 0;
  Strengthen st{state, lower, upper, rhs};
  for (int32_t p = 0; p < sc.count; ++p) st.switched_pair(sc.pairs[p]);
  st.finish_zeros();
  return (st.changed ? 1 : 0) + (st.zeroed > 0 ? 1 : 0);
}

int32_t bandb_strengthen_rows(BnbState* state, const double* lower, const double* upper,
                              double* rhs) {
  BnbState* s = state;
  if (s->lp.row_matrix == nullptr) return 0;
  const bool switched = bandb_strengthen_switch_rows(s, lower, upper, rhs) != 0;
  Strengthen st{s, lower, upper, rhs};
  for (int32_t k = 0; k < s->ip.nint; ++k) {
    const int32_t j = s->ip.int_list[k];
    const int32_t l = s->ip.int_lower[k], u = s->ip.int_upper[k];
    if (l == u) continue;
    if (l >= BB_INT_LO_FINITE) st.integer_pass(j, true);
    if (u < BB_INT_UP_INFINITE) st.integer_pass(j, false);
  }
  st.finish_zeros();
  return (st.changed || switched ? 1 : 0) + (st.zeroed > 0 ? 1 : 0);
}
