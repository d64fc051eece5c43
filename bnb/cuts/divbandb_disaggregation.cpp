// "DISAGG" cuts over columns that a binary switches on and off: from each
// disaggregation row one cut x_c <= u_c * y per column the row bounds, and
// from the other rows, for columns that share one bounding binary, the
// capacity the row leaves them times that binary.
//
// A cut x_c <= u_c * y (or x_c <= u_c * (1 - y)) holds only where the row
// itself forces x_c to 0 when the binary is off; every column is checked
// for that before it is bound to its binary, whatever the row's class says.
#include "bnb/cuts/divbandb_disaggregation.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_columns.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/cuts/divbandb_pass_context.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/cutpool.h"
#include "clib/base/lmatrix.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"

namespace {

// Activity floor for the column that decides whether a row is tried at all; columns at or below it
// are not considered for that choice.
constexpr double kActiveValue = 1e-6;
constexpr uint8_t kDisaggCutFlag = 0x02;

// A row of class RC_BIN_MIN_TIGHT counts only while its right-hand side is within zero_tol of 0.
// The test therefore depends on the row_rhs passed in, not on the class alone.
bool disaggregation_class(const BnbState* s, int32_t r, const double* row_rhs) {
  const int32_t cls = s->lp.row_type[r];
  if (cls == RC_DISAGG || cls == RC_DISAGG_EXACT || cls == RC_DISAGG_LOOSE) return true;
  return cls == RC_BIN_MIN_TIGHT && std::fabs(row_rhs[r]) < s->zero_tol;
}

// The orientation factor of a row: its >= and equality rows are read negated.
int32_t orientation(const BnbState* s, int32_t r) {
  // With this factor every row reads as sum a_k x_k <= beta. An equality is used in its negated
  // direction only, so coefficients and right-hand side must both be multiplied by the same
  // factor.
  const int32_t sense = s->lp.row_sense[r];
  return sense == BB_SENSE_G || sense == BB_SENSE_E ? -1 : 1;
}

// The most the row's other columns, at the binary's off value, leave to
// column entry c: oriented row sum a_k x_k <= beta over k entries, y the
// binary's entry. +inf when some least contribution is infinite.
double room_with_binary_off(int32_t k, const int32_t* cols, const double* coefs, double beta,
                            int32_t y, int32_t c, const double* lower, const double* upper) {
  // The off value is the one that leaves the others less room: 0 for a coefficient <= 0, 1 for a
  // positive one, which then uses up coefs[y]. For 3x + 10y <= 10 the off value is y = 1, and x is
  // left 10 - 10 = 0.
  double room = beta - (coefs[y] > 0 ? coefs[y] : 0.0);
  for (int32_t e = 0; e < k; ++e) {
    if (e == y || e == c) continue;
    const double a = coefs[e];
    // The least a column can contribute sits at its lower bound for a positive coefficient and at
    // its upper bound for a negative one. An entry -2z with z <= 5 contributes at least -10, so
    // the room grows by 10. If the bound needed is infinite, the room is infinite too and the
    // switch test fails.
    const double least = a > 0 ? a * lower[cols[e]] : a * upper[cols[e]];
    if (!(std::fabs(a > 0 ? lower[cols[e]] : upper[cols[e]]) < BB_INF_SUMS))
      return HUGE_VAL;
    room -= least;
  }
  return room;
}

}  // namespace

bool divbandb_row_switches_column(const BnbState* s, int32_t k, const int32_t* cols,
                                  const double* coefs, double beta, int32_t y, int32_t c,
                                  const double* lower, const double* upper) {
  // The upper bound becomes a coefficient of the cut, so it has to be finite. With a coefficient
  // <= 0, a small room would put no upper limit on the column, hence the sign test first.
  if (!(coefs[c] > 0) || !(upper[cols[c]] < BB_INF_SUMS)) return false;
  const double room = room_with_binary_off(k, cols, coefs, beta, y, c, lower, upper);
  // No room at the off value means the row itself forces the column to 0 or below, up to a
  // tolerance scaled by beta. In 3x + 2z - 10y <= 0 with z >= 0, y = 0 leaves x a room of 0 and
  // the cut holds; with z >= -1 the room is 2 and no cut may be made.
  return room <= s->feas_tol * (1.0 + std::fabs(beta));
}

