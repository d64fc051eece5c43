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

#include "bnb/cuts/bnbgraph.h"
#include "bnb/data/bb_format.h"
#include "bnb/data/bbipdata.h"
#include "bnb/data/bblpdata.h"
#include "clib/base/lmatrix.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "pnplib/lp/genpre_passes.h"
#include "pnplib/mip/mippre_late_steps.h"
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
  if (ip->int_lower[q] > -2147483646 && ip->int_lower[q] > *lo) *lo = ip->int_lower[q];
  if (ip->int_upper[q] < 2147483645 && ip->int_upper[q] < *up) *up = ip->int_upper[q];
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
      int32_t* ints = mippresl_reserve_ints(record, 2);
      if (ints == nullptr) return QVERR_NO_MEMORY;
      double* reals = mippresl_reserve_reals(record, 1);
      if (reals == nullptr) {
        record->int_count -= 2;
        return QVERR_NO_MEMORY;
      }
      ints[0] = side == 0 ? j : -1 - j;
      ints[1] = POSTSOLVE_BOUND;
      reals[0] = now;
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

// Whether a pass shifted or scaled a column with quadratic or cone terms
// (records 9, 10, 11): those terms speak of the column as it was, so the
// reduced model cannot carry them. A stack that cannot be walked counts as
// such a change.
bool shifted_nonlinear_column(const PresolveRecord* record, const BbLpData* lp) {
  if (lp->col_flags == nullptr) return false;
  int32_t ic = record->int_count;
  while (ic > 0) {
    int32_t ni = 0, nr = 0;
    if (mippresl_record_lengths(record, ic - 1, 0, &ni, &nr) == 0 || ni <= 0 || ni > ic)
      return true;
    const int32_t type = record->int_stack[ic - 1];
    if (type == POSTSOLVE_SHIFT || type == POSTSOLVE_SCALE_SHIFT || type == POSTSOLVE_SCALE) {
      const int32_t col = record->int_stack[ic - ni];
      const int32_t j = col >= 0 ? col : -1 - col;
      if (j < lp->ncols && (lp->col_flags[j] & BB_COL_NONLINEAR)) return true;
    }
    ic -= ni;
  }
  return false;
}

// The model's quadratic terms and, after folding, the objective terms the
// reduced model keeps (reduced column numbers).
struct QuadObjective {
  std::vector<int> rows, c1, c2;
  std::vector<double> q;
  bool rows_have_terms = false;
  std::vector<int> kept_c1, kept_c2;
  std::vector<double> kept_q;
};

