// The plant-location and disaggregation pass of the root: every listed
// plant-location row and disaggregation row is replaced in the LP by its
// two-column cuts (x_i <= y), mixed rows get their one-binary cuts, the
// relaxation is solved once, the pass's
// slack cuts leave again, and a plant row that its cuts imply leaves the LP.
#include "bnb/cuts/divbandb_disaggregation_pass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_columns.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/cuts/divbandb_disaggregation.h"
#include "bnb/cuts/divbandb_onebin_cut.h"
#include "bnb/cuts/divbandb_pool_propagate.h"
#include "bnb/cuts/divbandb_resolve_after_cuts.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/search/search_lp.h"
#include "clib/base/cutpool.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bb_format.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/mip_level_bits.h"
#include "quorv.h"

namespace {

// The source of a pass cut that no listed row gave (a one-binary cut).
constexpr int32_t kNoListedRow = INT32_MIN;

int32_t pool_count(QuorvModel* model) {
  int32_t c = 0;
  cutpool_get_count(model, &c, nullptr);
  return c;
}

// Files the two-entry <= cut and, when taken, holds it (never deactivated)
// and gives it the flags.
int file_two(BnbState* s, int32_t limit, int32_t* count, int32_t a, double va, int32_t b,
             double vb, double rhs, const char* tag, bool hold, uint8_t flags) {
  if (b < a) {
    std::swap(a, b);
    std::swap(va, vb);
  }
  const int32_t index[2] = {a, b};
  const double value[2] = {va, vb};
  const int rc = divbandb_add_cut(s, limit, 1, s->zero_tol, rhs, 2, index, value, count, 0,
                                  nullptr, 0, tag);
  if (rc != 1) return rc;
  const int32_t k = pool_count(s->model) - 1;
  if (hold) cutpool_hold_cuts(s->model, 1, &k);
  if (flags != 0) cutpool_set_cut_flags(s->model, 1, &k, &flags);
  return 1;
}

// Row r's right-hand side less its fixed columns.
double net_rhs(const BnbState* s, int32_t r, const double* lower, const double* upper) {
  const LMatrix* rm = s->lp.row_matrix;
  double b = s->model->rhs[r];
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
    const int32_t j = rm->index[e] < 0 ? ~rm->index[e] : rm->index[e];
    if (lower[j] == upper[j]) b -= rm->value[e] * lower[j];
  }
  return b;
}

// Notes the listed row of the pool's cuts from index from on.
void note_source(BnbState* s, RootRowsCall* c, int32_t from, int32_t tag) {
  for (int32_t k = from; k < pool_count(s->model); ++k) c->source->push_back(tag);
}

// Books the cuts listed row p gave (the pass's count was before, the pool's
// at): the row's count, its kind's, their source; a refusing answer of the
// pool ends the walk.
void book_row_cuts(BnbState* s, RootRowsCall* c, RowCutPair* p, int32_t before, int32_t at,
                   int rc, int32_t* kind, int32_t tag) {
  p->cuts = *c->count - before;
  *kind += *c->count - before;
  note_source(s, c, at, tag);
  if (rc < 0) c->refused = true;
}

}  // namespace

CutRunResult divbandb_root_plant_location_rows(BnbState* s, CutFamilyCall* call) {
  RootRowsCall& c = *call->root_rows;
  RowClassLists& lists = s->row_lists;
  for (int32_t t = 0; t < lists.plant_count && !c.refused; ++t) {
    RowCutPair& p = lists.plant_rows[t];
    const int32_t r = p.row;
    if (p.cuts < 0 || r < 0 || r >= s->lp.nrows) continue;
    const int32_t cls = s->lp.row_type[r];
    if (cls != RC_PLANTLOC && cls != RC_PLANTLOC_REV) continue;
    const int32_t before = *c.count, at = pool_count(s->model);
    // Class 26 is an equality row read negated.
    const int32_t sign = s->lp.row_sense[r] == BB_SENSE_G || cls == RC_PLANTLOC_REV ? -1 : 1;
    const int rc =
        divbandb_plant_location_cuts_for_row(s, r, c.room, c.lower, c.upper, c.count, sign);
    book_row_cuts(s, &c, &p, before, at, rc, &c.plant, t);
  }
  return CUT_RUN_NOTHING;
}