int32_t divbandb_oriented_row(const BnbState* s, int32_t r, const double* lower,
                              const double* upper, const double* row_rhs, int32_t* cols,
                              double* coefs, double* beta) {
  const int32_t f = orientation(s, r);
  // Returns 0 entries for a row with a complemented entry, or with no unfixed nonzero column;
  // divbandb_row_binary then finds no binary and the row yields nothing. cols and coefs need space
  // for the row's full length.
  const int32_t k = divbandb_signed_row(s, r, lower, upper, f, cols, coefs);
  *beta = f * row_rhs[r];
  return k;
}

int32_t divbandb_signed_row(const BnbState* s, int32_t r, const double* lower,
                            const double* upper, int32_t sign, int32_t* cols, double* coefs) {
  const LMatrix* rm = s->lp.row_matrix;
  int32_t k = 0;
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
    // A row with a complemented entry is not read here.
    if (rm->index[e] < 0) return 0;
    const int32_t j = rm->index[e];
    // Fixed columns are dropped without moving their contribution, so the right-hand side paired
    // with these entries must already have it taken off.
    if (rm->value[e] == 0.0 || lower[j] == upper[j]) continue;
    cols[k] = j;
    coefs[k] = sign * rm->value[e];
    ++k;
  }
  return k;
}

// Returns a position in cols, not a column number. A row with two or more binaries gives -1 just
// like one with none, because it would not be clear which of them switches the other columns.
int32_t divbandb_row_binary(const BnbState* s, int32_t k, const int32_t* cols,
                            const double* lower, const double* upper) {
  int32_t y = -1;
  for (int32_t e = 0; e < k; ++e) {
    if (!divbandb_is_binary_column(s, lower, upper, cols[e])) continue;
    if (y >= 0) return -1;
    y = e;
  }
  return y;
}

// Finds for each column a binary that switches it, and records it in one of two encodings. Without
// per_row, per_col holds the binary plus 1. With per_row, per_col holds the bounding row plus 1,
// and per_row holds the binary plus 1, negative when the columns are off at y = 1. The added 1
// keeps 0 free for "none", so with no row lists the zeroed arrays simply mean that nothing is
// bound.
int divbandb_collect_binary_bounds(BnbState* s, const double* lower, const double* upper,
                                   const double* x, const double* row_rhs, int32_t* per_col,
                                   double* per_col_value, int32_t* per_row) {
  const int32_t n = s->lp.ncols, m = s->lp.nrows;
  std::fill(per_col, per_col + n, 0);
  std::fill(per_col_value, per_col_value + n, 0.0);
  if (per_row != nullptr) std::fill(per_row, per_row + m, 0);
  const RowClassLists& lists = s->cuts.row_lists;
  if (lists.disagg_rows == nullptr || s->lp.row_matrix == nullptr) return 0;
  std::vector<int32_t> cols;
  std::vector<double> coefs;
  for (int32_t t = 0; t < lists.disagg_count; ++t) {
    const RowCutPair& p = lists.disagg_rows[t];
    if (per_row == nullptr && p.cuts < 0) continue;
    // A negative entry encodes row r as -1 - r, so -4 stands for row 3. These rows take part like
    // the others.
    const int32_t r = p.row >= 0 ? p.row : -1 - p.row;
    if (r >= m || !disaggregation_class(s, r, row_rhs)) continue;
    const int32_t len = s->lp.row_matrix->start[r + 1] - s->lp.row_matrix->start[r];
    cols.resize(len);
    coefs.resize(len);
    double beta = 0.0;
    const int32_t k = divbandb_oriented_row(s, r, lower, upper, row_rhs, cols.data(),
                                            coefs.data(), &beta);
    const int32_t ye = divbandb_row_binary(s, k, cols.data(), lower, upper);
    if (ye < 0) continue;
    const int32_t y = cols[ye];
    for (int32_t e = 0; e < k; ++e) {
      if (e == ye) continue;
      const int32_t c = cols[e];
      if (!divbandb_row_switches_column(s, k, cols.data(), coefs.data(), beta, ye, e, lower,
                                        upper))
        continue;
      const double v = upper[c] * x[y];
      // Among several rows that switch the same column, the one with the smallest value stays; on
      // a tie the first found is kept.
      if (per_col[c] != 0 && !(v < per_col_value[c])) continue;
      per_col[c] = (per_row != nullptr ? r : y) + 1;
      per_col_value[c] = v;
      if (per_row != nullptr) per_row[r] = coefs[ye] <= 0 ? y + 1 : -(y + 1);
    }
  }
  return 0;
}

