// The integer-row cut dispatcher and the runner of one integer-row family.
#include "bnb/cuts/divbandb_integer_row.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_coef_reduction_cut.h"
#include "bnb/cuts/divbandb_finish_cut_row.h"
#include "bnb/cuts/divbandb_gcd_cut.h"
#include "bnb/cuts/divbandb_knapsack_cover.h"
#include "bnb/cuts/divbandb_lift_cover.h"
#include "bnb/cuts/divbandb_rounding_cut.h"
#include "bnb/cuts/divbandb_rounding_kernel.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/cutpool.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"
#include "mipbase/mip_level_bits.h"

namespace {

// Takes one row, looks for integer-row cuts and leaves the best scored one in the caller's slot.
// Row-as-given families see the row first; then columns are shifted or reflected to start at zero,
// the entries are classified, and the table's integer-row families go through run_family_row,
// which builds, measures, optionally finishes and scores a cut. One IntRowCall carries the inputs
// in and rhs, dir and finish back out. Because coef, x and the workspace's lower bounds are edited
// in place, each return after the rewrite goes through restore, and the cut is translated back
// after that.
constexpr double kTinyCoef = 1e-10;
constexpr double kNormFloor = 1e-6;
constexpr double kHugeUnitRhs = 1e8;


int32_t int_index(const BnbState* s, int32_t j) {
  return s->ip.col_to_int != nullptr && j < s->ip.map_cap ? s->ip.col_to_int[j] : -1;
}

// Slack indices start at ncols, LP rows first and pool cuts after them: with ncols 10 and nrows 4,
// index 12 is row 2 and index 15 is pool cut 1. An equality, by sense or by flag, gives range 0.
double slack_range(BnbState* s, int32_t idx, int32_t ncols) {
  const int32_t r = idx - ncols;
  if (r < s->lp.nrows) {
    if (s->lp.row_sense[r] == BB_SENSE_E || (s->lp.row_flags[r] & BB_ROW_MAKE_EQUAL) != 0)
      return 0.0;
    return s->row_slack_range != nullptr ? s->row_slack_range[r] : BB_INF;
  }
  return cutpool_get_cut_bound(s->model, r - s->lp.nrows);
}

// Violation of sum cut x (delta) cut_rhs over the range form, scaled by the
// largest weight of an entry that can still move against the cut.
double measure_violation(BnbState* s, int32_t delta, int32_t n, const double* cut, double rhs,
                         const int32_t* index, const double* x, const double* slack_values,
                         const double* lower, const double* upper, int32_t ncols) {
  // Works on shifted values, so a column contributes its distance from its lower bound. The cut 2
  // y1 + 2 y2 <= 2 at (0.8, 0.6) gives raw 0.8 and norm 2, hence 0.4, the same as y1 + y2 <= 1
  // would.
  double raw = -rhs;
  double norm = kNormFloor;
  for (int32_t i = 0; i < n; ++i) {
    const double c = cut[i];
    if (std::fabs(c) <= kTinyCoef) continue;
    const int32_t j = index[i];
    double v, R, weight;
    if (j < ncols) {
      v = x[j] - lower[j];
      R = upper[j] - lower[j];
      weight = std::fabs(c);
    } else {
      v = slack_values != nullptr ? std::fabs(slack_values[j - ncols]) : 0.0;
      R = BB_INF;
      const int32_t r = j - ncols;
      const double big = r < s->lp.nrows
                             ? (s->row_max_coef != nullptr ? s->row_max_coef[r] : 1.0)
                             : cutpool_get_cut_max_coef(s->model, r - s->lp.nrows);
      weight = std::fabs(c) * big;
    }
    raw += c * v;
    // For a <= cut an entry counts if a positive coefficient's column can still go down or a
    // negative one's can still go up; the test mirrors for >=. Entries already at that end stay
    // out of the norm and cannot shrink the result.
    const bool moves = (c * delta > 0.0 && v > 0.0) || (c * delta < 0.0 && v < R);
    if (moves) norm = std::max(norm, weight);
  }
  if (norm > kNormFloor) raw /= norm;
  return delta < 0 ? -raw : raw;
}

}  // namespace

