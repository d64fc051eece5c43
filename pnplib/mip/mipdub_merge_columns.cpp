// Two parallel columns of the presolve copy merged into one, and a
// dominated column fixed at a bound, with their undo records and the
// upkeep of the row activities, the integer data and the counts.
#include <climits>
#include <cmath>

#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mipdub.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

// Bounds beyond this magnitude lose the units a merged row needs: the
// merged column's rows are recomputed from scratch.
constexpr double kLargeBound = 1e11;

struct Term {
  double l, u;
  int lf, uf;
};

// A column's term in the activity sums: integer columns by their integer
// bounds, continuous ones by their bounds below the sums' infinity.
Term term_of(const MipPresolveWork* w, int32_t j) {
  const BbIpData* ip = w->intdata;
  const int32_t k = ip != nullptr && ip->col_to_int != nullptr ? ip->col_to_int[j] : -1;
  Term t{w->col_lower[j], w->col_upper[j], 0, 0};
  if (k >= 0) {
    t.lf = ip->int_lower[k] >= BB_INT_LO_FINITE;
    t.uf = ip->int_upper[k] < BB_INT_UP_INFINITE;
    if (t.lf) t.l = ip->int_lower[k];
    if (t.uf) t.u = ip->int_upper[k];
  } else {
    t.lf = t.l > -BB_INF_SUMS;
    t.uf = t.u < BB_INF_SUMS;
  }
  return t;
}

// Writes value as column j's coefficient in row r of the row-wise copy.
void set_row_coefficient(BbLpData* lp, int32_t r, int32_t j, double value) {
  LMatrix* rm = lp->row_matrix;
  for (int32_t p = rm->start[r]; p < rm->start[r + 1]; ++p)
    if (rm->index[p] == j && rm->value[p] != 0.0) {
      rm->value[p] = value;
      return;
    }
}

// v's coefficient in row r (0 when absent), walking v's ascending column.
double coefficient_in(const LMatrix* cm, int32_t v, int32_t r) {
  for (int32_t p = cm->start[v]; p < cm->start[v + 1]; ++p)
    if (cm->index[p] == r) return cm->value[p];
  return 0.0;
}

// z = R * x_t + x_v over the two boxes; integer is_int judges infinity by
// the integer limits. Sides with an infinite term are infinite.
void merged_bounds(const Term& a, const Term& b, double R, double* lo, double* up) {
  if (R >= 0) {
    *lo = a.lf && b.lf ? R * a.l + b.l : -BB_INF;
    *up = a.uf && b.uf ? R * a.u + b.u : BB_INF;
  } else {
    *lo = a.uf && b.lf ? R * a.u + b.l : -BB_INF;
    *up = a.lf && b.uf ? R * a.l + b.u : BB_INF;
  }
}

// Moves t's rows from t's and v's terms to the merged term with v's
// coefficients; t's old term is `old_t`, v's `old_v`.
void move_rows(MipPresolveWork* w, int32_t t, int32_t v, const Term& old_t, const Term& old_v,
               bool large) {
  BbLpData* lp = w->lp;
  LMatrix* cm = lp->col_matrix;
  const Term now = term_of(w, t);
  for (int32_t p = cm->start[t]; p < cm->start[t + 1]; ++p) {
    const int32_t r = cm->index[p];
    const double at = cm->value[p];
    if (at == 0.0 || (lp->row_flags[r] & BB_ROW_DROPPED)) continue;
    const double av = coefficient_in(cm, v, r);
    mippresl_remove_activity_term(lp, r, at, old_t.l, old_t.u, old_t.lf, old_t.uf);
    mippresl_remove_activity_term(lp, r, av, old_v.l, old_v.u, old_v.lf, old_v.uf);
    mippresl_add_activity_term(lp, r, av, now.l, now.u, now.lf, now.uf);
    cm->value[p] = av;
    set_row_coefficient(lp, r, t, av);
    if (large) lp->row_flags[r] |= BB_ROW_STALE;
  }
}

void clear_node(MipPresolveWork* w, int32_t j) {
  mippresl_clear_graph_node(w, j);
}

