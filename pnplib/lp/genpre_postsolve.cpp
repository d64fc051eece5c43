// LP postsolve: fills the model's solution record from the reduced model's
// (or from the record alone when presolve solved the model): statuses,
// counters and sizes, then the simplex and barrier vectors through the undo
// replay, then objective values, infeasibilities and the dual objective.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/nlp_params.h"
#include "clib/nlpsolve/nlp_point_eval.h"
#include "clib/base/spx_params.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre.h"
#include "quorv.h"

namespace {

// Mode of the evaluation callback that asks for partial derivatives alone.
constexpr int kFdeDerivatives = 2;

// Asked only after a failed solve: these statuses mean the reduced model still holds a point worth
// mapping back.
bool usable_model_status(int32_t s) {
  return s == QV_STATUS_GLOBAL_OPTIMUM || s == QV_STATUS_OPTIMUM || s == QV_STATUS_FEASIBLE ||
         s == QV_STATUS_LOCAL_OPTIMUM;
}

// Multiplying a dual or reduced cost by this sign lets the sign tests below be written once, for
// minimization.
double sense_sign(const QuorvModel* m) { return m->objSense == -1 ? -1.0 : 1.0; }

// Largest primal violation of x and the slacks; with flags, marks the
// violation words as the basis check does.
double primal_violation(QuorvModel* m, const double* x, const double* slacks) {
  double v = 0.0;
  for (int32_t j = 0; j < m->numCols; ++j) {
    if (x[j] < m->lower[j]) v = std::max(v, m->lower[j] - x[j]);
    if (x[j] > m->upper[j]) v = std::max(v, x[j] - m->upper[j]);
  }
  for (int32_t i = 0; i < m->numRows; ++i) {
    // Slack is right-hand side minus activity: a 'G' row with right-hand side 5 and activity 3 has
    // slack 2 and is violated by 2. Row types outside G, L and E add nothing.
    const double s = slacks[i];
    switch (m->rowTypes[i]) {
      case 'G': if (s > 0) v = std::max(v, s); break;
      case 'L': if (s < 0) v = std::max(v, -s); break;
      case 'E': v = std::max(v, std::fabs(s)); break;
      default: break;
    }
  }
  return v;
}

// Judges signs alone, without a basis. A column with two finite bounds is skipped, because either
// sign of its reduced cost is right at one of them; a free column counts its whole reduced cost.
double dual_violation(QuorvModel* m, const double* y, const double* d) {
  const double sigma = sense_sign(m);
  double v = 0.0;
  for (int32_t j = 0; j < m->numCols; ++j) {
    const bool lf = m->lower[j] > -BB_INF, uf = m->upper[j] < BB_INF;
    const double sd = sigma * d[j];
    if ((lf && !uf && sd < 0) || (!lf && uf && sd > 0) || (!lf && !uf))
      v = std::max(v, std::fabs(d[j]));
  }
  for (int32_t i = 0; i < m->numRows; ++i) {
    const double yy = sigma * y[i];
    if ((m->rowTypes[i] == 'L' && yy > 0) || (m->rowTypes[i] == 'G' && yy < 0))
      v = std::max(v, std::fabs(yy));
  }
  return v;
}

struct PostTolerances {
  double p;
  double d;
  bool nonlinear;
  bool quadratic;
};

// Starts from the LP tolerances and keeps them, with both flags false, when the record has no_dims
// set or the dimension query fails. A nonlinear model that has NLP parameters takes both
// tolerances from there.
PostTolerances post_tolerances(QuorvModel* m, const PresolveRecord* rec) {
  PostTolerances t{m->LPPam->feasTol, m->LPPam->optTol, false, false};
  if (rec->no_dims) return t;
  int32_t nqc = 0, nl = 0, nlobj = 0;
  if (QVgetDimensions(m, nullptr, nullptr, nullptr, nullptr, &nqc, nullptr, &nl, &nlobj, nullptr,
                      nullptr, nullptr) != QVERR_OK)
    return t;
  t.quadratic = nqc != 0;
  t.nonlinear = nl != 0 || nlobj != 0;
  if (t.nonlinear && m->NLPPam != nullptr) {
    t.p = m->NLPPam->NLP_FEASTOL;
    t.d = m->NLPPam->NLP_REDGTOL;
  }
  return t;
}

// The arrays are borrowed, so a replay writes straight into s. Without cs the reduced-side
// pointers stay null and the record alone must supply the values; without statuses the basis
// pointers stay null.
LpReplayArrays simplex_arrays(LpSolution* s, const LpSolution* cs, bool statuses) {
  LpReplayArrays a{};
  a.x = s->x;
  a.slacks = s->slacks;
  a.y = s->duals;
  a.d = s->redcosts;
  if (statuses) {
    a.col_status = s->colBasis;
    a.row_status = s->rowBasis;
  }
  if (cs != nullptr) {
    a.rx = cs->x;
    a.rslacks = cs->slacks;
    a.ry = cs->duals;
    a.rd = cs->redcosts;
    if (statuses) {
      a.rcol_status = cs->colBasis;
      a.rrow_status = cs->rowBasis;
    }
  }
  return a;
}

}  // namespace

