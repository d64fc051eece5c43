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

// These two tell which pass of divbandb_separate_flow_cover an integer-row cut came from: the
// first reads the LP row in the direction given, the second in the opposite one, with the slack
// appended when the row is a tight inequality.
constexpr int32_t kOriginFirstPass = 1;
constexpr int32_t kOriginSecondPass = 2;
// Origins of the one-row entry: the row, and the row rewritten with bounds,
// in the first and in the opposite direction.
constexpr int32_t kOriginRow = 4;
constexpr int32_t kOriginRewritten = 5;
constexpr int32_t kOriginRowBack = 6;
constexpr int32_t kOriginRewrittenBack = 7;

// The test works by exclusion, so a class outside these five counts as a flow row.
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
  // Slack columns are numbered after the structural ones: with n = 100 the slack of row 7 is
  // column 107.
  const int32_t n = s->lp.ncols;
  int32_t at = -1;
  for (int32_t e = 0; e < h->nnz; ++e)
    if (h->index[e] == n + v) at = e;
  if (at < 0) return;
  double q = h->value[at];
  // The slack entry goes out before the row is merged in, which frees its place for a new column
  // even in a full holder.
  for (int32_t e = at + 1; e < h->nnz; ++e) {
    h->index[e - 1] = h->index[e];
    h->value[e - 1] = h->value[e];
  }
  --h->nnz;
  if (std::fabs(q) > s->zero_tol) {
    // The row holds cols . coefs = rhs with its slack entry among them;
    // the slack is sign (rhs - a x).
    q *= divbandb_slack_sign(s, n + v);
    // Putting s = rhs - a x into the cut moves q rhs to the right and takes q a from the
    // coefficients. For the row 2x + 3y <= 12 and the cut x + 0.5 s <= 5, the right-hand side
    // becomes 5 - 6 = -1, x gets 1 - 1 = 0 and y gets -1.5.
    h->rhs -= q * rhs;
    for (int32_t i = 0; i < nnz; ++i) {
      // The row passed in may still carry the appended slack; merging that entry would bring back
      // the column just removed.
      if (cols[i] == n + v) continue;
      int32_t e = 0;
      while (e < h->nnz && h->index[e] != cols[i]) ++e;
      if (e == h->nnz) {
        if (h->nnz >= h->capacity) continue;
        h->index[e] = cols[i];
        // A new column starts at 0, so the subtraction below serves old and new entries alike.
        h->value[e] = 0.0;
        ++h->nnz;
      }
      h->value[e] -= q * coefs[i];
    }
  }
  // Cancelled entries are squeezed out in place, keeping the order; m never passes e, so no unread
  // entry is overwritten.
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
  // The value is right-hand side less activity for both inequality senses, without the sign that
  // slack entries of a cut carry. A slack of -0.5 violates a <= row by 0.5, and a slack of 0.5
  // violates a >= row by 0.5.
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

namespace {

// The call of an entry's turns over row dir * sum coefs x <= dir * rhs.
RowEntryCall entry_call(int32_t lp_row, int32_t k, int32_t* cols, double* coefs, double rhs,
                        double* x, const double* slacks, CutWorkspace* ws, BestCutSlot* holder,
                        double min_violation, int32_t cut_level) {
  // Zeroing leaves unset scratch null with length 0, and mode at 0. A slack_row of 0 would name
  // row 0, so both entries set it to -1 themselves.
  RowEntryCall e{};
  e.lp_row = lp_row;
  e.k = k;
  e.cols = cols;
  e.coefs = coefs;
  e.rhs = rhs;
  e.x = x;
  e.slacks = slacks;
  e.ws = ws;
  e.holder = holder;
  e.min_violation = min_violation;
  e.cut_level = cut_level;
  return e;
}

// One turn of a row entry: the table's row-entry families in its order,
// each in the turns the entry offers it.
void run_entry_turn(BnbState* state, RowEntryCall* e, int32_t cut_level) {
  // The flow mark lives for one turn only, and the table's order matters: a family is held back by
  // it only when the marking family stands earlier in the table.
  const CutFamilyTable table = divbandb_cut_family_table();
  bool flow = false;
  for (int32_t i = 0; i < table.count; ++i) {
    const CutFamilyRow& f = table.rows[i];
    if (!divbandb_cut_family_due(f, CUT_STAGE_ROW_ENTRY, cut_level)) continue;
    // A family is skipped when it asks for a turn bit that this turn does not offer; one that asks
    // for none passes in either turn.
    if ((f.rules & CUT_RULE_TURNS & ~e->turns) != 0) continue;
    if ((f.rules & CUT_RULE_UNLESS_FLOW) != 0 && flow) continue;
    CutFamilyCall call{};
    call.row = &f;
    call.lp_row = e->lp_row;
    call.row_entry = e;
    // Running is not enough to set the mark: the family must also have reported a cut taken.
    if (f.run(state, &call) == CUT_RUN_TAKEN && (f.rules & CUT_RULE_MARKS_FLOW) != 0)
      flow = true;
  }
}

}  // namespace

