// The reduced model's evaluation callbacks and the start-point map of a
// presolved nonlinear model.
#include "pnplib/lp/genpre_eval.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/nlpsolve/nlp_point_eval.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre.h"
#include "pnplib/lp/postsolve_records.h"

namespace {


// One record of the LP stack below ints[ic], reals[rc] with its row of the
// record table; false for a code the LP stack does not know or a record
// reaching below the bottom.
bool view_at(const PresolveRecord* rec, int32_t ic, int32_t rc, RecordAt* at,
             const RecordKind** kind) {
  *kind = postsolve_record_kind(1, rec->int_stack[ic - 1]);
  if (*kind == nullptr) return false;
  int32_t ni = 0, nr = 0;
  (*kind)->lp_lengths(rec->int_stack, ic - 1, &ni, &nr);
  if (ni > ic || nr > rc) return false;
  *at = RecordAt{rec->int_stack, rec->real_stack, ic - ni, rc - nr, ni, nr};
  return true;
}

GenpreEvalContext* context_of(QuorvModel* reduced) {
  return reduced != nullptr ? reduced->presolveEval : nullptr;
}

bool differs(const double* x, const std::vector<double>& cache, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (x[i] != cache[i]) return true;
  return false;
}

// The input model's solution link is cleared for the length of a forwarded
// call, so that its callbacks see a model outside any solve.
struct SolutionLinkAside {
  explicit SolutionLinkAside(QuorvModel* m) : model(m), kept(m->sol) { m->sol = nullptr; }
  ~SolutionLinkAside() { model->sol = kept; }
  QuorvModel* model;
  LpSolution* kept;
};

}  // namespace

void genpre_free_eval_context(PresolveRecord* record) {
  if (record == nullptr) return;
  delete record->eval;
  record->eval = nullptr;
}

int genpre_map_reduced_point(GenpreEvalContext* ctx, const double* x) {
  PresolveRecord* rec = ctx->record;
  PointMap map{ctx->point.data(), rec->added_slack_values, ctx->n, rec->reduced_cols};
  map.rows = ctx->rowValues.data();
  map.reduced_in = x;
  int32_t ic = rec->int_count, rc = rec->real_count;
  while (ic > 0) {
    RecordAt at{};
    const RecordKind* kind = nullptr;
    if (!view_at(rec, ic, rc, &at, &kind)) return 0;
    if (kind->lp_values != nullptr) kind->lp_values(map, at);
    ic -= at.ni;
    rc -= at.nr;
  }
  return 1;
}