// The implication and rounding family reads its row as one that holds with
// equality at every feasible point: an equality row of the LP, a row whose
// own slack is among its entries, or a row the caller vouches for (a
// tableau row carries the slacks of all its rows). On an inequality its cut
// could cut off feasible points (x1 + 0.5 x2 <= 1.5 at (1.5, 0) would give
// x2 >= 1).
static bool holds_with_equality(const BnbState* s, const IntRowCall& call) {
  if (call.equality_row) return true;
  const int32_t source_row = call.source_row, n = call.n, ncols = call.ncols;
  const int32_t* index = call.index;
  // LP row r is coded as -2 - r, so -5 means row 3 and -1 means no source row.
  if (source_row > -2) return false;
  const int32_t r = -2 - source_row;
  if (r >= s->lp.nrows) return false;
  if (s->lp.row_sense[r] == BB_SENSE_E) return true;
  for (int32_t i = 0; i < n; ++i)
    if (index[i] == ncols + r) return true;
  return false;
}

CutRunResult divbandb_build_lifted_cover(BnbState* state, CutFamilyCall* call) {
  IntRowCall& r = *call->int_row;
  double lifted_violation = 0.0;
  (void)divbandb_lifted_cover_cut(state != nullptr ? &state->cuts : nullptr, r.n, r.index, r.b,
                                  r.coef, r.cut, &r.rhs, &r.dir, r.x, r.slack_values, r.ws->lower,
                                  r.ranges, &lifted_violation, r.scratch, r.scratch_len, r.delta,
                                  r.ncols);
  return r.dir != 0 ? CUT_RUN_TAKEN : CUT_RUN_NOTHING;
}

CutRunResult divbandb_build_lattice(BnbState*, CutFamilyCall*) {
  return CUT_RUN_NOTHING;  // the lattice family yields no cut
}

CutRunResult divbandb_build_rounding(BnbState* state, CutFamilyCall* call) {
  IntRowCall& r = *call->int_row;
  // The kernel negates and marks the row while it works and gives both
  // back unchanged (negate +1 for a less-or-equal row, -1 otherwise).
  divbandb_strengthening_kernel_cut(state, r.ws, r.n, r.b, const_cast<double*>(r.coef), r.x,
                                    r.slack_values, r.ws->lower, r.delta > 0 ? 1 : -1, r.ranges,
                                    r.cut, &r.rhs, const_cast<int32_t*>(r.index), &r.dir,
                                    state->cuts.tol, r.min_violation, r.scratch, r.scratch_len, 0,
                                    0);
  return r.dir != 0 ? CUT_RUN_TAKEN : CUT_RUN_NOTHING;
}

CutRunResult divbandb_build_coefficient_reduction(BnbState* state, CutFamilyCall* call) {
  IntRowCall& r = *call->int_row;
  divbandb_coefficient_reduction_cut(state, r.n, r.coef, r.x, r.slack_values, r.ws->lower, r.b,
                                     r.delta, r.ranges, r.cut, &r.rhs, r.index, &r.dir, r.ws,
                                     r.eps);
  return r.dir != 0 ? CUT_RUN_TAKEN : CUT_RUN_NOTHING;
}

CutRunResult divbandb_build_gcd(BnbState* state, CutFamilyCall* call) {
  IntRowCall& r = *call->int_row;
  divbandb_gcd_cut(state, r.n, r.coef, r.b, r.delta, r.ranges, r.cut, &r.rhs, r.index, &r.dir,
                   r.x, r.slack_values, r.ws->lower, r.ncols);
  return r.dir != 0 ? CUT_RUN_TAKEN : CUT_RUN_NOTHING;
}

// Tries two constructions in turn on a row that is an equation. The implication cut is tried for a
// row with an LP source; the rounding cut follows while dir is still 0, which relies on
// run_family_row having cleared dir before the call.
CutRunResult divbandb_build_implication(BnbState* state, CutFamilyCall* call) {
  IntRowCall& r = *call->int_row;
  if (!holds_with_equality(state, r)) return CUT_RUN_NOTHING;
  if (r.source_row <= -2)
    (void)divbandb_implication_cut(state, r.n, r.index, r.coef, r.cut, r.x, r.slack_values,
                                   r.ws->lower, r.ranges, r.b, &r.rhs, &r.dir, r.scratch,
                                   r.scratch_len, r.ncols, state->zero_tol, state->cuts.tol,
                                   r.source_row);
  // Overrides the table's finish rule: an implication cut goes to scoring as built, while a
  // rounding cut may pass through the finisher.
  r.finish = false;
  if (r.dir == 0) {
    (void)divbandb_rounding_cut(r.n, r.index, r.coef, r.b, r.cut, r.x, r.slack_values,
                                r.ws->lower, r.ranges, &r.rhs, &r.dir, r.scratch, r.scratch_len,
                                r.ncols, state->zero_tol, state->cuts.tol, state, r.ws);
    r.finish = r.dir != 0;
  }
  return r.dir != 0 ? CUT_RUN_TAKEN : CUT_RUN_NOTHING;
}

