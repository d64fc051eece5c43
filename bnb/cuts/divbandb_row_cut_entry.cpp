// The row cut entry and the row violation.
#include "bnb/cuts/divbandb_row_cut_entry.h"

#include <algorithm>
#include <cmath>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_finish_cut_row.h"
#include "bnb/cuts/divbandb_flow_cover.h"
#include "bnb/cuts/divbandb_integer_row.h"
#include "bnb/cuts/divbandb_knapsack_flow_cover.h"
#include "bnb/cuts/divbandb_row_rewrite.h"
#include "bnb/cuts/divbandb_slack_entry.h"
#include "bnb/cuts/divbandb_substitute_slacks.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "mipbase/mip_level_bits.h"

namespace {

constexpr int32_t kOriginFirstPass = 1;
constexpr int32_t kOriginSecondPass = 2;
// Origins of the one-row entry: the row, and the row rewritten with bounds,
// in the first and in the opposite direction.
constexpr int32_t kOriginRow = 4;
constexpr int32_t kOriginRewritten = 5;
constexpr int32_t kOriginRowBack = 6;
constexpr int32_t kOriginRewrittenBack = 7;

bool flow_class(uint8_t c) {
  return c != RC_KNAP && c != RC_KNAP_GROUP && c != RC_PLANTLOC && c != RC_KNAP_ONE &&
         c != RC_PLANTLOC_REV;
}

}  // namespace

// The entry is found by its index, whatever its place, so a cut without it
// is left alone.
void divbandb_remove_row_slack(BnbState* s, BestCutSlot* h, int32_t v, int32_t nnz,
                               const int32_t* cols, const double* coefs, double rhs,
                               const double* x, const CutWorkspace* ws) {
  const int32_t n = s->lp.ncols;
  int32_t at = -1;
  for (int32_t e = 0; e < h->nnz; ++e)
    if (h->index[e] == n + v) at = e;
  if (at < 0) return;
  double q = h->value[at];
  for (int32_t e = at + 1; e < h->nnz; ++e) {
    h->index[e - 1] = h->index[e];
    h->value[e - 1] = h->value[e];
  }
  --h->nnz;
  if (std::fabs(q) > s->zero_tol) {
    // The row holds cols . coefs = rhs with its slack entry among them;
    // the slack is sign (rhs - a x).
    q *= divbandb_slack_sign(s, n + v);
    h->rhs -= q * rhs;
    for (int32_t i = 0; i < nnz; ++i) {
      if (cols[i] == n + v) continue;
      int32_t e = 0;
      while (e < h->nnz && h->index[e] != cols[i]) ++e;
      if (e == h->nnz) {
        if (h->nnz >= h->capacity) continue;
        h->index[e] = cols[i];
        h->value[e] = 0.0;
        ++h->nnz;
      }
      h->value[e] -= q * coefs[i];
    }
  }
  int32_t m = 0;
  for (int32_t e = 0; e < h->nnz; ++e) {
    if (std::fabs(h->value[e]) <= s->zero_tol) continue;
    h->index[m] = h->index[e];
    h->value[m] = h->value[e];
    ++m;
  }
  h->nnz = m;
  divbandb_recount_cut(h, s->zero_tol, s->int_tol, ws->lower, ws->upper, x, n, s);
}

double divbandb_row_violation(const BnbState* state, const double* slacks, int32_t r) {
  const double sl = slacks[r];
  switch (state->lp.row_sense[r]) {
    case BB_SENSE_L:
      return std::max(0.0, -sl);
    case BB_SENSE_G:
      return std::max(0.0, sl);
    case BB_SENSE_E:
      return std::fabs(sl);
    default:
      return 0.0;
  }
}