int genpre_solution_infeasibilities(QuorvModel* m, int want_dual, int set_status, double* pinf,
                                    double* dinf) {
  LpSolution* s = m->sol;
  // Both flag words restart at zero here, and this function sets neither again; only the basis
  // check raises them.
  s->violationFlags = 0;
  s->contViolationFlags = 0;
  *pinf = primal_violation(m, s->x, s->slacks);
  if (set_status) {
    // Guesses column statuses from the point, within an absolute 1e-10. The lower bound is tested
    // first, so a column fixed at 3 gets BASTYPE_ATLO. No column becomes basic, and the row
    // statuses are left alone.
    for (int32_t j = 0; j < m->numCols; ++j) {
      const double l = m->lower[j], u = m->upper[j], x = s->x[j];
      if (l > -BB_INF && std::fabs(x - l) < 1e-10) s->colBasis[j] = BASTYPE_ATLO;
      else if (u < BB_INF && std::fabs(x - u) < 1e-10) s->colBasis[j] = BASTYPE_ATUP;
      else s->colBasis[j] = BASTYPE_SBAS;
    }
  }
  // A caller that needs only the primal side passes null; want_dual 0 with a pointer reports 0.
  if (dinf != nullptr) *dinf = want_dual ? dual_violation(m, s->duals, s->redcosts) : 0.0;
  return 0;
}

