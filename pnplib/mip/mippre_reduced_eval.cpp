// The reduced MIP model's evaluation callbacks: a reduced point is mapped
// back through the presolve's undo records once (the cache holds the last
// one, and says whether it holds one at all), rows and columns are
// translated, and the unreduced model's own callbacks evaluate. A mapping
// that fails is reported as an evaluation error: evaluating the user's rows
// at whatever the buffer held would hand the solver values of another point.
#include "pnplib/mip/mippre_reduced_eval.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "pnplib/mip/mippre.h"
#include "quorv.h"

namespace {

std::atomic<int32_t> g_alive{0};

MippreEvalContext* context_of(QuorvModel* reduced) {
  return reduced != nullptr ? reduced->mipPresolveEval : nullptr;
}

bool same(const double* x, const std::vector<double>& cache, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (x[i] != cache[i]) return false;
  return true;
}

void count_error(int* errors) {
  if (errors != nullptr) ++*errors;
}

// Steps shared by both callbacks at a new point: remember x, map it back,
// and hand the presolved bounds on to an unreduced model that is itself a
// reduced one. False when the mapping failed (the cache is then invalid).
bool map_point(MippreEvalContext* ctx, const double* x) {
  ctx->point_valid = false;
  ctx->slacks_valid = false;
  for (int32_t i = 0; i < ctx->nn_vars; ++i) ctx->cached_point[i] = x[i];
  int err = 0;
  if (mippre_postsolve_point(ctx->record, nullptr, ctx->eval_point.data(), x, &err) != 0 ||
      err != 0)
    return false;
  MippreEvalContext* below = context_of(ctx->unreduced);
  if (below != nullptr) {
    for (int32_t i = 0; i < below->nn_vars && i < ctx->on_vars; ++i) {
      if (below->col_map[i] >= below->on_vars) continue;
      below->eval_lower[below->col_map[i]] = ctx->eval_lower[i];
      below->eval_upper[below->col_map[i]] = ctx->eval_upper[i];
    }
  }
  ctx->point_valid = true;
  return true;
}

// The unreduced row of reduced row r (r < 0: the objective).
int unreduced_row(const MippreEvalContext* ctx, int r) {
  if (r >= 0 && !ctx->row_map.empty() && r < static_cast<int>(ctx->row_map.size()))
    return ctx->row_map[r];
  return r;
}

// Whether reduced column c (already without the index base) is a column of
// the reduced model.
bool column_ok(const MippreEvalContext* ctx, int c) { return c >= 0 && c < ctx->nn_vars; }

}  // namespace

int mippre_attach_eval_context(QuorvModel* reduced, QuorvModel* unreduced, PresolveRecord* record,
                               const std::vector<int32_t>& col_map,
                               const std::vector<int32_t>& row_map, const double* lower,
                               const double* upper) {
  mippre_detach_eval_context(reduced);
  MippreEvalContext* ctx = new (std::nothrow) MippreEvalContext;
  if (ctx == nullptr) return QVERR_NO_MEMORY;
  try {
    const int32_t on = record->orig_cols, nn = static_cast<int32_t>(col_map.size());
    ctx->unreduced = unreduced;
    ctx->record = record;
    ctx->on_vars = on;
    ctx->nn_vars = nn;
    ctx->col_map = col_map;
    ctx->row_map = row_map;
    ctx->eval_cols.assign(static_cast<size_t>(std::max(on, nn)) + 1, 0);
    ctx->eval_point.assign(static_cast<size_t>(on) + 1, 0.0);
    ctx->eval_direction.assign(static_cast<size_t>(on) + 1, 0.0);
    ctx->eval_grad.assign(static_cast<size_t>(on) + 1, 0.0);
    ctx->eval_lower.assign(lower, lower + on);
    ctx->eval_upper.assign(upper, upper + on);
    ctx->cached_point.assign(static_cast<size_t>(nn) + 1, 0.0);
    ctx->cached_direction.assign(static_cast<size_t>(nn) + 1, 0.0);
    ctx->eval_slacks.assign(static_cast<size_t>(reduced->numRows) + 1, 0.0);
  } catch (const std::bad_alloc&) {
    delete ctx;
    return QVERR_NO_MEMORY;
  }
  reduced->mipPresolveEval = ctx;
  reduced->mipPresolveEvalFree = mippre_detach_eval_context;
  ++g_alive;
  return QVERR_OK;
}

