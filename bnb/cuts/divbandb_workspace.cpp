// The cut workspace, and the cut statistics printed and published per call.
#include "bnb/cuts/divbandb_workspace.h"

#include <algorithm>
#include <cstdio>

#include "bnb/search/bandb_state.h"
#include "clib/base/cutpool.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

// A printed line and the counters it sums (-1: none).
struct StatLine {
  // Must hold exactly one %u, since the printer passes one uint32_t. The leading line break starts
  // each line, so the closing newline of the printout ends the last one.
  const char* format;
  int a;
  int b;
};

// In print order.
constexpr StatLine kStatLines[] = {
    {"\n Contra cuts added          :%u", CUTF_CONTRA, -1},
    {"\n Obj cuts added             :%u", CUTF_OBJ, -1},
    {"\n Gub cuts added             :%u", CUTF_GUB, -1},
    {"\n Lift cuts added            :%u", CUTF_LIFT, -1},
    {"\n Lift cuts added            :%u (basis)", CUTF_LIFT_BASIS, -1},
    {"\n Flow cuts added            :%u", CUTF_FLOW, CUTF_FLOS},
    {"\n PFlow cuts added           :%u", CUTF_PFLOW, -1},
    {"\n Flow cuts added            :%u (basis)", CUTF_FLOW_BASIS, CUTF_FLOS_BASIS},
    {"\n MIR cuts added             :%u", CUTF_MIR, -1},
    {"\n DISJUN cuts added          :%u", CUTF_DISJUN, -1},
    {"\n DISJUN cuts added          :%u (basis)", CUTF_DISJUN_BASIS, -1},
    {"\n Gomory cuts added          :%u", CUTF_GOMORY, -1},
    {"\n Gcd cuts added             :%u", CUTF_GCD, -1},
    {"\n Gcd cuts added             :%u (basis)", CUTF_GCD_BASIS, -1},
    {"\n Clique cuts added          :%u", CUTF_CLIQUE, -1},
    {"\n Disagg cuts added          :%u", CUTF_DISAGG, -1},
    {"\n Planloc cuts added         :%u", CUTF_PLANLOC, -1},
    {"\n Latice cuts added          :%u", CUTF_LATTICE, -1},
    {"\n Latice cuts added          :%u (basis)", CUTF_LATTICE_BASIS, -1},
    {"\n Coef cuts added            :%u", CUTF_COEF, -1},
    {"\n Coef cuts added            :%u (basis)", CUTF_COEF_BASIS, -1},
    {"\n Cover cuts added           :%u", CUTF_COVER, -1},
    {"\n Cover cuts added           :%u (basis)", CUTF_COVER_BASIS, -1},
    {"\n Cardinality cuts added     :%u", CUTF_CARD, -1},
    {"\n ECardinality cuts added    :%u", CUTF_ECARD, -1},
};

// The MIP information item of each family total and the counters it sums,
// up to the first -1 (the entries after it are zero, the object cut's
// index, and are not read).
struct InfoSum {
  int32_t info;
  // The flow cover entry fills all five slots and carries no -1, so there the loop stops at the
  // end of the array. A sixth counter would need a larger array.
  int families[5];
};
constexpr InfoSum kInfoSums[] = {
    {QV_IINFO_MIP_CONTRA_CUTS, {CUTF_CONTRA, -1}},
    {QV_IINFO_MIP_OBJ_CUT, {CUTF_OBJ, -1}},
    {QV_IINFO_MIP_GUB_COVER_CUTS, {CUTF_GUB, -1}},
    {QV_IINFO_MIP_LIFT_CUTS, {CUTF_LIFT, CUTF_LIFT_BASIS, -1}},
    {QV_IINFO_MIP_FLOW_COVER_CUTS, {CUTF_FLOW, CUTF_FLOS, CUTF_PFLOW, CUTF_FLOW_BASIS, CUTF_FLOS_BASIS}},
    {QV_IINFO_MIP_GOMORY_CUTS, {CUTF_GOMORY, CUTF_MIR, CUTF_DISJUN, CUTF_DISJUN_BASIS, -1}},
    {QV_IINFO_MIP_GCD_CUTS, {CUTF_GCD, CUTF_GCD_BASIS, -1}},
    {QV_IINFO_MIP_CLIQUE_CUTS, {CUTF_CLIQUE, -1}},
    {QV_IINFO_MIP_DISAGG_CUTS, {CUTF_DISAGG, -1}},
    {QV_IINFO_MIP_PLAN_LOC_CUTS, {CUTF_PLANLOC, -1}},
    {QV_IINFO_MIP_LATTICE_CUTS, {CUTF_LATTICE, CUTF_LATTICE_BASIS, -1}},
    {QV_IINFO_MIP_COEF_REDC_CUTS, {CUTF_COEF, CUTF_COEF_BASIS, -1}},
    {QV_IINFO_MIP_KNAPSUR_COVER_CUTS, {CUTF_COVER, CUTF_COVER_BASIS, -1}},
    {QV_IINFO_MIP_CARDGUB_CUTS, {CUTF_CARD, CUTF_ECARD, -1}},
};

