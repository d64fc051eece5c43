// The separation stages of one cut pass, and their families as the cut
// table runs them. Stage A runs the structure-wide families, then the row
// families over the row order until the first row of a class it does not
// separate, then the families after the rows; stage B walks on from there
// with the flow paths, the row families and the aggregation of rows. Each
// part runs the rows of its stage in the cut table from the top.
#include "bnb/cuts/divbandb_separation_stages.h"

#include <algorithm>
#include <new>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_aggregate_rows.h"
#include "bnb/cuts/divbandb_binary_row.h"
#include "bnb/cuts/divbandb_cliques.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/cuts/divbandb_column_coefs.h"
#include "bnb/cuts/divbandb_columns.h"
#include "bnb/cuts/divbandb_disaggregation.h"
#include "bnb/cuts/divbandb_finish_cut_row.h"
#include "bnb/cuts/divbandb_flow_paths.h"
#include "bnb/cuts/divbandb_gub_covers.h"
#include "bnb/cuts/divbandb_integer_row.h"
#include "bnb/cuts/divbandb_onebin_cut.h"
#include "bnb/cuts/divbandb_refused_rows.h"
#include "bnb/cuts/divbandb_row_cut_entry.h"
#include "bnb/cuts/divbandb_row_rewrite.h"
#include "bnb/cuts/divbandb_substitute_bounds.h"
#include "bnb/cuts/divbandb_substitute_slacks.h"
#include "bnb/cuts/divbandb_wh_cut.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/callback.h"
#include "clib/base/lmatrix.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"
#include "mipbase/mip_level_bits.h"

