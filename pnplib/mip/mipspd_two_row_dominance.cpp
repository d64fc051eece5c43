// A binary j of "spd" that lies in exactly two rows, compared with the
// other members of those rows. Every row here is read in literals: a
// covering row says "at least one literal is 1", a packing row "at most
// one". A two-column set row is a covering row over the complements, and
// a plant-location row x_j <= A y (where opening y frees the whole row) is
// the pair of j and y. Each reading is checked on the row itself.
//
// j is free to move one way in both rows (class 3 or 4) but its cost
// opposes that move (the dual rule did not fix it): its literal's move
// away from the free side pays off. All reductions are dual, by exchange:
//   covering pair (case C): j's literal at 1 costs c_j > 0; a member that
//     can take over j's cover in both rows (free, no dearer) or the
//     cheapest free members of the two rows together (no dearer, and each
//     alone no dearer) let j's literal go to 0; when only the sum is
//     cheaper, j and the dearer row's best member are never both needed
//     (a conflict edge);
//   packing pair (case D): j's literal at 1 gains (c_j < 0); a free member
//     of both rows that gains no more gives its 1 to j; a member of one row
//     gives its 1 to j when that gains even after clearing the other row's
//     member, or costs anything itself.
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bnbgraph.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mipdrp.h"

namespace {

struct TwoRows {
  MipPresolveWork* w;
  PresolveRecord* record;
  const MipParamBlock* params;
  PresolveCounts* stats;
  int32_t* mark;
  bool changed = false;
};

bool binary_column(const MipPresolveWork* w, int32_t k) {
  const BbIpData* ip = w->intdata;
  const int32_t q = ip->col_to_int[k];
  return q >= 0 && ip->int_lower[q] == 0 && ip->int_upper[q] == 1;
}

bool dual_free(const BbLpData* lp, int32_t k) {
  return lp->col_class[k] == CC_DOWN_FREE || lp->col_class[k] == CC_UP_FREE;
}

double sgn(double x) { return x < 0 ? -1.0 : 1.0; }

// One row as the comparison reads it: its members (the pair j, y for a
// plant-location row) and the sign that orients its literals.
struct RowView {
  int32_t row = -1;
  int kind = 0;       // 2 plant-location pair, 1 set row, 0 other
  double aj = 0.0;    // j's coefficient
  int32_t y = -1;     // the pair's big member
  double ay = 0.0;
  double orient = 1.0;
};

// Whether row i reads "at least one literal is 1" (cover > 0) or "at most
// one" (cover < 0) with literal x_k where orient * a_k > 0 (else 1 - x_k):
// every live member a binary with |a| = 1, the row implying the oriented
// side, and the complemented right-hand side 1.
bool reads_as_set(const MipPresolveWork* w, int32_t i, double orient, int cover) {
  const BbLpData* lp = w->lp;
  const LMatrix* rm = lp->row_matrix;
  const int32_t s = lp->row_sense[i];
  // orient * row >= orient * rhs (cover) or <= (packing) must follow.
  const double side = cover > 0 ? orient : -orient;  // +1: the row's >=, -1: its <=
  if (!(s == BB_SENSE_E || (side > 0 && s == BB_SENSE_G) || (side < 0 && s == BB_SENSE_L)))
    return false;
  double r = orient * w->row_rhs[i];
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
    const int32_t k = rm->index[e];
    const double a = rm->value[e];
    if (a == 0.0 || w->col_nrows[k] < 0) continue;
    if (!binary_column(w, k) || std::fabs(std::fabs(a) - 1.0) > w->params->zeroTol) return false;
    if (orient * a < 0) r += 1.0;
  }
  return std::fabs(r - 1.0) <= 1e-9;
}

// Whether plant-location row i reads as the pair of literals of j and y
// (orient as above): covering "lit_j or lit_y", packing "not both". The
// value of y that clears the pair (lit_y 1 covering, 0 packing) must free
// the row for every value of its other members, and the other value of y
// must force j's literal as the pair says.
bool reads_as_pair(const MipPresolveWork* w, const RowView& v, int32_t j, int cover) {
  const BbLpData* lp = w->lp;
  const int32_t i = v.row, s = lp->row_sense[i];
  if (s != BB_SENSE_L && s != BB_SENSE_G) return false;
  if (!binary_column(w, v.y) || !binary_column(w, j)) return false;
  const double rho = s == BB_SENSE_G ? -1.0 : 1.0;  // the row as <=
  auto lit_one = [&](double a) { return v.orient * a > 0 ? 1.0 : 0.0; };  // value with lit 1
  const double y_free = cover > 0 ? lit_one(v.ay) : 1.0 - lit_one(v.ay);
  const double j_bad = cover > 0 ? 1.0 - lit_one(v.aj) : lit_one(v.aj);
  const LMatrix* rm = lp->row_matrix;
  double most = rho * v.ay * y_free, least = rho * (v.ay * (1.0 - y_free) + v.aj * j_bad);
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
    const int32_t k = rm->index[e];
    const double a = rho * rm->value[e];
    if (a == 0.0 || w->col_nrows[k] < 0 || k == v.y) continue;
    const double l = w->col_lower[k], u = w->col_upper[k];
    if (std::fabs(l) >= BB_INF_SUMS || std::fabs(u) >= BB_INF_SUMS) return false;
    most += a > 0 ? a * u : a * l;
    if (k != j) least += a > 0 ? a * l : a * u;
  }
  const double b = rho * w->row_rhs[i], t = w->params->feasTol;
  return most <= b + t && least > b + t;
}

