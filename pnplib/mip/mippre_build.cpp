// The reduced MIP model: built once after the last presolve pass from the
// presolve copy, in the caller's environment, through the library's load
// calls. Three ends: nothing removed (the tightened bounds go into the
// caller's model with records that give them back), every column removed
// (solved by presolve), or a new model whose column map is the last undo
// record, so that postsolve meets it first.
#include "pnplib/mip/mippre_build.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "clib/base/lmatrix.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/nlpsolve/nlp_point_eval.h"
#include "mipbase/bb_format.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bnbgraph.h"
#include "pnplib/lp/genpre_passes.h"
#include "pnplib/lp/genpre_reduced.h"
#include "pnplib/lp/postsolve_records.h"
#include "pnplib/mip/mippre.h"
#include "pnplib/mip/mippre_late_steps.h"
#include "pnplib/mip/mippre_reduced_eval.h"
#include "quorv.h"

namespace {

// A conflict graph is handed on only when it holds more than this many used
// edge slots; a smaller one is not worth the search's bookkeeping.
constexpr int32_t kGraphMinSlots = 10;

int32_t used_slots(const ConflictGraph* g) { return g == nullptr ? 0 : g->n_used - g->n_free; }

// A new graph over n columns holding the source's edges (through map when
// given); null when there is nothing worth handing on or memory ran out.
ConflictGraph* hand_on_graph(const ConflictGraph* source, int32_t n, const int32_t* map) {
  const int32_t used = used_slots(source);
  if (used <= kGraphMinSlots) return nullptr;
  ConflictGraph* g = bnbgraph_create(n, (used + 2) / 2);
  if (g != nullptr) bnbgraph_copy_mapped(g, source, map, map != nullptr ? 1 : 0);
  return g;
}

// The presolved bounds of column j: an integer column's bounds are its
// integer bounds where those are finite and tighter.
void presolved_bounds(const BbIpData* ip, const double* lower, const double* upper, int32_t j,
                      double* lo, double* up) {
  *lo = lower[j];
  *up = upper[j];
  const int32_t q = ip != nullptr && ip->col_to_int != nullptr ? ip->col_to_int[j] : -1;
  if (q < 0) return;
  if (ip->int_lower[q] > BB_INT_LO_INFINITE && ip->int_lower[q] > *lo) *lo = ip->int_lower[q];
  if (ip->int_upper[q] < BB_INT_UP_INFINITE && ip->int_upper[q] < *up) *up = ip->int_upper[q];
}

bool is_integer(const BbIpData* ip, int32_t j) {
  return ip != nullptr && ip->col_to_int != nullptr && ip->col_to_int[j] >= 0;
}

// Writes the presolved bounds into the caller's model, each change after a
// bound record holding the old value (lower: j, upper: -1 - j). 0 or 2001.
int apply_bounds(QuorvModel* model, PresolveRecord* record, const BbIpData* ip,
                 const double* lower, const double* upper, int32_t n) {
  for (int32_t j = 0; j < n; ++j) {
    double lo = 0, up = 0;
    presolved_bounds(ip, lower, upper, j, &lo, &up);
    for (int side = 0; side < 2; ++side) {
      const double now = side == 0 ? model->lower[j] : model->upper[j];
      const double want = side == 0 ? lo : up;
      if (!(want < now || want > now)) continue;  // unordered counts as equal
      if (postsolve_push_bound(record, j, side, now) == 0) return QVERR_NO_MEMORY;
      const int idx = j;
      const int rc = side == 0 ? QVmodifyLowerBounds(model, 1, &idx, &want)
                               : QVmodifyUpperBounds(model, 1, &idx, &want);
      if (rc != QVERR_OK) return rc;
    }
  }
  return QVERR_OK;
}

// Loads the cones the cone step kept (cone_keep not negative) into the
// reduced model, members renumbered through col_nrows. The step brought back
// every fixed head and every member fixed away from 0, so a removed member
// is a non-head at 0 and leaves the cone; a removed head fails the build
// (2015).
int load_kept_cones(QuorvModel* reduced, QuorvModel* model, const int32_t* cone_keep,
                    const int32_t* col_nrows) {
  const int ncones = model->numCones;
  std::vector<int> members(static_cast<size_t>(model->numCols) + 1), begin{0}, cols;
  std::string types;
  for (int c = 0; c < ncones; ++c) {
    if (cone_keep[c] < 0) continue;
    char type = 0;
    int count = 0;
    if (QVgetConeDatai(model, c, &type, &count, members.data()) != QVERR_OK) continue;
    const int heads = type == 'R' ? 2 : 1;
    for (int k = 0; k < count; ++k) {
      const int32_t j = col_nrows[members[k]];
      if (j < 0) {
        if (k < heads) return QVERR_INTERNAL;
        continue;
      }
      cols.push_back(j);
    }
    types.push_back(type);
    begin.push_back(static_cast<int>(cols.size()));
  }
  if (types.empty()) return QVERR_OK;
  return QVloadConeData(reduced, static_cast<int>(types.size()), types.c_str(), begin.data(),
                        cols.data());
}

// Whether a pass rewrote a column with quadratic or cone terms in terms of
// a new one (the record table's moved column: shifts and scalings): those
// terms speak of the column as it was, so the reduced model cannot carry
// them. A stack that cannot be walked counts as such a change.
bool shifted_nonlinear_column(const PresolveRecord* record, const BbLpData* lp) {
  if (lp->col_flags == nullptr) return false;
  int32_t ic = record->int_count, rc = record->real_count;
  while (ic > 0) {
    const RecordKind* kind = postsolve_record_kind(0, record->int_stack[ic - 1]);
    int32_t ni = 0, nr = 0;
    if (kind != nullptr) kind->mip_lengths(record->int_stack, ic - 1, &ni, &nr);
    if (kind == nullptr || ni <= 0 || ni > ic) return true;
    if (kind->moved_column != nullptr) {
      const RecordAt at{record->int_stack, record->real_stack, ic - ni, rc - nr, ni, nr};
      const int32_t j = kind->moved_column(at);
      if (j < lp->ncols && (lp->col_flags[j] & BB_COL_NONLINEAR)) return true;
    }
    ic -= ni;
    rc -= nr;
  }
  return false;
}

// The model's quadratic terms and, after folding, the terms the reduced
// model keeps (reduced row and column numbers, the objective's row -1),
// with the linear entries that terms over a removed column leave in kept
// rows.
struct QuadTerms {
  std::vector<int> rows, c1, c2;
  std::vector<double> q;
  std::vector<int> kept_rows, kept_c1, kept_c2;
  std::vector<double> kept_q;
  // The linear entries terms over a removed column leave behind.
  std::vector<GenpreFoldedEntry> entries;
};

int read_quadratic_terms(QuorvModel* model, int count, QuadTerms* quad) {
  quad->rows.resize(static_cast<size_t>(count) + 1);
  quad->c1.resize(quad->rows.size());
  quad->c2.resize(quad->rows.size());
  quad->q.resize(quad->rows.size());
  const int rc = QVgetQCData(model, quad->rows.data(), quad->c1.data(), quad->c2.data(),
                             quad->q.data());
  if (rc != QVERR_OK) return rc;
  quad->rows.resize(count);
  return QVERR_OK;
}

// The value of removed column j when it left at one value (integer bounds
// for an integer column); false when it did not.
bool removed_value(const BbIpData* ip, const double* lower, const double* upper, int32_t j,
                   double* v) {
  const int32_t q = ip != nullptr && ip->col_to_int != nullptr ? ip->col_to_int[j] : -1;
  if (q >= 0) {
    if (ip->int_lower[q] != ip->int_upper[q]) return false;
    *v = ip->int_lower[q];
    return true;
  }
  if (lower[j] != upper[j]) return false;
  *v = lower[j];
  return true;
}

// Folds the quadratic terms over removed columns (at their fixed values):
// in the objective into costs and the constant, in a kept row into its
// right-hand side (row_rhs in reduced row numbers) or a linear entry of the
// other column; terms of dropped rows leave. Drops the terms of columns the
// quadratic-row step substituted (col_drop), merges the step's new
// objective terms, and leaves the kept terms in reduced numbers (col_nrows
// holds them, rowMap the rows). Runs before the columns are compacted. 0, or
// 2009 for a term over a column that left without a value.
int fold_quadratic_terms(QuadTerms* quad, const ObjectiveQuadAdditions* add, const BbIpData* ip,
                         const int32_t* col_nrows, const std::vector<int32_t>& rowMap,
                         const double* lower, const double* upper, double* cost, double* row_rhs,
                         BbLpData* lp) {
  const int32_t* drop = add != nullptr ? add->col_drop : nullptr;
  std::map<std::pair<int, int>, size_t> at;
  auto keep_objective = [&](int a, int b, double q) {
    const std::pair<int, int> key{std::min(a, b), std::max(a, b)};
    const auto it = at.find(key);
    if (it != at.end()) {
      quad->kept_q[it->second] += q;
      return;
    }
    at.emplace(key, quad->kept_q.size());
    quad->kept_rows.push_back(-1);
    quad->kept_c1.push_back(key.first);
    quad->kept_c2.push_back(key.second);
    quad->kept_q.push_back(q);
  };
  // Objective terms first (the objective's block leads), then the rows'.
  std::vector<size_t> rowTerms;
  for (size_t t = 0; t < quad->rows.size(); ++t) {
    const int32_t row = quad->rows[t], i = quad->c1[t], j = quad->c2[t];
    const double q = quad->q[t];
    if (row >= 0 && (row >= static_cast<int32_t>(rowMap.size()) - 1 || rowMap[row] < 0)) continue;
    const bool iLive = col_nrows[i] >= 0, jLive = col_nrows[j] >= 0;
    if (iLive && jLive) {
      if (row < 0) keep_objective(col_nrows[i], col_nrows[j], q);
      else rowTerms.push_back(t);
      continue;
    }
    if (drop != nullptr && ((!iLive && drop[i] == 1) || (!jLive && drop[j] == 1))) continue;
    double xi = 0, xj = 0;
    if ((!iLive && !removed_value(ip, lower, upper, i, &xi)) ||
        (!jLive && !removed_value(ip, lower, upper, j, &xj)))
      return QVERR_NOT_AVAILABLE;
    genpre_fold_removed_term(row, i, j, q, iLive, jLive, xi, xj, rowMap, lp->zero_tol,
                             &lp->obj_const, cost, row_rhs, &quad->entries);
  }
  if (add != nullptr) {
    for (int32_t t = 0; t < add->count; ++t) {
      const int32_t a = add->col1[t], b = add->col2[t];
      if (col_nrows[a] < 0 || col_nrows[b] < 0) return QVERR_NOT_AVAILABLE;
      keep_objective(col_nrows[a], col_nrows[b], add->coef[t]);
    }
  }
  // Objective terms that summed to 0 leave.
  size_t w = 0;
  for (size_t t = 0; t < quad->kept_q.size(); ++t) {
    if (quad->kept_q[t] == 0.0) continue;
    quad->kept_c1[w] = quad->kept_c1[t];
    quad->kept_c2[w] = quad->kept_c2[t];
    quad->kept_q[w] = quad->kept_q[t];
    ++w;
  }
  quad->kept_rows.resize(w);
  quad->kept_c1.resize(w);
  quad->kept_c2.resize(w);
  quad->kept_q.resize(w);
  for (const size_t t : rowTerms) {
    if (quad->q[t] == 0.0) continue;
    quad->kept_rows.push_back(rowMap[quad->rows[t]]);
    quad->kept_c1.push_back(col_nrows[quad->c1[t]]);
    quad->kept_c2.push_back(col_nrows[quad->c2[t]]);
    quad->kept_q.push_back(quad->q[t]);
  }
  genpre_order_folded_entries(&quad->entries);
  return QVERR_OK;
}

// Rows, and the objective, that the callback evaluates and whose nonlinear
// columns were all removed become linear in the reduced model: their
// value is the callback's at the point the undo stack gives back, an affine
// function of the reduced columns whose coefficients the reduced model's
// entries (costs) hold. How the passes moved the removed columns' terms
// into the copy's right-hand sides and constant depends on the pass; what
// is left is read off the user's model itself: at a reduced point x0 the
// user's row value less the reduced row's activity is the row's constant.
// A second point checks that the value is affine as the entries say (a
// substitution whose value was clamped into its column's bounds, or
// rounded, is not): otherwise the model is not reduced (2009). A row or
// objective the callback cannot evaluate there says nothing about the
// model: it is not reduced either (2009), and the search meets the error on
// the user's model. 0 or 2009.
int settle_linear_remainders(QuorvModel* model, PresolveRecord* record, int32_t kept, int32_t mr,
                             const std::vector<int32_t>& starts,
                             const std::vector<int32_t>& index, const std::vector<double>& value,
                             const double* lower, const double* upper, const double* cost,
                             const std::vector<char>& wentLinear,
                             const std::vector<int32_t>& rowOrig, bool objective, double* row_rhs,
                             double* obj_const) {
  const int32_t orig = record->orig_cols, m = model->numRows;
  std::vector<double> x[2], full(static_cast<size_t>(orig) + 1), slacks(static_cast<size_t>(m) + 1);
  std::vector<double> act[2], rowValue[2];
  double obj[2] = {0.0, 0.0}, lin[2] = {0.0, 0.0};
  for (int p = 0; p < 2; ++p) {
    x[p].assign(static_cast<size_t>(kept) + 1, 0.0);
    for (int32_t k = 0; k < kept; ++k) {
      const double want = p == 0 ? 0.0 : std::min(std::max(0.0, lower[k]), upper[k]) + 1.0;
      x[p][k] = std::min(std::max(want, lower[k]), upper[k]);
      if (!std::isfinite(x[p][k])) x[p][k] = 0.0;
    }
    int err = 0;
    std::fill(full.begin(), full.end(), 0.0);
    if (mippre_postsolve_point(record, nullptr, full.data(), x[p].data(), &err) != 0 || err != 0)
      return QVERR_NOT_AVAILABLE;
    act[p].assign(static_cast<size_t>(mr) + 1, 0.0);
    for (int32_t k = 0; k < kept; ++k)
      for (int32_t t = starts[k]; t < starts[k + 1]; ++t) act[p][index[t]] += value[t] * x[p][k];
    int errors = 0;
    if (QVcalSlacks(model, full.data(), slacks.data(), &errors, 0, 0) != QVERR_OK || errors != 0)
      return QVERR_NOT_AVAILABLE;
    rowValue[p].assign(static_cast<size_t>(mr) + 1, 0.0);
    for (int32_t r = 0; r < mr; ++r)
      if (wentLinear[r]) rowValue[p][r] = (model->rhs != nullptr ? model->rhs[rowOrig[r]] : 0.0) -
                                          slacks[rowOrig[r]];
    if (objective) {
      obj[p] = QVcalObjective(model, full.data(), &errors);
      if (errors != 0) return QVERR_NOT_AVAILABLE;
      for (int32_t k = 0; k < kept; ++k) lin[p] += cost[k] * x[p][k];
    }
  }
  auto affine = [](double v0, double v1, double a0, double a1) {
    const double scale = 1.0 + std::fabs(v0) + std::fabs(v1) + std::fabs(a0) + std::fabs(a1);
    return std::fabs((v1 - v0) - (a1 - a0)) <= 1e-9 * scale;
  };
  for (int32_t r = 0; r < mr; ++r) {
    if (!wentLinear[r]) continue;
    if (!affine(rowValue[0][r], rowValue[1][r], act[0][r], act[1][r])) return QVERR_NOT_AVAILABLE;
    // value(x) = activity(x) + C, and value <= rhs becomes activity <= rhs - C.
    const double userRhs = model->rhs != nullptr ? model->rhs[rowOrig[r]] : 0.0;
    row_rhs[r] = userRhs - (rowValue[0][r] - act[0][r]);
  }
  if (objective) {
    if (!affine(obj[0], obj[1], lin[0], lin[1])) return QVERR_NOT_AVAILABLE;
    *obj_const = obj[0] - lin[0];
  }
  return QVERR_OK;
}

}  // namespace