namespace {

constexpr int32_t kFlowPathCap = 50;
constexpr int32_t kProgressEvery = 100;
constexpr int32_t kProgressLocation = 5;
// The integer-row dispatcher's origin for a row rewritten through its bounds.
constexpr int32_t kOriginBoundRewrite = 13;

// A family that is not available found nothing; any other code is an error.
int family_error(int rc) { return rc == QVERR_NOT_AVAILABLE ? 0 : rc; }

int32_t room_left(const SeparationStageArgs* a, int32_t stage_added) {
  return a->room - a->reserve - stage_added;
}

// The row's unfixed columns and its right-hand side net of the fixed ones.
int32_t build_row(const BnbState* s, const SeparationStageArgs* a, int32_t v) {
  const LMatrix* rm = s->lp.row_matrix;
  const CutWorkspace* ws = a->ctx.ws;
  int32_t k = 0;
  for (int32_t e = rm->start[v]; e < rm->start[v + 1]; ++e) {
    const int32_t j = rm->index[e];
    if (ws->lower[j] == ws->upper[j] || rm->value[e] == 0.0) continue;
    a->iwork[k] = j;
    a->dwork[k] = rm->value[e];
    ++k;
  }
  return k;
}

// The row entry on row v (both orientations where the row asks for them),
// its best candidate filed and counted. 1 when a cut was filed.
int separate_row(BnbState* s, SeparationStageArgs* a, int32_t v, int32_t nnz, int32_t* added) {
  CutPassContext& c = a->ctx;
  const int32_t D = s->lp.row_sense[v] == BB_SENSE_G ? -1 : 1;
  // The entry writes the row's slack after its entries; the scratch lends the rest.
  return divbandb_separate_flow_cover(
      s, v, a->room - a->reserve, added, D, nnz, a->iwork, a->dwork, c.ws->row_rhs[v],
      const_cast<double*>(c.x), c.ws, c.threshold, c.cut_level, 1, c.holder, 1, c.counts,
      c.dscratch, c.dscratch_len, c.iscratch, c.iscratch_len);
}

// The one-binary family on the row built in the work arrays, in each of the
// row's orientations, when the row holds a binary and a column that is not
// binary. The cuts are counted with the disaggregation family; 1 when one
// was filed.
int separate_onebin_row(BnbState* s, SeparationStageArgs* a, int32_t v, int32_t nnz,
                        int32_t* added) {
  CutPassContext& c = a->ctx;
  const CutWorkspace* ws = c.ws;
  bool binary = false, other = false;
  for (int32_t k = 0; k < nnz; ++k) {
    const int32_t j = a->iwork[k];
    if (s->ip.col_to_int[j] >= 0 && ws->lower[j] == 0.0 && ws->upper[j] == 1.0)
      binary = true;
    else
      other = true;
  }
  if (!binary || !other || c.dscratch_len < nnz) return 0;
  const int32_t sense = s->lp.row_sense[v];
  const double signs[2] = {sense == BB_SENSE_G ? -1.0 : 1.0, -1.0};
  const int32_t orientations = sense == BB_SENSE_E ? 2 : 1;
  const double rhs = ws->row_rhs[v];
  for (int32_t o = 0; o < orientations; ++o) {
    const int32_t before = *added;
    const int got = divbandb_separate_onebin(
        s, rhs, nnz, a->iwork, a->dwork, signs[o], c.dscratch, ws->lower, ws->upper, c.x,
        c.threshold, added, a->room - a->reserve, ws->row_rhs, c.dscratch + nnz,
        c.dscratch_len - nnz, c.iscratch, c.iscratch_len);
    if (c.counts != nullptr) c.counts->count[CUTF_DISAGG] += *added - before;
    if (got == 1) return 1;
  }
  return 0;
}

// Work arrays of the aggregation for one stage call, made at its first use.
struct AggregationScratch {
  std::vector<int32_t> ints;
  std::vector<double> doubles;
  std::vector<int32_t> path;
  std::vector<int32_t> row_idx;
  std::vector<double> row_coef;
  LpColumnCoefs column_coefs;  // the LP rows by column, for the stage call
  bool ready = false;
};

// Files the holder's cut in structural columns, finished, counted by tag.
int file_holder_cut(BnbState* s, SeparationStageArgs* a, int32_t* added, int32_t* pos_map,
                    int32_t room) {
  CutPassContext& c = a->ctx;
  BestCutSlot* h = c.holder;
  if (h->sense == 0 || !(h->violation > c.threshold)) return 0;
  double rhs = h->rhs;
  int32_t nnz = h->nnz;
  if (divbandb_substitute_slacks(s, c.ws, &nnz, h->index, h->value, &rhs, h->sense,
                                 std::min(room, h->capacity), pos_map) == 0)
    return 0;
  h->nnz = nnz;
  if (divbandb_finish_cut_row(nnz, h->value, nullptr, &rhs, h->index, h->sense, 1e-6, s, c.ws) !=
      0)
    (void)divbandb_finish_cut_row(nnz, h->value, nullptr, &rhs, h->index, h->sense, 1e-6, s,
                                  c.ws);
  return divbandb_add_counted_cut(s, a->room - a->reserve, h->sense, rhs, nnz, h->index,
                                  h->value, added, c.ws->row_rhs, h->tag, c.counts) == 1
             ? 1
             : 0;
}

// Aggregation from row v (built in the work arrays, nnz entries); then the
// aggregate, or the row when nothing came of it, rewritten with bounds for
// the integer-row cuts, and the best candidate filed. *result as the
// aggregation answered.
int aggregate_row(BnbState* s, SeparationStageArgs* a, AggregationScratch* w, int32_t v,
                  int32_t D, int32_t nnz, int32_t repeat_index, int32_t mode, int32_t* added,
                  int32_t* result) {
  CutPassContext& c = a->ctx;
  CutWorkspace* ws = c.ws;
  const int32_t n = s->lp.ncols;
  if (!w->ready) {
    int64_t ni = 0, nd = 0;
    divbandb_aggregation_scratch_sizes(n, s->lp.nrows, &ni, &nd);
    if (ni > INT32_MAX || nd > INT32_MAX) return 0;
    w->ints.assign(static_cast<size_t>(ni), 0);
    w->doubles.assign(static_cast<size_t>(nd), 0.0);
    w->path.assign(1000, 0);
    w->row_idx.assign(static_cast<size_t>(n) + 1, 0);
    w->row_coef.assign(static_cast<size_t>(n) + 1, 0.0);
    divbandb_build_column_coefs(s->lp.row_matrix, s->lp.nrows, n, &w->column_coefs);
    w->ready = true;
  }
  // The row entry may have left a candidate it did not file.
  c.holder->nnz = 0;
  c.holder->sense = 0;
  c.holder->violation = 0.0;
  int32_t k = nnz;
  double rhs = ws->row_rhs[v];
  std::copy(a->iwork, a->iwork + nnz, w->row_idx.begin());
  std::copy(a->dwork, a->dwork + nnz, w->row_coef.begin());
  int32_t long_rows = 0, path_count = 0;
  AggregationCall call{};
  call.ws = ws;
  call.start_row = v;
  call.dir = D;
  call.index = w->row_idx.data();
  call.coef = w->row_coef.data();
  call.nnz = &k;
  call.capacity = n + 1;
  call.rhs = &rhs;
  call.x = const_cast<double*>(c.x);
  call.slacks = s->snapshot.slacks;
  call.dscratch = w->doubles.data();
  call.dscratch_len = static_cast<int32_t>(w->doubles.size());
  call.iscratch = w->ints.data();
  call.iscratch_len = static_cast<int32_t>(w->ints.size());
  // The repeat rounds widen the search: later rounds take more columns and rows.
  call.mode = 2 * repeat_index + (mode != 0 ? 1 : 0);
  call.slack_permission = 1;
  call.long_rows = &long_rows;
  call.path_count = &path_count;
  call.path = w->path.data();
  call.agg_limit = a->agg_limit;
  call.holder = c.holder;
  call.max_row_len = 100;
  call.restart = repeat_index > 0 ? 1 : 0;
  call.min_violation = c.threshold;
  call.cut_level = c.cut_level;
  call.cut_limit = a->room - a->reserve;
  call.count = added;
  call.counts = c.counts;
  call.column_coefs = &w->column_coefs;
  call.refused = a->refused;
  *result = divbandb_separate_aggregated_rows(s, call);
  if (*result == 2) {
    for (int32_t i = 0; i < path_count; ++i) ws->row_bytes[w->path[i]] = 1;
    return 1;
  }
  if (*result < 0) return 0;
  int32_t* pos_map = w->ints.data() + n;  // n entries, 0 between uses
  if (repeat_index == 0 || *result == AGGREGATE_WRITTEN_BACK) {
    for (int32_t variant = 0; variant <= 1; ++variant) {
      if (c.holder->sense != 0 && c.holder->violation > c.threshold) break;
      if (c.dscratch_len < 2 * k + 1 || c.iscratch_len < k + 1) break;
      int32_t* ridx = c.iscratch;
      double* rcoef = c.dscratch;
      std::copy(w->row_idx.begin(), w->row_idx.begin() + k, ridx);
      std::copy(w->row_coef.begin(), w->row_coef.begin() + k, rcoef);
      int32_t rk = k;
      double rb = rhs;
      if (divbandb_classify_row_for_flow(s, ws, &rk, D, ridx, rcoef, &rb, c.x, pos_map,
                                         variant) != ROWREWRITE_DONE ||
          rk == 0 || repeat_index != 0)
        continue;
      double* cut = c.dscratch + rk;
      // The stage's rounds meet one rewritten aggregate from several start
      // rows: at the same point, a row the families refused with an empty
      // holder is refused again.
      const int32_t double_room = c.dscratch_len - 2 * rk, int_room = c.iscratch_len - rk;
      const RefusedRowKey key{D,           rk, ridx, rcoef, rb, c.cut_level, c.threshold,
                              double_room, int_room};
      uint64_t hash = 0;
      if (a->refused != nullptr && a->refused->refused(s->cuts.separation_epoch, key, &hash))
        continue;
      const bool empty = c.holder->sense == 0;
      const uint32_t writes = c.holder->writes;
      (void)divbandb_separate_integer_row(D, rcoef, ridx, rk, rb, const_cast<double*>(c.x),
                                          s->snapshot.slacks, cut, cut + rk, double_room,
                                          c.iscratch + rk, int_room, c.cut_level, c.threshold,
                                          1e-6, n, s, c.holder, 0, 0, -1, ws, 0);
      if (a->refused != nullptr && empty && c.holder->writes == writes)
        a->refused->remember(key, hash);
    }
  }
  if (file_holder_cut(s, a, added, pos_map, n) == 1) {
    ws->row_bytes[v] = 1;
    return 1;
  }
  return 0;
}

void clear_used_in_cut(BnbState* s) {
  if (s->lp.col_flags == nullptr) return;
  for (int32_t j = 0; j < s->lp.ncols; ++j)
    s->lp.col_flags[j] = static_cast<int16_t>(s->lp.col_flags[j] & ~BB_COL_USED_IN_CUT);
}

int32_t order_length(const BnbState* s) { return s->lp.nrows; }

}  // namespace

