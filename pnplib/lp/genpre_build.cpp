// The reduced-model builder: turns the presolve state into a new model in
// the same environment through the library's load calls, carries over what
// the solvers need from the input model, and pushes the column and row maps
// that let postsolve scatter the reduced solution back. It also settles the
// two ends that need no reduced model: nothing removed, or every column
// removed.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "clib/base/nlp_params.h"
#include "clib/nlpsolve/nlp_point_eval.h"
#include "clib/base/spx_params.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre_eval.h"
#include "pnplib/lp/genpre_passes.h"
#include "pnplib/lp/genpre_reduced.h"
#include "pnplib/lp/postsolve_records.h"
#include "quorv.h"

namespace {

template <typename T>
void copy_block(T* to, const T* from) {
  if (to != nullptr && from != nullptr) std::memcpy(to, from, sizeof(T));
}

// The quadratic terms of the reduced model. A term of a removed row
// vanishes; one whose columns both survive is kept; one with a removed
// column (x its fixed value) folds: a square into the objective constant or
// the row's right-hand side, two removed columns likewise, one surviving
// column c into c's cost (objective) or a linear entry of c in the row.
struct QuadTerms {
  std::vector<int> rows, cols1, cols2;
  std::vector<double> values;
  std::vector<GenpreFoldedEntry> entries;
};

int fold_quadratic_terms(QuorvModel* model, LpPresolveWork* w, const std::vector<int32_t>& rowMap,
                         int32_t count, const int32_t* substituted, QuadTerms* out) {
  BbLpData* lp = w->lp;
  std::vector<int> r(static_cast<size_t>(count) + 1), c1(r.size()), c2(r.size());
  std::vector<double> q(r.size());
  const int rc = QVgetQCData(model, r.data(), c1.data(), c2.data(), q.data());
  if (rc != QVERR_OK) return rc;
  for (int32_t t = 0; t < count; ++t) {
    const int32_t row = r[t], i = c1[t], j = c2[t];
    if (row >= 0 && rowMap[row] < 0) continue;
    const bool iLive = w->col_nrows[i] >= 0, jLive = w->col_nrows[j] >= 0;
    if (iLive && jLive) {
      out->rows.push_back(row < 0 ? -1 : rowMap[row]);
      out->cols1.push_back(w->col_nrows[i]);
      out->cols2.push_back(w->col_nrows[j]);
      out->values.push_back(q[t]);
      continue;
    }
    // A column substituted out by the quadratic singleton step has no fixed
    // value: its terms live on in the extra objective terms.
    if (substituted != nullptr &&
        (iLive ? substituted[j] == 1 : substituted[i] == 1 || substituted[j] == 1))
      continue;
    // A removed column's value is its lower bound in the copy.
    genpre_fold_removed_term(row, i, j, q[t], iLive, jLive, w->col_lower[i], w->col_lower[j],
                             rowMap, lp->zero_tol, &lp->obj_const, w->cost, w->row_rhs,
                             &out->entries);
  }
  genpre_order_folded_entries(&out->entries);
  return QVERR_OK;
}

}  // namespace