int divbandb_separate_flow_cover(BnbState* state, int32_t v, int32_t limit, int32_t* count,
                                 int32_t D, int32_t nnz, int32_t* cols, double* coefs, double rhs,
                                 double* x, CutWorkspace* ws, double min_violation,
                                 int32_t cut_level, int32_t slack_pass, BestCutSlot* holder,
                                 int32_t own_holder, CutFamilyCounts* counts, double* dscratch,
                                 int32_t dscratch_len, int32_t* iscratch, int32_t iscratch_len) {
  if (state == nullptr || ws == nullptr || holder == nullptr) return 0;
  if (own_holder != 0) {
    holder->sense = 0;
    holder->violation = 0.0;
    holder->nnz = 0;
  }
  const int32_t n = state->lp.ncols;
  const double* slacks = state->snapshot.slacks;
  // The cut first, the dispatcher's scratch after it.
  if (dscratch == nullptr || dscratch_len <= nnz + 1) return 0;
  double* cut = dscratch;
  double* work = dscratch + nnz + 1;
  const int32_t dlen = dscratch_len - nnz - 1;
  const bool equality = state->lp.row_sense[v] == BB_SENSE_E;
  const bool held_equal = (state->lp.row_flags[v] & BB_ROW_MAKE_EQUAL) != 0;
  int32_t k = nnz;
  int32_t dir = D;
  bool slack_appended = false;
  for (int32_t pass = 0; pass < 2; ++pass) {
    (void)divbandb_separate_integer_row(
        dir, coefs, cols, k, rhs, x, slacks, cut, work, dlen, iscratch, iscratch_len, cut_level, min_violation, 1e-6, n, state, holder, 0, 0, -2 - v, ws,
        pass == 0 ? kOriginFirstPass : kOriginSecondPass);
    if (slack_appended && holder->sense != 0)
      divbandb_remove_row_slack(state, holder, v, k, cols, coefs, rhs, x, ws);
    if ((cut_level & MIPCUT_FLOW) != 0 && state->lp.row_type != nullptr &&
        flow_class(state->lp.row_type[v])) {
      // The integer-row cuts are done with the scratch: the flow cover
      // takes it, the position map of its slack substitution at the end.
      const bool map = iscratch != nullptr && iscratch_len > n;
      if (divbandb_build_flow_cover(state, ws, dir, k, cols, coefs, rhs, x, slacks, work, dlen,
                                    iscratch, map ? iscratch_len - n : 0,
                                    map ? iscratch + iscratch_len - n : nullptr, min_violation,
                                    holder, 1) == 0 &&
          !slack_appended)
        (void)divbandb_separate_knapsack_flow_cover(state, ws, x, slacks, k, dir, cols, coefs,
                                                    rhs, work, dlen, iscratch, iscratch_len,
                                                    min_violation, holder);
    }
    if (pass == 1) break;
    if (equality || held_equal) {
      dir = -D;
    } else if (D == 1 && slack_pass != 0 && slacks != nullptr &&
               std::fabs(slacks[v]) <= state->cut_tol) {
      cols[k] = n + v;
      coefs[k] = divbandb_slack_entry_coef(state, n + v, 1.0);
      ++k;
      slack_appended = true;
      dir = -1;
    } else {
      break;
    }
  }
  if (own_holder == 0 || holder->sense == 0 || !(holder->violation > min_violation)) return 0;
  double crhs = holder->rhs;
  if (divbandb_finish_cut_row(holder->nnz, holder->value, nullptr, &crhs, holder->index,
                              holder->sense, 1e-6, state, ws) != 0)
    (void)divbandb_finish_cut_row(holder->nnz, holder->value, nullptr, &crhs, holder->index,
                                  holder->sense, 1e-6, state, ws);
  const int r = divbandb_add_counted_cut(state, limit, holder->sense, crhs, holder->nnz,
                                         holder->index, holder->value, count, ws->row_rhs,
                                         holder->tag, counts);
  if (r != 1) return 0;
  if (ws->row_bytes != nullptr) ws->row_bytes[v] = 1;
  return 1;
}