// What a stage's walk keeps between the runs of its families.
struct CutStageState {
  int32_t gub_count = -1;   // cuts of the GUB covers; -1 when they did not run
  int32_t clique_cuts = 0;  // cuts of the clique family
  int32_t flow_paths = 0;   // cuts of the flow paths in this stage B call
  int32_t from = 0;         // stage B's positions of the row order
  int32_t to = 0;
  int32_t* row_position = nullptr;  // where the disaggregation rows leave the walk
  int32_t* agg_mark = nullptr;
  int32_t* met_aggregate = nullptr;
  AggregationScratch* agg_scratch = nullptr;
  // The position map of the variable-bound rewrite: n entries, 0 between
  // rows (the rewrite and the slack substitution give it back that way).
  std::vector<int32_t> bound_map;
};

namespace {

// A family's answer: an error ends the stage; otherwise its cuts are added
// to the stage's count.
CutRunResult counted_result(CutFamilyCall* call, int rc, int32_t found) {
  rc = family_error(rc);
  if (rc != 0) {
    call->error = rc;
    return CUT_RUN_ERROR;
  }
  *call->added += found;
  call->found = found;
  return found > 0 ? CUT_RUN_TAKEN : CUT_RUN_NOTHING;
}

// A row family that counted its cuts into *call->added itself: got 1 when
// it filed on the row, which is then marked.
CutRunResult row_result(CutFamilyCall* call, int32_t before, int got) {
  call->found = *call->added - before;
  if (got != 1) return CUT_RUN_NOTHING;
  call->args->ctx.ws->row_bytes[call->lp_row] = 1;
  return CUT_RUN_TAKEN;
}

// Runs the families of a row stage on the call's row until one files: 1
// then, -1 on an error (in *error), else 0. In stage A every family needs
// room of its own; stage B checks the room once per row.
int run_row_families(BnbState* s, const CutFamilyTable& table, CutStage stage,
                     const CutFamilyCall& base, int* error) {
  const SeparationStageArgs* a = base.args;
  for (int32_t i = 0; i < table.count; ++i) {
    const CutFamilyRow& f = table.rows[i];
    if (!divbandb_cut_family_due(f, stage, a->ctx.cut_level)) continue;
    if ((f.rules & CUT_RULE_FIRST_ROUND_ONLY) != 0 && base.repeat_index != 0) continue;
    if (stage == CUT_STAGE_ROW_A && room_left(a, *base.added) < 1) continue;
    CutFamilyCall call = base;
    call.row = &f;
    const CutRunResult r = f.run(s, &call);
    if (r == CUT_RUN_ERROR) {
      *error = call.error;
      return -1;
    }
    if (r == CUT_RUN_TAKEN) return 1;
  }
  return 0;
}

}  // namespace

