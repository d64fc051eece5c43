// The undo record of an explicit slack column of the LP presolve: ints
// sense, row, column, 14. The row's slack is the column's value (negated for
// a >= row) and the row takes the column's status.
#include "pnplib/lp/genpre_replay.h"
#include "pnplib/lp/postsolve_records.h"

int postsolve_push_slack_column(PresolveRecord* record, int32_t sense, int32_t row, int32_t col) {
  int32_t* ints = mippresl_reserve_ints(record, 4);
  if (ints == nullptr) return 0;
  ints[0] = sense;
  ints[1] = row;
  ints[2] = col;
  ints[3] = POSTSOLVE_SLACK_COLUMN;
  return 1;
}

void postsolve_slack_column_lp_lengths(const int32_t*, int32_t, int32_t* ints, int32_t* reals) {
  *ints = 4;
  *reals = 0;
}

void postsolve_slack_column_lp_undo(LpUndo& u, const RecordAt& at) {
  const int32_t sg = *u.I(at.ib), r = *u.I(at.ib + 1), j = *u.I(at.ib + 2);
  u.arrays.slacks[r] = sg >= 0 ? u.cols.x(j) : -u.cols.x(j);
  if (u.tracked()) {
    const int32_t s = u.cols.s(j);
    if (j < u.rec->orig_cols) {
      u.rs(r) = s >= 0 || s == BASTYPE_SBAS ? s : BASTYPE_ATLO;
    } else if (u.rs(r) < 0) {
      if (s < 0 && s != BASTYPE_SBAS) {
        u.rs(r) = BASTYPE_ATLO;
      } else {
        u.rs(r) = s;
        u.cols.s(j) = BASTYPE_ATLO;
      }
    }
  }
}

void postsolve_slack_column_lp_values(PointMap& map, const RecordAt& at) {
  const double s = map.col(at.i(2));
  map.rows[at.i(1)] = at.i(0) < 0 ? -s : s;
}

// The slack column takes its row's slack.
void postsolve_slack_column_lp_to_reduced(PointMap& map, const RecordAt& at) {
  const double s = map.slacks[at.i(1)];
  map.col(at.i(2)) = at.i(0) < 0 ? -s : s;
}