// Recomputes the infeasibilities and the dual objective of a replayed basis and tells whether it
// is a basis at all. Callers react to a failure by setting basicStatus to unloaded, keeping the
// values.
int genpre_check_basis_solution(QuorvModel* m) {
  LpSolution* s = m->sol;
  const double tol = m->LPPam->feasTol;
  const double sigma = sense_sign(m);
  double pinf = 0.0;
  for (int32_t j = 0; j < m->numCols; ++j) {
    const double x = s->x[j], l = m->lower[j], u = m->upper[j];
    double v = 0.0;
    if (x < l) v = l - x;
    if (x > u) v = x - u;
    // The raw violation enters the maximum even below the tolerance; the tolerance decides only
    // about the flags.
    pinf = std::max(pinf, v);
    if ((x < l - tol || x > u + tol) && s->primalStatus == QV_STATUS_OPTIMUM) {
      s->violationFlags = 2;
      // The continuous flag needs ten times the tolerance: with 1e-6, an excess of 5e-6 on a 'C'
      // column raises violationFlags alone, one of 2e-5 raises both.
      if (m->colTypes != nullptr && m->colTypes[j] == 'C' && v > 10 * tol)
        s->contViolationFlags = 2;
    }
  }
  for (int32_t i = 0; i < m->numRows; ++i) {
    const double sl = s->slacks[i];
    double v = 0.0;
    switch (m->rowTypes[i]) {
      case 'G': if (sl > 0) v = sl; if (sl > tol) s->violationFlags |= 4; break;
      case 'L': if (sl < 0) v = -sl; if (sl < -tol) s->violationFlags |= 4; break;
      case 'E': v = std::fabs(sl); if (v > tol) s->violationFlags |= 4; break;
      default: break;
    }
    pinf = std::max(pinf, v);
  }
  s->pinfeas = pinf;
  // The dual objective is the constant plus right-hand sides times duals, plus each column's
  // reduced cost times the bound it rests on, added in the column loop.
  double dobj = m->objConst;
  for (int32_t i = 0; i < m->numRows; ++i) dobj += m->rhs[i] * s->duals[i];
  double dinf = 0.0;
  int32_t basic = 0;
  for (int32_t j = 0; j < m->numCols; ++j) {
    const int32_t st = s->colBasis[j];
    const double d = s->redcosts[j], sd = sigma * d, l = m->lower[j], u = m->upper[j];
    const bool lf = l > -BB_INF, uf = u < BB_INF;
    // Statuses from 0 up mean basic; the negative ones are BASTYPE codes. Superbasic columns share
    // the sign tests of basic ones but do not count towards the basis size.
    const bool basicish = st >= 0 || st == BASTYPE_SBAS;
    double c = 0.0;
    if (st >= 0) {
      ++basic;
      // A basic column should have reduced cost zero, so all of it is a violation, whatever its
      // sign.
      c = std::fabs(d);
    }
    // Here the status settles what dual_violation must skip: a column with two finite bounds
    // violates at its lower bound when sd is negative and at its upper bound when sd is positive.
    if ((lf && !uf && sd < 0) || (!lf && uf && sd > 0) || (!lf && !uf) ||
        (lf && uf && (st == BASTYPE_ATLO || basicish) && sd < 0) ||
        (lf && uf && (st == BASTYPE_ATUP || basicish) && sd > 0))
      c = std::max(c, std::fabs(d));
    dinf = std::max(dinf, c);
    // A column at lower bound 2 with reduced cost 3 adds 6. Basic and superbasic columns use their
    // lower bound if finite, else the upper one, else add nothing.
    if (st == BASTYPE_ATLO && lf) dobj += d * l;
    else if (st == BASTYPE_ATUP && uf) dobj += d * u;
    else if (basicish) dobj += lf ? d * l : (uf ? d * u : 0.0);
  }
  for (int32_t i = 0; i < m->numRows; ++i) {
    const double yy = sigma * s->duals[i];
    int32_t t = s->rowBasis[i];
    const char type = m->rowTypes[i];
    // A 'G' row at its lower status is tested like one at its upper status, so a negative signed
    // dual is the violation. Only the local copy t changes, not rowBasis.
    if (type == 'G' && t == BASTYPE_ATLO) t = BASTYPE_ATUP;
    // The dual of a nonbasic equality row may have either sign: a positive one becomes
    // BASTYPE_ATUP, whose test it passes, and the others skip the tests.
    if (type == 'E' && t < 0) {
      if (!(yy > 0)) continue;
      t = BASTYPE_ATUP;
    }
    if (t == BASTYPE_ATLO) {
      if (yy > 0) dinf = std::max(dinf, std::fabs(yy));
    } else if (t == BASTYPE_ATUP) {
      if (yy < 0) dinf = std::max(dinf, std::fabs(yy));
    } else if (t == BASTYPE_FNUL || t == BASTYPE_SBAS) {
    } else if (t >= 0) {
      dinf = std::max(dinf, std::fabs(yy));
      ++basic;
    } else {
      // An unknown negative code ends the check before dobj and dinfeas are stored; pinfeas is
      // already written by then.
      return QVERR_INTERNAL;
    }
  }
  s->dobj = dobj;
  s->dinfeas = dinf;
  // A basis has as many basic members as rows: with 3 rows, 2 basic columns and 1 basic row pass,
  // 2 and 2 do not.
  return basic == m->numRows ? QVERR_OK : QVERR_INTERNAL;
}