CutRunResult divbandb_run_gub_covers(BnbState* s, CutFamilyCall* call) {
  int32_t found = 0;
  const int rc = divbandb_separate_gub_covers(s, &call->args->ctx, &found);
  return counted_result(call, rc, found);
}

CutRunResult divbandb_run_cliques(BnbState* s, CutFamilyCall* call) {
  int32_t found = 0;
  const int rc = divbandb_separate_cliques(s, &call->args->ctx, &found);
  return counted_result(call, rc, found);
}

CutRunResult divbandb_run_wh(BnbState* s, CutFamilyCall* call) {
  int32_t found = 0;
  const int rc = divbandb_separate_wh(s, &call->args->ctx, &found);
  return counted_result(call, rc, found);
}

CutRunResult divbandb_run_onebin_row(BnbState* s, CutFamilyCall* call) {
  const int32_t before = *call->added;
  const int got = separate_onebin_row(s, call->args, call->lp_row, call->nnz, call->added);
  return row_result(call, before, got);
}

// Rows of binaries that are not all unit, outside the plant-location rows,
// while the clique family filed nothing in this stage.
CutRunResult divbandb_run_binary_row(BnbState* s, CutFamilyCall* call) {
  SeparationStageArgs* a = call->args;
  CutWorkspace* ws = a->ctx.ws;
  const int32_t v = call->lp_row, cls = call->row_class;
  if (cls == RC_PLANTLOC || cls == RC_PLANTLOC_REV || call->stage->clique_cuts != 0)
    return CUT_RUN_NOTHING;
  bool all_binary = true, unit = true;
  for (int32_t k = 0; k < call->nnz; ++k) {
    const int32_t j = a->iwork[k];
    if (!(s->ip.col_to_int[j] >= 0 && ws->lower[j] == 0.0 && ws->upper[j] == 1.0))
      all_binary = false;
    if (a->dwork[k] > 1.0 || a->dwork[k] < -1.0) unit = false;
  }
  if (!all_binary || unit) return CUT_RUN_NOTHING;
  int32_t found = 0;
  const int rc = divbandb_separate_binary_row(s, &a->ctx, v, call->nnz, a->iwork, a->dwork,
                                              ws->row_rhs[v], &found);
  const CutRunResult r = counted_result(call, rc, found);
  if (r == CUT_RUN_TAKEN) ws->row_bytes[v] = 1;
  return r;
}

CutRunResult divbandb_run_plant_location(BnbState* s, CutFamilyCall* call) {
  SeparationStageArgs* a = call->args;
  CutWorkspace* ws = a->ctx.ws;
  const int32_t v = call->lp_row, cls = call->row_class;
  if (cls != RC_PLANTLOC && cls != RC_PLANTLOC_REV) return CUT_RUN_NOTHING;
  int32_t found = 0;
  const int rc = divbandb_separate_plant_location(s, &a->ctx, v, call->nnz, a->iwork, a->dwork,
                                                  ws->row_rhs[v], &found);
  const CutRunResult r = counted_result(call, rc, found);
  if (r == CUT_RUN_TAKEN) ws->row_bytes[v] = 1;
  return r;
}