CutRunResult divbandb_run_entry_integer_row(BnbState* state, CutFamilyCall* call) {
  RowEntryCall& e = *call->row_entry;
  // e.k counts the appended slack, if there is one, so the dispatcher sees the row as an equality
  // with its slack among the entries.
  const int got = divbandb_separate_integer_row(
      e.dir, e.coefs, e.cols, e.k, e.rhs, e.x, e.slacks, e.cut, e.integer.d, e.integer.dlen,
      e.integer.i, e.integer.ilen, e.cut_level, e.min_violation, 1e-6, state->lp.ncols, state,
      e.holder, e.mode, 0, e.source_row, e.ws, e.origin);
  // The slack the entry appended for the dispatcher leaves its cut again.
  if (e.slack_row >= 0 && e.holder->sense != 0)
    divbandb_remove_row_slack(state, e.holder, e.slack_row, e.k, e.cols, e.coefs, e.rhs, e.x,
                              e.ws);
  // The result reports this run alone, while the slack removal above looks at the holder, which
  // may still keep a cut from an earlier turn. Such a cut without the slack passes through
  // unchanged.
  return got != 0 ? CUT_RUN_TAKEN : CUT_RUN_NOTHING;
}

CutRunResult divbandb_run_entry_flow_cover(BnbState* state, CutFamilyCall* call) {
  RowEntryCall& e = *call->row_entry;
  // The position map comes apart from the flow scratch because the two entries place it
  // differently: at the end of the ints for an LP row, at their start for a handed-over row.
  return divbandb_build_flow_cover(state, e.ws, e.dir, e.k, e.cols, e.coefs, e.rhs, e.x, e.slacks,
                                   e.flow.d, e.flow.dlen, e.flow.i, e.flow.ilen, e.pos_map,
                                   e.min_violation, e.holder, e.substitute_slacks) != 0
             ? CUT_RUN_TAKEN
             : CUT_RUN_NOTHING;
}

CutRunResult divbandb_run_entry_knapsack_flow_cover(BnbState* state, CutFamilyCall* call) {
  RowEntryCall& e = *call->row_entry;
  return divbandb_separate_knapsack_flow_cover(state, e.ws, e.x, e.slacks, e.k, e.dir, e.cols,
                                               e.coefs, e.rhs, e.knapsack_flow.d,
                                               e.knapsack_flow.dlen, e.knapsack_flow.i,
                                               e.knapsack_flow.ilen, e.min_violation,
                                               e.holder) != 0
             ? CUT_RUN_TAKEN
             : CUT_RUN_NOTHING;
}

// The row's nonzero entries rewritten with bounds for the flow families
// (divbandb_classify_row_for_flow), then through the dispatcher. Scratch:
// rewrite.d 3k entries (the rewritten coefficients, the cut, the
// dispatcher's work), rewrite.i n + 2k (the position map, the rewritten
// columns, the dispatcher's ints).
CutRunResult divbandb_run_entry_rewritten_row(BnbState* state, CutFamilyCall* call) {
  RowEntryCall& e = *call->row_entry;
  const int32_t n = state->lp.ncols;
  const int32_t k = e.k;
  double* dscratch = e.rewrite.d;
  int32_t* iscratch = e.rewrite.i;
  // With k = 5 and n = 100 this asks for 15 doubles and 110 ints. An entry that lends no rewrite
  // scratch ends here too.
  if (dscratch == nullptr || iscratch == nullptr || e.rewrite.dlen < 3 * k ||
      e.rewrite.ilen < n + 2 * k)
    return CUT_RUN_NOTHING;
  // The rewrite works in place, so it gets a copy; the entry's own cols and coefs must stay intact
  // for later families and for the opposite direction.
  int32_t* rcols = iscratch + n;
  double* rcoefs = dscratch;
  int32_t rk = 0;
  for (int32_t i = 0; i < k; ++i) {
    if (std::fabs(e.coefs[i]) <= state->zero_tol) continue;
    rcols[rk] = e.cols[i];
    rcoefs[rk] = e.coefs[i];
    ++rk;
  }
  double rb = e.rhs;
  // Only a row that was really changed goes on, since an unchanged one would repeat the search on
  // the row itself. The map at the start of iscratch must be zero here.
  if (divbandb_classify_row_for_flow(state, e.ws, &rk, e.dir, rcols, rcoefs, &rb, e.x, iscratch,
                                     0) != ROWREWRITE_DONE ||
      rk == 0)
    return CUT_RUN_NOTHING;
  return divbandb_separate_integer_row(e.dir, rcoefs, rcols, rk, rb, e.x, e.slacks, dscratch + k,
                                       dscratch + 2 * k, e.rewrite.dlen - 2 * k,
                                       iscratch + n + k, e.rewrite.ilen - n - k, e.cut_level,
                                       e.min_violation, 1e-6, n, state, e.holder, e.mode, 0, -1,
                                       e.ws, e.rewrite_origin) != 0
             ? CUT_RUN_TAKEN
             : CUT_RUN_NOTHING;
}

