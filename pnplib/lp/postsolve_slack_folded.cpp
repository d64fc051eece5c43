// The undo record of a slack column folded back into its row: ints the
// row's new sense, row, column, 15 and reals the column's coefficient a and
// the bound b it stood at; the column's value comes back from the row's
// slack, x = (b a + slack) / a.
#include <cmath>

#include "pnplib/lp/genpre_replay.h"
#include "pnplib/lp/postsolve_records.h"

int postsolve_push_slack_folded(PresolveRecord* record, int32_t sense, int32_t row, int32_t col,
                                double a, double b) {
  int32_t* ints = nullptr;
  double* reals = nullptr;
  if (mippresl_reserve_record(record, 4, 2, &ints, &reals) == 0) return 0;
  ints[0] = sense;
  ints[1] = row;
  ints[2] = col;
  ints[3] = POSTSOLVE_SLACK_FOLDED;
  reals[0] = a;
  reals[1] = b;
  return 1;
}

void postsolve_slack_folded_lp_lengths(const int32_t*, int32_t, int32_t* ints, int32_t* reals) {
  *ints = 4;
  *reals = 2;
}

void postsolve_slack_folded_lp_undo(LpUndo& u, const RecordAt& at) {
  const int32_t sg = *u.I(at.ib), r = *u.I(at.ib + 1), j = *u.I(at.ib + 2);
  const double f = *u.R(at.rb), g = *u.R(at.rb + 1);
  u.cols.x(j) = (g * f + u.arrays.slacks[r]) / f;
  if (u.tracked()) {
    const int32_t sr = u.rs(r);
    const int32_t b = (sg < 0 && f > 0) || (sg > 0 && f < 0) ? BASTYPE_ATUP : BASTYPE_ATLO;
    if (j >= u.rec->orig_cols) {
      if (sr >= 0 || sr == BASTYPE_SBAS) {
        if (std::fabs(u.arrays.y[r]) > u.tol.d || std::fabs(u.arrays.slacks[r]) > u.tol.p) {
          u.cols.s(j) = sr;
          u.rs(r) = BASTYPE_ATLO;
        } else {
          u.cols.s(j) = b;
        }
      } else {
        u.cols.s(j) = b;
      }
    } else if (sr < 0 && sr != BASTYPE_SBAS) {
      u.cols.s(j) = b;
    } else {
      u.cols.s(j) = sr;
      u.rs(r) = BASTYPE_ATLO;
    }
  }
}

void postsolve_slack_folded_lp_values(PointMap& map, const RecordAt& at) {
  map.col(at.i(2)) = (at.r(1) * at.r(0) + map.rows[at.i(1)]) / at.r(0);
}