// The first live entry of column j in a live row with nonzero coefficient
// after position *from (advanced past it); -1 when none.
int32_t next_row(const MipPresolveWork* w, int32_t j, int32_t* from, double* a) {
  const BbLpData* lp = w->lp;
  const LMatrix* cm = lp->col_matrix;
  for (int32_t p = *from; p < cm->start[j + 1]; ++p) {
    const int32_t r = cm->index[p];
    if (cm->value[p] == 0.0 || (lp->row_flags[r] & BB_ROW_DROPPED)) continue;
    *from = p + 1;
    *a = cm->value[p];
    return r;
  }
  return -1;
}

bool allowed_type(uint8_t t) {
  return t == RC_IKNAP || t == RC_KNAP || t == RC_GUB || t == RC_GLB || t == RC_PLANTLOC ||
         t == RC_BOTH_SIGNS || t == RC_GUB_REV || t == RC_GLB_REV || t == RC_KNAP_ONE;
}

// The row's kind flag and, for a plant-location pair, its big member.
RowView view_of(const MipPresolveWork* w, int32_t i, int32_t j, double aj, bool is_a) {
  const BbLpData* lp = w->lp;
  RowView v;
  v.row = i;
  v.aj = aj;
  const uint8_t t = lp->row_type[i];
  const int32_t s = lp->row_sense[i];
  if (t == RC_PLANTLOC && (is_a ? s != BB_SENSE_E : s == BB_SENSE_G) && std::fabs(aj) == 1.0) {
    const LMatrix* rm = lp->row_matrix;
    for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
      const int32_t k = rm->index[e];
      if (k == j || rm->value[e] == 0.0 || w->col_nrows[k] < 0) continue;
      if (std::fabs(rm->value[e]) >= 1.5) {
        v.kind = 2;
        v.y = k;
        v.ay = rm->value[e];
        break;
      }
    }
  }
  if (v.kind == 0 && (t == RC_GUB || t == RC_GUB_REV)) v.kind = 1;
  return v;
}

// The live members of a view other than j: (column, coefficient) pairs
// through f.
template <typename F>
void for_members(const MipPresolveWork* w, const RowView& v, int32_t j, F f) {
  if (v.kind == 2) {
    if (w->col_nrows[v.y] > 0) f(v.y, v.ay);
    return;
  }
  const LMatrix* rm = w->lp->row_matrix;
  for (int32_t e = rm->start[v.row]; e < rm->start[v.row + 1]; ++e) {
    const int32_t k = rm->index[e];
    if (k == j || rm->value[e] == 0.0 || w->col_nrows[k] <= 0) continue;
    f(k, rm->value[e]);
  }
}

// Column k (coefficient a in a row of orientation o) at literal 0: its
// lower bound when o * a >= 0, else its upper bound. 0 or 3.
PassResult fix_literal_zero(TwoRows& c, int32_t k, double o, double a) {
  MipPresolveWork* w = c.w;
  BbIpData* ip = w->intdata;
  const int32_t q = ip->col_to_int[k];
  if (o * a >= 0) {
    bblpdata_change_int_upper(w->lp, k, ip->int_upper[q], ip->int_lower[q]);
    ip->int_upper[q] = ip->int_lower[q];
    w->col_upper[k] = w->col_lower[k];
  } else {
    bblpdata_change_int_lower(w->lp, k, ip->int_lower[q], ip->int_upper[q]);
    ip->int_lower[q] = ip->int_upper[q];
    w->col_lower[k] = w->col_upper[k];
  }
  c.changed = true;
  return mippresl_remove_column(w, c.record, k, c.stats, 1) == 0 ? PASS_OUT_OF_MEMORY
                                                                 : PASS_UNCHANGED;
}