void mippre_detach_eval_context(QuorvModel* reduced) {
  if (reduced == nullptr) return;
  if (reduced->mipPresolveEval != nullptr) {
    delete reduced->mipPresolveEval;
    --g_alive;
  }
  reduced->mipPresolveEval = nullptr;
  reduced->mipPresolveEvalFree = nullptr;
}

int32_t mippre_eval_contexts_alive() { return g_alive.load(); }

int mippre_reduced_fde_callback(QuorvModel* model, void* /*userData*/, int base, int row,
                                int mode, double* x, int newPoint, int* jacCols, int nJac,
                                double* value, double* jacVals, int* errors) {
  MippreEvalContext* ctx = context_of(model);
  if (ctx == nullptr || ctx->unreduced == nullptr) {
    count_error(errors);
    return QVERR_INTERNAL;
  }
  QuorvModel* user = ctx->unreduced;
  const bool derivatives = nJac > 0 && jacCols != nullptr && mode > 1;
  // The user's callback is asked for its own columns only: a column the
  // presolve appended (a slack) enters no row of the user's model
  // nonlinearly, and its derivative there is 0.
  int userJac = 0;
  if (derivatives) {
    if (nJac > ctx->nn_vars) {
      count_error(errors);
      return QVERR_INTERNAL;
    }
    for (int i = 0; i < nJac; ++i) {
      const int c = jacCols[i] - base;
      if (!column_ok(ctx, c)) {
        count_error(errors);
        return QVERR_INTERNAL;
      }
      if (ctx->col_map[c] < ctx->on_vars) ctx->eval_cols[userJac++] = ctx->col_map[c];
    }
  }
  const int r = base != 0 ? row - 1 : row;
  // The search adds rows (cuts) to the reduced model as it goes: the slacks
  // follow its row count.
  if (ctx->eval_slacks.size() < static_cast<size_t>(model->numRows) + 1) {
    try {
      ctx->eval_slacks.resize(static_cast<size_t>(model->numRows) + 1, 0.0);
    } catch (const std::bad_alloc&) {
      count_error(errors);
      return QVERR_NO_MEMORY;
    }
    ctx->slacks_valid = false;
  }
  if (r >= model->numRows) {
    count_error(errors);
    return QVERR_INTERNAL;
  }
  if (newPoint == 0 && !(ctx->point_valid && same(x, ctx->cached_point, ctx->nn_vars)))
    newPoint = 1;
  if (newPoint != 0) {
    // The reduced rows' linear slacks first (without the nonlinear parts,
    // so that the slack routine does not call back here), then the map.
    if (model->sol != nullptr)
      QVcalSlacks(model, x, ctx->eval_slacks.data(), errors, 0, 1);
    if (!map_point(ctx, x)) {
      count_error(errors);
      return QVERR_INTERNAL;
    }
    ctx->slacks_valid = model->sol != nullptr;
  } else if (!ctx->slacks_valid && model->sol != nullptr) {
    // A point the second-derivative callback mapped: its slacks are still
    // to be computed.
    QVcalSlacks(model, x, ctx->eval_slacks.data(), errors, 0, 1);
    ctx->slacks_valid = true;
  }
  int nonlinear = 0;
  if (r < 0) QVgetNLPObjectiveData(model, &nonlinear, nullptr, nullptr);
  else QVgetNLPConstraintDatai(model, r, &nonlinear, nullptr, nullptr);
  // A row the reduced model gained after it was built (a cut) is linear and
  // no row of the user's model.
  const bool added = r >= 0 && !ctx->row_map.empty() && r >= static_cast<int>(ctx->row_map.size());
  if (added && nonlinear != 0) {
    count_error(errors);
    return QVERR_INTERNAL;
  }
  if (added && !ctx->slacks_valid) {
    QVcalSlacks(model, x, ctx->eval_slacks.data(), errors, 0, 1);
    ctx->slacks_valid = true;
  }
  if (nonlinear == 0 && (model->sol != nullptr || added)) {
    if (mode == 1 || mode == 3) {
      if (r < 0) *value = QVcalObjective(model, x, errors);
      else *value = -ctx->eval_slacks[r];
    }
    return 0;
  }
  if (user->fdeFunc == nullptr) {
    count_error(errors);
    return QVERR_INTERNAL;
  }
  const int urow = unreduced_row(ctx, r);
  double* savedLower = user->lower;
  double* savedUpper = user->upper;
  LpSolution* savedSol = user->sol;
  user->lower = ctx->eval_lower.data();
  user->upper = ctx->eval_upper.data();
  user->sol = nullptr;
  const int result = user->fdeFunc(user, user->fdeData, 0, urow, mode, ctx->eval_point.data(),
                                   newPoint, derivatives ? ctx->eval_cols.data() : nullptr,
                                   derivatives ? userJac : 0, value, ctx->eval_grad.data(), errors);
  if (derivatives)
    for (int i = 0; i < nJac; ++i) {
      const int32_t c = ctx->col_map[jacCols[i] - base];
      jacVals[jacCols[i] - base] = c < ctx->on_vars ? ctx->eval_grad[c] : 0.0;
    }
  if ((mode == 1 || mode == 3) && r == -1) {
    // The reduced model adds its own constant to this value: the user's
    // value carries the user's constant beside it, or inside it.
    const double shift = model->objConst - (ctx->holds_constant ? 0.0 : user->objConst);
    if (shift != 0.0) *value -= shift;
  }
  user->lower = savedLower;
  user->upper = savedUpper;
  user->sol = savedSol;
  return result;
}

