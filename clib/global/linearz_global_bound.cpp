// linearz_bound_by_global_solve: the range of an auxiliary variable proved
// by two global solves of the one-row model that defines it.
#include "linearz_global_bound.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "clib/base/env.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "clib/global/gopbbman_solve.h"
#include "convexr_submodel.h"
#include "clib/nlp/instr_data.h"
#include "linearz_build.h"
#include "linearz_terms.h"
#include "quorv.h"

namespace {

constexpr double kFinite = 1e20;

// The constraint list back to its last closed row: the words of an open
// row are dropped.
void drop_open_row(CodeBuffer* c) {
  const int32_t end = c->rowCount > 0 ? c->end[c->rowCount - 1] : 0;
  c->wordCount = end;
  if (c->start != nullptr && c->rowCount < c->rowCapacity) c->start[c->rowCount] = end;
}

// The one-row model: objective v, the row definition(v) - v = 0.
int build_model(QuorvModel* m, int32_t v, QuorvModel** out) {
  InstructionData* d = m->instr;
  CodeBuffer* c = &d->constraints;
  drop_open_row(c);
  // The definition is copied from the list into its own open row: room is
  // made first, so that the words read are never moved by the writes.
  int32_t longest = 0;
  for (int32_t r = 0; r < c->rowCount; ++r) longest = std::max(longest, c->end[r] - c->start[r]);
  const int64_t want = static_cast<int64_t>(c->wordCount) + 2 * static_cast<int64_t>(longest) + 16;
  if (want > INT32_MAX) return QVERR_NO_MEMORY;
  if (c->wordCapacity < want) {
    if (mem_realloc_ints(&c->words, want, "linearz_global_bound", __LINE__) != QVERR_OK)
      return QVERR_NO_MEMORY;
    c->wordCapacity = static_cast<int32_t>(want);
  }
  int rc = linearz_list_append(c, EP_PUSH_VAR, v);
  if (rc == QVERR_OK) rc = linearz_inline_aux_definition(c, c, &d->numbers, v, 0);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_PUSH_VAR, v);
  if (rc == QVERR_OK) rc = linearz_list_append(c, EP_MINUS, 0);
  if (rc == QVERR_OK) rc = convexr_build_submodel(out, m, -8);
  drop_open_row(c);
  return rc;
}

void set_bounds(QuorvModel* s, int32_t j, double lo, double up) {
  VariableTable& t = s->instr->variables;
  t.lower[j] = lo;
  t.upper[j] = up;
  QVmodifyLowerBounds(s, 1, &j, &lo);
  QVmodifyUpperBounds(s, 1, &j, &up);
}

// The settings of the one-row model's global solves.
void set_up(QuorvModel* m, QuorvModel* s) {
  if (m->env != nullptr && m->env->GOPPam != nullptr)
    std::memcpy(s->GOPPam, m->env->GOPPam, sizeof(GopParamBlock));
  s->GOPPam->in_gop = m->GOPPam->in_gop;
  s->relaxRowStart = 0;
  s->relaxRowEnd = 0;
  s->GOPPam->printLevel = 0;
  QVsetModelIntParameter(s, QV_IPARAM_GOP_BRANCH_LIMIT, 200);
  QVsetModelIntParameter(s, QV_IPARAM_GOP_SUBOUT_MODE, 0);
  QVsetModelIntParameter(s, QV_IPARAM_GOP_PRELEVEL, 926);
  QVsetModelIntParameter(s, QV_IPARAM_GOP_PRINTLEVEL, 0);
  VariableTable& t = s->instr->variables;
  // Integer columns are relaxed: the range over the continuous values
  // holds the range over the integers.
  if (t.integerCount > 0) {
    for (int32_t j = 0; j < t.count; ++j) {
      if (t.types[j] == 'C') continue;
      t.types[j] = 'C';
      const char c = 'C';
      if (j < s->numCols) QVmodifyVariableType(s, 1, &j, &c);
    }
    t.integerCount = 0;
  }
  // A column that the row does not hold, neither in its matrix nor in a
  // nonlinear term, is fixed: it cannot move the range.
  for (int32_t j = 0; j < std::min(t.count, s->numCols); ++j) {
    const bool linear = s->colLen != nullptr && s->colLen[j] > 0;
    const bool nonlinear = s->nlpColLen != nullptr && s->nlpColLen[j] > 0;
    bool inObjective = false;
    for (int32_t k = 0; k < s->numNlpObjNonzeros && s->nlpObjCols != nullptr; ++k)
      inObjective |= s->nlpObjCols[k] == j;
    if (linear || nonlinear || inObjective || (s->objCoef != nullptr && s->objCoef[j] != 0.0))
      continue;
    double x = t.start != nullptr ? t.start[j] : 0.0;
    if (x < t.lower[j] || x > t.upper[j]) x = 0.5 * (t.lower[j] + t.upper[j]);
    set_bounds(s, j, x, x);
  }
  s->GOPPam->opt_model_mode = -1;
}