// A null child means presolve solved the model by itself. err is the outcome of the reduced solve;
// the return value is an error that should still reach the caller after mapping.
int genpre_postsolve_lp(QuorvModel* child, QuorvModel* model, PresolveRecord* record, int err) {
  if (model == nullptr || record == nullptr || model->sol == nullptr || model->LPPam == nullptr)
    return QVERR_INTERNAL;
  LpSolution* s = model->sol;
  const PostTolerances tol = post_tolerances(model, record);
  LpSolution* cs = child != nullptr ? child->sol : nullptr;
  if (child != nullptr) {
    s->model_status = cs != nullptr ? cs->model_status : QV_STATUS_LOADED;
    model->lastError = child->lastError;
  }
  if (cs != nullptr) {
    s->method = cs->method;
    // The iteration counters add up over solves, while method and the reduced sizes are
    // overwritten.
    s->barIter += cs->barIter;
    s->simIter += cs->simIter;
    s->nlpIter += cs->nlpIter;
    int32_t nnz = 0;
    QVgetDimensions(child, nullptr, nullptr, nullptr, &nnz, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr);
    s->rdCons = child->numRows;
    s->rdVars = child->numCols;
    s->rdNonz = nnz;
  } else {
    s->method = 0;
    s->rdCons = s->rdVars = s->rdNonz = 0;
  }
  int result = QVERR_OK;
  // Evaluates the input model at the mapped point, so no objective offset has to be carried back.
  // For a nonlinear model it also overwrites dobj, hence it runs after dobj has been computed.
  auto objective = [&] {
    int32_t errors = 0;
    s->pobj = QVcalObjective(model, s->x, &errors);
    if (tol.nonlinear) s->dobj = s->pobj;
  };
  auto dual_objective = [&](const double* x, const double* y, const double* d) {
    int32_t errors = 0;
    return nlp_dual_objective(model, x, y, d, &errors);
  };
  if (err != QVERR_OK) {
    if (cs == nullptr || !usable_model_status(cs->model_status)) {
      s->model_status = QV_STATUS_LOADED;
      return err;
    }
    // Numerical trouble and a missing step are forgiven once a usable point exists. Other errors
    // are kept for the return value, and the solution is mapped all the same.
    if (err != QVERR_NUMERIC && err != QVERR_NO_STEP) result = err;
  } else if (child == nullptr) {
    // Without basis tracking only values are replayed; column statuses are then guessed from x,
    // except for a quadratic model.
    if (!record->track_basis) {
      if (genpre_replay_lp_stack(record, model, simplex_arrays(s, nullptr, false)) == 0)
        return QVERR_INTERNAL;
      s->dobj = dual_objective(s->x, s->duals, s->redcosts);
      genpre_solution_infeasibilities(model, 1, tol.quadratic ? 0 : 1, &s->pinfeas, &s->dinfeas);
      s->basicStatus = QV_STATUS_UNLOADED;
    } else {
      // Claimed before the replay and withdrawn if the basis check fails.
      s->basicStatus = QV_STATUS_OPTIMUM;
      if (genpre_replay_lp_stack(record, model, simplex_arrays(s, nullptr, true)) == 0)
        return QVERR_INTERNAL;
      if (genpre_check_basis_solution(model) != QVERR_OK) s->basicStatus = QV_STATUS_UNLOADED;
    }
    objective();
    // Plain optimum is reported only with a confirmed basis. Too large an infeasibility then turns
    // just the primal or dual status to unknown; the model status stays.
    const int32_t st =
        s->basicStatus == QV_STATUS_OPTIMUM ? QV_STATUS_OPTIMUM : QV_STATUS_GLOBAL_OPTIMUM;
    s->model_status = s->primalStatus = s->dualStatus = st;
    if (s->pinfeas > tol.p) s->primalStatus = QV_STATUS_UNKNOWN;
    if (s->dinfeas > tol.d) s->dualStatus = QV_STATUS_UNKNOWN;
    return QVERR_OK;
  } else if (child->lastError != QVERR_OK && child->lastError != QVERR_NUMERIC &&
             child->lastError != QVERR_NO_STEP) {
    return child->lastError;
  }
  // A child without a solution record has nothing to replay.
  if (cs == nullptr) return result;

  const int32_t ps = cs->primalStatus;
  const int32_t iusol = child->LPPam != nullptr ? child->LPPam->iuSol : 0;
  // Statuses 3, 4, 6 and 9 count as usable only when the child's iuSol is nonzero; missing LP
  // parameters read as 0.
  const bool usable = ps == 1 || ps == 2 || ps == 5 || ps == 7 || ps == 8 || ps == 12 ||
                      ((ps == 3 || ps == 4 || ps == 6 || ps == 9) && iusol != 0);
  if (usable) {
    // Either side lacking a basis forces the replay of values alone, and the quality figures then
    // come from signs and bounds.
    if (cs->basicStatus == QV_STATUS_UNLOADED || !record->track_basis) {
      if (genpre_replay_lp_stack(record, model, simplex_arrays(s, cs, false)) == 0)
        return QVERR_INTERNAL;
      genpre_solution_infeasibilities(model, 1, cs->basicStatus != QV_STATUS_UNLOADED ? 1 : 0,
                                      &s->pinfeas, &s->dinfeas);
      s->dobj = dual_objective(s->x, s->duals, s->redcosts);
    } else {
      s->basicStatus = ps;
      if (genpre_replay_lp_stack(record, model, simplex_arrays(s, cs, true)) == 0)
        return QVERR_INTERNAL;
      if (genpre_check_basis_solution(model) != QVERR_OK) s->basicStatus = QV_STATUS_UNLOADED;
    }
    objective();
    s->primalStatus = ps;
    s->dualStatus = cs->dualStatus;
  } else {
    s->primalStatus = ps;
    // An unusable point is still mapped, if there is one, so that its objective and primal
    // infeasibility can be reported.
    if (ps != QV_STATUS_UNLOADED && ps != QV_STATUS_LOADED) {
      if (genpre_replay_lp_stack(record, model, simplex_arrays(s, cs, false)) == 0)
        return QVERR_INTERNAL;
      objective();
      genpre_solution_infeasibilities(model, 0, 0, &s->pinfeas, nullptr);
    }
    // Cleared after objective(), which may have written dobj for a nonlinear model.
    s->dobj = 0.0;
    s->dinfeas = 0.0;
    s->basicStatus = QV_STATUS_UNLOADED;
    s->dualStatus = QV_STATUS_UNLOADED;
  }

  // The barrier vectors are replayed separately from the simplex ones, whatever path those took,
  // and only when both models hold barrier arrays. The status pointers stay null, since this
  // solution has no basis.
  if (cs->ipmStatus != QV_STATUS_UNLOADED && cs->ipmStatus != QV_STATUS_LOADED &&
      s->ipmX != nullptr && cs->ipmX != nullptr) {
    s->ipmStatus = cs->ipmStatus;
    LpReplayArrays a{};
    a.x = s->ipmX;
    a.slacks = s->ipmSlacks;
    a.y = s->ipmDuals;
    a.d = s->ipmRedcosts;
    a.rx = cs->ipmX;
    a.rslacks = cs->ipmSlacks;
    a.ry = cs->ipmDuals;
    a.rd = cs->ipmRedcosts;
    if (genpre_replay_lp_stack(record, model, a) == 0) return QVERR_INTERNAL;
    s->ipmPinfeas = primal_violation(model, s->ipmX, s->ipmSlacks);
    s->ipmDinfeas = dual_violation(model, s->ipmDuals, s->ipmRedcosts);
    s->ipmDobj = dual_objective(s->ipmX, s->ipmDuals, s->ipmRedcosts);
    int32_t errors = 0;
    s->ipmPobj = QVcalObjective(model, s->ipmX, &errors);
  }
  return result;
}