// Stage B's row entry: the integer-row families and the flow covers on the
// row, its best candidate filed under the candidate's own tag.
CutRunResult divbandb_run_row_entry(BnbState* s, CutFamilyCall* call) {
  const int32_t before = *call->added;
  const int got = separate_row(s, call->args, call->lp_row, call->nnz, call->added);
  return row_result(call, before, got);
}

namespace {

// Knapsack rows over GUB groups are left to the GUB covers once these have
// filed ten cuts in the pass.
bool left_to_gub_covers(int32_t cls, int32_t gub_count) {
  if (gub_count < 10) return false;
  return cls == RC_KNAP || cls == RC_KNAP_GROUP || cls == RC_PLANTLOC || cls == RC_KNAP_ONE ||
         cls == RC_PLANTLOC_REV;
}

}  // namespace

namespace {

// The flow cover entry leaves the pure binary rows of these classes alone.
bool flow_cover_class(int32_t cls) {
  return cls != RC_IKNAP && cls != RC_GUB && cls != RC_GLB && cls != RC_GUB_REV &&
         cls != RC_GLB_REV;
}

}  // namespace

// The row's candidates, all into the pass's one best-candidate record: in
// the first orientation the flow cover entry (the integer-row families on
// the row as given, the flow covers, and the row turned round where it asks
// for it), then in each orientation the integer-row families on the row
// rewritten through its bounds (its continuous columns replaced by their
// simple bounds or by the binaries of their variable upper bounds, its
// general integers at a bound by that bound). A candidate above the
// threshold leaves the other orientation out. The record's candidate is
// filed in structural columns, once for the row.
CutRunResult divbandb_run_row_candidates(BnbState* s, CutFamilyCall* call) {
  SeparationStageArgs* a = call->args;
  CutPassContext& c = a->ctx;
  CutWorkspace* ws = c.ws;
  CutStageState* st = call->stage;
  const int32_t v = call->lp_row, cls = call->row_class, nnz = call->nnz;
  const int32_t n = s->lp.ncols;
  BestCutSlot* h = c.holder;
  h->nnz = 0;
  h->sense = 0;
  h->violation = 0.0;
  const bool flow = flow_cover_class(cls);
  // The double scratch: the rewritten row, the dispatcher's cut, its work;
  // the int scratch: the rewritten row's columns, the dispatcher's ints.
  const bool rewrite = cls != RC_GUB && cls != RC_GUB_REV &&
                       !left_to_gub_covers(cls, st->gub_count) &&
                       c.dscratch_len >= 3 * nnz + 1 && c.iscratch_len >= nnz + 1;
  if (!flow && !rewrite) return CUT_RUN_NOTHING;
  if (st->bound_map.size() < static_cast<size_t>(n)) st->bound_map.assign(n, 0);
  int32_t* map = st->bound_map.data();
  const int32_t sense = s->lp.row_sense[v];
  const int32_t D = sense == BB_SENSE_G ? -1 : 1;
  const bool both = sense == BB_SENSE_E ||
                    (s->lp.row_flags != nullptr && (s->lp.row_flags[v] & BB_ROW_MAKE_EQUAL) != 0);
  for (int32_t turn = 0; turn < (both ? 2 : 1); ++turn) {
    if (h->sense != 0 && h->violation > c.threshold) break;
    const int32_t dir = turn == 0 ? D : -D;
    // The entry may append the row's slack after its nnz entries; the
    // rewrite copies the nnz entries of the row alone.
    if (turn == 0 && flow)
      (void)divbandb_separate_flow_cover(
          s, v, a->room - a->reserve, call->added, D, nnz, a->iwork, a->dwork, ws->row_rhs[v],
          const_cast<double*>(c.x), ws, c.threshold, c.cut_level, 1, h, 0, c.counts, c.dscratch,
          c.dscratch_len, c.iscratch, c.iscratch_len);
    if (!rewrite) continue;
    int32_t* ridx = c.iscratch;
    double* rcoef = c.dscratch;
    std::copy(a->iwork, a->iwork + nnz, ridx);
    std::copy(a->dwork, a->dwork + nnz, rcoef);
    int32_t rk = nnz;
    double rb = ws->row_rhs[v];
    if (divbandb_substitute_variable_bounds(s, &rk, dir, ridx, rcoef, &rb, ws, c.x, v, map) !=
            0 ||
        rk == 0)
      continue;
    // The rewritten row is an inequality implied by the LP row, not the row
    // itself: it goes in without a source row, so no family reads it as an
    // equality.
    double* cut = c.dscratch + rk;
    (void)divbandb_separate_integer_row(dir, rcoef, ridx, rk, rb, const_cast<double*>(c.x),
                                        s->snapshot.slacks, cut, cut + rk,
                                        c.dscratch_len - 2 * rk, c.iscratch + rk,
                                        c.iscratch_len - rk, c.cut_level, c.threshold, 1e-6, n,
                                        s, h, 0, 0, -1, ws, kOriginBoundRewrite);
  }
  // A row whose record holds a candidate is done, filed or not.
  if (h->sense != 0 && h->violation > c.threshold) ws->row_bytes[v] = 1;
  const int32_t before = *call->added;
  const int got = file_holder_cut(s, a, call->added, map, n);
  return row_result(call, before, got);
}