// One global solve of s in the given sense over v in [lo, hi]. Only a
// proved optimum gives a bound (a global optimum, or the optimum of the
// one LP a linear row takes): its best bound, moved outward by the gap it
// was proved within. *found is 0 otherwise.
int solve(QuorvModel* s, int32_t v, int32_t sense, double lo, double hi, double* bound,
          int32_t* found) {
  *found = 0;
  QVsetModelIntParameter(s, QV_IPARAM_OBJSENSE, sense);
  QVfreeSolverMemory(s);
  QVfreeSolutionMemory(s);
  if (s->gopsol != nullptr) s->gopsol->GOPstatus = QV_STATUS_UNKNOWN;
  set_bounds(s, v, lo, hi);
  VariableTable& t = s->instr->variables;
  std::free(t.lowerCopy);
  std::free(t.upperCopy);
  t.lowerCopy = nullptr;
  t.upperCopy = nullptr;
  s->GOPPam->in_gop = 1;
  int32_t status = 0;
  gopbbman_solve_gop_submodel(s, &status, nullptr);
  int iterations = 0;
  const int rc = QVgetInfo(s, QV_IINFO_GOP_BBITER, &iterations);
  if (rc != QVERR_OK) return rc;
  const GopSolution* g = s->gopsol;
  // A linear row is settled by one LP, whose optimum is the global one.
  const bool linear = s->numNlpNonzeros == 0 && s->numNlpObjNonzeros == 0 && s->numQcNonzeros == 0;
  const bool proved = g != nullptr && (g->GOPstatus == QV_STATUS_GLOBAL_OPTIMUM ||
                                       (linear && g->GOPstatus == QV_STATUS_OPTIMUM));
  if (!proved || !std::isfinite(g->bestbound)) return QVERR_OK;
  const double gap = std::isfinite(g->opt_gap) && g->opt_gap < 1.0 ? g->opt_gap : 0.0;
  const double widen = (std::max(gap, s->GOPPam->optTol) + s->GOPPam->fltTol) *
                       std::max(1.0, std::fabs(g->bestbound));
  *bound = sense > 0 ? std::min(g->bestbound, g->bestobj) - widen
                     : std::max(g->bestbound, g->bestobj) + widen;
  *found = 1;
  return QVERR_OK;
}

}  // namespace

int linearz_bound_by_global_solve(QuorvModel* m, int32_t v, double* lo, double* hi) {
  if (m == nullptr || lo == nullptr || hi == nullptr || m->instr == nullptr ||
      m->GOPPam == nullptr)
    return QVERR_INTERNAL;
  if (v < 0 || v >= m->instr->variables.count || !(*lo <= *hi))
    return QVERR_INTERNAL;
  QuorvModel* s = nullptr;
  int rc = build_model(m, v, &s);
  double l = *lo, u = *hi;
  if (rc == QVERR_OK) {
    set_up(m, s);
    int32_t found = 0;
    double bound = 0.0;
    if (l > -kFinite) {
      rc = solve(s, v, 1, l, u, &bound, &found);
      if (rc == QVERR_OK && found) l = std::max(l, bound);
    }
    if (rc == QVERR_OK && u < kFinite) {
      rc = solve(s, v, -1, l, u, &bound, &found);
      if (rc == QVERR_OK && found) u = std::min(u, bound);
    }
    if (rc == QVERR_OK && u < l) rc = QVERR_INTERNAL;
  }
  if (s != nullptr) {
    const int del = QVdeleteModel(&s);
    if (rc == QVERR_OK) rc = del;
  }
  // A bound moves only inward, and only on a proof.
  if (rc == QVERR_OK) {
    *lo = l;
    *hi = u;
  }
  return rc;
}