// Builds d as the objective gradient minus coefficient times row dual over the linear entries:
// cost 4 and one coefficient 2 with dual 1.5 give 1.
int genpre_nlp_reduced_costs(QuorvModel* m, const double* x, double* d, const double* y) {
  try {
    const int32_t n = m->numCols, rows = m->numRows;
    // The row-wise matrix is built once and stays with the model. Failing here leaves d untouched.
    if (rows > 0 && m->rowMatrix == nullptr) {
      int err = QVERR_OK;
      m->rowMatrix = lmatrix_from_model_nlp(m, 0, &err);
      if (m->rowMatrix == nullptr) return QVERR_NO_MEMORY;
    }
    std::vector<double> partials(static_cast<size_t>(n) + 1, 0.0);
    std::vector<char> nonlinearRow(static_cast<size_t>(rows) + 1, 0);
    std::vector<int> nlRows;

    for (int32_t j = 0; j < n; ++j) d[j] = m->objCoef != nullptr ? m->objCoef[j] : 0.0;
    const int32_t k = m->nlpObjCols != nullptr ? m->numNlpObjNonzeros : 0;
    // Columns nonlinear in the objective restart at 0, because the callback's partial replaces
    // their coefficient instead of adding to it.
    for (int32_t t = 0; t < k; ++t) d[m->nlpObjCols[t]] = 0.0;

    // The linear entries only: a row in which the column is nonlinear
    // holds a pattern entry, not a coefficient.
    for (int32_t j = 0; j < n; ++j) {
      int count = 0;
      if (m->nlpColLen != nullptr && m->nlpColLen[j] > 0) {
        // The first call gets the count, the second the rows. If either fails, the column is
        // treated as linear everywhere.
        if (QVgetNLPVariableDataj(m, j, &count, nullptr, nullptr) != QVERR_OK) count = 0;
        nlRows.resize(static_cast<size_t>(count) + 1);
        if (count > 0 && QVgetNLPVariableDataj(m, j, &count, nlRows.data(), nullptr) != QVERR_OK)
          count = 0;
        for (int t = 0; t < count; ++t)
          if (nlRows[t] >= 0 && nlRows[t] < rows) nonlinearRow[nlRows[t]] = 1;
      }
      const int32_t s = m->colStart[j];
      // Without a length array the columns are packed, and the next start ends this one.
      const int32_t len = m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - s;
      for (int32_t p = s; p < s + len; ++p) {
        const int32_t i = m->rowIndex[p];
        if (nonlinearRow[i] == 0) d[j] -= m->aValues[p] * y[i];
      }
      // Clears just the marks this column set. One left behind would drop a linear entry of a
      // later column.
      for (int t = 0; t < count; ++t)
        if (nlRows[t] >= 0 && nlRows[t] < rows) nonlinearRow[nlRows[t]] = 0;
    }

    // The objective's own derivatives over its nonlinear columns.
    if (k > 0 && m->fdeFunc != nullptr) {
      std::vector<int> cols(m->nlpObjCols, m->nlpObjCols + k);
      double value = 0.0;
      int errors = 0;
      // Row -1 asks for the objective. The partials come back indexed by column, not by list
      // position: for columns 4 and 7 the loop below reads partials[4] and partials[7], so the
      // array spans all n columns.
      m->fdeFunc(m, m->fdeData, 0, -1, kFdeDerivatives, const_cast<double*>(x), 1, cols.data(),
                 k, &value, partials.data(), &errors);
      // If the callback reports errors its partials are dropped, yet the function still returns
      // QVERR_OK.
      if (errors == 0)
        for (int32_t t = 0; t < k; ++t) d[cols[t]] += partials[cols[t]];
    }
    return QVERR_OK;
  } catch (const std::bad_alloc&) {
    // The later allocations can fail after d has been partly filled, so its contents do not count
    // on this return.
    return QVERR_NO_MEMORY;
  }
}