int buildPresolvedMIPModel(QuorvModel** child, QuorvModel* model, PresolveRecord* record,
                           BbLpData* lp, BbIpData* intdata, int32_t* col_nrows, int32_t changed,
                           double* col_lower, double* col_upper, double* row_rhs, double* cost,
                           int32_t* status, MipPresolveWork* work, ConflictGraph** graph_out,
                           const int32_t* cone_keep, const ObjectiveQuadAdditions* additions) {
  *status = MIPPRE_BUILD_BOUNDS_ONLY;
  if (child != nullptr) *child = nullptr;
  if (graph_out != nullptr) *graph_out = nullptr;
  const int32_t n = lp->ncols, m = lp->nrows, orig = model->numCols;
  int qc = 0, nl = 0, nlobj = 0;
  QVgetDimensions(model, nullptr, nullptr, nullptr, nullptr, &qc, nullptr, &nl, &nlobj, nullptr,
                  nullptr, nullptr);
  const bool cones = model->numConeNonzeros > 0;
  const bool hasNl = nl + nlobj > 0;
  QuadTerms quad;
  if (qc > 0) {
    const int rc = read_quadratic_terms(model, qc, &quad);
    if (rc != QVERR_OK) return rc;
  }
  // What a reduced model cannot carry: cones the cone step has not judged,
  // quadratic or cone terms of a column a pass shifted or scaled (the terms
  // speak of the column as it was), and rows or an objective evaluated
  // through a callback the model does not have.
  const bool special = (cones && cone_keep == nullptr) ||
                       ((qc > 0 || cones) && shifted_nonlinear_column(record, lp)) ||
                       (hasNl && model->fdeFunc == nullptr);
  record->reduced_cols = n;
  // Any undo record other than the bounds this builder writes (a shift, a
  // fixing, a substitution) changes what the columns mean: the caller's
  // model cannot take the copy's bounds as they are.
  if (record->int_count > 0 || n != orig) changed = 1;

  std::vector<int32_t> rowMap(static_cast<size_t>(m) + 1, -1);
  int32_t mr = 0;
  for (int32_t i = 0; i < m; ++i) {
    if (lp->row_flags[i] & BB_ROW_DROPPED) {
      changed = 1;
      continue;
    }
    rowMap[i] = mr;
    row_rhs[mr++] = row_rhs[i];
  }
  ConflictGraph* graph = work != nullptr ? work->graph : nullptr;
  const bool wantGraph = graph_out != nullptr && graph != nullptr;
  int32_t kept = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (col_nrows[j] < 0) changed = 1;
    if (wantGraph && j < graph->n) {
      const bool binary = is_integer(intdata, j) && col_lower[j] == 0.0 && col_upper[j] == 1.0;
      if (col_nrows[j] < 0 || !binary) bnbgraph_clear_node(graph, j, 1);
    }
  }
  if (wantGraph) bnbgraph_compact(graph);
  for (int32_t j = 0; j < n; ++j)
    if (col_nrows[j] >= 0) col_nrows[j] = kept++;

  if (!changed) {
    if (wantGraph) *graph_out = hand_on_graph(graph, orig, nullptr);
    return apply_bounds(model, record, intdata, col_lower, col_upper, n);
  }
  if (n > orig) {
    mem_release(&record->added_slack_values);
    if (mem_calloc(&record->added_slack_values, n - orig) != 0) return QVERR_NO_MEMORY;
    record->n_added_slacks = n - orig;
  }
  if (kept == 0) {
    record->reduced_cols = 0;
    *status = MIPPRE_BUILD_ALL_FIXED;
    return QVERR_OK;
  }
  if (special) return QVERR_NOT_AVAILABLE;

  GenpreNlStructure nls;
  if (hasNl) {
    const int rc = genpre_read_nl_structure(model, nl, nlobj, &nls);
    if (rc != QVERR_OK) return rc;
  }
  // The bounds presolve left on the user's columns (a removed column's
  // value is its lower bound), before any column moves: the user's
  // callbacks see them while they evaluate for the reduced model.
  std::vector<double> cbLower, cbUpper;
  if (hasNl) {
    cbLower.assign(static_cast<size_t>(orig) + 1, 0.0);
    cbUpper.assign(static_cast<size_t>(orig) + 1, 0.0);
    for (int32_t j = 0; j < orig; ++j)
      presolved_bounds(intdata, col_lower, col_upper, j, &cbLower[j], &cbUpper[j]);
  }

  int created = QVERR_OK;
  QuorvModel* reduced = QVcreateModel(model->env, &created);
  if (reduced == nullptr) return QVERR_NO_MEMORY;
  genpre_inherit_model_settings(reduced, model);
  auto fail = [&](int code) {
    QVdeleteModel(&reduced);
    return code;
  };

  if (qc > 0 || (additions != nullptr && additions->count > 0)) {
    const int rc = fold_quadratic_terms(&quad, additions, intdata, col_nrows, rowMap, col_lower,
                                        col_upper, cost, row_rhs, lp);
    if (rc != QVERR_OK) return fail(rc);
  }
  LMatrix* cm = lp->col_matrix;
  // Integer columns over [g, g + 1], g != 0, become binaries shifted by g.
  for (int32_t j = 0; j < n; ++j) {
    if (col_nrows[j] < 0 || !is_integer(intdata, j)) continue;
    if (lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR)) continue;
    double lo = 0, up = 0;
    presolved_bounds(intdata, col_lower, col_upper, j, &lo, &up);
    if (up != lo + 1.0 || lo == 0.0 || std::fabs(lo) >= BB_INT_UP_INFINITE) continue;
    if (mippresl_push_shift_column(j, lo, record) == 0) return fail(QVERR_NO_MEMORY);
    for (int32_t t = cm->start[j]; t < cm->start[j + 1]; ++t) {
      const int32_t r = rowMap[cm->index[t]];
      if (r >= 0) row_rhs[r] -= cm->value[t] * lo;
    }
    for (const GenpreFoldedEntry& e : quad.entries)
      if (e.col == j) row_rhs[e.row] -= e.value * lo;
    lp->obj_const += cost[j] * lo;
    col_lower[j] = 0.0;
    col_upper[j] = 1.0;
    const int32_t q = intdata->col_to_int[j];
    intdata->int_lower[q] = 0;
    intdata->int_upper[q] = 1;
  }
  // The column map is reserved now so that it ends on top of the stack.
  int32_t* map = mippresl_reserve_ints(record, kept + 2);
  if (map == nullptr) return fail(QVERR_NO_MEMORY);

  // Columns in reduced numbers: entries of kept rows, renumbered. A column
  // that enters rows nonlinearly also keeps an entry in each of those rows
  // (the copy's value where it has one, else the user's model's
  // coefficient), so that the reduced model asks for its derivatives there.
  GenpreReducedColumns cols;
  genpre_reduced_columns(cm, n, orig, col_nrows, kept, rowMap, m, mr, hasNl ? &nls : nullptr,
                         model, quad.entries, map, &cols);
  std::vector<char> types(static_cast<size_t>(kept) + 1, 'C');
  std::vector<int> priorities(model->priorities != nullptr ? static_cast<size_t>(kept) + 1 : 0, 0);
  const bool gatherStart = hasNl && model->startPoint != nullptr;
  std::vector<double> startValues(gatherStart ? static_cast<size_t>(kept) + 1 : 0, 0.0);
  for (int32_t j = 0; j < n; ++j) {
    const int32_t k = col_nrows[j];
    if (k < 0) continue;
    double lo = 0, up = 0;
    presolved_bounds(intdata, col_lower, col_upper, j, &lo, &up);
    if (!priorities.empty() && j < orig) priorities[k] = model->priorities[j];
    if (gatherStart && j < orig) startValues[k] = model->startPoint[j];
    if (is_integer(intdata, j)) types[k] = lo == 0.0 && up == 1.0 ? 'B' : 'I';
    cost[k] = cost[j];
    col_lower[k] = lo;
    col_upper[k] = up;
  }
  const int32_t write = static_cast<int32_t>(cols.index.size());
  cm->nvec = kept;
  types[kept] = 0;

  // Rows and objective evaluated through the callback. The callback's value
  // of a row is the row's whole body: every term of it, the removed
  // columns' too, which presolve has moved into the copy's right-hand side.
  // Such a row keeps the user's own right-hand side, or 0 where the
  // library's own evaluator answers with the right-hand side subtracted.
  const bool holdsRhs = hasNl && nlp_row_value_holds_rhs(model);
  const bool holdsConstant = hasNl && nlp_objective_value_holds_constant(model);
  bool keepsNl = false, objectiveWentLinear = false;
  std::vector<int> rObjCols;
  // Kept rows whose nonlinear columns were all removed.
  std::vector<char> wentLinear(static_cast<size_t>(mr) + 1, 0);
  if (hasNl) {
    keepsNl = genpre_reduced_nonlinear_rows(model, rowMap, m, cols.rowKeepsNl, holdsRhs, row_rhs);
    for (int32_t j = 0; j < orig; ++j)
      for (int32_t t = nls.start[j]; t < nls.start[j] + nls.count[j]; ++t) {
        const int32_t i = nls.rows[t];
        if (i >= 0 && i < m && rowMap[i] >= 0 && cols.rowKeepsNl[rowMap[i]] == 0)
          wentLinear[rowMap[i]] = 1;
      }
    genpre_reduced_objective_columns(nls, orig, col_nrows, &rObjCols);
    if (!rObjCols.empty()) {
      keepsNl = true;
    } else if (nls.nObj > 0) {
      objectiveWentLinear = true;
    }
  }

  std::vector<char> rowTypes(static_cast<size_t>(mr) + 1, 'E');
  std::vector<int32_t> rowOrig(static_cast<size_t>(mr), 0);
  for (int32_t i = 0; i < m; ++i) {
    const int32_t r = rowMap[i];
    if (r < 0) continue;
    rowOrig[r] = i;
    const int32_t sense = lp->row_sense[i];
    rowTypes[r] = sense == BB_SENSE_E ? 'E' : sense == BB_SENSE_L ? 'L'
                                          : sense == BB_SENSE_FREE ? 'N' : 'G';
  }
  std::vector<int32_t> colOrig(map, map + kept);
  postsolve_write_column_map(map, kept);
  record->reduced_cols = kept;
  if (objectiveWentLinear ||
      std::find(wentLinear.begin(), wentLinear.end(), 1) != wentLinear.end()) {
    const int rc = settle_linear_remainders(model, record, kept, mr, cols.starts, cols.index,
                                            cols.value, col_lower, col_upper, cost, wentLinear,
                                            rowOrig, objectiveWentLinear, row_rhs,
                                            &lp->obj_const);
    if (rc != QVERR_OK) return fail(rc);
  }

  int rc = QVloadLPData(reduced, mr, kept, lp->sense_mult < 0 ? -1 : 1, lp->obj_const, cost,
                        row_rhs, rowTypes.data(), write, cols.starts.data(), nullptr,
                        cols.value.data(), cols.index.data(), col_lower, col_upper);
  if (rc == QVERR_OK && gatherStart) {
    // The user's start point carried through the reductions; the gathered
    // start values when it cannot be.
    std::vector<int32_t> positions(static_cast<size_t>(record->int_count + 2) / 2 + 1, 0);
    std::vector<double> mapped(static_cast<size_t>(kept) + 1, 0.0),
        scratch(static_cast<size_t>(orig) + record->n_added_slacks + 1, 0.0);
    const bool ok = mippre_map_point_to_reduced(record, mapped.data(), model->startPoint,
                                                positions.data(),
                                                static_cast<int32_t>(positions.size()),
                                                scratch.data()) == 1;
    rc = QVloadVarStartPoint(reduced, ok ? mapped.data() : startValues.data());
  }
  if (rc == QVERR_OK && !priorities.empty()) rc = QVloadVarPriorities(reduced, priorities.data());
  if (rc == QVERR_OK && keepsNl) rc = genpre_load_reduced_nl(reduced, &cols, &rObjCols);
  if (rc == QVERR_OK) rc = QVloadVarType(reduced, types.data());
  if (rc == QVERR_OK && cones) rc = load_kept_cones(reduced, model, cone_keep, col_nrows);
  if (rc == QVERR_OK && !quad.kept_q.empty()) {
    rc = QVloadQCData(reduced, static_cast<int>(quad.kept_q.size()), quad.kept_rows.data(),
                      quad.kept_c1.data(), quad.kept_c2.data(), quad.kept_q.data());
    if (rc == QVERR_OK) {
      int convex = 0;
      (void)QVgetModelIntParameter(model, QV_IPARAM_NLP_CONVEX, &convex);
      rc = QVsetModelIntParameter(reduced, QV_IPARAM_NLP_CONVEX, convex);
    }
  }
  if (rc == QVERR_OK && keepsNl) {
    // The reduced model's rows and objective are evaluated by the user's
    // callbacks at the point the undo stack gives back.
    std::vector<int32_t> rowMapOut(rowOrig.begin(), rowOrig.end());
    rc = mippre_attach_eval_context(reduced, model, record, colOrig, rowMapOut, cbLower.data(),
                                    cbUpper.data());
    if (rc == QVERR_OK) {
      reduced->mipPresolveEval->holds_constant = holdsConstant;
      rc = QVsetFDECallback(reduced, mippre_reduced_fde_callback, model->fdeData);
    }
    if (rc == QVERR_OK && model->hessFunc != nullptr)
      rc = QVsetHessdccalc(reduced, mippre_reduced_hessian_callback, model->hessData);
  }
  if (rc != QVERR_OK) return fail(rc);
  if (wantGraph) *graph_out = hand_on_graph(graph, kept, col_nrows);
  *child = reduced;
  *status = MIPPRE_BUILD_REDUCED;
  return QVERR_OK;
}