// The literal of column k (coefficient a, orientation o): k or its
// complement k + n.
int32_t literal(int32_t k, double o, double a, int32_t n) { return o * a > 0 ? k : k + n; }

// Case C. sigma orients each row as covering.
PassResult covering_pair(TwoRows& c, int32_t j, const RowView& A, const RowView& B) {
  MipPresolveWork* w = c.w;
  const BbLpData* lp = w->lp;
  const double obj = lp->obj_sense;
  const double cj = obj * w->cost[j] * sgn(A.orient * A.aj);
  // j's literal at 1 must cost: the exchanges below give that cost up.
  if (!(cj > 0)) return PASS_UNCHANGED;
  int32_t bestA = -1, bestB = -1;
  double mA = 0.0, mB = 0.0;
  for_members(w, A, j, [&](int32_t k, double a) {
    c.mark[k] = 1;
    if (!dual_free(lp, k)) return;
    const double ck = obj * w->cost[k] * sgn(A.orient * a);
    if (bestA < 0 || ck < mA) bestA = k, mA = ck;
  });
  auto clear = [&]() { for_members(w, A, j, [&](int32_t k, double) { c.mark[k] = 0; }); };
  bool stopped = false;
  PassResult result = PASS_UNCHANGED;
  for_members(w, B, j, [&](int32_t k, double a) {
    if (stopped || !dual_free(lp, k)) return;
    const double ck = obj * w->cost[k] * sgn(B.orient * a);
    if (c.mark[k] == 1 && ck <= cj && cj >= 0) {
      // k takes over j's cover in both rows.
      stopped = true;
      return;
    }
    if (bestB < 0 || ck < mB) bestB = k, mB = ck;
  });
  clear();
  if (stopped) {
    result = fix_literal_zero(c, j, A.orient, A.aj);
    return result;
  }
  if (bestA < 0 || bestB < 0 || !(mA + mB <= cj)) return PASS_UNCHANGED;
  if (std::fmax(mA, mB) <= cj) return fix_literal_zero(c, j, A.orient, A.aj);
  if (w->graph == nullptr || w->graph->n < lp->ncols) return PASS_UNCHANGED;
  // Complement literals stand graph->n above their columns (the graph may
  // hold more columns than the copy).
  const int32_t n = w->graph->n;
  const bool take_a = mB <= mA;
  const RowView& X = take_a ? A : B;
  const int32_t k = take_a ? bestA : bestB;
  double ak = 0.0;
  for_members(w, X, j, [&](int32_t col, double a) {
    if (col == k) ak = a;
  });
  bnbgraph_add_edge(w->graph, literal(j, A.orient, A.aj, n), literal(k, X.orient, ak, n), 1,
                    3 * lp->ncols);
  return PASS_UNCHANGED;
}

// Case D. tau orients each row as packing.
PassResult packing_pair(TwoRows& c, int32_t j, const RowView& A, const RowView& B) {
  MipPresolveWork* w = c.w;
  const BbLpData* lp = w->lp;
  const double obj = lp->obj_sense;
  const double cj = obj * w->cost[j] * sgn(A.orient * A.aj);
  // Members of A: 1, of both rows: 2. A's members all free tells whether
  // clearing A's member is free as well.
  int32_t a_members = 1, a_free = dual_free(lp, j) ? 1 : 0;
  for_members(w, A, j, [&](int32_t k, double) {
    c.mark[k] = 1;
    ++a_members;
    if (dual_free(lp, k)) ++a_free;
  });
  bool b_all_free = true;
  for_members(w, B, j, [&](int32_t k, double) {
    if (c.mark[k] != 0) c.mark[k] = 2;
    else if (!dual_free(lp, k)) b_all_free = false;
  });
  bool has_mA = false;
  double mA = 0.0;
  for_members(w, A, j, [&](int32_t k, double a) {
    if (c.mark[k] >= 2) return;
    const double ck = obj * w->cost[k] * sgn(A.orient * a);
    if (!has_mA || ck < mA) mA = ck, has_mA = true;
  });
  const bool a_all_free = a_free == a_members;
  PassResult result = PASS_UNCHANGED;
  bool has_mB = false;
  double mB = 0.0;
  // Members of B (fixings change nothing of B's vector: removed columns
  // only stop counting as members).
  for_members(w, B, j, [&](int32_t k, double a) {
    if (result != PASS_UNCHANGED || w->col_nrows[k] <= 0) return;
    const double ck = obj * w->cost[k] * sgn(B.orient * a);
    if (c.mark[k] == 2) {
      if (dual_free(lp, k) && cj <= ck) result = fix_literal_zero(c, k, B.orient, a);
      return;
    }
    if (dual_free(lp, k) && cj <= std::fmin(has_mA ? mA : 0.0, 0.0) + ck &&
        (ck >= 0 || a_all_free)) {
      result = fix_literal_zero(c, k, B.orient, a);
      return;
    }
    if (!has_mB || ck < mB) mB = ck, has_mB = true;
  });
  if (result == PASS_UNCHANGED) {
    for_members(w, A, j, [&](int32_t k, double a) {
      if (result != PASS_UNCHANGED || c.mark[k] >= 2 || w->col_nrows[k] <= 0 || !dual_free(lp, k))
        return;
      const double ck = obj * w->cost[k] * sgn(A.orient * a);
      if (cj <= std::fmin(has_mB ? mB : 0.0, 0.0) + ck && (ck >= 0 || b_all_free))
        result = fix_literal_zero(c, k, A.orient, a);
    });
  }
  // Marks off, on every column A's vector holds (fixed ones included).
  const LMatrix* rm = lp->row_matrix;
  for (int32_t e = rm->start[A.row]; e < rm->start[A.row + 1]; ++e) c.mark[rm->index[e]] = 0;
  if (A.kind == 2) c.mark[A.y] = 0;
  return result;
}

}  // namespace