CutRunResult divbandb_run_knapsack_cover(BnbState* state, CutFamilyCall* call) {
  IntRowCall& r = *call->int_row;
  if (r.holder == nullptr || r.n <= 0) return CUT_RUN_NOTHING;
  // The doubles are split in three and the integers in two, the last part taking the remainder:
  // 100 doubles give 33, 33 and 34.
  const int32_t dthird = r.dscratch_len / 3;
  const int32_t ihalf = r.iscratch_len / 2;
  KnapCoverScratch sc{r.dscratch,          std::min(dthird, r.n),    r.iscratch, ihalf,
                      r.iscratch + ihalf,  r.iscratch_len - ihalf,   r.dscratch + dthird, dthird,
                      r.dscratch + 2 * dthird, r.dscratch_len - 2 * dthird};
  (void)divbandb_separate_knapsack_cover(state, r.x, r.ws, r.n, r.d > 0 ? 1 : -1, r.index,
                                         r.coef, r.b, &sc, r.eps, r.min_violation, r.holder,
                                         r.source_row <= -2 ? -2 - r.source_row : -1);
  return CUT_RUN_NOTHING;  // what it put into the holder does not count
}

namespace {

IntRowCall row_call(int32_t n, const double* coef, const int32_t* index, double b,
                    const double* x, const double* slack_values, double* cut,
                    double min_violation, double eps, int32_t ncols, BestCutSlot* holder,
                    int32_t source_row, CutWorkspace* ws) {
  IntRowCall r{};
  r.n = n;
  r.coef = coef;
  r.index = index;
  r.b = b;
  r.x = x;
  r.slack_values = slack_values;
  r.cut = cut;
  r.min_violation = min_violation;
  r.eps = eps;
  r.ncols = ncols;
  r.holder = holder;
  r.source_row = source_row;
  r.ws = ws;
  return r;
}

// Runs one integer-row row of the table on the row in range form in r: the
// builder, the finisher where the row (or the builder) asks for it, and the
// scoring under the row's tag.
int run_family_row(BnbState* state, const CutFamilyRow* row, IntRowCall* r, double* violation) {
  *violation = 0.0;
  // These outputs are reset for each family, since one IntRowCall is reused across the table and a
  // leftover dir would make a family that built nothing look successful.
  r->rhs = r->b;
  r->dir = 0;
  r->finish = (row->rules & CUT_RULE_FINISH) != 0;
  CutFamilyCall call{};
  call.row = row;
  call.lp_row = -1;
  call.int_row = r;
  (void)row->run(state, &call);
  if (r->dir == 0) return 0;
  const double* lower = r->ws->lower;
  double viol = measure_violation(state, r->dir, r->n, r->cut, r->rhs, r->index, r->x,
                                  r->slack_values, lower, r->ws->upper, r->ncols);
  // Finishing is spent on cuts above a quarter of the required violation: with min_violation 0.04
  // a cut at 0.012 qualifies and one at 0.008 does not. A nonzero result calls for a new
  // measurement, as the cut may have changed.
  if (r->finish && viol > 0.25 * r->min_violation &&
      divbandb_finish_cut_row(r->n, r->cut, r->ranges, &r->rhs, r->index, r->dir, r->eps, state,
                              r->ws) != 0)
    viol = measure_violation(state, r->dir, r->n, r->cut, r->rhs, r->index, r->x,
                             r->slack_values, lower, r->ws->upper, r->ncols);
  *violation = viol;
  if (viol <= 0.0 || r->holder == nullptr) return 0;
  return divbandb_score_cut(r->holder, r->dir, r->n, r->rhs, r->index, r->cut, row->tag, viol,
                            r->min_violation, state->zero_tol, state->int_tol, lower,
                            r->ws->upper, r->x, r->ranges, r->ncols, 0, state);
}

}  // namespace

// Expects the row already in range form, with ws->lower and x matching it, because nothing is
// shifted or restored here. equality_row stays false, so the implication and rounding family needs
// a qualifying LP source_row. An unknown family code returns 0 with *violation 0.
int divbandb_run_integer_row_family(int32_t delta, int32_t n, const double* coef,
                                    const int32_t* index, double b, const double* x,
                                    const double* slack_values, double* cut, const double* ranges,
                                    double* scratch, int32_t scratch_len, double min_violation,
                                    double eps, int32_t ncols, BnbState* state,
                                    BestCutSlot* holder, int32_t family, double* violation,
                                    int32_t source_row, CutWorkspace* ws) {
  *violation = 0.0;
  const CutFamilyRow* row = divbandb_cut_family_by_code(family);
  if (row == nullptr || row->run == nullptr) return 0;
  IntRowCall r = row_call(n, coef, index, b, x, slack_values, cut, min_violation, eps, ncols,
                          holder, source_row, ws);
  r.delta = delta;
  r.ranges = ranges;
  r.scratch = scratch;
  r.scratch_len = scratch_len;
  return run_family_row(state, row, &r, violation);
}