uint32_t line_value(const CutFamilyCounts* c, const StatLine& l) {
  uint32_t v = static_cast<uint32_t>(c->count[l.a]);
  if (l.b >= 0) v += static_cast<uint32_t>(c->count[l.b]);
  return v;
}

}  // namespace

// Overwrites the struct without releasing anything, so a workspace still holding blocks must be
// freed first. Also answers 0 when the sizes do not fit in 32 bits; all pointers are still null
// then.
int divbandb_cut_workspace_init(CutWorkspace* ws, BnbState* state, int32_t room) {
  *ws = CutWorkspace{};
  const int64_t n = state->lp.ncols;
  const int64_t m = state->lp.nrows;
  int32_t k = 0;
  cutpool_get_count(state->model, &k, nullptr);
  // Computed in 64 bits so that the range test below sees the true sum rather than a wrapped one.
  const int64_t T = k + static_cast<int64_t>(room) + m + 1;
  // 4m + 3n covers the six arrays before row_order, and the rest is shared by row_order and
  // row_done. With m = 3, n = 2, k = 4 and room = 10, T is 18 and the block 54: row_order starts
  // at 18, row_done at 22, leaving it 32 entries, more than T.
  const int64_t ints = 4 * m + 3 * n + std::max(m + 1, T) + T;
  if (ints > INT32_MAX || T > INT32_MAX) return 0;
  (void)mem_calloc(&ws->int_block, ints);
  if (n > 0) (void)mem_calloc(&ws->var_bound_coef, n);
  if (m > 0) (void)mem_calloc(&ws->row_bytes, m);
  if (m > 0) (void)mem_calloc(&ws->row_agg_flags, m);
  (void)mem_calloc(&ws->real_block, m + n);
  // var_bound_coef is left out of this test: the collection of variable bounds checks it for null
  // and does without it.
  if (ws->int_block == nullptr ||
      (m > 0 && (ws->row_bytes == nullptr || ws->row_agg_flags == nullptr)) ||
      (m + n > 0 && ws->real_block == nullptr))
    return 0;
  int32_t* at = ws->int_block;
  // In both link arrays 0 means no link, k in 1..n column k - 1, k above n the complement of
  // column k - 1 - n, and a negative value row -1 - k. With n = 5, column 2 is stored as 3, its
  // complement as 8, and row 0 as -1.
  ws->var_bound_link = at;
  at += m + n;
  ws->vub_link = at;
  at += m + n;
  ws->row_ints_a = at;
  at += m;
  ws->row_ints_b = at;
  at += m;
  ws->col_ints = at;
  at += n;
  ws->row_order = at;
  at += m + 1;
  ws->row_done = at;
  ws->row_rhs = ws->real_block;
  ws->bound_distance = ws->real_block + m;
  // These alias the state's arrays, so bounds changed in place there show through here at once.
  ws->lower = state->col_lower;
  ws->upper = state->col_upper;
  ws->room = static_cast<int32_t>(T);
  ws->int_block_size = static_cast<int32_t>(ints);
  ws->rows_plus_cols = static_cast<int32_t>(m + n);
  return 1;
}

// Releases only the owning pointers. The arrays carved out of int_block and real_block go with
// them and must not be read afterwards, and the borrowed bounds stay with the state.
void divbandb_cut_workspace_free(CutWorkspace* ws) {
  mem_release(&ws->int_block);
  mem_release(&ws->row_bytes);
  mem_release(&ws->row_agg_flags);
  mem_release(&ws->real_block);
  mem_release(&ws->var_bound_coef);
}

void divbandb_print_cut_statistics(const CutFamilyCounts* counts, QuorvModel* model) {
  if (model == nullptr || model->logFunc == nullptr) return;
  // CUTF_UNUSED has no line in the table, so counting it could print the framing newlines around
  // nothing.
  bool any = false;
  for (int i = 0; i < CUT_FAMILY_COUNT; ++i)
    if (i != CUTF_UNUSED && counts->count[i] != 0) any = true;
  if (!any) return;
  char text[] = "\n";
  model->logFunc(model, text, model->logData);
  char line[96];
  for (const StatLine& l : kStatLines) {
    const uint32_t v = line_value(counts, l);
    if (v == 0) continue;
    std::snprintf(line, sizeof line, l.format, v);
    model->logFunc(model, line, model->logData);
  }
  model->logFunc(model, text, model->logData);
}

// Adds to the running totals, so passing the same counts twice counts those cuts twice. Unlike the
// printout it needs no log function.
void divbandb_accumulate_cut_statistics(const CutFamilyCounts* counts, QuorvModel* model) {
  if (model == nullptr || model->mipsol == nullptr) return;
  for (const InfoSum& s : kInfoSums) {
    int32_t add = 0;
    for (int f : s.families) {
      if (f < 0) break;
      add += counts->count[f];
    }
    // The array is indexed by distance from the GUB cover item, which sits at 0. An item added to
    // the table must have a code whose distance stays inside cutCounts.
    model->mipsol->cutCounts[s.info - QV_IINFO_MIP_GUB_COVER_CUTS] += add;
  }
}