// Works on an already oriented row. It finds the row's single binary, uses one active column as a
// gate, and then tries a cut for each column the row switches. bounding, when given, limits each
// column to the binary that divbandb_collect_binary_bounds chose for it, so that call must come
// first.
int divbandb_disaggregation_cut_for_row(BnbState* s, int32_t* count, int32_t limit,
                                        double min_violation, int32_t k, const int32_t* cols,
                                        const double* coefs, double beta, const double* x,
                                        const double* lower, const double* upper,
                                        double* violation_sum, double* row_rhs,
                                        int32_t* bounding) {
  const int32_t ye = divbandb_row_binary(s, k, cols, lower, upper);
  if (ye < 0) return 0;
  const int32_t y = cols[ye];
  // The most active column.
  int32_t best = -1;
  double w = 0.0;
  for (int32_t e = 0; e < k; ++e) {
    if (e == ye || !(coefs[e] > 0) || !(x[cols[e]] > kActiveValue)) continue;
    const double v = coefs[e] * x[cols[e]];
    if (best < 0 || v > w * upper[cols[e]]) {
      best = e;
      w = v;
    }
  }
  if (best < 0) return 0;
  const bool complemented = coefs[ye] > 0;
  const double ybar = complemented ? 1.0 - x[y] : x[y];
  // The check for a used binary stands before the loop on purpose: the loop marks y after its
  // first cut, and the row's further columns may still get their cuts with the same y.
  if (!(x[cols[best]] > upper[cols[best]] * ybar + min_violation) || divbandb_column_used_in_cut(s, y)) return 0;

  int result = 0;
  for (int32_t e = 0; e < k; ++e) {
    if (e == ye) continue;
    const int32_t c = cols[e];
    if (bounding != nullptr && bounding[c] != y + 1) continue;
    if (!(x[c] <= upper[c])) continue;
    // The threshold is measured in the row's units: with min_violation 0.01 and coefficient 4, an
    // excess of 0.0025 in x_c is enough. A negative coefficient can get past this line, but the
    // switch test that follows rejects it, so the later division is by a positive number.
    if (!(x[c] > upper[c] * ybar + min_violation / coefs[e])) continue;
    if (!divbandb_row_switches_column(s, k, cols, coefs, beta, ye, e, lower, upper)) continue;
    const double u = upper[c];
    int32_t index[2];
    double value[2];
    // The cut is x_c - u*y <= 0, or x_c + u*y <= u when the column is off at y = 1. With u = 4,
    // x_c = 3 and y = 0.5, either form is violated by 1: 3 - 2 - 0, or 3 + 2 - 4.
    const double yc = complemented ? u : -u;
    const double rhs = complemented ? u : 0.0;
    // The two entries are written in increasing column order.
    if (c < y) {
      index[0] = c, value[0] = 1.0, index[1] = y, value[1] = yc;
    } else {
      index[0] = y, value[0] = yc, index[1] = c, value[1] = 1.0;
    }
    const double viol = x[c] + yc * x[y] - rhs;
    if (violation_sum != nullptr) *violation_sum += viol / coefs[e];
    result = divbandb_add_cut(s, limit, 1, s->zero_tol, rhs, 2, index, value, count, 0, row_rhs,
                              0, CUT_TAG_DISAGG);
    if (result == 1) {
      // The negated entry can no longer equal any y + 1, so this column gets no second cut until
      // the bounds are collected again.
      if (bounding != nullptr) bounding[c] = -bounding[c];
      divbandb_mark_column_used(s, y);
      int32_t last = 0;
      cutpool_get_count(s->model, &last, nullptr);
      // The flag goes to the pool's last cut, which is taken to be the one just filed; nothing
      // else may be added to the pool in between.
      const int32_t cut = last - 1;
      const uint8_t bit = kDisaggCutFlag;
      cutpool_set_cut_flags(s->model, 1, &cut, &bit);
    } else if (result < 0) {
      return result;
    }
  }
  return result;
}