int genpre_reduced_fde_callback(QuorvModel* model, void* /*userData*/, int base, int row,
                                int mode, double* x, int newPoint, int* vars, int nVars,
                                double* value, double* partials, int* error) {
  GenpreEvalContext* ctx = context_of(model);
  if (ctx == nullptr || x == nullptr) {
    if (error != nullptr) ++*error;
    return QVERR_NULL_POINTER;
  }
  try {
    // Requested columns in input numbering; a slack column of the presolve
    // is no column of the input model and has no nonlinear derivative.
    const bool derivatives = nVars > 0 && vars != nullptr && mode > 1;
    int inVars = 0;
    if (derivatives)
      for (int k = 0; k < nVars; ++k) {
        const int32_t c = ctx->colMap[vars[k] - base];
        if (c < ctx->n) ctx->vars[inVars++] = c;
      }
    const int r = base != 0 ? row - 1 : row;
    int forwarded = newPoint;
    const bool changed = !ctx->havePoint || differs(x, ctx->xCache, ctx->nr);
    if (newPoint != 0 || changed) {
      std::copy(x, x + ctx->nr, ctx->xCache.begin());
      ctx->havePoint = true;
      // Both evaluations clear their counter first: the caller's error word
      // only gains what they count.
      int32_t errors = 0;
      if (model->sol != nullptr) (void)QVcalSlacks(model, x, ctx->slacks.data(), &errors, 0, 1);
      if (error != nullptr) *error += errors;
      (void)genpre_map_reduced_point(ctx, x);
      if (changed) forwarded = 1;
    }
    // A row without nonlinear columns is answered from the reduced model.
    int nlCount = 0;
    if (r < 0) (void)QVgetNLPObjectiveData(model, &nlCount, nullptr, nullptr);
    else (void)QVgetNLPConstraintDatai(model, r, &nlCount, nullptr, nullptr);
    if (nlCount == 0 && model->sol != nullptr) {
      if (mode == 1 || mode == 3) {
        if (r < 0) {
          int32_t errors = 0;
          *value = QVcalObjective(model, x, &errors);
          if (error != nullptr) *error += errors;
        } else {
          *value = -ctx->slacks[r];
        }
      }
      return QVERR_OK;
    }
    QuorvModel* in = ctx->input;
    const int inRow = r < 0 ? -1 : ctx->rowMap[r];
    int rc;
    {
      SolutionLinkAside aside(in);
      rc = in->fdeFunc(in, in->fdeData, 0, inRow, mode, ctx->point.data(), forwarded,
                       derivatives ? ctx->vars.data() : nullptr, inVars, value,
                       ctx->partials.data(), error);
    }
    if (derivatives)
      for (int k = 0; k < nVars; ++k) {
        const int32_t c = ctx->colMap[vars[k] - base];
        partials[vars[k] - base] = c < ctx->n ? ctx->partials[c] : 0.0;
      }
    // The reduced model adds its own constant to the objective's value; the
    // input model's value carries the input constant (or holds it).
    if (r < 0 && (mode == 1 || mode == 3)) {
      const double d = model->objConst - (ctx->holdsConstant ? 0.0 : in->objConst);
      if (d != 0.0) *value -= d;
    }
    return rc;
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
}

int genpre_reduced_hessian_callback(QuorvModel* model, void* /*userData*/, int row, double* x,
                                    double* direction, double* reserved1, double* reserved2,
                                    int newPoint, int nVars, int* vars, double* values) {
  (void)reserved1;
  (void)reserved2;
  GenpreEvalContext* ctx = context_of(model);
  if (ctx == nullptr || x == nullptr || direction == nullptr) return QVERR_NULL_POINTER;
  try {
  const bool listed = nVars > 0 && vars != nullptr;
  // The input model answers positionally for its own columns only; a slack
  // column of the presolve gets 0.
  std::vector<int> position;
  int inVars = 0;
  if (listed)
    for (int k = 0; k < nVars; ++k) {
      const int32_t c = ctx->colMap[vars[k]];
      if (c >= ctx->n) continue;
      ctx->vars[inVars++] = c;
      position.push_back(k);
    }
  int forwarded = newPoint;
  const bool changed = !ctx->havePoint || !ctx->haveDirection ||
                       differs(x, ctx->xCache, ctx->nr) || differs(direction, ctx->dirCache, ctx->nr);
  if (newPoint != 0 || changed) {
    std::copy(x, x + ctx->nr, ctx->xCache.begin());
    std::copy(direction, direction + ctx->nr, ctx->dirCache.begin());
    ctx->havePoint = ctx->haveDirection = true;
    (void)genpre_map_reduced_point(ctx, x);
    std::fill(ctx->direction.begin(), ctx->direction.end(), 0.0);
    for (int32_t i = 0; i < ctx->nr; ++i)
      if (ctx->colMap[i] < ctx->n) ctx->direction[ctx->colMap[i]] = direction[i];
    if (changed) forwarded = 1;
  }
  QuorvModel* in = ctx->input;
  const int inRow = row < 0 ? -1 : ctx->rowMap[row];
  double reserved[2] = {0.0, 0.0};
  std::vector<double> answer(static_cast<size_t>(inVars) + 1, 0.0);
  int rc;
  {
    SolutionLinkAside aside(in);
    rc = in->hessFunc(in, in->hessData, inRow, ctx->point.data(), ctx->direction.data(),
                      &reserved[0], &reserved[1], forwarded, inVars,
                      inVars > 0 ? ctx->vars.data() : nullptr, answer.data());
  }
  if (listed && values != nullptr) {
    for (int k = 0; k < nVars; ++k) values[k] = 0.0;
    for (int t = 0; t < inVars; ++t) values[position[t]] = answer[t];
  }
  return rc;
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
}

int genpre_map_start_point(const PresolveRecord* record, double* out, const double* x,
                           const double* slacks) {
  const int32_t n = record->orig_cols, k = record->n_added_slacks;
  std::vector<double> work(static_cast<size_t>(n) + k, 0.0);
  std::copy(x, x + n, work.begin());
  // Where every record lies, newest first.
  std::vector<std::pair<RecordAt, const RecordKind*>> places;
  int32_t ic = record->int_count, rc = record->real_count;
  while (ic > 0) {
    RecordAt at{};
    const RecordKind* kind = nullptr;
    if (!view_at(record, ic, rc, &at, &kind)) return 0;
    places.emplace_back(at, kind);
    ic -= at.ni;
    rc -= at.nr;
  }
  // Oldest first, the bottom record included: a slack column created first
  // takes its row's slack like any other.
  PointMap map{work.data(), work.data() + n, n, record->reduced_cols};
  map.reduced_out = out;
  map.slacks = slacks;
  for (auto it = places.rbegin(); it != places.rend(); ++it)
    if (it->second->lp_to_reduced != nullptr) it->second->lp_to_reduced(map, it->first);
  if (!map.mapped) std::copy(work.begin(), work.begin() + n, out);
  return 1;
}