PassResult mipdub_two_row_dominance(MipPresolveWork* work, int32_t j, PresolveRecord* record,
                                    const MipParamBlock* params, PresolveCounts* stats,
                                    int32_t* mark, double* slot_value, int32_t* slot_row) {
  (void)slot_value;
  (void)slot_row;
  const BbLpData* lp = work->lp;
  if (work->col_nrows[j] != 2 || !binary_column(work, j) || !dual_free(lp, j))
    return PASS_UNCHANGED;
  int32_t from = lp->col_matrix->start[j];
  double a1 = 0.0, a2 = 0.0;
  const int32_t r1 = next_row(work, j, &from, &a1);
  const int32_t r2 = r1 < 0 ? -1 : next_row(work, j, &from, &a2);
  if (r2 < 0) return PASS_UNCHANGED;
  if ((lp->row_flags[r1] | lp->row_flags[r2]) & (BB_ROW_NONLINEAR | BB_ROW_STALE))
    return PASS_UNCHANGED;
  if (!allowed_type(lp->row_type[r1]) || !allowed_type(lp->row_type[r2])) return PASS_UNCHANGED;
  const bool first_is_a = lp->row_nnz[r1] <= lp->row_nnz[r2];
  RowView A = view_of(work, first_is_a ? r1 : r2, j, first_is_a ? a1 : a2, true);
  RowView B = view_of(work, first_is_a ? r2 : r1, j, first_is_a ? a2 : a1, false);
  TwoRows c{work, record, params, stats, mark};
  auto glb = [&](const RowView& v) {
    const uint8_t t = lp->row_type[v.row];
    return t == RC_GLB || t == RC_GLB_REV;
  };
  auto cover_like = [&](const RowView& v) {
    if (glb(v)) return true;
    const int32_t s = lp->row_sense[v.row];
    return v.kind != 0 && s != BB_SENSE_E && (lp->row_nnz[v.row] == 3 || v.kind == 2);
  };
  // Each row's reading is checked on the row: a plant-location pair by
  // its two members, a set row by all of them.
  // The orientation the row class gives, else the other one; a row that
  // reads as neither is left alone.
  auto orient = [&](RowView* v, double first, int cover) {
    for (const double o : {first, -first}) {
      v->orient = o;
      if (v->kind == 2 ? reads_as_pair(work, *v, j, cover) : reads_as_set(work, v->row, o, cover))
        return true;
    }
    return false;
  };
  if (cover_like(A) && cover_like(B) && !(A.kind != 0 && B.kind != 0)) {
    for (RowView* v : {&A, &B}) {
      const uint8_t t = lp->row_type[v->row];
      const int32_t s = lp->row_sense[v->row];
      if (!orient(v, (t == RC_GLB_REV || t == RC_GUB || s == BB_SENSE_L) ? -1.0 : 1.0, 1))
        return PASS_UNCHANGED;
    }
    return covering_pair(c, j, A, B);
  }
  if (!glb(A) && A.kind == 0) return PASS_UNCHANGED;
  if (A.kind == 0 || B.kind == 0) return PASS_UNCHANGED;
  for (RowView* v : {&A, &B}) {
    const uint8_t t = lp->row_type[v->row];
    const int32_t s = lp->row_sense[v->row];
    if (!orient(v, (t == RC_GUB_REV || s == BB_SENSE_G) ? -1.0 : 1.0, -1)) return PASS_UNCHANGED;
  }
  return packing_pair(c, j, A, B);
}
