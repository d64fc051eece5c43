// Information inside callbacks. The solvers run on working models and inner
// solvers (an LP inside the MIP search, a MIP inside the global search, a
// local solve inside the multistart), so the plain items would report only
// the innermost part. QVgetCallbackInfo adjusts the items by the callback's
// location: running values come from the active simplex or interior-point
// solve, and the iterations of inner solves are added to the totals of the
// outer ones. QVgetQuickbackInfo answers the "current" items for whichever
// solver is running.
#include <cstdint>
#include <initializer_list>

#include "callback.h"
#include "clib/base/gop_params.h"
#include "clib/base/spx_params.h"
#include "solver_hooks.h"
#include "query_model.h"
#include "query_solution.h"
#include "qverr.h"

namespace {

// Declared ahead because the recursion is mutual: callback_info calls the location adjusters, and
// these call it again through add_item to fetch the count of the next inner solver.
int callback_info(QuorvModel* m, int location, int32_t id, void* r);

// The three kinds of iteration count, each with its item in every solver.
struct IterFamily {
  int32_t lp;
  int32_t mip;
  int32_t gop;
  int32_t iis;
  int32_t msw;
};

// One row per kind: simplex, barrier and nonlinear iterations. A row's columns must hold the same
// kind of count, since an adjuster that finds an id in one column adds the item of another column
// of that row.
constexpr IterFamily ITER_FAMILIES[] = {
    {QV_IINFO_SIM_ITER, QV_IINFO_MIP_SIM_ITER, QV_IINFO_GOP_SIM_ITER, QV_IINFO_IIS_SIM_ITER,
     INFO_MSW_SIM_ITER},
    {QV_IINFO_BAR_ITER, QV_IINFO_MIP_BAR_ITER, QV_IINFO_GOP_BAR_ITER, QV_IINFO_IIS_BAR_ITER,
     INFO_MSW_BAR_ITER},
    {QV_IINFO_NLP_ITER, QV_IINFO_MIP_NLP_ITER, QV_IINFO_GOP_NLP_ITER, QV_IINFO_IIS_NLP_ITER,
     INFO_MSW_NLP_ITER},
};

enum class IterRole { None, Mip, Gop, Iis, Msw };

// The role and family of an iteration item; IterRole::None for other ids
// (the LP items are never adjusted by adding).
IterRole iter_role(int32_t id, const IterFamily** family) {
  // On a match *family is left at the row that holds the id, so the caller can pick the matching
  // inner item from it. It is null for an id that has no role, so it may be read only after a role
  // other than None.
  for (const IterFamily& f : ITER_FAMILIES) {
    *family = &f;
    if (id == f.mip) return IterRole::Mip;
    if (id == f.gop) return IterRole::Gop;
    if (id == f.iis) return IterRole::Iis;
    if (id == f.msw) return IterRole::Msw;
  }
  *family = nullptr;
  return IterRole::None;
}

// A model without a parameter block counts as having no MIP search, so callers need no null test
// of their own.
bool mip_active(const QuorvModel* m) { return m->LPPam != nullptr && m->LPPam->mipActive != 0; }
bool gop_working(const QuorvModel* m) {
  return m->GOPPam != nullptr && m->GOPPam->workingModel != 0;
}

const IisResult* running_iis(const QuorvModel* m) {
  // The owner is asked first: a working model solved on behalf of a search finds the running
  // result there, and its own result counts only when the owner has no search running.
  if (m->owner != nullptr && m->owner->iisResult != nullptr && m->owner->iisResult->searchRunning)
    return m->owner->iisResult;
  if (m->iisResult != nullptr && m->iisResult->searchRunning) return m->iisResult;
  return nullptr;
}

const IusResult* running_ius(const QuorvModel* m) {
  if (m->owner != nullptr && m->owner->iusResult != nullptr && m->owner->iusResult->searchRunning)
    return m->owner->iusResult;
  if (m->iusResult != nullptr && m->iusResult->searchRunning) return m->iusResult;
  return nullptr;
}

int32_t add_wrapped(int32_t a, int32_t b) {
  // The sum is made in unsigned arithmetic because signed overflow is undefined. A count past the
  // 32-bit range wraps instead: 2147483647 plus 1 becomes -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The item id alone decides whether r points to an int32_t or a double. Nothing here checks it, so
// each adjuster must use int_at for integer items and double_at for real ones.
int32_t& int_at(void* r) { return *static_cast<int32_t*>(r); }
double& double_at(void* r) { return *static_cast<double*>(r); }

// Adds item `addId`, answered at the same location, to the count in *r.
int add_item(QuorvModel* m, int location, int32_t addId, void* r) {
  // The inner count is read into a local first, so a failure returns its code and leaves the count
  // already in *r as it was. The inner item goes through callback_info at the same location and
  // thus brings in the solvers nested below it.
  int32_t v = 0;
  int rc = callback_info(m, location, addId, &v);
  if (rc != QVERR_OK) return rc;
  int_at(r) = add_wrapped(int_at(r), v);
  return QVERR_OK;
}

// Adds the plain answer of item `addId` to the count in *r.
int add_plain(QuorvModel* m, int32_t addId, void* r) {
  // Unlike add_item this does not go back through callback_info, so nothing nested below the added
  // item is counted.
  int32_t v = 0;
  int rc = query_get_info(m, addId, &v);
  if (rc != QVERR_OK) return rc;
  int_at(r) = add_wrapped(int_at(r), v);
  return QVERR_OK;
}

// Reads a kit item of the running task into *r; a failing read leaves *r.
void kit_double(QuorvModel* m, const char* name, void* r) {
  double v = 0.0;
  // The caller has already stored the plain answer in *r, and that answer stands when the kit
  // cannot supply the item.
  if (solver_hooks().kit.douInfo(m->kitTask, name, &v) == 0) double_at(r) = v;
}

bool kit_int(QuorvModel* m, const char* name, int32_t* value) {
  return solver_hooks().kit.intInfo(m->kitTask, name, value) == 0;
}

// The four objective and infeasibility items of the continuous solution.
bool is_lp_value(int32_t id) { return id >= QV_DINFO_POBJ && id <= QV_DINFO_DINFEAS; }

double sol_value(const LpSolution* s, int32_t id) {
  switch (id) {
    case QV_DINFO_POBJ: return s->pobj;
    case QV_DINFO_DOBJ: return s->dobj;
    case QV_DINFO_PINFEAS: return s->pinfeas;
    // The default stands for the dual infeasibility, so callers must test the id with is_lp_value
    // first; any other id would be answered with that figure.
    default: return s->dinfeas;
  }
}

// Locations 0 and 1: while no optimize-level callback runs, the running
// simplex answers.
int adjust_simplex(QuorvModel* m, int32_t id, void* r) {
  bool optimizeCallback = m->sol != nullptr && m->sol->inCallback;
  // While the solution's callback flag is set, the plain answer already in *r is kept.
  if (optimizeCallback) return QVERR_OK;
  // The offset carries one id range over to the other: QV_DINFO_POBJ maps to INFO_SPX_OBJ, the
  // next id to the one after it, and so on. Both ranges must therefore list the four values in the
  // same order.
  if (is_lp_value(id)) return query_get_info(m, INFO_SPX_OBJ + (id - QV_DINFO_POBJ), r);
  if (id == QV_IINFO_SIM_ITER) return query_get_info(m, INFO_SPX_ITER, r);
  return QVERR_OK;
}

// Location 2: the interior-point iterations, from the running kit task or
// from the solution that the finished task left.
int adjust_barrier(QuorvModel* m, int32_t id, void* r) {
  if (!is_lp_value(id) && id != QV_IINFO_BAR_ITER) return QVERR_OK;
  const LpSolution* s = m->sol;
  // State 1 reads the live task through the kit, state 2 reads the figures stored in the solution.
  // In any other state, or in state 2 without a solution, the plain answer stays.
  if (m->inKitTask == 1) {
    static const char* const kNames[] = {"MSK_DINF_INTPNT_PRIMAL_OBJ", "MSK_DINF_INTPNT_DUAL_OBJ",
                                         "MSK_DINF_INTPNT_PRIMAL_FEAS",
                                         "MSK_DINF_INTPNT_DUAL_FEAS"};
    if (is_lp_value(id)) {
      // The names are indexed by the distance from QV_DINFO_POBJ, so their order must follow that
      // of the item ids.
      kit_double(m, kNames[id - QV_DINFO_POBJ], r);
    } else {
      int32_t iter = 0;
      // The kit counts only its current task, so the iterations carried over from earlier are
      // added: 12 in the task and 30 carried give 42. Without a solution nothing is carried.
      if (kit_int(m, "MSK_IINF_INTPNT_ITER", &iter))
        int_at(r) = add_wrapped(iter, s != nullptr ? s->carryBarIter : 0);
    }
  } else if (m->inKitTask == 2 && s != nullptr) {
    if (is_lp_value(id))
      double_at(r) = sol_value(s, id);
    else
      int_at(r) = add_wrapped(s->barIter, s->carryBarIter);
  }
  return QVERR_OK;
}

// Location 3: the kit's basis identification.
int adjust_basis_identification(QuorvModel* m, int32_t id, void* r) {
  // The objective and infeasibility values are replaced only in state 2, and the simplex iteration
  // count only in state 1, where the kit's basis identification iterations stand in for it.
  if (is_lp_value(id) && m->inKitTask == 2 && m->sol != nullptr) {
    double_at(r) = sol_value(m->sol, id);
  } else if (id == QV_IINFO_SIM_ITER && m->inKitTask == 1) {
    int32_t iter = 0;
    if (kit_int(m, "MSK_IINF_BI_ITER", &iter)) int_at(r) = iter;
  }
  return QVERR_OK;
}

// Locations 4 and 14: a nonlinear solve driving the model adds the counts of
// its earlier stages.
int adjust_nonlinear(QuorvModel* m, int32_t id, void* r) {
  const LpSolution* s = m->sol;
  // The carried counts apply only while the inner nonlinear flag is set. As outer totals fetch
  // their LP items through callback_info at this same location, the carried iterations reach those
  // totals too.
  if (m->LPPam == nullptr || m->LPPam->flagInnerNlp == 0 || s == nullptr) return QVERR_OK;
  if (id == QV_IINFO_BAR_ITER) int_at(r) = add_wrapped(int_at(r), s->carryBarIter);
  if (id == QV_IINFO_SIM_ITER) int_at(r) = add_wrapped(int_at(r), s->carrySimIter);
  if (id == QV_IINFO_NLP_ITER) int_at(r) = add_wrapped(int_at(r), s->carryNlpIter);
  return QVERR_OK;
}

// Locations 0 to 4 and 14: the outer solvers' totals include the inner solve.
int adjust_continuous_common(QuorvModel* m, int location, int32_t id, void* r) {
  if (id == QV_IINFO_MODEL_STATUS) {
    // During a multistart the status of the whole search replaces that of the single local solve.
    if (m->inMultistart) return query_get_info(m, INFO_MSW_STATUS, r);
    return QVERR_OK;
  }
  const IterFamily* f = nullptr;
  // Each role adds only the next solver inward, and the recursion brings in the rest. Example at
  // location 0, with a global search over a MIP and no multistart: the global simplex count 100
  // asks for the MIP item, which holds 40 and adds the running simplex's 7, so 47 comes back and
  // the answer is 147.
  switch (iter_role(id, &f)) {
    case IterRole::Mip:
      if (!mip_active(m)) return QVERR_OK;
      return add_item(m, location, m->inMultistart ? f->msw : f->lp, r);
    case IterRole::Gop:
      if (!gop_working(m)) return QVERR_OK;
      break;
    case IterRole::Iis:
      if (running_iis(m) == nullptr) return QVERR_OK;
      break;
    case IterRole::Msw:
      if (!m->inMultistart) return QVERR_OK;
      return add_item(m, location, f->lp, r);
    case IterRole::None:
      return QVERR_OK;
  }
  // The MIP item is preferred because its answer already contains the multistart or LP part.
  // Adding those here as well would count them twice.
  int32_t inner = mip_active(m) ? f->mip : m->inMultistart ? f->msw : f->lp;
  return add_item(m, location, inner, r);
}

// Location 5: the MIP search inside the global search or the analysis.
int adjust_mip(QuorvModel* m, int32_t id, void* r) {
  const IterFamily* f = nullptr;
  IterRole role = iter_role(id, &f);
  // The MIP items themselves stay as the plain query gave them; only the global and analysis
  // totals gain the MIP count, and only while a MIP search is active.
  if (!mip_active(m) || (role != IterRole::Gop && role != IterRole::Iis)) return QVERR_OK;
  return add_plain(m, f->mip, r);
}

// Locations 6 and 13: the multistart search.
int adjust_multistart(QuorvModel* m, int location, int32_t id, void* r) {
  const IterFamily* f = nullptr;
  switch (iter_role(id, &f)) {
    case IterRole::Mip:
      // The multistart count is added to the MIP total only when both run, that is, when the
      // multistart works inside the MIP search.
      if (mip_active(m) && m->inMultistart) return add_item(m, location, f->msw, r);
      return QVERR_OK;
    case IterRole::Gop:
      if (!gop_working(m)) return QVERR_OK;
      break;
    case IterRole::Iis:
      if (running_iis(m) == nullptr) return QVERR_OK;
      break;
    default:
      return QVERR_OK;
  }
  // One branch only: with a MIP active, add_item returns its count with the multistart part
  // already in it, so the second line serves a multistart without a MIP.
  if (mip_active(m)) return add_item(m, location, f->mip, r);
  if (m->inMultistart) return add_item(m, location, f->msw, r);
  return QVERR_OK;
}

// Locations 7 to 9: the progress of the model generation.
int generation_info(QuorvModel* m, int32_t id, void* r) {
  switch (id) {
    case QV_DINFO_GEN_PERCENT: double_at(r) = m->genPercent; return QVERR_OK;
    case QV_IINFO_GEN_NONZ_TTL: int_at(r) = m->genNonzTotal; return QVERR_OK;
    case QV_IINFO_GEN_NONZ_NL: int_at(r) = m->genNonzNl; return QVERR_OK;
    case QV_IINFO_GEN_ROW_NL: int_at(r) = m->numNlpRows; return QVERR_OK;
    case QV_IINFO_GEN_VAR_NL: int_at(r) = m->numNlpCols; return QVERR_OK;
    // There is no fallback to the plain query at these locations: an item other than the five
    // above is refused, even if it could be answered elsewhere.
    default: return QVERR_NOT_AVAILABLE;
  }
}

// Location 12: the progress of the LP presolve while it runs.
int presolve_info(QuorvModel* m, int32_t id, void* r) {
  if (m->presolveRunning != 1) return QVERR_NOT_AVAILABLE;
  if (id == INFO_PRESOLVE_PASSES) {
    int_at(r) = m->presolvePasses;
  } else if (id == INFO_PRESOLVE_COUNT5) {
    int_at(r) = m->presolveCount5;
  } else if (id >= INFO_PRESOLVE_COUNT1 && id <= INFO_PRESOLVE_COUNT4) {
    // The id's distance from INFO_PRESOLVE_COUNT1 is the array index, so these ids must stay
    // consecutive and the array must hold an entry for each of them.
    int_at(r) = m->presolveCounts[id - INFO_PRESOLVE_COUNT1];
  } else {
    return QVERR_NOT_AVAILABLE;
  }
  return QVERR_OK;
}

int callback_info(QuorvModel* m, int location, int32_t id, void* r) {
  // The first switch sends off the locations that have their own item sets or need no adjustment.
  // The others fall through to the plain answer, which the second switch then adjusts in place.
  switch (location) {
    case CB_LOC_PRIMAL:
    case CB_LOC_DUAL:
    case CB_LOC_OPTIMIZE:
    case CB_LOC_BARRIER_BASIS:
    case CB_LOC_NLP:
    case CB_LOC_INSTR_DERIV:
    case CB_LOC_MIP:
    case CB_LOC_MULTISTART:
    case CB_LOC_NLP_FRAME:
      break;
    case CB_LOC_INSTR_LOAD:
    case CB_LOC_INSTR_LOAD + 1:
    case CB_LOC_INSTR_LOAD + 2:
      return generation_info(m, id, r);
    case CB_LOC_PRESOLVE:
      return presolve_info(m, id, r);
    default:  // 10, 11, 15 and unknown locations: the plain answer
      return query_get_info(m, id, r);
  }
  // The plain answer must be in *r before any adjuster runs, because adjusters either add to it or
  // leave it standing. If it fails, its code is returned and nothing is adjusted.
  int rc = query_get_info(m, id, r);
  if (rc != QVERR_OK) return rc;
  switch (location) {
    case CB_LOC_PRIMAL:
    case CB_LOC_DUAL: rc = adjust_simplex(m, id, r); break;
    case CB_LOC_OPTIMIZE: rc = adjust_barrier(m, id, r); break;
    case CB_LOC_BARRIER_BASIS: rc = adjust_basis_identification(m, id, r); break;
    case CB_LOC_NLP:
    case CB_LOC_INSTR_DERIV: rc = adjust_nonlinear(m, id, r); break;
    case CB_LOC_MIP: return adjust_mip(m, id, r);
    default: return adjust_multistart(m, location, id, r);  // 6 and 13
  }
  // The location's own step changes LP values and LP iteration counts, the common step the model
  // status and the outer solvers' totals. An outer total still sees the first kind of change,
  // through its recursive read of the LP item.
  if (rc != QVERR_OK) return rc;
  return adjust_continuous_common(m, location, id, r);
}

// Sums integer items answered through `answer`; the first failing item ends
// the sum with its code.
template <typename Answer>
int sum_items(Answer answer, std::initializer_list<int32_t> ids, int32_t* total) {
  // The sum is kept apart from *total, which is written only when every item was answered; a
  // failure midway leaves no partial sum behind.
  int32_t sum = 0;
  for (int32_t id : ids) {
    int32_t v = 0;
    int rc = answer(id, &v);
    if (rc != QVERR_OK) return rc;
    sum = add_wrapped(sum, v);
  }
  *total = sum;
  return QVERR_OK;
}

template <typename Answer>
int sum_into_int(Answer answer, std::initializer_list<int32_t> ids, void* r) {
  int32_t total = 0;
  int rc = sum_items(answer, ids, &total);
  if (rc == QVERR_OK) int_at(r) = total;
  return rc;
}

// The real-valued items built from counts: the integer sum as a double.
template <typename Answer>
int sum_into_double(Answer answer, std::initializer_list<int32_t> ids, void* r) {
  // The addition is done in 32 bits and converted afterwards, so a sum that wraps does so before
  // it becomes a double.
  int32_t total = 0;
  int rc = sum_items(answer, ids, &total);
  if (rc == QVERR_OK) double_at(r) = static_cast<double>(total);
  return rc;
}

// The maximum number of local searches less the passes made so far.
template <typename Answer>
int searches_left(QuorvModel* m, Answer answer, void* r) {
  int maxSearch = 0;
  int rc = QVgetModelIntParameter(m, QV_IPARAM_NLP_MAXLOCALSEARCH, &maxSearch);
  if (rc != QVERR_OK) return rc;
  int32_t pass = 0;
  rc = answer(QV_IINFO_MSW_PASS, &pass);
  if (rc != QVERR_OK) return rc;
  // With a limit of 10 and 3 passes made the answer is 7. The result is not clamped: more passes
  // than the limit give a negative number.
  int_at(r) = static_cast<int32_t>(static_cast<uint32_t>(maxSearch) - static_cast<uint32_t>(pass));
  return QVERR_OK;
}

// Selects which solver's items stand for the "current" ones. Lp is the fallback when no outer
// search applies.
enum class Context { Iis, Ius, Gop, Mip, Multistart, Lp };

// One "current" item in a context; items outside 1700 to 1711 are answered
// by `answer` unchanged.
template <typename Answer>
int current_item(QuorvModel* m, Context c, int32_t id, int32_t objId, Answer answer, void* r) {
  // The choice of item is kept apart from the way it is read: `answer` is either callback_info at
  // a fixed location or the plain query, so the same table serves both the running-solver and the
  // stored-record paths.
  const int NA = QVERR_NOT_AVAILABLE;
  switch (id) {
    case QV_DINFO_SUB_OBJ:
      return answer(objId, r);
    case QV_DINFO_SUB_PINF:
      return answer(QV_DINFO_PINFEAS, r);
    case QV_DINFO_CUR_OBJ:
      switch (c) {
        case Context::Iis:
          // An IIS search has no objective of its own, so the size of the set found so far is
          // reported: 5 rows and 2 bounds give 7.0.
          return sum_into_double(answer, {QV_IINFO_NUM_IIS_ROWS, QV_IINFO_NUM_IIS_BNDS}, r);
        case Context::Gop: return answer(QV_DINFO_GOP_OBJ, r);
        case Context::Mip: return answer(QV_DINFO_MIP_OBJ, r);
        case Context::Multistart: return answer(QV_DINFO_MSW_POBJ, r);
        // The IUS and LP contexts use the caller's objective item, which may be the primal or the
        // dual one.
        default: return answer(objId, r);
      }
    case QV_IINFO_CUR_ITER:
      switch (c) {
        case Context::Iis:
          return sum_into_int(answer, {QV_IINFO_IIS_SIM_ITER, QV_IINFO_IIS_BAR_ITER}, r);
        case Context::Ius:
          return sum_into_int(answer, {QV_IINFO_IUS_SIM_ITER, QV_IINFO_IUS_BAR_ITER}, r);
        case Context::Gop:
          return sum_into_int(
              answer, {QV_IINFO_GOP_SIM_ITER, QV_IINFO_GOP_BAR_ITER, QV_IINFO_GOP_NLP_ITER}, r);
        case Context::Mip:
          return sum_into_int(
              answer, {QV_IINFO_MIP_SIM_ITER, QV_IINFO_MIP_BAR_ITER, QV_IINFO_MIP_NLP_ITER}, r);
        case Context::Multistart:
          return sum_into_int(answer, {INFO_MSW_SIM_ITER, INFO_MSW_BAR_ITER, INFO_MSW_NLP_ITER},
                              r);
        default:
          return sum_into_int(answer, {QV_IINFO_SIM_ITER, QV_IINFO_BAR_ITER, QV_IINFO_NLP_ITER},
                              r);
      }
    case QV_DINFO_CUR_BEST_BOUND:
      switch (c) {
        case Context::Iis:
          // This is the reported objective plus the active-node item, so with 7 members and 3
          // active nodes the bound is 10.0.
          return sum_into_double(
              answer, {QV_IINFO_NUM_IIS_ROWS, QV_IINFO_NUM_IIS_BNDS, QV_IINFO_IIS_ACT_NODE}, r);
        case Context::Ius: return sum_into_double(answer, {QV_IINFO_NUM_IUS_COLS}, r);
        case Context::Gop: return answer(QV_DINFO_GOP_BESTBOUND, r);
        case Context::Mip: return answer(QV_DINFO_MIP_BESTBOUND, r);
        default: return NA;
      }
    case QV_IINFO_CUR_STATUS:
      switch (c) {
        // The status is a constant of the context and is not read from the model, so it can be
        // given at any location.
        case Context::Iis: int_at(r) = QV_STATUS_INFEASIBLE; return QVERR_OK;
        case Context::Ius: int_at(r) = QV_STATUS_UNBOUNDED; return QVERR_OK;
        case Context::Gop: return answer(QV_IINFO_GOP_STATUS, r);
        case Context::Mip: return answer(QV_IINFO_MIP_STATUS, r);
        case Context::Multistart: return answer(INFO_MSW_STATUS, r);
        default: return answer(QV_IINFO_MODEL_STATUS, r);
      }
    case QV_IINFO_CUR_LP_COUNT:
      switch (c) {
        case Context::Iis: return answer(QV_IINFO_IIS_LPCOUNT, r);
        case Context::Ius: return answer(QV_IINFO_IUS_LPCOUNT, r);
        case Context::Gop: return answer(QV_IINFO_GOP_LPCOUNT, r);
        case Context::Mip: return answer(QV_IINFO_MIP_LPCOUNT, r);
        default: return NA;
      }
    case QV_IINFO_CUR_BRANCH_COUNT:
      switch (c) {
        case Context::Iis:
          return sum_into_int(
              answer, {QV_IINFO_IIS_LPCOUNT, QV_IINFO_IIS_NLPCOUNT, QV_IINFO_IIS_MIPCOUNT}, r);
        case Context::Ius:
          return sum_into_int(
              answer, {QV_IINFO_IUS_LPCOUNT, QV_IINFO_IUS_NLPCOUNT, QV_IINFO_IUS_MIPCOUNT}, r);
        case Context::Gop: return answer(QV_IINFO_GOP_BBITER, r);
        case Context::Mip: return answer(QV_IINFO_MIP_BRANCHCOUNT, r);
        default: return answer(QV_IINFO_MSW_PASS, r);
      }
    case QV_IINFO_CUR_ACTIVE_COUNT:
      switch (c) {
        case Context::Iis: return answer(QV_IINFO_IIS_ACT_NODE, r);
        case Context::Ius: return answer(QV_IINFO_IUS_ACT_NODE, r);
        case Context::Gop: return answer(QV_IINFO_GOP_ACTIVEBOXES, r);
        case Context::Mip: return answer(QV_IINFO_MIP_ACTIVENODES, r);
        case Context::Multistart: return searches_left(m, answer, r);
        // A plain LP has no open nodes or searches, so zero is a real answer here and not a
        // refusal.
        default: int_at(r) = 0; return QVERR_OK;
      }
    case QV_IINFO_CUR_NLP_COUNT:
      switch (c) {
        case Context::Iis: return answer(QV_IINFO_IIS_NLPCOUNT, r);
        case Context::Ius: return answer(QV_IINFO_IUS_NLPCOUNT, r);
        case Context::Gop: return answer(QV_IINFO_GOP_NLPCOUNT, r);
        case Context::Mip: return answer(QV_IINFO_MIP_LPCOUNT, r);
        default: return answer(QV_IINFO_MSW_PASS, r);
      }
    case QV_IINFO_CUR_MIP_COUNT:
      switch (c) {
        case Context::Iis: return answer(QV_IINFO_IIS_MIPCOUNT, r);
        case Context::Ius: return answer(QV_IINFO_IUS_MIPCOUNT, r);
        case Context::Gop: return answer(QV_IINFO_GOP_MIPCOUNT, r);
        default: return NA;
      }
    case QV_IINFO_CUR_CUT_COUNT:
      if (c == Context::Mip) return answer(QV_IINFO_MIP_NUM_TOTAL_CUTS, r);
      return NA;
    default:
      return answer(id, r);
  }
}

// True when an inner solve of any kind runs on the model.
bool inner_solve_running(const QuorvModel* m) {
  if (gop_working(m) || running_iis(m) != nullptr || running_ius(m) != nullptr) return true;
  // Any nonzero kit state counts, the running task as well as the finished one whose solution is
  // still being reported.
  if (m->inMultistart || m->inKitTask) return true;
  const LpParamBlock* p = m->LPPam;
  return p != nullptr &&
         (p->mipActive || p->flagInLpFrame || p->flagInnerNlp || p->flagDualModel);
}

int quickback_info(QuorvModel* m, int location, int32_t id, void* r) {
  // With nothing running the answer comes from the records stored on the model, and the location
  // plays no part.
  if (!inner_solve_running(m)) return callback_quick_info(m, id, r);
  Context c = Context::Lp;
  // The outermost search wins: when an IIS search runs global solves that run MIPs, the user sees
  // the IIS figures. The order of these tests is what decides it. Context::Lp remains when only a
  // kit task or one of the LP block's other flags is set.
  if (running_iis(m) != nullptr)
    c = Context::Iis;
  else if (running_ius(m) != nullptr)
    c = Context::Ius;
  else if (gop_working(m))
    c = Context::Gop;
  else if (mip_active(m))
    c = Context::Mip;
  else if (m->inMultistart)
    c = Context::Multistart;
  // At the dual simplex location the dual objective is the one reported; elsewhere it is the
  // primal.
  int32_t objId = location == CB_LOC_DUAL ? QV_DINFO_DOBJ : QV_DINFO_POBJ;
  // Reading through callback_info makes the current counts include the inner solves. It also
  // applies that function's limits: at location 12, for example, the iteration sum ends with
  // QVERR_NOT_AVAILABLE, as only presolve items are served there.
  auto answer = [m, location](int32_t item, void* out) {
    return callback_info(m, location, item, out);
  };
  return current_item(m, c, id, objId, answer, r);
}

}  // namespace

int callback_quick_info(QuorvModel* m, int32_t id, void* r) {
  int32_t modelClass = 0;
  // If the model class cannot be read, the query ends here with that code, before any record is
  // looked at.
  int rc = query_get_info(m, INFO_MODEL_CLASS, &modelClass);
  if (rc != QVERR_OK) return rc;
  auto answer = [m](int32_t item, void* out) { return query_get_info(m, item, out); };

  enum class Record { Gop, Mip, Multistart, Iis, Ius, Lp } rec = Record::Lp;
  // Here the presence of a record decides, not a running flag. The first match wins, so a model
  // holding both a global and a MIP record is answered from the global one, and an IUS record
  // counts only when there is no IIS record.
  if (m->gopsol != nullptr)
    rec = Record::Gop;
  else if (m->mipsol != nullptr)
    rec = Record::Mip;
  else if (m->sol != nullptr && m->sol->mswActive)
    rec = Record::Multistart;
  else if (m->iisResult != nullptr)
    rec = Record::Iis;
  else if (m->iusResult != nullptr)
    rec = Record::Ius;

  // The primal infeasibility starts at 1.0 (0.0 in the IUS record) and takes
  // the record's own figure when that can be read.
  if (id == QV_DINFO_SUB_PINF) {
    double v = 0.0;
    double_at(r) = rec == Record::Ius ? 0.0 : 1.0;
    // Zero means that the record has no figure of its own, as for IIS and IUS, and the starting
    // value then stands: 1.0 for IIS, 0.0 for IUS.
    int32_t source = rec == Record::Gop          ? INFO_GOP_VALUE1
                     : rec == Record::Mip        ? QV_DINFO_MIP_PFEAS
                     : rec == Record::Multistart ? QV_DINFO_PINFEAS
                     : rec == Record::Lp         ? QV_DINFO_PINFEAS
                                                 : 0;
    // The figure is read into a local, so a failed read keeps the starting value, and the item is
    // answered with QVERR_OK either way.
    if (source != 0 && query_get_info(m, source, &v) == QVERR_OK) double_at(r) = v;
    return QVERR_OK;
  }
  // Both objective items give the same figure here. Without this, current_item would answer the
  // sub-objective of a MIP record with the primal objective instead of the MIP objective.
  if (id == QV_DINFO_SUB_OBJ) id = QV_DINFO_CUR_OBJ;

  switch (rec) {
    case Record::Gop:
      // The tests ahead of current_item in this switch are the places where a stored record
      // answers differently from a running solver. Passing the id on unchanged leaves the verdict
      // to the plain query, where current_item would refuse it.
      if (id == QV_IINFO_CUR_CUT_COUNT) return answer(id, r);
      return current_item(m, Context::Gop, id, QV_DINFO_POBJ, answer, r);
    case Record::Mip:
      if (id == QV_IINFO_CUR_MIP_COUNT) return answer(id, r);
      return current_item(m, Context::Mip, id, QV_DINFO_POBJ, answer, r);
    case Record::Multistart:
      // The stored record sums the plain LP, barrier and nonlinear counts, whereas a running
      // multistart sums its own three items.
      if (id == QV_IINFO_CUR_ITER)
        return sum_into_int(answer, {QV_IINFO_SIM_ITER, QV_IINFO_BAR_ITER, QV_IINFO_NLP_ITER}, r);
      if (id == QV_IINFO_CUR_MIP_COUNT) return answer(id, r);
      return current_item(m, Context::Multistart, id, QV_DINFO_POBJ, answer, r);
    case Record::Iis:
      // Only the LP count is given, whereas a running search adds the nonlinear and MIP counts to
      // it.
      if (id == QV_IINFO_CUR_BRANCH_COUNT) return answer(QV_IINFO_IIS_LPCOUNT, r);
      return current_item(m, Context::Iis, id, QV_DINFO_POBJ, answer, r);
    case Record::Ius:
      // The objective is the number of columns in the set; current_item would give the primal
      // objective in this context.
      if (id == QV_DINFO_CUR_OBJ) return sum_into_double(answer, {QV_IINFO_NUM_IUS_COLS}, r);
      if (id == QV_IINFO_CUR_BRANCH_COUNT) return answer(QV_IINFO_IUS_LPCOUNT, r);
      return current_item(m, Context::Ius, id, QV_DINFO_POBJ, answer, r);
    case Record::Lp:
      if (id == QV_IINFO_CUR_MIP_COUNT) return answer(id, r);
      return current_item(m, Context::Lp, id, QV_DINFO_POBJ, answer, r);
  }
  return QVERR_NOT_AVAILABLE;
}

extern "C" {

// The caller must supply storage that fits the item, an int for integer items and a double for
// real ones, because the result is written through an untyped pointer.
QV_API int QVgetCallbackInfo(QuorvModel* pModel, int nLocation, int nQuery, void* pvResult) {
  if (pModel == nullptr || pvResult == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return callback_info(pModel, nLocation, nQuery, pvResult); });
}

QV_API int QVgetMIPCallbackInfo(QuorvModel* pModel, int nQuery, void* pvResult) {
  if (pModel == nullptr || pvResult == nullptr) return QVERR_NULL_POINTER;
  // Only the primal infeasibility and MIP items pass. The range test relies on the ids from
  // QV_IINFO_MIP_STATUS to QV_IINFO_MIP_NUM_TOTAL_CUTS being one block; the two last-branch items
  // are tested singly.
  bool served = nQuery == QV_DINFO_PINFEAS ||
                (nQuery >= QV_IINFO_MIP_STATUS && nQuery <= QV_IINFO_MIP_NUM_TOTAL_CUTS) ||
                nQuery == QV_IINFO_MIP_SOLSTATUS_LAST_BRANCH ||
                nQuery == QV_DINFO_MIP_SOLOBJVAL_LAST_BRANCH;
  if (!served) return QVERR_NOT_AVAILABLE;
  // The location is fixed to the MIP search, so callers of this entry need not know the location
  // codes.
  return api_guarded([&] { return callback_info(pModel, CB_LOC_MIP, nQuery, pvResult); });
}

// The null tests come before the guard and the dispatch, since quickback_info and the functions
// below it use both pointers without testing them.
QV_API int QVgetQuickbackInfo(QuorvModel* pModel, int nLocation, int nQuery, void* pvResult) {
  if (pModel == nullptr || pvResult == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return quickback_info(pModel, nLocation, nQuery, pvResult); });
}

}  // extern "C"