// Cuts filed here count even when the family then fails.
CutRunResult divbandb_run_disaggregation_rows(BnbState* s, CutFamilyCall* call) {
  int32_t found = 0;
  const int rc = family_error(
      divbandb_separate_disaggregation_rows(s, &call->args->ctx, call->stage->row_position,
                                            &found));
  *call->added += found;
  call->found = found;
  if (rc != 0) {
    call->error = rc;
    return CUT_RUN_ERROR;
  }
  return found > 0 ? CUT_RUN_TAKEN : CUT_RUN_NOTHING;
}

CutRunResult divbandb_run_disaggregation_columns(BnbState* s, CutFamilyCall* call) {
  int32_t found = 0;
  const int rc = divbandb_separate_disaggregation(s, &call->args->ctx, &found);
  return counted_result(call, rc, found);
}

CutRunResult divbandb_run_flow_paths(BnbState* s, CutFamilyCall* call) {
  SeparationStageArgs* a = call->args;
  CutStageState* st = call->stage;
  int32_t found = 0;
  const int rc = divbandb_separate_flow_paths(s, &a->ctx, st->from, st->to, a->agg_limit, &found);
  const CutRunResult r = counted_result(call, rc, found);
  if (r != CUT_RUN_ERROR) st->flow_paths += found;
  return r;
}

// Rows with fewer continuous columns than the aggregation limit, while the
// flow paths have room, aggregated in each of their orientations.
CutRunResult divbandb_run_aggregation(BnbState* s, CutFamilyCall* call) {
  SeparationStageArgs* a = call->args;
  CutStageState* st = call->stage;
  const int32_t v = call->lp_row, nnz = call->nnz;
  int32_t continuous = 0;
  for (int32_t k = 0; k < nnz; ++k)
    if (s->ip.col_to_int[a->iwork[k]] < 0) ++continuous;
  if (continuous >= s->cuts.agg_limit || st->flow_paths >= kFlowPathCap) return CUT_RUN_NOTHING;
  if (*st->agg_mark == 0) *st->agg_mark = -1;
  const int32_t before = *call->added;
  // An equality is aggregated in both orientations.
  const int32_t D = s->lp.row_sense[v] == BB_SENSE_G ? -1 : 1;
  int filed = 0;
  for (int32_t o = 0; o < (s->lp.row_sense[v] == BB_SENSE_E ? 2 : 1); ++o) {
    int32_t result = -1;
    filed = aggregate_row(s, a, st->agg_scratch, v, o == 0 ? D : -D, nnz, call->repeat_index,
                          call->mode, call->added, &result);
    if (result >= 0) *st->met_aggregate = 1;
    if (result == 2) *st->agg_mark = std::max(*st->agg_mark, 1);
    if (filed != 0 || room_left(a, *call->added) < 1) break;
  }
  call->found = *call->added - before;
  return filed != 0 ? CUT_RUN_TAKEN : CUT_RUN_NOTHING;
}

int32_t divbandb_stage_a_row_rule(int32_t cls) {
  switch (cls) {
    case RC_DISAGG: case RC_MIXED_BIN: case RC_MIXED: case RC_REDUNDANT: case RC_SWITCH:
    case RC_CONT: case RC_INT_CONT: case RC_NLP: case RC_DISAGG_EXACT: case RC_BIN_MIN_TIGHT:
    case RC_BIN_MAX_TIGHT: case RC_CONT_EQUAL: case RC_DISAGG_LOOSE:
      return 1;
    case RC_GUB: case RC_SINGLETON: case RC_GUB_REV:
      return 2;
    default:
      return 0;
  }
}