CutRunResult divbandb_root_disaggregation_rows(BnbState* s, CutFamilyCall* call) {
  RootRowsCall& c = *call->root_rows;
  RowClassLists& lists = s->row_lists;
  for (int32_t t = 0; t < lists.disagg_count && !c.refused; ++t) {
    RowCutPair& p = lists.disagg_rows[t];
    const int32_t r = p.row;
    if (p.cuts < 0 || r < 0 || r >= s->lp.nrows) continue;
    const int32_t cls = s->lp.row_type[r];
    const bool listed = cls == RC_DISAGG || cls == RC_DISAGG_EXACT || cls == RC_DISAGG_LOOSE ||
                        (cls == RC_BIN_MIN_TIGHT &&
                         std::fabs(net_rhs(s, r, c.lower, c.upper)) < s->zero_tol);
    if (!listed) continue;
    const int32_t before = *c.count, at = pool_count(s->model);
    const int rc = divbandb_disaggregate_row(s, r, c.room, c.lower, c.upper, c.count);
    book_row_cuts(s, &c, &p, before, at, rc, &c.disagg, -1 - t);
  }
  return CUT_RUN_NOTHING;
}

// The one-binary cut on every row of the mixed classes that holds a column
// of unit range and a binary (its cuts name no listed row).
CutRunResult divbandb_root_mixed_rows(BnbState* s, CutFamilyCall* call) {
  RootRowsCall& c = *call->root_rows;
  const double* lower = c.lower;
  const double* upper = c.upper;
  const LMatrix* rm = s->lp.row_matrix;
  std::vector<int32_t> cols;
  std::vector<double> coefs, out, dscratch;
  std::vector<int32_t> iscratch;
  for (int32_t r = 0; r < s->lp.nrows; ++r) {
    const int32_t cls = s->lp.row_type[r];
    if (cls != RC_MIXED_BIN && cls != RC_MIXED && cls != RC_BIN_MAX_TIGHT) continue;
    const int32_t sense = s->lp.row_sense[r];
    if (sense != BB_SENSE_L && sense != BB_SENSE_G) continue;
    const double sign = sense == BB_SENSE_G ? -1.0 : 1.0;
    cols.clear();
    coefs.clear();
    bool complemented = false, unit = false, binary = false;
    for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
      if (rm->index[e] < 0) {
        complemented = true;
        break;
      }
      const int32_t j = rm->index[e];
      if (rm->value[e] == 0.0 || lower[j] == upper[j]) continue;
      cols.push_back(j);
      coefs.push_back(sign * rm->value[e]);
      if (s->ip.col_to_int[j] >= 0) {
        unit = unit || upper[j] - lower[j] == 1.0;
        binary = binary || (lower[j] == 0.0 && upper[j] == 1.0);
      }
    }
    if (complemented || !unit || !binary) continue;
    const int32_t nnz = static_cast<int32_t>(cols.size());
    out.assign(static_cast<size_t>(nnz), 0.0);
    dscratch.assign(static_cast<size_t>(nnz) + 1, 0.0);
    iscratch.assign(static_cast<size_t>(nnz) + 1, 0);
    const int32_t before = *c.count, at = pool_count(s->model);
    (void)divbandb_separate_onebin(s, sign * net_rhs(s, r, lower, upper), nnz, cols.data(),
                                   coefs.data(), 1.0, out.data(), lower, upper, s->snapshot.x,
                                   s->cut_tol, c.count, c.room, nullptr, dscratch.data(), nnz + 1,
                                   iscratch.data(), nnz + 1);
    c.onebin += *c.count - before;
    note_source(s, &c, at, kNoListedRow);
    if (*c.count >= c.room) break;
  }
  return CUT_RUN_NOTHING;
}

namespace {

// True when an incumbent or a cutoff is in force and the relaxation's
// objective z (the model's sense) reaches it within the relative tolerance.
bool bound_reaches_cutoff(const BnbState* s, double z) {
  const double sm = s->lp.sense_mult;
  bool applies = s->use_cutoff_obj > 0;
  double c = applies ? sm * s->cutoff_obj : BB_INF;
  if (s->status == BNB_HAS_INCUMBENT || s->status == BNB_OPTIMAL) {
    c = std::min(c, sm * s->incumbent_obj);
    applies = true;
  }
  return applies && c - (1 + std::fabs(c)) * s->rel_opt_tol < sm * z;
}

}  // namespace

