// The LP undo replay: turns a solution of the reduced model into one of the
// original model, with primal values, slacks, duals, reduced costs and, when
// the record tracks a basis, the basis status of every column and row. Every
// reduction gives its rows and columns back with values that keep the point
// primal feasible and, as far as the stored data allow, dual feasible, and
// with one basic entry per row.
#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/nlp_params.h"
#include "clib/nlpsolve/nlp_point_eval.h"
#include "clib/base/spx_params.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre.h"
#include "pnplib/lp/genpre_replay.h"
#include "quorv.h"

namespace {

LpUndo::Tolerances replay_tolerances(const PresolveRecord* rec, QuorvModel* model) {
  LpUndo::Tolerances t{1e-7, 1e-7};
  if (model->LPPam != nullptr) {
    t.p = model->LPPam->feasTol;
    t.d = model->LPPam->optTol;
  }
  if (rec->no_dims == 0) {
    int32_t nl = 0, nlobj = 0;
    if (QVgetDimensions(model, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nl, &nlobj,
                        nullptr, nullptr, nullptr) == 0 &&
        (nl != 0 || nlobj != 0) && model->NLPPam != nullptr) {
      t.p = model->NLPPam->NLP_FEASTOL;
      t.d = model->NLPPam->NLP_REDGTOL;
    }
  }
  return t;
}

}  // namespace

LpUndo::LpUndo(PresolveRecord* r, QuorvModel* m, const LpReplayArrays& a)
    : rec(r), model(m), arrays(a),
      cols{r, &a, r->orig_cols, a.col_status != nullptr && r->track_basis != 0},
      tol(replay_tolerances(r, m)), sigma(r->obj_sense < 0 ? -1.0 : 1.0) {}

LpUndo::Substituted LpUndo::substitute(int32_t ib, int32_t rb, int32_t a, int32_t nj, int32_t j,
                                       double cj, double br, double lj, double uj) {
  Substituted s{cj, 0.0, 0.0};
  for (int32_t i = 0; i < nj - 1; ++i) s.dp -= *R(rb + a + i) * arrays.y[*I(ib + a + i)];
  double beta = br;
  for (int32_t i = 0; i < a; ++i) {
    const int32_t p = *I(ib + i);
    if (p == j) {
      s.arj = *R(rb + i);
      continue;
    }
    beta -= *R(rb + i) * cols.x(p);
  }
  s.xj = beta / s.arj;
  if (s.xj >= uj) s.xj = uj;
  if (s.xj <= lj) s.xj = lj;
  cols.x(j) = s.xj;
  cols.d(j) = 0.0;
  return s;
}

namespace {

// The model's own values from the replayed columns: tracked columns at a
// bound take the bound exactly, then the slacks and, for a linear or
// quadratic model, the reduced costs from the duals.
void finish(LpUndo& u) {
  QuorvModel* m = u.model;
  const LpReplayArrays& a = u.arrays;
  const int32_t n = u.rec->orig_cols;
  if (u.tracked()) {
    for (int32_t j = 0; j < n; ++j) {
      if (a.col_status[j] == BASTYPE_ATLO && m->lower[j] > -BB_INF) a.x[j] = m->lower[j];
      else if (a.col_status[j] == BASTYPE_ATUP && m->upper[j] < BB_INF) a.x[j] = m->upper[j];
    }
  }
  int32_t errors = 0;
  QVcalSlacks(m, a.x, a.slacks, &errors, 0, u.rec->no_dims ? 1 : 0);
  // The LP frame's record treats the model as linear.
  const bool quadratic = u.rec->no_dims == 0 && m->numQcNonzeros != 0;
  const bool nonlinear =
      u.rec->no_dims == 0 && (m->numNlpNonzeros != 0 || m->numNlpObjNonzeros != 0);
  // A model with nonlinear terms and no quadratic ones takes its reduced
  // costs from the derivatives; when they cannot be had the records' values
  // stand.
  if (nonlinear && !quadratic) {
    (void)genpre_nlp_reduced_costs(m, a.x, a.d, a.y);
    return;
  }
  for (int32_t j = 0; j < n; ++j) {
    double d = m->objCoef != nullptr ? m->objCoef[j] : 0.0;
    const int32_t s = m->colStart[j];
    const int32_t len = m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - s;
    for (int32_t k = s; k < s + len; ++k) d -= m->aValues[k] * a.y[m->rowIndex[k]];
    a.d[j] = d;
  }
  if (!quadratic) return;
  // Each quadratic block adds w Q x to the reduced costs, w = 1 for the
  // objective's block and -y_r for the block of row r; a block stores each
  // symmetric pair once, so an off-diagonal term counts in both directions.
  if (m->qcRowIndex == nullptr || m->qcRowStart == nullptr || m->qcRowLen == nullptr) return;
  for (int32_t b = 0; b < m->numQcRows; ++b) {
    const int32_t row = m->qcRowIndex[b];
    if (row >= m->numRows) continue;
    const double w = row < 0 ? 1.0 : -a.y[row];
    if (w == 0.0) continue;
    const int32_t first = m->qcRowStart[b];
    for (int32_t t = first; t < first + m->qcRowLen[b]; ++t) {
      const int32_t i = m->qcCol1[t], j = m->qcCol2[t];
      const double c = w * m->qcCoef[t];
      a.d[i] += c * a.x[j];
      if (i != j) a.d[j] += c * a.x[i];
    }
  }
}

// Replays the stack from the top, each record through its row of the record
// table; 0 when a record is unknown to the LP stack or reaches below the
// bottom (the point is then finished from what was replayed).
int run(LpUndo& u) {
  PresolveRecord* rec = u.rec;
  int32_t ic = rec->int_count, rc = rec->real_count;
  if (u.tracked()) {
    for (int32_t j = 0; j < rec->orig_cols; ++j) u.arrays.col_status[j] = BASTYPE_ATLO;
    for (int32_t i = 0; i < rec->orig_rows; ++i) u.arrays.row_status[i] = BASTYPE_ATLO;
    if (rec->added_slack_basis != nullptr)
      for (int32_t k = 0; k < rec->n_added_slacks; ++k) rec->added_slack_basis[k] = BASTYPE_ATLO;
  }
  int result = 1;
  while (ic > 0) {
    const RecordKind* kind = postsolve_record_kind(1, rec->int_stack[ic - 1]);
    int32_t ni = 0, nr = 0;
    if (kind != nullptr) kind->lp_lengths(rec->int_stack, ic - 1, &ni, &nr);
    if (kind == nullptr || kind->lp_undo == nullptr || ni > ic || nr > rc) {
      result = 0;
      break;
    }
    kind->lp_undo(u, RecordAt{rec->int_stack, rec->real_stack, ic - ni, rc - nr, ni, nr});
    ic -= ni;
    rc -= nr;
  }
  finish(u);
  return result;
}

}  // namespace

int genpre_replay_lp_stack(PresolveRecord* record, QuorvModel* model, const LpReplayArrays& a) {
  LpUndo undo(record, model, a);
  return run(undo);
}
