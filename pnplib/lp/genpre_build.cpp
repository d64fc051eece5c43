// The reduced-model builder: turns the presolve state into a new model in
// the same environment through the library's load calls, carries over what
// the solvers need from the input model, and pushes the column and row maps
// that let postsolve scatter the reduced solution back. It also settles the
// two ends that need no reduced model: nothing removed, or every column
// removed.
#include <cstring>
#include <vector>

#include "bnb/data/bblpdata.h"
#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/global/gop_params.h"
#include "clib/nlp/nlp_params.h"
#include "clib/simplex/spx_params.h"
#include "pnplib/lp/genpre_passes.h"
#include "quorv.h"

namespace {

template <typename T>
void copy_block(T* to, const T* from) {
  if (to != nullptr && from != nullptr) std::memcpy(to, from, sizeof(T));
}

}  // namespace

int genpre_build_reduced_model(PresolveRecord* record, QuorvModel* model, QuorvModel** child,
                               LpPresolveWork* w, int32_t* outcome, int32_t asLp) {
  *outcome = 0;
  *child = nullptr;
  if (!asLp) {
    int32_t nqc = 0, nl = 0, nlobj = 0;
    QVgetDimensions(model, nullptr, nullptr, nullptr, nullptr, &nqc, nullptr, &nl, &nlobj,
                    nullptr, nullptr, nullptr);
    // The quadratic and nonlinear parts of a reduced model come with the
    // nonlinear frame's presolve.
    if (nqc != 0 || nl != 0 || nlobj != 0 || model->numConeNonzeros != 0)
      return QVERR_NOT_SUPPORTED;
  }
  BbLpData* lp = w->lp;
  const int32_t n = lp->ncols, m = lp->nrows;
  std::vector<int32_t> rowMap(static_cast<size_t>(m) + 1, -1);
  int32_t mr = 0;
  for (int32_t i = 0; i < m; ++i) {
    if (lp->row_flags[i] & BB_ROW_DROPPED) continue;
    rowMap[i] = mr;
    w->row_rhs[mr] = w->row_rhs[i];
    ++mr;
  }
  int32_t nr = 0;
  for (int32_t j = 0; j < n; ++j)
    if (w->col_nrows[j] >= 0) w->col_nrows[j] = nr++;
  if (nr == n && mr == m) return QVERR_OK;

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

  int created = QVERR_OK;
  QuorvModel* reduced = QVcreateModel(model->env, &created);
  if (reduced == nullptr) return QVERR_NO_MEMORY;
  *child = reduced;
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

  int32_t* maps = mippresl_reserve_ints(record, nr + mr + 4);
  if (maps == nullptr) return QVERR_NO_MEMORY;

  // Columns compacted in place: entries of surviving rows, renumbered.
  LMatrix* cm = lp->col_matrix;
  std::vector<int32_t> starts(static_cast<size_t>(nr) + 1, 0);
  int32_t write = 0, c = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t s = cm->start[j], e = cm->start[j + 1];
    if (w->col_nrows[j] < 0) continue;
    maps[c] = j;
    starts[c] = write;
    for (int32_t t = s; t < e; ++t) {
      const int32_t r = cm->index[t];
      if (cm->value[t] == 0.0 || rowMap[r] < 0) continue;
      cm->index[write] = rowMap[r];
      cm->value[write] = cm->value[t];
      ++write;
    }
    w->cost[c] = w->cost[j];
    w->col_lower[c] = w->col_lower[j];
    w->col_upper[c] = w->col_upper[j];
    if (w->start_basis != nullptr) w->start_basis[c] = w->start_basis[j];
    ++c;
  }
  starts[nr] = write;
  cm->nvec = nr;
  std::vector<char> types(static_cast<size_t>(mr) + 1, 'E');
  std::vector<int32_t> rowStatus(static_cast<size_t>(mr) + 1, 0);
  for (int32_t i = 0; i < m; ++i) {
    const int32_t r = rowMap[i];
    if (r < 0) continue;
    maps[nr + 2 + r] = i;
    types[r] = lp->row_sense[i] == BB_SENSE_E ? 'E' : lp->row_sense[i] == BB_SENSE_L ? 'L' : 'G';
    if (w->start_basis != nullptr) rowStatus[r] = *genpre_row_status(w, i);
  }
  maps[nr] = nr;
  maps[nr + 1] = POSTSOLVE_COLUMN_MAP;
  maps[nr + 2 + mr] = mr;
  maps[nr + 3 + mr] = POSTSOLVE_SCALE;
  record->reduced_cols = nr;

  int rc = QVloadLPData(reduced, mr, nr, lp->sense_mult < 0 ? -1 : 1, lp->obj_const, w->cost,
                        w->row_rhs, types.data(), write, starts.data(), nullptr, cm->value,
                        cm->index, w->col_lower, w->col_upper);
  if (rc == QVERR_OK) {
    std::vector<char> colTypes(static_cast<size_t>(nr) + 1, 'C');
    if (w->int_marks != nullptr) {
      for (int32_t j = 0; j < n; ++j)
        if (w->col_nrows[j] >= 0 && w->int_marks[j] > 0) colTypes[w->col_nrows[j]] = 'I';
    }
    colTypes[nr] = 0;
    rc = QVloadVarType(reduced, colTypes.data());
  }
  if (w->start_basis != nullptr) {
    std::vector<int> cs(static_cast<size_t>(nr) + 1), rs(static_cast<size_t>(mr) + 1);
    for (int32_t t = 0; t < nr; ++t) cs[t] = w->start_basis[t] < 0 ? w->start_basis[t] : 0;
    for (int32_t t = 0; t < mr; ++t) rs[t] = rowStatus[t] < 0 ? rowStatus[t] : 0;
    (void)QVloadBasis(reduced, cs.data(), rs.data());
  }
  *outcome = 1;
  return rc;
}