int divbandb_plant_location_cuts_for_row(BnbState* s, int32_t r, int32_t budget,
                                         const double* lower, const double* upper,
                                         int32_t* count, int32_t sign) {
  const LMatrix* rm = s->lp.row_matrix;
  std::vector<int32_t> cols;
  std::vector<double> coefs;
  int32_t cap = -1;
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
    if (rm->index[e] < 0) return 0;
    const int32_t j = rm->index[e];
    if (rm->value[e] == 0.0 || lower[j] == upper[j]) continue;
    if (std::fabs(rm->value[e]) != 1.0) {
      if (cap >= 0) return 0;
      cap = static_cast<int32_t>(cols.size());
    }
    cols.push_back(j);
    coefs.push_back(rm->value[e]);
  }
  if (cap < 0 || cols.size() < 2) return 0;
  // The pairs hold only when the capacity binary at its off value leaves the
  // binary flows no room.
  double R = sign * net_rhs(s, r, lower, upper);
  for (size_t e = 0; e < cols.size(); ++e) {
    if (!divbandb_is_binary_column(s, lower, upper, cols[e])) return 0;
    if (sign * coefs[e] < 0) R += std::fabs(coefs[e]);
  }
  if (R > std::fabs(coefs[cap]) + s->feas_tol * (1.0 + std::fabs(R))) return 0;
  const double ycoef = sign * coefs[cap] >= 0 ? 1.0 : -1.0;
  int filed = 0;
  for (size_t e = 0; e < cols.size(); ++e) {
    if (static_cast<int32_t>(e) == cap) continue;
    const bool up = sign * coefs[e] >= 0;
    double rhs = up ? 1.0 : 0.0;
    if (ycoef < 0) rhs -= 1.0;
    const int rc = file_two(s, budget, count, cols[e], up ? 1.0 : -1.0, cols[cap], ycoef, rhs,
                            CUT_TAG_PLANLOC, true, 0);
    if (rc != 1) return rc;
    filed = 1;
  }
  return filed;
}

int divbandb_disaggregate_row(BnbState* s, int32_t r, int32_t budget, const double* lower,
                              const double* upper, int32_t* count) {
  const int32_t len = s->lp.row_matrix->start[r + 1] - s->lp.row_matrix->start[r];
  std::vector<int32_t> cols(static_cast<size_t>(len) + 1);
  std::vector<double> coefs(cols.size());
  const int32_t sign = s->lp.row_sense[r] == BB_SENSE_G ? -1 : 1;
  const double b = net_rhs(s, r, lower, upper);
  // The row in <= orientation over its unfixed columns.
  const int32_t k = divbandb_signed_row(s, r, lower, upper, sign, cols.data(), coefs.data());
  if (k == 0) return 0;
  const double beta = sign * b;
  const int32_t ye = divbandb_row_binary(s, k, cols.data(), lower, upper);
  if (ye < 0) return 0;
  const int32_t y = cols[ye];
  const bool loose = s->lp.row_type[r] == RC_DISAGG_LOOSE;
  int filed = 0;
  for (int32_t e = 0; e < k; ++e) {
    if (e == ye) continue;
    // A column the row does not switch off with its binary gets no cut.
    if (!divbandb_row_switches_column(s, k, cols.data(), coefs.data(), beta, ye, e, lower,
                                      upper))
      continue;
    const int32_t c = cols[e];
    const double u = upper[c];
    const bool on_when_zero = coefs[ye] > 0;
    const int rc = file_two(s, budget, count, c, 1.0, y, on_when_zero ? u : -u,
                            on_when_zero ? u : 0.0, CUT_TAG_DISAGG, !loose, CUT_FLAG_DISAGG);
    if (rc != 1) return rc;
    filed = 1;
  }
  return filed;
}

