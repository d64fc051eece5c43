// The undo record of the "spq" step: a column j substituted out through its
// equality row while it entered the quadratic objective through one cross
// term q x_j x_k. The layout is the substitution's without a partner (the
// row's a entries, j's nj - 1 other rows, ints a, nj, j, k, row, 16) with q
// among the reals (q, cost, rhs, upper, lower); the row's dual takes the
// cross term.
#include "pnplib/lp/genpre_replay.h"
#include "pnplib/lp/postsolve_records.h"

void postsolve_spq_lp_lengths(const int32_t* s, int32_t top, int32_t* ints, int32_t* reals) {
  const int32_t a = postsolve_int_at(s, top, 5), nj = postsolve_int_at(s, top, 4);
  *ints = a + nj + 5;
  *reals = a + nj + 4;
}

namespace {

void spq(LpUndo& u, int32_t ib, int32_t rb, int32_t a, int32_t nj) {
  const int32_t top = ib + a + nj + 4;
  const int32_t r = *u.I(top - 1), k = *u.I(top - 2), j = *u.I(top - 3);
  const int32_t rtop = rb + a + nj + 3;
  const double lj = *u.R(rtop), uj = *u.R(rtop - 1), br = *u.R(rtop - 2), cj = *u.R(rtop - 3),
               q = *u.R(rtop - 4);
  const LpUndo::Substituted s = u.substitute(ib, rb, a, nj, j, cj, br, lj, uj);
  const int32_t kc = k >= 0 ? k : ~k;
  u.arrays.y[r] = (u.cols.x(kc) * q + s.dp) / s.arj;
}

}  // namespace

void postsolve_spq_lp_undo(LpUndo& u, const RecordAt& at) {
  spq(u, at.ib, at.rb, at.below(5), at.below(4));
}

namespace {

void write_spq(int32_t* ints, double* reals, const SpqTail& t) {
  ints[0] = t.a;
  ints[1] = t.nj;
  ints[2] = t.j;
  ints[3] = t.second;
  ints[4] = t.row;
  ints[5] = POSTSOLVE_SPQ;
  reals[0] = t.q;
  reals[1] = t.cost;
  reals[2] = t.rhs;
  reals[3] = t.upper;
  reals[4] = t.lower;
}

}  // namespace

int postsolve_push_spq(PresolveRecord* record, const EntryList& row, const EntryList& col,
                       SpqTail t) {
  t.a = row.count;
  t.nj = col.count + 1;
  int32_t* ints = nullptr;
  double* reals = nullptr;
  if (mippresl_reserve_record(record, t.a + t.nj + 5, t.a + t.nj + 4, &ints, &reals) == 0)
    return 0;
  EntryWriter put{ints, reals};
  row.put(put);
  col.put(put);
  write_spq(ints + put.n, reals + put.n, t);
  return 1;
}