int genpre_merge_extra_objective_terms(std::vector<int>* rows, std::vector<int>* cols1,
                                       std::vector<int>* cols2, std::vector<double>* values,
                                       const QuadTermList* terms, const int32_t* colMap) {
  const int32_t E = terms->count;
  std::vector<std::pair<int, int>> extra(static_cast<size_t>(E));
  for (int32_t e = 0; e < E; ++e) {
    const int32_t a = colMap[terms->first[e]], b = colMap[terms->second[e]];
    if (a < 0 || b < 0) return 0;
    extra[e] = {std::min(a, b), std::max(a, b)};
  }
  // The objective's terms first, each side in its own order.
  const size_t count = values->size();
  std::vector<size_t> order(count);
  for (size_t t = 0; t < count; ++t) order[t] = t;
  std::stable_partition(order.begin(), order.end(), [&](size_t t) { return (*rows)[t] < 0; });
  std::vector<int> r, c1, c2;
  std::vector<double> v;
  r.reserve(count + E);
  c1.reserve(count + E);
  c2.reserve(count + E);
  v.reserve(count + E);
  std::map<std::pair<int, int>, size_t> objective;
  size_t t = 0;
  for (; t < count && (*rows)[order[t]] < 0; ++t) {
    const size_t k = order[t];
    const int a = (*cols1)[k], b = (*cols2)[k];
    objective.emplace(std::make_pair(std::min(a, b), std::max(a, b)), v.size());
    r.push_back(-1);
    c1.push_back(a);
    c2.push_back(b);
    v.push_back((*values)[k]);
  }
  for (int32_t e = 0; e < E; ++e) {
    const auto it = objective.find(extra[e]);
    if (it != objective.end()) {
      v[it->second] += terms->values[e];
      continue;
    }
    objective.emplace(extra[e], v.size());
    r.push_back(-1);
    c1.push_back(extra[e].first);
    c2.push_back(extra[e].second);
    v.push_back(terms->values[e]);
  }
  for (; t < count; ++t) {
    const size_t k = order[t];
    r.push_back((*rows)[k]);
    c1.push_back((*cols1)[k]);
    c2.push_back((*cols2)[k]);
    v.push_back((*values)[k]);
  }
  rows->swap(r);
  cols1->swap(c1);
  cols2->swap(c2);
  values->swap(v);
  return 1;
}

void genpre_inherit_model_settings(QuorvModel* reduced, QuorvModel* model) {
  model_make_working(reduced, model);
  reduced->mipCallback = model->mipCallback;
  reduced->mipCallbackData = model->mipCallbackData;
  reduced->callback = model->callback;
  reduced->callbackData = model->callbackData;
  reduced->logDispatch = model->logDispatch;
  reduced->logFunc = model->logFunc;
  reduced->logData = model->logData;
  reduced->objPrintMul = model->objPrintMul;
  copy_block(reduced->LPPam, model->LPPam);
  copy_block(reduced->MIPPam, model->MIPPam);
  copy_block(reduced->NLPPam, model->NLPPam);
  copy_block(reduced->GOPPam, model->GOPPam);
}