int divbandb_separation_stage_a(BnbState* s, SeparationStageArgs* a, int32_t* added,
                                int* error) {
  *added = 0;
  *error = 0;
  if (a->room <= 0) return 0;
  CutPassContext& c = a->ctx;
  CutWorkspace* ws = c.ws;
  const int32_t m = s->lp.nrows;
  std::fill(ws->row_bytes, ws->row_bytes + m, 0);
  c.added = added;
  c.limit = a->room - a->reserve;
  const CutFamilyTable table = divbandb_cut_family_table();
  CutStageState st;
  CutFamilyCall base{};
  base.args = a;
  base.stage = &st;
  base.added = added;
  base.lp_row = -1;

  // Structure-wide families. Past the search's deadline no family starts:
  // what the stage filed stands, and the pass loop ends on the deadline.
  for (int32_t i = 0; i < table.count; ++i) {
    const CutFamilyRow& f = table.rows[i];
    if (!divbandb_cut_family_due(f, CUT_STAGE_STRUCTURE, c.cut_level)) continue;
    if (bandb_time_is_up(s)) return 1;
    if ((f.rules & CUT_RULE_NEEDS_KNAPSACK_ROWS) != 0 &&
        !(a->knap_rows > 0 && a->repeat_flag == 0 && room_left(a, *added) >= 1 &&
          a->fruitless_prev == 0 && a->gub_allowed != 0))
      continue;
    CutFamilyCall call = base;
    call.row = &f;
    if (f.run(s, &call) == CUT_RUN_ERROR) {
      *error = call.error;
      return 0;
    }
    if ((f.rules & CUT_RULE_COUNTS_GUB_COVERS) != 0) st.gub_count = call.found;
    if ((f.rules & CUT_RULE_COUNTS_CLIQUES) != 0) st.clique_cuts = call.found;
    if ((f.rules & CUT_RULE_ENDS_STAGE_ALONE) != 0 && c.cut_level == f.bit) return 1;
  }

  // Row loop up to the first row of a class the stage does not separate.
  const int32_t len = order_length(s);
  int32_t p0 = len;
  for (int32_t pos = 0; pos < len; ++pos) {
    if (bandb_time_is_up(s)) return 1;
    const int32_t v = ws->row_order[pos];
    const int32_t cls = s->lp.row_type != nullptr ? s->lp.row_type[v] : 0;
    const int32_t rule = divbandb_stage_a_row_rule(cls);
    if (rule == 1) {
      p0 = pos;
      break;
    }
    if (rule == 2) continue;
    // Knapsack rows over GUB groups are left to the GUB covers once they
    // have filed more than ten cuts in this pass.
    if (st.gub_count > 10 && s->lp.row_flags != nullptr &&
        (s->lp.row_flags[v] & BB_ROW_GUB_SHARED) != 0)
      continue;
    const int32_t nnz = build_row(s, a, v);
    if (nnz == 0) continue;
    CutFamilyCall call = base;
    call.lp_row = v;
    call.nnz = nnz;
    call.row_class = cls;
    if (run_row_families(s, table, CUT_STAGE_ROW_A, call, error) < 0) return 0;
  }
  clear_used_in_cut(s);

  // The families after the rows (disaggregation by rows and over the
  // bounded columns): their cuts are not the stage's own in the repeat
  // rules below.
  int32_t p1 = p0;
  int32_t disagg = 0;
  st.row_position = &p1;
  for (int32_t i = 0; i < table.count; ++i) {
    const CutFamilyRow& f = table.rows[i];
    if (!divbandb_cut_family_due(f, CUT_STAGE_AFTER_ROWS, c.cut_level)) continue;
    if (bandb_time_is_up(s)) return 1;
    if ((f.rules & CUT_RULE_AFTER_FRUITFUL_PASS) != 0 && a->fruitless_prev != 0) continue;
    CutFamilyCall call = base;
    call.row = &f;
    // Counted at once: the next family files against the same room.
    const CutRunResult r = f.run(s, &call);
    if (r == CUT_RUN_ERROR) {
      *error = call.error;
      return 0;
    }
    disagg += call.found;
    if ((f.rules & CUT_RULE_CLEARS_COLUMN_MARKS) != 0) clear_used_in_cut(s);
  }

  // Stage B and its repeats, at one point: what their aggregations learn of
  // refused rows serves every round.
  if (bandb_time_is_up(s)) return 1;
  RefusedRows refused;
  struct Lend {
    SeparationStageArgs* a;
    ~Lend() { a->refused = nullptr; }
  } lend{a};
  a->refused = &refused;
  auto stage_cuts = [&]() { return *added - disagg; };
  int32_t agg_mark = 0, met = 0;
  const int32_t before_b = *added;
  int got = divbandb_separation_stage_b(s, a, p1, len, added, 0, 0, &agg_mark, &met, error);
  if (*error != 0) return 0;
  const int32_t J0 = stage_cuts();
  bool prepare = (got != 0 && (J0 >= 5 || a->at_root == 0)) ||
                 (J0 >= 5 && (c.threshold >= 10 * c.floor || J0 >= 10));
  (void)before_b;
  if (!prepare) {
    int32_t mode = 1;
    for (int32_t r = 1; r <= 3; ++r) {
      if (r == 1 && met == 0) continue;
      int32_t met_r = 0;
      got = divbandb_separation_stage_b(s, a, p1, len, added, r, mode, &agg_mark, &met_r, error);
      if (*error != 0) return 0;
      mode = 1 - mode;
      if (stage_cuts() >= 5 || (got != 0 && a->at_root == 0) || r == 3) break;
    }
  }
  if (stage_cuts() <= 3) {
    // Repeat rounds with the variable upper-bound links switched to later
    // switch rows whose binaries sit no higher at the point, while a link
    // still moves (each moves to a later row only, so this ends).
    std::vector<int32_t> marks;
    try {
      marks.assign(static_cast<size_t>(s->lp.ncols), 0);
    } catch (const std::bad_alloc&) {
      *error = QVERR_NO_MEMORY;
      return 0;
    }
    while (divbandb_prepare_repeat_round(s, ws, c.x, marks.data()) != 0) {
      ++s->cuts.separation_epoch;  // the links moved
      int32_t met_r = 0;
      (void)divbandb_separation_stage_b(s, a, p1, len, added, 1, 1, &agg_mark, &met_r, error);
      if (*error != 0) return 0;
    }
  }
  if (stage_cuts() < 10 && p1 != p0 && a->at_root != 0) {
    int32_t met0 = 0;
    (void)divbandb_separation_stage_b(s, a, p0, p1, added, 0, 0, &agg_mark, &met0, error);
    if (*error != 0) return 0;
    for (int32_t r = 1; r <= 3 && stage_cuts() < 3; ++r) {
      if (r == 1 && met0 == 0) continue;
      int32_t met_r = 0;
      (void)divbandb_separation_stage_b(s, a, p0, p1, added, r, 1, &agg_mark, &met_r, error);
      if (*error != 0) return 0;
    }
  }
  if (agg_mark > 0 && s->cuts.agg_limit < 50) s->cuts.agg_limit *= 2;
  else if (agg_mark < 0 && s->cuts.agg_limit > 10) s->cuts.agg_limit /= 2;
  return 1;
}