namespace {

// True when the cuts x_c <= u_c * ybar on every column but the binary imply
// row r: read as a <= row over its unfixed columns, every other column has
// a positive coefficient and the row holds at both values of the binary
// with those columns at the most the cuts leave them.
bool implied_by_switch_cuts(const BnbState* s, int32_t r) {
  const LMatrix* rm = s->lp.row_matrix;
  const double* lower = s->col_lower;
  const double* upper = s->col_upper;
  const int32_t sign = s->lp.row_sense[r] == BB_SENSE_G ? -1 : 1;
  const double beta = sign * s->model->rhs[r];
  int32_t y = -1;
  double ay = 0.0, full = 0.0;
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
    if (rm->index[e] < 0) return false;
    const int32_t j = rm->index[e];
    const double a = sign * rm->value[e];
    if (a == 0.0) continue;
    if (lower[j] == upper[j]) return false;
    if (divbandb_is_binary_column(s, lower, upper, j) && y < 0 && (std::fabs(a) != 1.0 || a < 0)) {
      // The switching binary: the one whose coefficient is not a unit flow's.
      y = j;
      ay = a;
      continue;
    }
    if (!(a > 0) || !(upper[j] < 1e28)) return false;
    full += a * upper[j];
  }
  if (y < 0) return false;
  const double tol = s->feas_tol * (1.0 + std::fabs(beta));
  if (ay <= 0) return beta >= -tol && full <= beta - ay + tol;
  return beta - ay >= -tol && full <= beta + tol;
}

}  // namespace

void divbandb_retire_disaggregated_rows(BnbState* s) {
  if (s->user_model == nullptr || s->user_model == s->model) return;
  const RowClassLists& lists = s->row_lists;
  const LMatrix* rm = s->lp.row_matrix;
  const double* lower = s->col_lower;
  const double* upper = s->col_upper;
  const char type = 'N';
  for (int32_t t = 0; t < lists.plant_count; ++t) {
    RowCutPair& p = lists.plant_rows[t];
    const int32_t r = p.row;
    if (p.cuts <= 0 || r < 0 || r >= s->lp.nrows || s->lp.row_type[r] != RC_PLANTLOC) continue;
    const int32_t sense = s->lp.row_sense[r];
    if (sense == BB_SENSE_E || sense == BB_SENSE_FREE) continue;
    const int32_t len = rm->start[r + 1] - rm->start[r];
    if (len != p.cuts + 1) continue;
    const int32_t sigma = sense == BB_SENSE_G ? -1 : 1;
    int32_t other = 0;
    bool unfixed = true;
    double rest = s->model->rhs[r];
    for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
      const int32_t j = rm->index[e] < 0 ? ~rm->index[e] : rm->index[e];
      const double a = rm->value[e];
      if (lower[j] == upper[j]) unfixed = false;
      if (std::fabs(a) != 1.0) ++other;
      if (sigma * a < 0) rest -= upper[j] * a;
    }
    if (!unfixed || other != 1) continue;
    if (!(std::fabs(sigma * rest - (len - 1)) < s->zero_tol)) continue;
    if (!implied_by_switch_cuts(s, r)) continue;
    if (SearchLp(s->model).set_row_types(1, &p.row, &type) == 0) p.cuts = -p.cuts;
  }
  for (int32_t t = 0; t < lists.disagg_count; ++t) {
    RowCutPair& p = lists.disagg_rows[t];
    const int32_t r = p.row;
    if (p.cuts <= 0 || r < 0 || r >= s->lp.nrows) continue;
    const int32_t cls = s->lp.row_type[r];
    if (cls != RC_DISAGG && cls != RC_DISAGG_EXACT) continue;
    const int32_t sense = s->lp.row_sense[r];
    if (sense == BB_SENSE_E || sense == BB_SENSE_FREE) continue;
    const int32_t len = rm->start[r + 1] - rm->start[r];
    if (len != p.cuts + 1) continue;
    if (!implied_by_switch_cuts(s, r)) continue;
    if (SearchLp(s->model).set_row_types(1, &p.row, &type) == 0) p.cuts = -p.cuts;
  }
}