int mippre_reduced_hessian_callback(QuorvModel* model, void* /*userData*/, int row, double* x,
                                    double* direction, double* /*lower*/, double* /*upper*/,
                                    int newPoint, int count, int* columns, double* values) {
  MippreEvalContext* ctx = context_of(model);
  if (ctx == nullptr || ctx->unreduced == nullptr || ctx->unreduced->hessFunc == nullptr)
    return QVERR_INTERNAL;
  if (count > ctx->nn_vars) return QVERR_INTERNAL;
  // Only the user's own columns are forwarded; an appended column's
  // entries are 0.
  int userCount = 0;
  for (int i = 0; i < count; ++i) {
    if (!column_ok(ctx, columns[i])) return QVERR_INTERNAL;
    if (ctx->col_map[columns[i]] < ctx->on_vars) ctx->eval_cols[userCount++] = ctx->col_map[columns[i]];
  }
  if (newPoint == 0 &&
      !(ctx->point_valid && ctx->direction_valid && same(x, ctx->cached_point, ctx->nn_vars) &&
        same(direction, ctx->cached_direction, ctx->nn_vars)))
    newPoint = 1;
  if (newPoint != 0) {
    ctx->direction_valid = false;
    if (!map_point(ctx, x)) return QVERR_INTERNAL;
    for (int32_t i = 0; i < ctx->nn_vars; ++i) ctx->cached_direction[i] = direction[i];
    for (int32_t j = 0; j < ctx->on_vars; ++j) ctx->eval_direction[j] = 0.0;
    for (int32_t i = 0; i < ctx->nn_vars; ++i)
      if (ctx->col_map[i] < ctx->on_vars) ctx->eval_direction[ctx->col_map[i]] = direction[i];
    ctx->direction_valid = true;
  }
  QuorvModel* user = ctx->unreduced;
  if (row >= 0 && !ctx->row_map.empty() && row >= static_cast<int>(ctx->row_map.size())) {
    // A row gained after the build (a cut) is linear: no second derivatives.
    for (int i = 0; i < count; ++i) values[i] = 0.0;
    return 0;
  }
  const int urow = unreduced_row(ctx, row);
  LpSolution* savedSol = user->sol;
  user->sol = nullptr;
  std::vector<double> answer;
  double* out = values;
  if (userCount < count) {
    try {
      answer.assign(static_cast<size_t>(userCount) + 1, 0.0);
    } catch (const std::bad_alloc&) {
      user->sol = savedSol;
      return QVERR_NO_MEMORY;
    }
    out = answer.data();
  }
  const int result = user->hessFunc(user, user->hessData, urow, ctx->eval_point.data(),
                                    ctx->eval_direction.data(), ctx->eval_lower.data(),
                                    ctx->eval_upper.data(), newPoint, userCount,
                                    ctx->eval_cols.data(), out);
  user->sol = savedSol;
  if (out != values) {
    int t = 0;
    for (int i = 0; i < count; ++i)
      values[i] = ctx->col_map[columns[i]] < ctx->on_vars ? answer[t++] : 0.0;
  }
  return result;
}