int divbandb_separation_stage_b(BnbState* s, SeparationStageArgs* a, int32_t from, int32_t to,
                                int32_t* added, int32_t repeat_index, int32_t mode,
                                int32_t* agg_mark, int32_t* met_aggregate, int* error) {
  CutWorkspace* ws = a->ctx.ws;
  *met_aggregate = 0;
  const int32_t start = *added;
  const CutFamilyTable table = divbandb_cut_family_table();
  AggregationScratch agg_scratch;
  CutStageState st;
  st.from = from;
  st.to = to;
  st.agg_mark = agg_mark;
  st.met_aggregate = met_aggregate;
  st.agg_scratch = &agg_scratch;
  CutFamilyCall base{};
  base.args = a;
  base.stage = &st;
  base.added = added;
  base.lp_row = -1;
  base.repeat_index = repeat_index;
  base.mode = mode;
  for (int32_t i = 0; i < table.count; ++i) {
    const CutFamilyRow& f = table.rows[i];
    if (!divbandb_cut_family_due(f, CUT_STAGE_PATHS, a->ctx.cut_level)) continue;
    if (bandb_time_is_up(s)) return *added > start ? 1 : 0;
    if ((f.rules & CUT_RULE_FIRST_ROUND_ONLY) != 0 && repeat_index != 0) continue;
    CutFamilyCall call = base;
    call.row = &f;
    if (f.run(s, &call) == CUT_RUN_ERROR) {
      *error = call.error;
      return 0;
    }
  }
  int32_t walked = 0;
  for (int32_t pos = from; pos < to && st.flow_paths < kFlowPathCap; ++pos) {
    if (bandb_time_is_up(s)) break;
    if (++walked > kProgressEvery && walked % kProgressEvery == 1) {
      const int p = bandb_check_progress(s, s->model, s->has_time_limit ? s->time_limit : -1,
                                          kProgressLocation, 0);
      if (p != 0) {
        *error = p < 0 ? QVERR_INTERRUPT : QVERR_TIME_LIMIT;
        return 0;
      }
    }
    const int32_t v = ws->row_order[pos];
    if (ws->row_bytes[v] != 0) continue;
    const int32_t cls = s->lp.row_type != nullptr ? s->lp.row_type[v] : 0;
    if (cls == RC_REDUNDANT || cls == RC_SINGLETON || cls == RC_SWITCH || cls == RC_NLP) break;
    if (room_left(a, *added) < 1) continue;
    const int32_t nnz = build_row(s, a, v);
    if (nnz == 0) continue;
    CutFamilyCall call = base;
    call.lp_row = v;
    call.nnz = nnz;
    call.row_class = cls;
    if (run_row_families(s, table, CUT_STAGE_ROW_B, call, error) < 0) return 0;
  }
  return *added > start ? 1 : 0;
}