int divbandb_separate_row_flow_and_integer(BnbState* state, CutWorkspace* ws, int32_t D, double b,
                                           int32_t k, int32_t* cols, double* coefs, double* x,
                                           const double* slacks, double* dscratch1,
                                           int32_t dscratch1_len, double* dscratch2,
                                           int32_t dscratch2_len, int32_t* iscratch3,
                                           int32_t iscratch3_len, int32_t both_dirs,
                                           double min_violation, int32_t cut_level,
                                           int32_t limit, int32_t* count, CutFamilyCounts* counts,
                                           BestCutSlot* holder, int32_t add, int32_t skip_integer) {
  if (state == nullptr || ws == nullptr || holder == nullptr || k <= 0) return -1;
  const int32_t n = state->lp.ncols;
  // iscratch3: the position map first, the rewritten row's columns next,
  // the dispatcher's ints after them.
  const bool third = iscratch3 != nullptr && iscratch3_len >= 2 * n;
  if (dscratch1 != nullptr && dscratch1_len > 2 * k && third) {
    for (int32_t turn = 0; turn < (both_dirs != 0 ? 2 : 1); ++turn) {
      const int32_t dir = turn == 0 ? D : -D;
      if (skip_integer == 0)
        (void)divbandb_separate_integer_row(
            dir, coefs, cols, k, b, x, slacks, dscratch1, dscratch1 + k, dscratch1_len - k,
            iscratch3 + n, iscratch3_len - n, cut_level, min_violation, 1e-6, n, state, holder,
            turn, 0, -1, ws, turn == 0 ? kOriginRow : kOriginRowBack);
      if ((cut_level & MIPCUT_FLOW) != 0) {
        int found = 0;
        if (dscratch2_len >= k)
          found = divbandb_build_flow_cover(state, ws, dir, k, cols, coefs, b, x, slacks,
                                            dscratch1, dscratch1_len, iscratch3 + n,
                                            iscratch3_len - n, iscratch3, min_violation, holder,
                                            0);
        if (turn == 0 && found == 0 && dscratch2_len >= 2 * k)
          (void)divbandb_separate_knapsack_flow_cover(state, ws, x, slacks, k, dir, cols, coefs,
                                                      b, dscratch1, dscratch1_len, iscratch3 + n,
                                                      iscratch3_len - n, min_violation, holder);
      }
      if (dscratch1_len < 3 * k || iscratch3_len < n + 2 * k) continue;
      int32_t* rcols = iscratch3 + n;
      double* rcoefs = dscratch1;
      int32_t rk = 0;
      for (int32_t i = 0; i < k; ++i) {
        if (std::fabs(coefs[i]) <= state->zero_tol) continue;
        rcols[rk] = cols[i];
        rcoefs[rk] = coefs[i];
        ++rk;
      }
      double rb = b;
      if (divbandb_classify_row_for_flow(state, ws, &rk, dir, rcols, rcoefs, &rb, x, iscratch3,
                                         0) != ROWREWRITE_DONE ||
          rk == 0)
        continue;
      (void)divbandb_separate_integer_row(
          dir, rcoefs, rcols, rk, rb, x, slacks, dscratch1 + k, dscratch1 + 2 * k,
          dscratch1_len - 2 * k, iscratch3 + n + k, iscratch3_len - n - k, cut_level,
          min_violation, 1e-6, n, state, holder, turn, 0, -1, ws,
          turn == 0 ? kOriginRewritten : kOriginRewrittenBack);
    }
  }
  if (holder->sense == 0 || !(holder->violation > min_violation)) return -1;
  if (add == 0) return 1;
  return divbandb_file_holder_cut(state, ws, holder, limit, count, counts, dscratch2,
                                  dscratch2_len, iscratch3, iscratch3_len);
}

int divbandb_file_holder_cut(BnbState* state, CutWorkspace* ws, const BestCutSlot* holder,
                             int32_t limit, int32_t* count, CutFamilyCounts* counts,
                             double* dscratch, int32_t dscratch_len, int32_t* iscratch,
                             int32_t iscratch_len) {
  const int32_t n = state->lp.ncols;
  // The cut in structural columns, rewritten in the lent scratch.
  const int32_t room =
      std::min(dscratch_len, iscratch != nullptr && iscratch_len >= 2 * n ? iscratch_len - n : 0);
  if (holder->sense == 0 || dscratch == nullptr || holder->nnz > room) return -1;
  int32_t* ccols = iscratch + n;
  double* ccoefs = dscratch;
  std::copy(holder->index, holder->index + holder->nnz, ccols);
  std::copy(holder->value, holder->value + holder->nnz, ccoefs);
  int32_t cnnz = holder->nnz;
  double crhs = holder->rhs;
  if (divbandb_substitute_slacks(state, ws, &cnnz, ccols, ccoefs, &crhs, holder->sense, room,
                                 iscratch) == 0)
    return -1;
  return divbandb_add_counted_cut(state, limit, holder->sense, crhs, cnnz, ccols, ccoefs, count,
                                  ws->row_rhs, holder->tag, counts) == 1
             ? 2
             : -1;
}