int divbandb_disaggregation_pass(BnbState* s, int32_t* cuts_added, int32_t* disagg_cuts,
                                 int32_t room, int32_t cut_level, CutFamilyCounts* counts,
                                 int32_t* result, int32_t check_candidate) {
  *result = 0;
  QuorvModel* model = s->model;
  RowClassLists& lists = s->row_lists;
  if (s->ip.nint <= 0 || (lists.plant_count == 0 && lists.disagg_count == 0) ||
      (cut_level & (MIPCUT_PLANT | MIPCUT_DISAGG)) == 0 || room <= 0 ||
      s->lp.row_matrix == nullptr || s->lp.row_type == nullptr || model->rhs == nullptr)
    return 0;
  if (s->snapshot.x == nullptr ||
      bbipdata_check_point(&s->ip, s->snapshot.x, s->int_tol, s->rel_int_tol, nullptr) != 0)
    return 0;
  try {
    const double* lower = s->col_lower;
    const double* upper = s->col_upper;
    const int32_t first = pool_count(model);
    const int32_t ncols = s->lp.ncols, mrows = s->lp.nrows;
    // The basis before the pass: the solve with the cuts starts from it.
    std::vector<int> saved;
    if (s->basis_state != 0) {
      saved.assign(static_cast<size_t>(ncols) + mrows + first, 0);
      if (SearchLp(model).get_basis(saved.data(), saved.data() + ncols) != 0) saved.clear();
    }
    std::vector<int32_t> source;
    int32_t count = 0;
    RootRowsCall rows{lower, upper, room, &count, &source, 0, 0, 0, false};
    const CutFamilyTable table = divbandb_cut_family_table();
    for (int32_t i = 0; i < table.count && !rows.refused; ++i) {
      const CutFamilyRow& f = table.rows[i];
      if (!divbandb_cut_family_due(f, CUT_STAGE_ROOT_ROWS, cut_level)) continue;
      CutFamilyCall call{};
      call.row = &f;
      call.lp_row = -1;
      call.root_rows = &rows;
      (void)f.run(s, &call);
    }
    const int32_t onebin = rows.onebin;
    if (counts != nullptr) {
      counts->count[CUTF_PLANLOC] += rows.plant;
      counts->count[CUTF_DISAGG] += rows.disagg + rows.onebin;
    }
    int32_t k = count;
    if (k == 0) return 0;

    // One solve with the cuts, from the columns' and model rows' statuses of
    // before the pass; the new cut rows keep theirs.
    if (bandb_grow_work_arrays(s) != 0) return QVERR_NO_MEMORY;
    if (!saved.empty()) {
      const size_t head = static_cast<size_t>(ncols) + mrows;
      std::vector<int> now(head + pool_count(model), 0);
      if (SearchLp(model).get_basis(now.data(), now.data() + ncols) == 0 &&
          !std::equal(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(head),
                      now.begin())) {
        std::copy(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(head), now.begin());
        (void)SearchLp(model).load_basis(now.data(), now.data() + ncols);
      }
    }
    s->basis_state =
        (ncols / (mrows + 1) > 100 || k > 1000) && s->top_opt == 3 ? 0 : 2;
    int relax = 0, lp_status = 0;
    int32_t node_done = 0, trouble = 0, frac = 0, room_left = room, allowance = room;
    int64_t nnz = 0;
    const int err = divbandb_resolve_after_cuts(s, &relax, &lp_status, &node_done, k, k - onebin,
                                                cuts_added, disagg_cuts, &room_left, &allowance,
                                                &nnz, 0, &trouble, &frac, 1);
    if (err != 0) return err;
    if (node_done != 0) {
      // An integral point was taken, or the bound reached the cutoff.
      *result = relax == BNB_RELAX_INFEASIBLE ? 2 : 1;
      return 0;
    }
    if (relax == BNB_RELAX_INFEASIBLE || relax == BNB_RELAX_CUTOFF) {
      *result = 1;
      return 0;
    }
    if (relax != 1 && relax != 2 && relax != BNB_RELAX_DOUBTFUL) {
      // Any other answer takes the call's cuts back: the LP is as before.
      std::vector<int32_t> mine;
      const int32_t c = pool_count(model);
      for (int32_t q = first; q < c; ++q) mine.push_back(q);
      cutpool_delete_cuts(model, static_cast<int32_t>(mine.size()), mine.data());
      const int32_t n = s->lp.ncols, m = s->lp.nrows;
      for (int32_t q = first; q < c; ++q)
        if (n + m + q < s->ip.map_cap) s->ip.col_to_int[n + m + q] = -1;
      for (int32_t t = 0; t < lists.plant_count; ++t)
        if (lists.plant_rows[t].cuts > 0) lists.plant_rows[t].cuts = 0;
      for (int32_t t = 0; t < lists.disagg_count; ++t)
        if (lists.disagg_rows[t].cuts > 0) lists.disagg_rows[t].cuts = 0;
      s->basis_state = 2;
      if (saved.empty() || SearchLp(model).load_basis(saved.data(), saved.data() + ncols) != 0)
        s->basis_state = 0;
      int st = 0;
      int32_t doubtful = 0;
      bandb_solve_relaxation(s, &st, -1, 4, s->work_f64, 0, &doubtful, 0);
      (void)lp_snapshot_take(&s->snapshot, model, 1, s->work_i32);
      return 0;
    }

    // A fractional point is tried as a candidate; a point found may bring
    // the cutoff down to the bound.
    if (check_candidate != 0) {
      int32_t weak = 0, fixed_frac = 0;
      const int32_t nfrac =
          bbipdata_collect_fractional(&s->ip, s->snapshot.x, s->ip.frac_list, &weak, &fixed_frac,
                                      s->int_tol, s->rel_int_tol);
      if (nfrac >= 1) {
        int found = 0;
        const int rc = bandb_check_candidate(s, s->snapshot.x, s->snapshot.slacks,
                                             s->snapshot.objective, nfrac, weak,
                                             s->ip.frac_list, &found, s->work_i32, s->work_f64);
        if (rc != 0) return rc;
      }
    }
    if (relax != BNB_RELAX_DOUBTFUL && bound_reaches_cutoff(s, s->snapshot.objective))
      *result = 2;

    // The pass's slack cuts leave again; their rows count them no more.
    std::vector<int32_t> slack;
    for (int32_t q = first; q < pool_count(model); ++q) {
      // Only cuts strictly slack by the tolerance: a tight cut may carry a
      // row that its cuts imply.
      if (cutpool_is_cut_slack(model, s->snapshot.x, lower, upper, q, 0, s->feas_tol,
                               HUGE_VAL) == 0)
        continue;
      slack.push_back(q);
      const size_t at = static_cast<size_t>(q - first);
      if (at < source.size() && source[at] != kNoListedRow) {
        const int32_t tag = source[at];
        RowCutPair& p = tag >= 0 ? lists.plant_rows[tag] : lists.disagg_rows[-1 - tag];
        if (p.cuts > 0) --p.cuts;
      }
    }
    bool renumbered = true;
    if (!slack.empty()) {
      const int32_t removed = divbandb_remove_slack_cuts(
          s, s->feas_tol, cuts_added, &room_left, s->snapshot.x, slack.data(),
          static_cast<int32_t>(slack.size()));
      k -= removed;
      *disagg_cuts -= removed;
      if (removed > 0) (void)lp_snapshot_take(&s->snapshot, model, 1, s->work_i32);
      renumbered = removed == static_cast<int32_t>(slack.size());
      // The kept cuts moved down in order.
      std::vector<int32_t> kept;
      size_t next = 0;
      for (size_t at = 0; at < source.size(); ++at) {
        if (next < slack.size() && slack[next] == first + static_cast<int32_t>(at)) {
          ++next;
          continue;
        }
        kept.push_back(source[at]);
      }
      source.swap(kept);
    }
    if (renumbered && pool_count(model) == first + static_cast<int32_t>(source.size())) {
      divbandb_retire_disaggregated_rows(s);
      // A retired row now rests on its cuts: they stay for good.
      for (size_t at = 0; at < source.size(); ++at) {
        const int32_t tag = source[at];
        if (tag == kNoListedRow) continue;
        const RowCutPair& p = tag >= 0 ? lists.plant_rows[tag] : lists.disagg_rows[-1 - tag];
        if (p.cuts >= 0) continue;
        const int32_t q = first + static_cast<int32_t>(at);
        const uint8_t kept_bit = CUT_FLAG_KEPT;
        cutpool_set_cut_flags(model, 1, &q, &kept_bit);
      }
    }

    // A pass whose cuts stay counts among the solve's cut passes.
    if (k > 0 && model->mipsol != nullptr) ++model->mipsol->cutPassCount;
    if (k > 0 && s->print_level > 1 && s->is_sub_mip == 0 && model->logDispatch != nullptr) {
      double mul = 1.0;
      SearchLp(model).dou_param(QV_DPARAM_OBJPRINTMUL, &mul);
      bb_log_format(model, "\n CUT PASS=DISAGG NROWS=%-8u NUMCUT=%-6u BEST BOUND=%e",
                    static_cast<unsigned>(s->lp.nrows + pool_count(model)),
                    static_cast<unsigned>(k), s->snapshot.objective * mul);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
}