int genpre_build_reduced_model(PresolveRecord* record, QuorvModel* model, QuorvModel** child,
                               LpPresolveWork* w, int32_t* outcome, int32_t asLp,
                               const QuadTermList* extraTerms) {
  *outcome = 0;
  *child = nullptr;
  int32_t nqc = 0, nl = 0, nlobj = 0;
  if (!asLp) {
    QVgetDimensions(model, nullptr, nullptr, nullptr, nullptr, &nqc, nullptr, &nl, &nlobj,
                    nullptr, nullptr, nullptr);
    // A reduced model carries no cones: building one without them would drop
    // the model's cone constraints.
    if (model->numConeNonzeros != 0) return QVERR_NOT_SUPPORTED;
  }
  const bool hasNl = nl + nlobj != 0;
  BbLpData* lp = w->lp;
  const int32_t n = lp->ncols, m = lp->nrows;
  std::vector<int32_t> rowMap(static_cast<size_t>(m) + 1, -1);
  int32_t mr = 0;
  // A quadratic equality that the copy holds one-sided is a change even when
  // nothing was removed.
  bool relaxed = false;
  for (int32_t i = 0; i < m; ++i) {
    if (lp->row_flags[i] & BB_ROW_DROPPED) continue;
    rowMap[i] = mr;
    w->row_rhs[mr] = w->row_rhs[i];
    ++mr;
    if ((lp->row_flags[i] & BB_ROW_NONLINEAR) &&
        (lp->row_sense[i] == BB_SENSE_L || lp->row_sense[i] == BB_SENSE_G) &&
        model->rowTypes != nullptr && i < model->numRows && model->rowTypes[i] == 'E')
      relaxed = true;
  }
  int32_t nr = 0;
  for (int32_t j = 0; j < n; ++j)
    if (w->col_nrows[j] >= 0) w->col_nrows[j] = nr++;
  if (nr == n && mr == m && !hasNl && !(relaxed && nqc > 0)) return QVERR_OK;
  int convex = 0;
  (void)QVgetModelIntParameter(model, QV_IPARAM_NLP_CONVEX, &convex);

  const int32_t k = w->slacks_added;
  if (k > 0) {
    mem_release(&record->added_slack_values);
    mem_release(&record->added_slack_basis);
    if (mem_calloc(&record->added_slack_values, 2 * int64_t{k}) != 0 ||
        mem_calloc(&record->added_slack_basis, k) != 0)
      return QVERR_NO_MEMORY;
    record->n_added_slacks = k;
  }
  if (nr == 0) {
    for (int32_t i = 0; i < m; ++i) {
      if (lp->row_flags[i] & BB_ROW_DROPPED) continue;
      // The record of a row that cannot be pushed is lost with the presolve.
      if (genpre_remove_row(i, w, record, nullptr, 0) == 0) return QVERR_NO_MEMORY;
    }
    record->reduced_cols = 0;
    *outcome = 2;
    return QVERR_OK;
  }

  // The input model's nonlinear structure: per input column its nonlinear
  // rows with their coefficients, and the objective's nonlinear columns.
  const int32_t N = w->orig_cols;
  GenpreNlStructure nls;
  if (hasNl) {
    const int rc = genpre_read_nl_structure(model, nl, nlobj, &nls);
    if (rc != QVERR_OK) return rc;
  }
  // Each removed column's value, before the bounds are compacted.
  std::vector<double> fixedValues;
  if (hasNl) fixedValues.assign(w->col_lower, w->col_lower + n);

  int created = QVERR_OK;
  QuorvModel* reduced = QVcreateModel(model->env, &created);
  if (reduced == nullptr) return QVERR_NO_MEMORY;
  *child = reduced;
  genpre_inherit_model_settings(reduced, model);

  int32_t* maps = mippresl_reserve_ints(record, nr + mr + 4);
  if (maps == nullptr) return QVERR_NO_MEMORY;
  // Folded before the columns are compacted: a removed column's value is its
  // lower bound in the copy's numbering.
  QuadTerms quad;
  if (nqc > 0) {
    const int32_t* substituted = extraTerms != nullptr ? extraTerms->marks : nullptr;
    const int rc = fold_quadratic_terms(model, w, rowMap, nqc, substituted, &quad);
    if (rc != QVERR_OK) return rc;
  }

  // Columns in reduced numbers: entries of surviving rows, renumbered. With
  // nonlinear data a column also needs an entry in each surviving row in
  // which it is nonlinear (the copy's entry where it has one, else the input
  // model's coefficient).
  LMatrix* cm = lp->col_matrix;
  GenpreReducedColumns cols;
  genpre_reduced_columns(cm, n, N, w->col_nrows, nr, rowMap, m, mr, hasNl ? &nls : nullptr,
                         nullptr, quad.entries, maps, &cols);
  const bool gatherStart = hasNl && model->startPoint != nullptr;
  std::vector<double> startValues(gatherStart ? static_cast<size_t>(nr) + 1 : 0, 0.0);
  const bool gatherPriorities = w->int_marks != nullptr && model->priorities != nullptr;
  std::vector<int> priorities(gatherPriorities ? static_cast<size_t>(nr) + 1 : 0, 0);
  for (int32_t j = 0; j < n; ++j) {
    const int32_t c = w->col_nrows[j];
    if (c < 0) continue;
    if (gatherPriorities && j < N) priorities[c] = model->priorities[j];
    if (gatherStart && j < N) startValues[c] = model->startPoint[j];
    w->cost[c] = w->cost[j];
    w->col_lower[c] = w->col_lower[j];
    w->col_upper[c] = w->col_upper[j];
    if (w->start_basis != nullptr) w->start_basis[c] = w->start_basis[j];
  }
  cm->nvec = nr;
  const int32_t write = static_cast<int32_t>(cols.index.size());
  // Nonlinear rows and objective. The input model's callback answers a row
  // with the right-hand side inside its value (the library's own callbacks)
  // or without it (a user's callback); the reduced callback forwards that
  // value, so a surviving nonlinear row keeps 0 or the input model's own
  // right-hand side: the copy's one has the removed columns' terms taken off,
  // which the callback's value still holds.
  const bool holdsRhs = nlp_row_value_holds_rhs(model);
  const bool holdsConstant = nlp_objective_value_holds_constant(model);
  bool keepsNl = false;
  std::vector<int> rObjCols;
  if (hasNl) {
    keepsNl = genpre_reduced_nonlinear_rows(model, rowMap, m, cols.rowKeepsNl, holdsRhs,
                                            w->row_rhs);
    genpre_reduced_objective_columns(nls, n, w->col_nrows, &rObjCols);
    if (!rObjCols.empty()) {
      keepsNl = true;
    } else if (nls.nObj > 0 && model->fdeFunc != nullptr) {
      // The objective's nonlinear part is a constant at the removed columns'
      // values.
      std::vector<double> point(static_cast<size_t>(N) + 1, 0.0);
      for (int t = 0; t < nls.nObj; ++t)
        if (nls.objCols[t] >= 0 && nls.objCols[t] < N)
          point[nls.objCols[t]] = fixedValues[nls.objCols[t]];
      double value = 0.0;
      int error = 0;
      model->fdeFunc(model, model->fdeData, 0, -1, 1, point.data(), 1, nullptr, 0, &value,
                     nullptr, &error);
      if (error != 0) *outcome = -2;
      else lp->obj_const += value;
    }
  }
  std::vector<char> types(static_cast<size_t>(mr) + 1, 'E');
  std::vector<int32_t> rowStatus(static_cast<size_t>(mr) + 1, 0);
  for (int32_t i = 0; i < m; ++i) {
    const int32_t r = rowMap[i];
    if (r < 0) continue;
    maps[nr + 2 + r] = i;
    // A free row that survives (one with nonlinear terms) stays free.
    const int32_t sense = lp->row_sense[i];
    types[r] = sense == BB_SENSE_E   ? 'E'
               : sense == BB_SENSE_L ? 'L'
               : sense == BB_SENSE_G ? 'G'
                                     : 'N';
    if (w->start_basis != nullptr) rowStatus[r] = *genpre_row_status(w, i);
  }
  postsolve_write_column_map(maps, nr);
  postsolve_write_row_map(maps + nr + 2, mr);
  record->reduced_cols = nr;

  int rc = QVloadLPData(reduced, mr, nr, lp->sense_mult < 0 ? -1 : 1, lp->obj_const, w->cost,
                        w->row_rhs, types.data(), write, cols.starts.data(), nullptr,
                        cols.value.data(), cols.index.data(), w->col_lower, w->col_upper);
  if (rc == QVERR_OK && gatherStart) {
    // The input start point carried through the reductions; the gathered
    // start values when it cannot be.
    std::vector<double> slacks(static_cast<size_t>(m) + 1, 0.0), mapped(static_cast<size_t>(nr) + 1);
    int32_t errors = 0;
    const bool ok = QVcalSlacks(model, model->startPoint, slacks.data(), &errors, 0, 0) == QVERR_OK &&
                    genpre_map_start_point(record, mapped.data(), model->startPoint, slacks.data()) == 1;
    (void)QVloadVarStartPoint(reduced, ok ? mapped.data() : startValues.data());
  }
  if (rc == QVERR_OK && gatherPriorities) rc = QVloadVarPriorities(reduced, priorities.data());
  if (rc == QVERR_OK && keepsNl) rc = genpre_load_reduced_nl(reduced, &cols, &rObjCols);
  if (rc == QVERR_OK) {
    std::vector<char> colTypes(static_cast<size_t>(nr) + 1, 'C');
    if (w->int_marks != nullptr) {
      for (int32_t j = 0; j < n; ++j)
        if (w->col_nrows[j] >= 0 && w->int_marks[j] > 0) colTypes[w->col_nrows[j]] = 'I';
    }
    colTypes[nr] = 0;
    rc = QVloadVarType(reduced, colTypes.data());
  }
  if (rc == QVERR_OK && extraTerms != nullptr && extraTerms->count > 0)
    (void)genpre_merge_extra_objective_terms(&quad.rows, &quad.cols1, &quad.cols2, &quad.values,
                                             extraTerms, w->col_nrows);
  if (rc == QVERR_OK && !quad.values.empty())
    rc = QVloadQCData(reduced, static_cast<int>(quad.values.size()), quad.rows.data(),
                      quad.cols1.data(), quad.cols2.data(), quad.values.data());
  (void)QVsetModelIntParameter(reduced, QV_IPARAM_NLP_CONVEX, convex);
  if (hasNl && keepsNl && model->fdeFunc != nullptr) {
    // The reduced model's rows and objective are evaluated by the input
    // model's callbacks at the point the undo stack gives back.
    genpre_free_eval_context(record);
    auto* ctx = new GenpreEvalContext;
    record->eval = ctx;
    ctx->input = model;
    ctx->record = record;
    ctx->n = N;
    ctx->m = m;
    ctx->nr = nr;
    ctx->mr = mr;
    ctx->holdsRhs = holdsRhs;
    ctx->holdsConstant = holdsConstant;
    ctx->point.assign(static_cast<size_t>(N) + 1, 0.0);
    ctx->rowValues.assign(static_cast<size_t>(m) + 1, 0.0);
    ctx->partials.assign(static_cast<size_t>(n) + 1, 0.0);
    ctx->xCache.assign(static_cast<size_t>(nr) + 1, 0.0);
    ctx->slacks.assign(static_cast<size_t>(mr) + 1, 0.0);
    ctx->colMap.assign(maps, maps + nr);
    ctx->rowMap.assign(maps + nr + 2, maps + nr + 2 + mr);
    ctx->vars.assign(static_cast<size_t>(nr) + 1, 0);
    reduced->presolveEval = ctx;
    (void)QVsetFDECallback(reduced, genpre_reduced_fde_callback, model->fdeData);
    if (model->hessFunc != nullptr) {
      ctx->direction.assign(static_cast<size_t>(N) + 1, 0.0);
      ctx->dirCache.assign(static_cast<size_t>(nr) + 1, 0.0);
      (void)QVsetHessdccalc(reduced, genpre_reduced_hessian_callback, model->hessData);
    }
  } else {
    reduced->fdeFunc = nullptr;
  }
  if (w->start_basis != nullptr) {
    std::vector<int> cs(static_cast<size_t>(nr) + 1), rs(static_cast<size_t>(mr) + 1);
    for (int32_t t = 0; t < nr; ++t) cs[t] = w->start_basis[t] < 0 ? w->start_basis[t] : 0;
    for (int32_t t = 0; t < mr; ++t) rs[t] = rowStatus[t] < 0 ? rowStatus[t] : 0;
    (void)QVloadBasis(reduced, cs.data(), rs.data());
  }
  if (*outcome == -2) {
    // The objective could not be evaluated at the removed columns' values.
    reduced->presolveEval = nullptr;
    genpre_free_eval_context(record);
    QVdeleteModel(child);
    *child = nullptr;
    return QVERR_OK;
  }
  *outcome = 1;
  return rc;
}