// Walks ws->row_order from *position and stops at the first row of a class outside its set, so the
// rows it should see must lie together there. *position is left at the row where the walk stopped.
// The return value counts rows that gave cuts, while the counters grow by cuts, as one row can
// give several.
int32_t divbandb_disaggregation_rows(BnbState* s, int32_t* position, int32_t* count,
                                     int32_t limit, double min_violation, CutFamilyCounts* stats,
                                     int32_t* caller_count, const double* x, CutWorkspace* ws,
                                     int32_t* bounding, double* bounding_value) {
  const int32_t m = s->lp.nrows;
  divbandb_collect_binary_bounds(s, ws->lower, ws->upper, x, ws->row_rhs, bounding,
                                 bounding_value, nullptr);
  std::vector<int32_t> cols(static_cast<size_t>(s->lp.ncols) + 1);
  std::vector<double> coefs(cols.size());
  int32_t rows = 0;
  int32_t pos = *position;
  for (; pos < m; ++pos) {
    const int32_t r = ws->row_order[pos];
    const int32_t cls = s->lp.row_type[r];
    if (cls != RC_DISAGG && cls != RC_MIXED_BIN && cls != RC_DISAGG_EXACT &&
        cls != RC_BIN_MIN_TIGHT && cls != RC_BIN_MAX_TIGHT && cls != RC_DISAGG_LOOSE)
      break;
    // These two classes belong to the stretch being walked, so they are stepped over instead of
    // ending it.
    if (cls == RC_MIXED_BIN || cls == RC_BIN_MAX_TIGHT) continue;
    if (cls == RC_BIN_MIN_TIGHT && !(std::fabs(ws->row_rhs[r]) < s->zero_tol)) continue;
    // A nonzero byte marks a row that has already given a cut.
    if (ws->row_bytes[r] != 0) continue;
    double beta = 0.0;
    const int32_t k = divbandb_oriented_row(s, r, ws->lower, ws->upper, ws->row_rhs, cols.data(),
                                            coefs.data(), &beta);
    const int32_t before = *count;
    const int rc = divbandb_disaggregation_cut_for_row(s, count, limit, min_violation, k,
                                                       cols.data(), coefs.data(), beta, x,
                                                       ws->lower, ws->upper, nullptr,
                                                       ws->row_rhs, bounding);
    if (rc == 1) {
      ++rows;
      ws->row_bytes[r] = 1;
      if (stats != nullptr) stats->count[CUTF_DISAGG] += *count - before;
      if (caller_count != nullptr) *caller_count += *count - before;
    } else if (rc == -1) {
      break;
    }
  }
  *position = pos;
  return rows;
}