int32_t int_bound_lower(double v) {
  return v <= BB_INT_LO_INFINITE ? INT_MIN : static_cast<int32_t>(v);
}
int32_t int_bound_upper(double v) {
  return v >= BB_INT_UP_INFINITE ? INT_MAX : static_cast<int32_t>(v);
}

}  // namespace

// Primal: z = R * x_t + x_v takes every value of the merged range and
// postsolve splits each back into the two boxes; rows and cost see only z.
PassResult mipdub_merge_continuous_columns(MipPresolveWork* w, PresolveRecord* record,
                                           PresolveCounts* counts, int32_t t, int32_t v, double R) {
  const Term a = term_of(w, t), b = term_of(w, v);
  double lo = 0.0, up = 0.0;
  merged_bounds(a, b, R, &lo, &up);
  if (mipdub_push_merge_columns(t, v, t, 0, R, w->col_lower, w->col_upper, record) == 0)
    return PASS_OUT_OF_MEMORY;
  const bool large = (a.lf && std::fabs(a.l) > kLargeBound) ||
                     (a.uf && std::fabs(a.u) > kLargeBound) ||
                     (b.lf && std::fabs(b.l) > kLargeBound) || (b.uf && std::fabs(b.u) > kLargeBound);
  w->col_lower[t] = lo;
  w->col_upper[t] = up;
  --counts->cols;
  counts->nonzeros -= w->col_nrows[v];
  move_rows(w, t, v, a, b, large);
  w->cost[t] = w->cost[v];
  w->lp->obj_flags |= BB_ROW_STALE;
  w->col_nrows[v] = -1;
  // z is integral by its rows only when both were and they add with unit
  // factors.
  if (w->col_mark != nullptr &&
      !(w->col_mark[t] != 0 && w->col_mark[v] != 0 && std::fabs(std::fabs(R) - 1.0) < 1e-12))
    w->col_mark[t] = 0;
  clear_node(w, t);
  return PASS_CHANGED;
}

// Primal: with |R| = 1, or R = 2 and x_t binary beside a v of at least two
// values, every integer z of the merged range splits into integers within
// the two boxes.
PassResult mipdub_merge_integer_columns(MipPresolveWork* w, PresolveRecord* record,
                                        PresolveCounts* counts, int32_t t, int32_t v, double R) {
  BbIpData* ip = w->intdata;
  const Term a = term_of(w, t), b = term_of(w, v);
  double lo = 0.0, up = 0.0;
  merged_bounds(a, b, R, &lo, &up);
  if (lo > -BB_INF) lo = std::ceil(lo - 1e-5);
  if (up < BB_INF) up = std::floor(up + 1e-5);
  if (mipdub_push_merge_columns(t, v, t, 1, R, w->col_lower, w->col_upper, record) == 0)
    return PASS_OUT_OF_MEMORY;
  clear_node(w, t);
  clear_node(w, v);
  w->col_lower[t] = lo;
  w->col_upper[t] = up;
  counts->nonzeros -= w->col_nrows[v];
  --counts->cols;
  --counts->int_cols;
  if (w->col_flag != nullptr && w->col_flag[v] != 0) {
    w->col_flag[v] = 0;
    --counts->bin_cols;
  }
  const int32_t kt = ip->col_to_int[t];
  bool left_binary = false;
  if (kt < ip->nbin && !(lo == 0.0 && up == 1.0)) {
    left_binary = true;
    if (w->col_flag != nullptr && w->col_flag[t] != 0) {
      w->col_flag[t] = 0;
      --counts->bin_cols;
    }
    // The binaries stay first: t trades places with the last binary.
    const int32_t last = ip->nbin - 1;
    const int32_t c2 = ip->int_list[last];
    std::swap(ip->int_list[kt], ip->int_list[last]);
    std::swap(ip->int_lower[kt], ip->int_lower[last]);
    std::swap(ip->int_upper[kt], ip->int_upper[last]);
    ip->col_to_int[c2] = kt;
    ip->col_to_int[t] = last;
    --ip->nbin;
  }
  const int32_t k = ip->col_to_int[t];
  ip->int_lower[k] = int_bound_lower(lo);
  ip->int_upper[k] = int_bound_upper(up);
  move_rows(w, t, v, a, b, false);
  if (left_binary) {
    BbLpData* lp = w->lp;
    const LMatrix* cm = lp->col_matrix;
    for (int32_t p = cm->start[t]; p < cm->start[t + 1]; ++p) {
      const int32_t r = cm->index[p];
      if (cm->value[p] == 0.0) continue;
      const uint8_t cls = lp->row_type[r];
      if (cls != RC_REDUNDANT && cls != RC_CONT && cls != RC_CONT_EQUAL) lp->row_type[r] = RC_MIXED;
    }
  }
  w->cost[t] = w->cost[v];
  w->lp->obj_flags |= BB_ROW_STALE;
  w->col_nrows[v] = -1;
  return PASS_CHANGED;
}