int divbandb_separate_integer_row(int32_t d, double* coef, const int32_t* index, int32_t n,
                                  double b, double* x, const double* slack_values, double* cut,
                                  double* dscratch, int32_t dscratch_len, int32_t* iscratch,
                                  int32_t iscratch_len, int32_t cut_level, double min_violation,
                                  double eps, int32_t ncols, BnbState* state, BestCutSlot* holder,
                                  int32_t mode, int32_t stop_after_strong, int32_t source_row,
                                  CutWorkspace* ws, int32_t /*origin*/, bool equality_row) {
  if (state == nullptr || ws == nullptr) return 0;
  const CutFamilyTable table = divbandb_cut_family_table();
  IntRowCall r = row_call(n, coef, index, b, x, slack_values, cut, min_violation, eps, ncols,
                          holder, source_row, ws);
  r.equality_row = equality_row;
  r.d = d;
  r.dscratch = dscratch;
  r.dscratch_len = dscratch_len;
  r.iscratch = iscratch;
  r.iscratch_len = iscratch_len;
  // 1. The families on the row as given.
  for (int32_t i = 0; i < table.count; ++i) {
    // This pass has to come before the ranges are laid out: its families get the whole of both
    // scratch buffers and the row with its own coefficients, bounds and right-hand side.
    const CutFamilyRow& f = table.rows[i];
    if (!divbandb_cut_family_due(f, CUT_STAGE_ROW_AS_GIVEN, cut_level)) continue;
    CutFamilyCall call{};
    call.row = &f;
    call.lp_row = -1;
    call.int_row = &r;
    (void)f.run(state, &call);
  }
  // 2. Room for the ranges and the rewrite marks.
  if (n > dscratch_len || n > iscratch_len) return 0;
  double* ranges = dscratch;
  double* work = dscratch + n;
  const int32_t work_len = dscratch_len - n;
  int32_t* rewrite = iscratch;  // per entry: kNone or kReflected
  constexpr int32_t kNone = 0, kReflected = 1;
  // The workspace's lower bounds are the state's; a reflected column's bound
  // is changed for the duration of the call.
  double* lower = const_cast<double*>(ws->lower);
  const double* upper = ws->upper;

  // 3. Range form; done counts the entries rewritten, for the restore.
  int32_t done = 0;
  bool usable = true;
  // On an unusable entry the loop breaks before done is advanced, so restore covers just the
  // entries that were dealt with.
  for (; done < n; ++done) {
    const int32_t j = index[done];
    rewrite[done] = kNone;
    if (j >= ncols) {
      // A slack entry is the row's nonnegative slack already
      // (divbandb_slack_entry.h): it runs from 0 to its range as it is.
      ranges[done] = slack_range(state, j, ncols);
      continue;
    }
    const double l = lower[j], u = upper[j];
    if (l == 0.0) {
      ranges[done] = u;
    } else if (l > -BB_INF_SUMS) {
      // Substitutes x = l + y: 3 x <= 10 with x in [2, 5] becomes 3 y <= 4 with y in [0, 3]. The
      // workspace's bound stays, so x[j] - lower[j] gives y.
      b -= coef[done] * l;
      ranges[done] = u >= BB_INF_SUMS ? BB_INF : u - l;
    } else if (l <= -BB_INF && u < BB_INF_SUMS) {
      // Substitutes x = u - y for a column bounded from above alone: 2 x <= 6 with x <= 5 becomes
      // -2 y <= -4. With lower set to -u and x negated, x[j] - lower[j] equals y here too: x = 4
      // gives -4 + 5 = 1.
      b -= coef[done] * u;
      coef[done] = -coef[done];
      lower[j] = -u;
      x[j] = -x[j];
      ranges[done] = BB_INF;
      rewrite[done] = kReflected;
    } else {
      usable = false;
      break;
    }
  }
  // Undoes the reflections; the shifts touched just the local b and the scratch. It must run once
  // on each path out, as a second call would negate coef and x again. The old lower bound is not
  // saved, because reflection is reserved for columns whose lower bound is infinite.
  auto restore = [&]() {
    for (int32_t i = 0; i < done; ++i) {
      if (rewrite[i] == kNone) continue;
      coef[i] = -coef[i];
      if (rewrite[i] == kReflected) {
        const int32_t j = index[i];
        lower[j] = -BB_INF;
        x[j] = -x[j];
      }
    }
  };
  if (!usable) {
    restore();
    return 0;
  }

  // 4. Entry classes.
  int32_t n_int = 0, n_nonunit = 0, n_nonbin = 0, n_sc = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t j = index[i];
    const bool integer = int_index(state, j) >= 0;
    if (integer) {
      ++n_int;
      if (std::fabs(coef[i]) != 1.0) ++n_nonunit;
      // The range decides, not the bounds: an integer column in [3, 4] has range 1 and counts as
      // binary. A continuous entry counts as nonbinary whatever its range.
      if (ranges[i] != 1.0) ++n_nonbin;
    } else {
      ++n_nonbin;
      if (j < ncols && lower[j] == 0.0 && ws->vub_link != nullptr && ws->vub_link[j] > 0 &&
          ws->vub_link[j] == ws->var_bound_link[j] && coef[i] * d > 0.0)
        ++n_sc;
    }
  }
  int32_t level = cut_level;
  if (n_int == 0) {
    // A row without integer entries goes on if it has a linked continuous column as counted above,
    // and then just with the Gomory, coefficient and implication bits of the level.
    const int32_t cont_bits = MIPCUT_GOMORY | MIPCUT_COEF | MIPCUT_IMPLICATION;
    if (n_sc == 0 || (level & cont_bits) == 0) {
      restore();
      return 0;
    }
    level &= cont_bits;
  }
  // 5. An all-unit row with a huge right-hand side.
  if (n_nonunit == 0 && std::fabs(b) > kHugeUnitRhs) {
    restore();
    return 0;
  }

  // 6. The families of the range form in the table's order.
  const int32_t delta = d <= 0 ? -1 : 1;
  bool found = false, strong = false;
  double last_violation = 0.0;
  // b was shifted in step 3 and has to be handed over again; coef and x need no update because r
  // points at the arrays that were rewritten in place.
  r.b = b;
  r.ranges = ranges;
  r.scratch = work;
  r.scratch_len = work_len;
  for (int32_t i = 0; i < table.count; ++i) {
    const CutFamilyRow& f = table.rows[i];
    if (!divbandb_cut_family_due(f, CUT_STAGE_INTEGER_ROW, level)) continue;
    const uint32_t rule = f.rules;
    if ((rule & CUT_RULE_ALL_BINARY) != 0 && n_nonbin != 0) continue;
    if ((rule & CUT_RULE_MODE_NONZERO) != 0 && mode == 0) continue;
    if ((rule & CUT_RULE_MODE_ONE) != 0 && mode != 1) continue;
    if ((rule & CUT_RULE_MODE_TWO) != 0 && mode != 2) continue;
    if ((rule & CUT_RULE_UNLESS_STRONG) != 0 && strong) continue;
    if ((rule & CUT_RULE_UNLESS_STRONG_STOP) != 0 && stop_after_strong != 0 && strong) continue;
    // last_violation belongs to the family that ran last, whether or not its cut was taken: after
    // a cut at 0.6 such a family is skipped, but a run in between that builds nothing resets the
    // value to 0 and lets it go ahead.
    if ((rule & CUT_RULE_UNLESS_GOOD_FOUND) != 0 && found && last_violation >= 0.5) continue;
    r.delta = (rule & CUT_RULE_NO_DIRECTION) != 0 ? 0 : delta;
    if (run_family_row(state, &f, &r, &last_violation) == 0) continue;
    found = true;
    if ((rule & CUT_RULE_SETS_STRONG) != 0) strong = true;
  }

  // 7. Nothing found.
  if (!found || holder == nullptr) {
    restore();
    return 0;
  }
  // 8. The holder's cut over the row's indices, back in the row's variables.
  std::copy(index, index + n, holder->index);
  // The original bounds must be back before the loop below, which recognises a reflected column by
  // its infinite lower bound; the temporary -u would be taken for a shift.
  restore();
  for (int32_t e = 0; e < holder->nnz; ++e) {
    const int32_t j = holder->index[e];
    double& c = holder->value[e];
    if (j >= ncols) continue;
    const double l = lower[j];
    if (l < -BB_INF_SUMS) {
      if (upper[j] < BB_INF_SUMS) {
        // Puts y = u - x back: y >= 2 with u = 5 becomes -x >= -3, that is x <= 3. The shifted
        // case below does the same with y = x - l: y <= 1 with l = 2 becomes x <= 3.
        holder->rhs -= upper[j] * c;
        c = -c;
      }
    } else if (l != 0.0) {
      holder->rhs += c * l;
    }
  }
  return 1;
}