int divbandb_separate_flow_cover(BnbState* state, int32_t v, int32_t limit, int32_t* count,
                                 int32_t D, int32_t nnz, int32_t* cols, double* coefs, double rhs,
                                 double* x, CutWorkspace* ws, double min_violation,
                                 int32_t cut_level, int32_t slack_pass, BestCutSlot* holder,
                                 int32_t own_holder, CutFamilyCounts* counts, double* dscratch,
                                 int32_t dscratch_len, int32_t* iscratch, int32_t iscratch_len) {
  if (state == nullptr || ws == nullptr || holder == nullptr) return 0;
  if (own_holder != 0) {
    // A sense of 0 marks the holder as empty. Without own_holder the previous candidate stays, so
    // several calls can compete for one holder.
    holder->sense = 0;
    holder->violation = 0.0;
    holder->nnz = 0;
  }
  const int32_t n = state->lp.ncols;
  const double* slacks = state->snapshot.slacks;
  // The cut first, the dispatcher's scratch after it.
  if (dscratch == nullptr || dscratch_len <= nnz + 1) return 0;
  // The cut gets nnz + 1 places because the second pass may append the slack. With nnz = 10 the
  // work space starts at entry 11.
  double* work = dscratch + nnz + 1;
  const int32_t dlen = dscratch_len - nnz - 1;
  const bool equality = state->lp.row_sense[v] == BB_SENSE_E;
  const bool held_equal = (state->lp.row_flags[v] & BB_ROW_MAKE_EQUAL) != 0;
  const bool flow_row = state->lp.row_type != nullptr && flow_class(state->lp.row_type[v]);
  // The integer-row cuts are done with the scratch when the flow covers
  // run: they take it, the position map of their slack substitution at the
  // end.
  const bool map = iscratch != nullptr && iscratch_len > n;
  RowEntryCall e =
      entry_call(v, nnz, cols, coefs, rhs, x, slacks, ws, holder, min_violation, cut_level);
  e.cut = dscratch;
  e.integer = {work, dlen, iscratch, iscratch_len};
  // The map takes the last n ints: with 250 ints and n = 100 the flow cover works in 0 to 149 and
  // the map in 150 to 249. The families can share one buffer because they run one after another
  // and leave their result in the holder.
  e.flow = {work, dlen, iscratch, map ? iscratch_len - n : 0};
  e.pos_map = map ? iscratch + iscratch_len - n : nullptr;
  e.substitute_slacks = 1;
  e.knapsack_flow = {work, dlen, iscratch, iscratch_len};
  // LP rows are coded from -2 downwards, row 3 as -5, which keeps them apart from the -1 of a row
  // that is not an LP row.
  e.source_row = -2 - v;
  e.slack_row = -1;
  e.dir = D;
  for (int32_t pass = 0; pass < 2; ++pass) {
    e.origin = pass == 0 ? kOriginFirstPass : kOriginSecondPass;
    e.turns = CUT_RULE_INTEGER_TURN;
    if (flow_row) e.turns |= CUT_RULE_FLOW_TURN;
    // The knapsack flow cover is not offered once the slack has been appended.
    if (flow_row && e.slack_row < 0) e.turns |= CUT_RULE_KNAPSACK_FLOW_TURN;
    run_entry_turn(state, &e, cut_level);
    if (pass == 1) break;
    // An equality bounds the activity from both sides, so its second pass just flips the direction
    // and needs no slack.
    if (equality || held_equal) {
      e.dir = -D;
    } else if (D == 1 && slack_pass != 0 && slacks != nullptr &&
               std::fabs(slacks[v]) <= state->cuts.tol) {
      // With its slack an inequality becomes an equality, which may then be read in direction -1.
      // The caller's arrays are written at position nnz, hence their one spare place; the caller's
      // own count stays as it was.
      cols[e.k] = n + v;
      coefs[e.k] = divbandb_slack_entry_coef(state, n + v, 1.0);
      ++e.k;
      e.slack_row = v;
      e.dir = -1;
    } else {
      break;
    }
  }
  // With a shared holder the candidate is left there for the caller to file.
  if (own_holder == 0 || holder->sense == 0 || !(holder->violation > min_violation)) return 0;
  // The right-hand side is finished in a copy, so from here on crhs, not holder->rhs, belongs to
  // the entries. A nonzero return leads to one more run, whose result is ignored.
  double crhs = holder->rhs;
  if (divbandb_finish_cut_row(holder->nnz, holder->value, nullptr, &crhs, holder->index,
                              holder->sense, 1e-6, state, ws) != 0)
    (void)divbandb_finish_cut_row(holder->nnz, holder->value, nullptr, &crhs, holder->index,
                                  holder->sense, 1e-6, state, ws);
  const int r = divbandb_add_counted_cut(state, limit, holder->sense, crhs, holder->nnz,
                                         holder->index, holder->value, count, ws->row_rhs,
                                         holder->tag, counts);
  if (r != 1) return 0;
  // The row is marked only after its cut has really been filed.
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
  // When the scratch is too short no family runs, but the holder is still examined below.
  if (dscratch1 != nullptr && dscratch1_len > 2 * k && third) {
    RowEntryCall e =
        entry_call(-1, k, cols, coefs, b, x, slacks, ws, holder, min_violation, cut_level);
    e.cut = dscratch1;
    // No slack is ever appended here, so the cut needs just k places and the dispatcher works
    // behind it.
    e.integer = {dscratch1 + k, dscratch1_len - k, iscratch3 + n, iscratch3_len - n};
    e.flow = {dscratch1, dscratch1_len, iscratch3 + n, iscratch3_len - n};
    e.pos_map = iscratch3;
    e.substitute_slacks = 0;
    e.knapsack_flow = e.flow;
    // The rewrite gets the ints from their start, as it needs the zeroed map in the first n.
    e.rewrite = {dscratch1, dscratch1_len, iscratch3, iscratch3_len};
    e.source_row = -1;
    e.slack_row = -1;
    for (int32_t turn = 0; turn < (both_dirs != 0 ? 2 : 1); ++turn) {
      e.dir = turn == 0 ? D : -D;
      e.mode = turn;
      e.origin = turn == 0 ? kOriginRow : kOriginRowBack;
      e.rewrite_origin = turn == 0 ? kOriginRewritten : kOriginRewrittenBack;
      // The turn bits are set afresh in each direction, and the rewritten row is offered even when
      // skip_integer drops the plain one.
      e.turns = CUT_RULE_REWRITE_TURN;
      if (skip_integer == 0) e.turns |= CUT_RULE_INTEGER_TURN;
      // The length of dscratch2 decides which flow families are offered: k entries for the flow
      // cover, 2k for the knapsack flow cover, the latter in the first direction only.
      if (dscratch2_len >= k) e.turns |= CUT_RULE_FLOW_TURN;
      if (turn == 0 && dscratch2_len >= 2 * k) e.turns |= CUT_RULE_KNAPSACK_FLOW_TURN;
      run_entry_turn(state, &e, cut_level);
    }
  }
  // The holder is not emptied on entry, so a good enough cut from an earlier call also passes this
  // test.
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
  // The room is the smaller of both buffers: with n = 100, 260 ints and 200 doubles it is min(200,
  // 160) = 160.
  if (holder->sense == 0 || dscratch == nullptr || holder->nnz > room) return -1;
  int32_t* ccols = iscratch + n;
  double* ccoefs = dscratch;
  // The substitution rewrites in place, so it works on a copy and the holder keeps its cut with
  // the slack entries.
  std::copy(holder->index, holder->index + holder->nnz, ccols);
  std::copy(holder->value, holder->value + holder->nnz, ccoefs);
  int32_t cnnz = holder->nnz;
  double crhs = holder->rhs;
  // One slack can turn into many row entries, so the cut may grow up to room; a return of 0 gives
  // the cut up.
  if (divbandb_substitute_slacks(state, ws, &cnnz, ccols, ccoefs, &crhs, holder->sense, room,
                                 iscratch) == 0)
    return -1;
  return divbandb_add_counted_cut(state, limit, holder->sense, crhs, cnnz, ccols, ccoefs, count,
                                  ws->row_rhs, holder->tag, counts) == 1
             ? 2
             : -1;
}