// For each remaining row a x <= b, columns switched by the same bounding row form a group. Taking
// the least contribution of the other columns off b leaves b', and since the group is 0 when its
// binary is off, sum a x <= b'*y holds. From 2x1 + 3x2 + z <= 10 with z >= 4, b' is 6 and the cut
// is 2x1 + 3x2 - 6y <= 0; at x1 = 1.5, x2 = 1, y = 0.5 it is violated by 3.
int32_t divbandb_disaggregation_over_binaries(BnbState* s, int32_t from, int32_t to,
                                              int32_t* count, int32_t limit,
                                              double min_violation, const double* x,
                                              CutWorkspace* ws, CutFamilyCounts* stats,
                                              int rhs_holds_fixed) {
  const int32_t n = s->lp.ncols, m = s->lp.nrows;
  std::vector<int32_t> per_col(n), per_row(m);
  std::vector<double> per_col_value(n);
  divbandb_collect_binary_bounds(s, ws->lower, ws->upper, x, ws->row_rhs, per_col.data(),
                                 per_col_value.data(), per_row.data());
  // Per bounding row: the group's sum of a x, its count and its positive count.
  std::vector<double> group_sum(m, 0.0);
  std::vector<int32_t> group_count(m, 0), group_pos(m, 0), touched;
  std::vector<int32_t> cut_cols;
  std::vector<double> cut_vals;
  const LMatrix* rm = s->lp.row_matrix;
  const double* lower = ws->lower;
  const double* upper = ws->upper;
  int32_t filed = 0;
  for (int32_t pos = from; pos < to && pos < m; ++pos) {
    const int32_t r = ws->row_order[pos];
    const int32_t cls = s->lp.row_type[r];
    // RC_MIXED_BIN is not in this list, so such rows are handled here although the row-wise walk
    // steps over them.
    if (cls == RC_DISAGG || cls == RC_DISAGG_EXACT || cls == RC_BIN_MIN_TIGHT ||
        cls == RC_BIN_MAX_TIGHT || cls == RC_DISAGG_LOOSE)
      continue;
    // Ends the walk instead of skipping, which relies on the row order having no useful rows after
    // these classes.
    if (cls == RC_REDUNDANT || cls == RC_SINGLETON || cls == RC_SWITCH || cls == RC_NLP) break;
    const int32_t f = orientation(s, r);
    double b = f * ws->row_rhs[r];
    bool pass_over = false, finite = true;
    // Only the groups the previous row touched are cleared, which avoids a sweep over all m rows.
    // It has to happen before the list is emptied, and at the top, because the early exits below
    // leave the sums filled.
    for (int32_t g : touched) group_sum[g] = 0.0, group_count[g] = 0, group_pos[g] = 0;
    touched.clear();
    for (int32_t e = rm->start[r]; e < rm->start[r + 1] && !pass_over; ++e) {
      if (rm->index[e] < 0) {
        pass_over = true;
        break;
      }
      const int32_t c = rm->index[e];
      const double a = f * rm->value[e];
      if (a == 0.0) continue;
      if (lower[c] == upper[c]) {
        // With rhs_holds_fixed set, the fixed columns' share is already out of row_rhs, and taking
        // it off again would make the cut too tight.
        if (rhs_holds_fixed == 0) b -= a * lower[c];
        continue;
      }
      if (divbandb_column_used_in_cut(s, c)) {
        pass_over = true;
        break;
      }
      const int32_t g = per_col[c] - 1;
      if (g >= 0 && lower[c] == 0.0) {
        if (group_count[g] == 0) touched.push_back(g);
        group_sum[g] += a * x[c];
        ++group_count[g];
        // A column of positive coefficient from 0 contributes at least 0;
        // one of negative coefficient (its group gives no cut) can take up
        // to a·u of the room, which b' must leave to the others.
        if (a > 0) {
          ++group_pos[g];
          continue;
        }
      }
      // Also reached by group members with a negative coefficient: they count in group_count but
      // not in group_pos, which later rules their group out.
      const double bound = a >= 0 ? lower[c] : upper[c];
      if (!(std::fabs(bound) < BB_INF_SUMS)) {
        finite = false;
        continue;
      }
      b -= a * bound;
    }
    if (pass_over || !finite) continue;
    int32_t best = -1;
    double best_value = min_violation;
    for (int32_t g : touched) {
      // A group needs at least two columns, all with positive coefficients. Only then did none of
      // its members change b, so b is exactly what the row leaves to the group.
      if (group_count[g] < 2 || group_pos[g] != group_count[g]) continue;
      const int32_t yr = per_row[g];
      if (yr == 0) continue;
      const int32_t y = (yr > 0 ? yr : -yr) - 1;
      if (divbandb_column_used_in_cut(s, y)) continue;
      const double ybar = yr > 0 ? x[y] : 1.0 - x[y];
      const double v = group_sum[g] - b * ybar;
      // Starting from min_violation, the most violated group wins, so a row gives at most one cut.
      if (v > best_value) {
        best_value = v;
        best = g;
      }
    }
    if (best < 0) continue;
    const int32_t yr = per_row[best];
    const int32_t y = (yr > 0 ? yr : -yr) - 1;
    const bool complemented = yr < 0;
    cut_cols.clear();
    cut_vals.clear();
    bool y_in = false;
    const double ycoef = complemented ? b : -b;
    for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
      const int32_t c = rm->index[e];
      const double a = f * rm->value[e];
      // Picks the same columns the scan summed for this group; a differing filter would file
      // another cut than the one measured.
      if (a == 0.0 || lower[c] == upper[c] || per_col[c] != best + 1 || lower[c] != 0.0) continue;
      // y goes in before the first larger column. It cannot be there twice, since a bounding row
      // never binds its own binary; an entry of y in row r itself was already charged against b.
      if (!y_in && y < c) {
        cut_cols.push_back(y);
        cut_vals.push_back(ycoef);
        y_in = true;
      }
      cut_cols.push_back(c);
      cut_vals.push_back(a);
    }
    if (!y_in) {
      cut_cols.push_back(y);
      cut_vals.push_back(ycoef);
    }
    const double rhs = complemented ? b : 0.0;
    const int rc = divbandb_add_cut(s, limit, 1, s->zero_tol, rhs,
                                    static_cast<int32_t>(cut_cols.size()), cut_cols.data(),
                                    cut_vals.data(), count, 0, ws->row_rhs, 0, CUT_TAG_DISAGG);
    if (rc == -1) return filed;
    if (rc == 1) {
      ++filed;
      ws->row_bytes[r] = 1;
      if (stats != nullptr) ++stats->count[CUTF_DISAGG];
      // Later rows of this run then avoid y both as a binding binary and as an entry.
      divbandb_mark_column_used(s, y);
    }
  }
  return filed;
}