PassResult mipdub_fix_continuous_at_bound(MipPresolveWork* w, PresolveRecord* record,
                                          PresolveCounts* counts, int32_t col, double value) {
  BbLpData* lp = w->lp;
  if (value == w->col_lower[col]) {
    bblpdata_change_upper(lp, col, w->col_upper[col], value);
    w->col_upper[col] = value;
  } else {
    bblpdata_change_lower(lp, col, w->col_lower[col], value);
    w->col_lower[col] = value;
  }
  return mippresl_push_column_removed(w, record, col, counts) != 0 ? PASS_CHANGED
                                                                   : PASS_OUT_OF_MEMORY;
}

void mipdub_set_integer_upper(MipPresolveWork* w, int32_t col, double value) {
  BbIpData* ip = w->intdata;
  const int32_t k = ip->col_to_int[col];
  const int32_t nv = int_bound_upper(value);
  bblpdata_change_int_upper(w->lp, col, ip->int_upper[k], nv);
  ip->int_upper[k] = nv;
  w->col_upper[col] = value;
}

void mipdub_set_integer_lower(MipPresolveWork* w, int32_t col, double value) {
  BbIpData* ip = w->intdata;
  const int32_t k = ip->col_to_int[col];
  const int32_t nv = int_bound_lower(value);
  bblpdata_change_int_lower(w->lp, col, ip->int_lower[k], nv);
  ip->int_lower[k] = nv;
  w->col_lower[col] = value;
}

PassResult mipdub_fix_integer_at_bound(int32_t col, double value, MipPresolveWork* w,
                                       PresolveRecord* record, PresolveCounts* counts) {
  if (value == w->col_lower[col])
    mipdub_set_integer_upper(w, col, value);
  else
    mipdub_set_integer_lower(w, col, value);
  return mippresl_remove_column(w, record, col, counts, 0) != 0 ? PASS_UNCHANGED
                                                                : PASS_OUT_OF_MEMORY;
}

// Dual: along x_v = -R * x_t + const the rows do not change and the cost
// falls by D per unit of x_t; the column that moves towards a bound its
// rows imply anyway can go all the way while the other one is fixed at
// the end of its own move.
int mipdub_dominance_table(const MipPresolveWork* w, int32_t t, int32_t v, double D, double R,
                           const MipdubBoundStatus& st, const MipdubBoundStatus& sv,
                           int32_t* fix_t, double* value) {
  struct Line {
    bool dpos, rpos;
    bool on_v;    // the condition reads v's bound (else t's)
    bool upper;   // the bound read is the upper one
    bool fix_t;   // the action fixes t (else v)
    bool at_upper;
  };
  static const Line kLines[8] = {
      {true, true, true, true, true, false},    {true, true, false, false, false, true},
      {true, false, true, false, true, false},  {true, false, false, false, false, false},
      {false, true, true, false, true, true},   {false, true, false, true, false, false},
      {false, false, true, true, true, true},   {false, false, false, true, false, true},
  };
  if (D == 0.0 || R == 0.0) return 0;
  for (const Line& ln : kLines) {
    if (ln.dpos != (D > 0) || ln.rpos != (R > 0)) continue;
    const MipdubBoundStatus& s = ln.on_v ? sv : st;
    const int32_t needed = ln.upper ? s.upper_needed : s.lower_needed;
    if (needed != 0) continue;
    const int32_t j = ln.fix_t ? t : v;
    *fix_t = ln.fix_t ? 1 : 0;
    *value = ln.at_upper ? w->col_upper[j] : w->col_lower[j];
    return 1;
  }
  return 0;
}