int mippre_map_point_to_reduced(const PresolveRecord* record, double* out, const double* in,
                                int32_t* positions, int32_t capacity, double* work) {
  const int32_t n = record->orig_cols;
  for (int32_t j = 0; j < n; ++j) work[j] = in[j];
  for (int32_t j = 0; j < record->n_added_slacks; ++j) work[n + j] = 0.0;
  // Record starts from the top down: the replay runs oldest first.
  int32_t count = 0, ic = record->int_count;
  while (ic > 0) {
    int32_t ni = 0, nr = 0;
    if (mippresl_record_lengths(record, ic - 1, 0, &ni, &nr) == 0 || ni <= 0 || ni > ic)
      return 0;
    if (count == capacity) return 0;
    positions[count++] = ic - 1;
    ic -= ni;
  }
  PointMap map{work, work + n, n, record->reduced_cols};
  map.reduced_out = out;
  int32_t rc = 0;
  for (int32_t p = count - 1; p >= 0; --p) {
    const int32_t top = positions[p];
    const RecordKind* kind = postsolve_record_kind(0, record->int_stack[top]);
    int32_t ni = 0, nr = 0;
    kind->mip_lengths(record->int_stack, top, &ni, &nr);
    if (kind->mip_to_reduced != nullptr)
      kind->mip_to_reduced(map, RecordAt{record->int_stack, record->real_stack, top + 1 - ni, rc,
                                         ni, nr});
    rc += nr;
  }
  if (!map.mapped)
    for (int32_t i = 0; i < record->reduced_cols; ++i) out[i] = work[i];
  return 1;
}
