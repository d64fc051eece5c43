// The reduced-model builder: turns the presolve state into a new model in
// the same environment through the library's load calls, carries over what
// the solvers need from the input model, and pushes the column and row maps
// that let postsolve scatter the reduced solution back. It also settles the
// two ends that need no reduced model: nothing removed, or every column
// removed.
#include <algorithm>
#include <cmath>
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

// A linear entry that a quadratic term leaves behind when one of its columns
// was fixed: copy column, reduced row, value.
struct FoldedEntry {
  int32_t col;
  int32_t row;
  double value;
};

// The quadratic terms of the reduced model. A term of a removed row
// vanishes; one whose columns both survive is kept; one with a removed
// column (x its fixed value) folds: a square into the objective constant or
// the row's right-hand side, two removed columns likewise, one surviving
// column c into c's cost (objective) or a linear entry of c in the row.
struct QuadTerms {
  std::vector<int> rows, cols1, cols2;
  std::vector<double> values;
  std::vector<FoldedEntry> entries;
};

int fold_quadratic_terms(QuorvModel* model, LpPresolveWork* w, const std::vector<int32_t>& rowMap,
                         int32_t count, QuadTerms* out) {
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
    if (!iLive && !jLive) {
      const double xi = w->col_lower[i], xj = w->col_lower[j];
      const double v = i == j ? 0.5 * q[t] * xi * xi : q[t] * xi * xj;
      if (row < 0) lp->obj_const += v;
      else w->row_rhs[rowMap[row]] -= v;
      continue;
    }
    const int32_t live = iLive ? i : j;
    const double v = q[t] * w->col_lower[iLive ? j : i];
    if (row < 0) w->cost[live] += v;
    else if (std::fabs(v) > lp->zero_tol) out->entries.push_back({live, rowMap[row], v});
  }
  // The folded entries column by column, in the order they came.
  std::stable_sort(out->entries.begin(), out->entries.end(),
                   [](const FoldedEntry& a, const FoldedEntry& b) { return a.col < b.col; });
  return QVERR_OK;
}

}  // namespace

int genpre_build_reduced_model(PresolveRecord* record, QuorvModel* model, QuorvModel** child,
                               LpPresolveWork* w, int32_t* outcome, int32_t asLp) {
  *outcome = 0;
  *child = nullptr;
  int32_t nqc = 0;
  if (!asLp) {
    int32_t nl = 0, nlobj = 0;
    QVgetDimensions(model, nullptr, nullptr, nullptr, nullptr, &nqc, nullptr, &nl, &nlobj,
                    nullptr, nullptr, nullptr);
    // The nonlinear parts of a reduced model come with the nonlinear
    // frame's presolve.
    if (nl != 0 || nlobj != 0 || model->numConeNonzeros != 0) return QVERR_NOT_SUPPORTED;
  }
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
  if (nr == n && mr == m && !(relaxed && nqc > 0)) return QVERR_OK;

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
  // Folded before the columns are compacted: a removed column's value is its
  // lower bound in the copy's numbering.
  QuadTerms quad;
  if (nqc > 0) {
    const int rc = fold_quadratic_terms(model, w, rowMap, nqc, &quad);
    if (rc != QVERR_OK) return rc;
  }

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
  // Linear entries left by quadratic terms: added to an entry the column
  // has in that row, else appended behind the column's entries.
  std::vector<int32_t> mergedStarts, mergedIndex;
  std::vector<double> mergedValue;
  int32_t* loadStarts = starts.data();
  int32_t* loadIndex = cm->index;
  double* loadValue = cm->value;
  if (!quad.entries.empty()) {
    mergedStarts.assign(static_cast<size_t>(nr) + 1, 0);
    size_t e = 0;
    for (int32_t c2 = 0; c2 < nr; ++c2) {
      const int32_t j = maps[c2];
      const size_t first = mergedIndex.size();
      mergedStarts[c2] = static_cast<int32_t>(first);
      for (int32_t t = starts[c2]; t < starts[c2 + 1]; ++t) {
        mergedIndex.push_back(cm->index[t]);
        mergedValue.push_back(cm->value[t]);
      }
      for (; e < quad.entries.size() && quad.entries[e].col == j; ++e) {
        const FoldedEntry& fe = quad.entries[e];
        size_t at = first;
        while (at < mergedIndex.size() && mergedIndex[at] != fe.row) ++at;
        if (at < mergedIndex.size()) {
          mergedValue[at] += fe.value;
        } else {
          mergedIndex.push_back(fe.row);
          mergedValue.push_back(fe.value);
        }
      }
    }
    mergedStarts[nr] = static_cast<int32_t>(mergedIndex.size());
    write = mergedStarts[nr];
    loadStarts = mergedStarts.data();
    loadIndex = mergedIndex.data();
    loadValue = mergedValue.data();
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
  maps[nr] = nr;
  maps[nr + 1] = POSTSOLVE_COLUMN_MAP;
  maps[nr + 2 + mr] = mr;
  maps[nr + 3 + mr] = POSTSOLVE_SCALE;
  record->reduced_cols = nr;

  int rc = QVloadLPData(reduced, mr, nr, lp->sense_mult < 0 ? -1 : 1, lp->obj_const, w->cost,
                        w->row_rhs, types.data(), write, loadStarts, nullptr, loadValue,
                        loadIndex, w->col_lower, w->col_upper);
  if (rc == QVERR_OK) {
    std::vector<char> colTypes(static_cast<size_t>(nr) + 1, 'C');
    if (w->int_marks != nullptr) {
      for (int32_t j = 0; j < n; ++j)
        if (w->col_nrows[j] >= 0 && w->int_marks[j] > 0) colTypes[w->col_nrows[j]] = 'I';
    }
    colTypes[nr] = 0;
    rc = QVloadVarType(reduced, colTypes.data());
  }
  if (rc == QVERR_OK && !quad.values.empty())
    rc = QVloadQCData(reduced, static_cast<int>(quad.values.size()), quad.rows.data(),
                      quad.cols1.data(), quad.cols2.data(), quad.values.data());
  if (w->start_basis != nullptr) {
    std::vector<int> cs(static_cast<size_t>(nr) + 1), rs(static_cast<size_t>(mr) + 1);
    for (int32_t t = 0; t < nr; ++t) cs[t] = w->start_basis[t] < 0 ? w->start_basis[t] : 0;
    for (int32_t t = 0; t < mr; ++t) rs[t] = rowStatus[t] < 0 ? rowStatus[t] : 0;
    (void)QVloadBasis(reduced, cs.data(), rs.data());
  }
  *outcome = 1;
  return rc;
}