// Entries of separation stage A under cut level bit 0x20.
int divbandb_separate_disaggregation_rows(BnbState* state, CutPassContext* ctx,
                                          int32_t* row_position, int32_t* found) {
  *found = 0;
  // Disaggregation rewrites the pool's picture of the rows, so a slack
  // deletion of an earlier pass no longer keeps the tableau family out.
  state->cuts.slack_deleted = 0;
  // The slack_deleted flag is cleared before this exit, so it is reset even when there are no rows
  // to separate.
  if (state->lp.row_type == nullptr || state->lp.row_matrix == nullptr) return 0;
  try {
    const int32_t n = state->lp.ncols;
    std::vector<int32_t> bounding(n);
    std::vector<double> bounding_value(n);
    // Works on a copy of the running count; *ctx->added is not written here, and *found reports
    // only the increase.
    int32_t count = ctx->added != nullptr ? *ctx->added : 0;
    const int32_t before = count;
    divbandb_disaggregation_rows(state, row_position, &count, ctx->limit, ctx->threshold,
                                 ctx->counts, nullptr, ctx->x, ctx->ws, bounding.data(),
                                 bounding_value.data());
    *found = count - before;
    return 0;
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
}

int divbandb_separate_disaggregation(BnbState* state, CutPassContext* ctx, int32_t* found) {
  *found = 0;
  state->cuts.slack_deleted = 0;
  if (state->lp.row_type == nullptr || state->lp.row_matrix == nullptr) return 0;
  try {
    int32_t count = ctx->added != nullptr ? *ctx->added : 0;
    const int32_t before = count;
    // The stage's count already holds the row-wise cuts of this call.
    divbandb_disaggregation_over_binaries(state, 0, state->lp.nrows, &count, ctx->limit,
                                          ctx->threshold, ctx->x, ctx->ws, ctx->counts, 1);
    *found = count - before;
    return 0;
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
}