int read_quadratic_terms(QuorvModel* model, int count, QuadObjective* quad) {
  quad->rows.resize(static_cast<size_t>(count) + 1);
  quad->c1.resize(quad->rows.size());
  quad->c2.resize(quad->rows.size());
  quad->q.resize(quad->rows.size());
  const int rc = QVgetQCData(model, quad->rows.data(), quad->c1.data(), quad->c2.data(),
                             quad->q.data());
  if (rc != QVERR_OK) return rc;
  quad->rows.resize(count);
  for (int t = 0; t < count; ++t) quad->rows_have_terms = quad->rows_have_terms || quad->rows[t] >= 0;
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

// Folds the objective's quadratic terms over removed columns (at their
// fixed values) into costs and the constant, drops the terms of columns the
// quadratic-row step substituted (col_drop), merges the step's new terms,
// and leaves the kept terms in reduced numbers (col_nrows holds them).
// Runs before the columns are compacted. 0, or 2009 for a term over a column
// that left without a value.
int fold_objective_quadratics(QuadObjective* quad, const ObjectiveQuadAdditions* add,
                              const BbIpData* ip, const int32_t* col_nrows, const double* lower,
                              const double* upper, double* cost, BbLpData* lp) {
  const int32_t* drop = add != nullptr ? add->col_drop : nullptr;
  std::map<std::pair<int, int>, size_t> at;
  auto keep = [&](int a, int b, double q) {
    const std::pair<int, int> key{std::min(a, b), std::max(a, b)};
    const auto it = at.find(key);
    if (it != at.end()) {
      quad->kept_q[it->second] += q;
      return;
    }
    at.emplace(key, quad->kept_q.size());
    quad->kept_c1.push_back(key.first);
    quad->kept_c2.push_back(key.second);
    quad->kept_q.push_back(q);
  };
  for (size_t t = 0; t < quad->rows.size(); ++t) {
    const int32_t i = quad->c1[t], j = quad->c2[t];
    const double q = quad->q[t];
    const bool iLive = col_nrows[i] >= 0, jLive = col_nrows[j] >= 0;
    if (iLive && jLive) {
      keep(col_nrows[i], col_nrows[j], q);
      continue;
    }
    if (drop != nullptr && ((!iLive && drop[i] == 1) || (!jLive && drop[j] == 1))) continue;
    double xi = 0, xj = 0;
    if ((!iLive && !removed_value(ip, lower, upper, i, &xi)) ||
        (!jLive && !removed_value(ip, lower, upper, j, &xj)))
      return QVERR_NOT_AVAILABLE;
    if (!iLive && !jLive) {
      lp->obj_const += i == j ? 0.5 * q * xi * xi : q * xi * xj;
      continue;
    }
    if (iLive) cost[i] += q * xj;
    else cost[j] += q * xi;
  }
  if (add != nullptr) {
    for (int32_t t = 0; t < add->count; ++t) {
      const int32_t a = add->col1[t], b = add->col2[t];
      if (col_nrows[a] < 0 || col_nrows[b] < 0) return QVERR_NOT_AVAILABLE;
      keep(col_nrows[a], col_nrows[b], add->coef[t]);
    }
  }
  // Terms that summed to 0 leave.
  size_t w = 0;
  for (size_t t = 0; t < quad->kept_q.size(); ++t) {
    if (quad->kept_q[t] == 0.0) continue;
    quad->kept_c1[w] = quad->kept_c1[t];
    quad->kept_c2[w] = quad->kept_c2[t];
    quad->kept_q[w] = quad->kept_q[t];
    ++w;
  }
  quad->kept_c1.resize(w);
  quad->kept_c2.resize(w);
  quad->kept_q.resize(w);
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
  // Cones are carried when the cone step has judged each of them; quadratic
  // and nonlinear data are not carried.
  // Quadratic terms are carried when they are all objective terms.
  QuadObjective quad;
  if (qc > 0) {
    const int rc = read_quadratic_terms(model, qc, &quad);
    if (rc != QVERR_OK) return rc;
  }
  const bool special = nl + nlobj > 0 || quad.rows_have_terms || (cones && cone_keep == nullptr) ||
                       ((qc > 0 || cones) && shifted_nonlinear_column(record, lp));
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
  // The reduced model of a quadratic, conic or nonlinear model needs its
  // evaluation through the user's model, which the MIP presolve does not
  // carry.
  if (special) return QVERR_NOT_AVAILABLE;

  int created = QVERR_OK;
  QuorvModel* reduced = QVcreateModel(model->env, &created);
  if (reduced == nullptr) return QVERR_NO_MEMORY;
  genpre_inherit_model_settings(reduced, model);
  auto fail = [&](int code) {
    QVdeleteModel(&reduced);
    return code;
  };

  if (qc > 0 || (additions != nullptr && additions->count > 0)) {
    const int rc = fold_objective_quadratics(&quad, additions, intdata, col_nrows, col_lower,
                                             col_upper, cost, lp);
    if (rc != QVERR_OK) return fail(rc);
  }
  LMatrix* cm = lp->col_matrix;
  // Integer columns over [g, g + 1], g != 0, become binaries shifted by g.
  for (int32_t j = 0; j < n; ++j) {
    if (col_nrows[j] < 0 || !is_integer(intdata, j)) continue;
    if (lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR)) continue;
    double lo = 0, up = 0;
    presolved_bounds(intdata, col_lower, col_upper, j, &lo, &up);
    if (up != lo + 1.0 || lo == 0.0 || std::fabs(lo) >= 2147483645.0) continue;
    if (mippresl_push_shift_column(j, lo, record) == 0) return fail(QVERR_NO_MEMORY);
    for (int32_t t = cm->start[j]; t < cm->start[j + 1]; ++t) {
      const int32_t r = rowMap[cm->index[t]];
      if (r >= 0) row_rhs[r] -= cm->value[t] * lo;
    }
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

  std::vector<int32_t> starts(static_cast<size_t>(kept) + 1, 0);
  std::vector<char> types(static_cast<size_t>(kept) + 1, 'C');
  std::vector<int> priorities(model->priorities != nullptr ? static_cast<size_t>(kept) + 1 : 0, 0);
  int32_t write = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t k = col_nrows[j];
    if (k < 0) continue;
    const int32_t s = cm->start[j], e = cm->start[j + 1];
    map[k] = j;
    starts[k] = write;
    for (int32_t t = s; t < e; ++t) {
      const int32_t r = rowMap[cm->index[t]];
      if (cm->value[t] == 0.0 || r < 0) continue;
      cm->index[write] = r;
      cm->value[write] = cm->value[t];
      ++write;
    }
    double lo = 0, up = 0;
    presolved_bounds(intdata, col_lower, col_upper, j, &lo, &up);
    if (!priorities.empty() && j < orig) priorities[k] = model->priorities[j];
    if (is_integer(intdata, j)) types[k] = lo == 0.0 && up == 1.0 ? 'B' : 'I';
    cost[k] = cost[j];
    col_lower[k] = lo;
    col_upper[k] = up;
  }
  starts[kept] = write;
  for (int32_t k = 0; k <= kept; ++k) cm->start[k] = starts[k];
  cm->nvec = kept;
  types[kept] = 0;

  std::vector<char> rowTypes(static_cast<size_t>(mr) + 1, 'E');
  for (int32_t i = 0; i < m; ++i) {
    const int32_t r = rowMap[i];
    if (r < 0) continue;
    const int32_t sense = lp->row_sense[i];
    rowTypes[r] = sense == BB_SENSE_E ? 'E' : sense == BB_SENSE_L ? 'L'
                                          : sense == BB_SENSE_FREE ? 'N' : 'G';
  }
  map[kept] = kept;
  map[kept + 1] = POSTSOLVE_COLUMN_MAP;
  record->reduced_cols = kept;

  int rc = QVloadLPData(reduced, mr, kept, lp->sense_mult < 0 ? -1 : 1, lp->obj_const, cost,
                        row_rhs, rowTypes.data(), write, starts.data(), nullptr, cm->value,
                        cm->index, col_lower, col_upper);
  if (rc == QVERR_OK && !priorities.empty()) rc = QVloadVarPriorities(reduced, priorities.data());
  if (rc == QVERR_OK) rc = QVloadVarType(reduced, types.data());
  if (rc == QVERR_OK && cones) rc = load_kept_cones(reduced, model, cone_keep, col_nrows);
  if (rc == QVERR_OK && !quad.kept_c1.empty()) {
    std::vector<int> rows(quad.kept_c1.size(), -1);
    rc = QVloadQCData(reduced, static_cast<int>(rows.size()), rows.data(), quad.kept_c1.data(),
                      quad.kept_c2.data(), quad.kept_q.data());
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
  const int32_t* I = record->int_stack;
  const double* R = record->real_stack;
  auto x = [&](int32_t j) -> double& { return work[j >= 0 ? j : -1 - j]; };
  bool mapped = false;
  int32_t rc = 0;
  for (int32_t p = count - 1; p >= 0; --p) {
    const int32_t top = positions[p];
    int32_t ni = 0, nr = 0;
    mippresl_record_lengths(record, top, 0, &ni, &nr);
    const int32_t ib = top + 1 - ni;
    switch (I[top]) {
      case POSTSOLVE_SHIFT: x(I[ib]) -= R[rc]; break;
      case POSTSOLVE_SCALE_SHIFT: x(I[ib]) = (x(I[ib]) - R[rc]) / R[rc + 1]; break;
      case POSTSOLVE_SCALE: x(I[ib]) /= R[rc]; break;
      case POSTSOLVE_MERGED_COLUMNS:
        x(I[ib + 2]) = x(I[ib]) * R[rc + 4] + x(I[ib + 1]);
        break;
      case POSTSOLVE_COLUMN_MAP: {
        const int32_t k = I[top - 1];
        for (int32_t i = 0; i < record->reduced_cols; ++i) out[i] = 0.0;
        for (int32_t i = 0; i < k && i < record->reduced_cols; ++i)
          if (I[ib + i] >= 0) out[i] = work[I[ib + i]];
        mapped = true;
        break;
      }
      default: break;  // fixings, substitutions, rows and bounds keep the values
    }
    rc += nr;
  }
  if (!mapped)
    for (int32_t i = 0; i < record->reduced_cols; ++i) out[i] = work[i];
  return 1;
}
