// The sign convention of slack entries in cut rows.
#include "bnb/cuts/divbandb_slack_entry.h"

#include "bnb/search/bandb_state.h"
#include "clib/base/cutpool.h"
#include "mipbase/bblpdata.h"

// A structural column (idx below ncols) also yields 0, so callers cannot tell it from an equality
// row.
int32_t divbandb_slack_sign(BnbState* state, int32_t idx) {
  const int32_t r = idx - state->lp.ncols;
  if (r < 0) return 0;
  if (r < state->lp.nrows) {
    const int32_t sense = state->lp.row_sense[r];
    return sense == BB_SENSE_L ? 1 : sense == BB_SENSE_G ? -1 : 0;
  }
  // With 10 columns and 5 rows, idx 17 gives r = 7 and so pool cut 2.
  const int32_t p = r - state->lp.nrows;
  char sense = 'E';
  // A failed lookup reports 0 too, which makes the entry's coefficient vanish in
  // divbandb_slack_entry_coef.
  if (cutpool_get_cut_senses(state->model, 1, &p, &sense) != 0) return 0;
  return sense == 'L' ? 1 : sense == 'G' ? -1 : 0;
}

double divbandb_slack_entry_coef(BnbState* state, int32_t idx, double u) {
  return static_cast<double>(divbandb_slack_sign(state, idx)) * u;
}
