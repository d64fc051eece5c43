// Single information items by id (QVgetInfo): sizes of the model, the
// continuous solution, the MIP search, the global optimizer, the analyses,
// the instruction-list statistics, texts, and the internal items that the
// callback information reads while a solver runs. Integer items are written
// as int, real items as double, texts as bytes with their terminator.
#include <cstring>

#include "clib/base/gop_params.h"
#include "solver_hooks.h"
#include "query_model.h"
#include "query_solution.h"
#include "qverr.h"

namespace {

// The caller must pass storage of an int's size, since the type comes from the id alone and
// nothing here can check it. Null was already refused by query_get_info. Returning the code lets
// each case below write and finish in one statement.
int put_int(void* result, int32_t value) {
  *static_cast<int*>(result) = value;
  return QVERR_OK;
}

// Same contract as put_int, but eight bytes are written: an item read through here needs a double
// behind the void pointer, or the write runs over the neighbouring memory.
int put_double(void* result, double value) {
  *static_cast<double*>(result) = value;
  return QVERR_OK;
}

// Copies a text field of the model with its terminator; the field's own size
// bounds the read when a terminator is missing.
int put_text(void* result, const char* text, size_t cap) {
  // At most cap - 1 characters are taken, so with the terminator no more than cap bytes reach the
  // caller. A field of 8 bytes without a terminator gives 7 characters and the added zero. The
  // caller's buffer size is not known here, so it must hold the full cap of the field.
  size_t len = strnlen(text, cap - 1);
  char* out = static_cast<char*>(result);
  std::memcpy(out, text, len);
  out[len] = '\0';
  return QVERR_OK;
}

// For time items that are reported as int. The MIP times do not pass through here; they are
// written as doubles from hundredths.
int32_t seconds(Timestamp t) { return timer_copy(t); }

// Counts the columns whose type letter equals `type`. A column with a letter other than the three
// asked for in size_info is in none of those counts, so they need not add up to the number of
// columns.
int32_t count_types(const QuorvModel* m, char type) {
  // A model without a type array is wholly continuous: with 5 columns, 'C' gives 5 and 'B' or 'I'
  // gives 0.
  if (m->colTypes == nullptr) return type == 'C' ? m->numCols : 0;
  int32_t n = 0;
  for (int32_t j = 0; j < m->numCols; ++j)
    if (m->colTypes[j] == type) ++n;
  return n;
}

// Model sizes, 1200 to 1216 and 1223 to 1225.
int size_info(QuorvModel* m, int32_t id, void* r) {
  // The two nonlinear counts are answered ahead of the state test below, so they can be read while
  // the model is not loaded or its queries are blocked.
  if (id == QV_IINFO_NUM_NLP_CONS) return put_int(r, m->numNlpRows);
  if (id == QV_IINFO_NUM_NLP_VARS) return put_int(r, m->numNlpCols);
  if (m->loadState != QV_STATUS_LOADED || query_blocked(m)) return QVERR_NOT_AVAILABLE;
  // Receives a presolved size before it goes to the caller, so that a failing lookup leaves the
  // caller's memory alone.
  int32_t v = 0;
  switch (id) {
    case QV_IINFO_NUM_CONS: return put_int(r, m->numRows);
    case QV_IINFO_NUM_VARS: return put_int(r, m->numCols);
    case QV_IINFO_NUM_NONZ: return put_int(r, m->nnz);
    case QV_IINFO_NUM_BIN: return put_int(r, count_types(m, 'B'));
    case QV_IINFO_NUM_INT: return put_int(r, count_types(m, 'I'));
    case QV_IINFO_NUM_CONT: return put_int(r, count_types(m, 'C'));
    case QV_IINFO_NUM_QC_NONZ: return put_int(r, m->numQcNonzeros);
    case QV_IINFO_NUM_NLP_NONZ: return put_int(r, m->numNlpNonzeros);
    case QV_IINFO_NUM_NLPOBJ_NONZ: return put_int(r, m->numNlpObjNonzeros);
    // Without any solution record the presolved sizes answer 0 and leave the
    // caller's value as it is.
    case QV_IINFO_NUM_RDCONS:
      if (query_reduced_sizes(m, nullptr, &v, nullptr, nullptr) != QVERR_OK) return QVERR_OK;
      return put_int(r, v);
    case QV_IINFO_NUM_RDVARS:
      if (query_reduced_sizes(m, &v, nullptr, nullptr, nullptr) != QVERR_OK) return QVERR_OK;
      return put_int(r, v);
    case QV_IINFO_NUM_RDNONZ:
      if (query_reduced_sizes(m, nullptr, nullptr, &v, nullptr) != QVERR_OK) return QVERR_OK;
      return put_int(r, v);
    // This item differs from the three before it: a failed lookup is returned as its own error
    // code instead of 0.
    case QV_IINFO_NUM_RDINT: {
      int rc = query_reduced_sizes(m, nullptr, nullptr, nullptr, &v);
      if (rc != QVERR_OK) return rc;
      return put_int(r, v);
    }
    case QV_IINFO_LEN_VARNAMES:
      return put_int(r, query_name_pool_length(m->colNames, m->colNameText, m->numCols));
    case QV_IINFO_LEN_CONNAMES:
      return put_int(r, query_name_pool_length(m->rowNames, m->rowNameText, m->numRows));
    case QV_IINFO_NUM_CONES: return put_int(r, m->numCones);
    case QV_IINFO_NUM_CONE_NONZ: return put_int(r, m->numConeNonzeros);
    case QV_IINFO_LEN_CONENAMES:
      // A model without cones answers 0 at once, without consulting the cone name arrays.
      if (m->numCones <= 0) return put_int(r, 0);
      return put_int(r, query_name_pool_length(m->coneNames, m->coneNameText, m->numCones));
    default: return QVERR_NOT_AVAILABLE;
  }
}

// Instruction-list statistics, 1226 to 1233 and 1271 to 1273.
int instr_info(QuorvModel* m, int32_t id, void* r) {
  // Both the coefficient extremes and the counters need a loaded instruction list, so this test
  // comes before either group.
  if (!m->instrLoaded) return QVERR_NOT_AVAILABLE;
  switch (id) {
    // These six items are kept on the model itself and are answered without asking the instruction
    // object, so they work even when `instr` is null.
    case QV_DINFO_INST_VAL_MIN_COEF: return put_double(r, m->minCoefValue);
    case QV_IINFO_INST_VARNDX_MIN_COEF: return put_int(r, m->minCoefVar);
    case QV_IINFO_INST_CONNDX_MIN_COEF: return put_int(r, m->minCoefRow);
    case QV_DINFO_INST_VAL_MAX_COEF: return put_double(r, m->maxCoefValue);
    case QV_IINFO_INST_VARNDX_MAX_COEF: return put_int(r, m->maxCoefVar);
    case QV_IINFO_INST_CONNDX_MAX_COEF: return put_int(r, m->maxCoefRow);
    default: break;
  }
  // The remaining items come from the instruction object through a solver hook. The words start at
  // zero, and they are used only if the hook reports success.
  InstrInfoWords words{};
  if (m->instr == nullptr || !solver_hooks().instructions.infoWords(m->instr, &words))
    return QVERR_NOT_AVAILABLE;
  switch (id) {
    case INFO_INSTR_CODE_COUNT:
      // Adding as unsigned makes a sum beyond the int range wrap, where signed addition would be
      // undefined behaviour.
      return put_int(r, static_cast<int32_t>(static_cast<uint32_t>(words.objCodeCount) +
                                             static_cast<uint32_t>(words.consCodeCount)));
    case INFO_INSTR_FIRST_NUMBER:
      // The first number means something only when the list holds at least one, so an empty list
      // is reported as not available and not as 0.0.
      if (words.numberCount <= 0) return QVERR_NOT_AVAILABLE;
      return put_double(r, words.firstNumber);
    case QV_IINFO_NLP_CALL_FUN: return put_int(r, words.funCalls);
    case QV_IINFO_NLP_CALL_DEV: return put_int(r, words.devCalls);
    case QV_IINFO_NLP_CALL_HES: return put_int(r, words.hesCalls);
    default: return QVERR_NOT_AVAILABLE;
  }
}

// The continuous solution, 1250 to 1270.
int lp_info(QuorvModel* m, int32_t id, void* r) {
  // Only the model's own record counts here; unlike the analyses and the global optimizer, there
  // is no fallback to the owner.
  const LpSolution* s = m->sol;
  if (s == nullptr) return QVERR_NOT_AVAILABLE;
  switch (id) {
    // The record keeps the method one higher than the public value: a stored 1 is reported as 0, a
    // stored 3 as 2.
    case QV_IINFO_METHOD: return put_int(r, s->method - 1);
    case QV_DINFO_POBJ: return put_double(r, s->pobj);
    case QV_DINFO_DOBJ: return put_double(r, s->dobj);
    case QV_DINFO_PINFEAS: return put_double(r, s->pinfeas);
    case QV_DINFO_DINFEAS: return put_double(r, s->dinfeas);
    case QV_IINFO_MODEL_STATUS: return put_int(r, s->model_status);
    case QV_IINFO_PRIMAL_STATUS: return put_int(r, s->primalStatus);
    case QV_IINFO_DUAL_STATUS: return put_int(r, s->dualStatus);
    case QV_IINFO_BASIC_STATUS: return put_int(r, s->basicStatus);
    case QV_IINFO_BAR_ITER: return put_int(r, s->barIter);
    case QV_IINFO_SIM_ITER: return put_int(r, s->simIter);
    case QV_IINFO_NLP_ITER: return put_int(r, s->nlpIter);
    case QV_IINFO_ELAPSED_TIME: return put_int(r, seconds(s->elapsed));
    case QV_DINFO_MSW_POBJ: return put_double(r, s->mswPobj);
    case QV_IINFO_MSW_PASS: return put_int(r, s->mswPass);
    case QV_IINFO_MSW_NSOL: return put_int(r, s->mswNsol);
    // An id not matched so far may still be an interior-point item, so it goes on to the second
    // switch, which rejects what it does not know.
    default: break;
  }
  // The interior-point items: the main values when the interior solution is
  // in the main arrays, else the values kept from before the crossover. All
  // five follow the same pairing.
  bool main = query_interior_in_main(m);
  // With the interior solution outside the main arrays, the kept copy is the only source, and an
  // unloaded status marks that copy as empty.
  if (!main && s->ipmStatus == QV_STATUS_UNLOADED) return QVERR_NOT_AVAILABLE;
  switch (id) {
    // While the interior solution is in the main arrays its status is the primal status. Status
    // and figures must be taken from the same side, or a caller would pair the status of one
    // solution with the objective of another.
    case QV_IINFO_IPM_STATUS: return put_int(r, main ? s->primalStatus : s->ipmStatus);
    case QV_DINFO_IPM_POBJ: return put_double(r, main ? s->pobj : s->ipmPobj);
    case QV_DINFO_IPM_DOBJ: return put_double(r, main ? s->dobj : s->ipmDobj);
    case QV_DINFO_IPM_PINFEAS: return put_double(r, main ? s->pinfeas : s->ipmPinfeas);
    case QV_DINFO_IPM_DINFEAS: return put_double(r, main ? s->dinfeas : s->ipmDinfeas);
    default: return QVERR_NOT_AVAILABLE;
  }
}

// The analyses, from the model's own result record, else its owner's.
const IisResult* iis_record(const QuorvModel* m) {
  // The model's own record wins even when the owner has one too; null is returned when neither
  // exists, and iis_info turns that into not available.
  if (m->iisResult != nullptr) return m->iisResult;
  return m->owner != nullptr ? m->owner->iisResult : nullptr;
}

// Follows the same lookup order as iis_record, for the other analysis.
const IusResult* ius_record(const QuorvModel* m) {
  if (m->iusResult != nullptr) return m->iusResult;
  return m->owner != nullptr ? m->owner->iusResult : nullptr;
}

int iis_info(QuorvModel* m, int32_t id, void* r) {
  const IisResult* s = iis_record(m);
  if (s == nullptr) return QVERR_NOT_AVAILABLE;
  switch (id) {
    case QV_IINFO_NUM_SUF_ROWS: return put_int(r, s->numSufRows);
    case QV_IINFO_NUM_IIS_ROWS: return put_int(r, s->numIisRows);
    case QV_IINFO_NUM_SUF_BNDS: return put_int(r, s->numSufBounds);
    case QV_IINFO_NUM_IIS_BNDS: return put_int(r, s->numIisBounds);
    case QV_IINFO_IIS_BAR_ITER: return put_int(r, s->barIter);
    case QV_IINFO_IIS_SIM_ITER: return put_int(r, s->simIter);
    case QV_IINFO_IIS_NLP_ITER: return put_int(r, s->nlpIter);
    case QV_IINFO_IIS_TOT_TIME: return put_int(r, seconds(s->totTime));
    // The node number counts only during a search; afterwards 0 is reported, whatever the record
    // still holds.
    case QV_IINFO_IIS_ACT_NODE: return put_int(r, s->searchRunning ? s->activeNode : 0);
    case QV_IINFO_IIS_LPCOUNT: return put_int(r, s->lpCount);
    case QV_IINFO_IIS_NLPCOUNT: return put_int(r, s->nlpCount);
    case QV_IINFO_IIS_MIPCOUNT: return put_int(r, s->mipCount);
    default: return QVERR_NOT_AVAILABLE;
  }
}

int ius_info(QuorvModel* m, int32_t id, void* r) {
  const IusResult* s = ius_record(m);
  if (s == nullptr) return QVERR_NOT_AVAILABLE;
  switch (id) {
    case QV_IINFO_NUM_SUF_COLS: return put_int(r, s->numSufCols);
    case QV_IINFO_NUM_IUS_COLS: return put_int(r, s->numIusCols);
    case QV_IINFO_IUS_BAR_ITER: return put_int(r, s->barIter);
    case QV_IINFO_IUS_SIM_ITER: return put_int(r, s->simIter);
    case QV_IINFO_IUS_NLP_ITER: return put_int(r, s->nlpIter);
    case QV_IINFO_IUS_TOT_TIME: return put_int(r, seconds(s->totTime));
    // As for the IIS item, 0 unless the search is running.
    case QV_IINFO_IUS_ACT_NODE: return put_int(r, s->searchRunning ? s->activeNode : 0);
    case QV_IINFO_IUS_LPCOUNT: return put_int(r, s->lpCount);
    case QV_IINFO_IUS_NLPCOUNT: return put_int(r, s->nlpCount);
    case QV_IINFO_IUS_MIPCOUNT: return put_int(r, s->mipCount);
    default: return QVERR_NOT_AVAILABLE;
  }
}

// The MIP search, 1300 to 1354.
int mip_info(QuorvModel* m, int32_t id, void* r) {
  const MipSolution* s = m->mipsol;
  // The row class ids form one unbroken range, because the distance from the first id is used
  // below as an array index.
  bool rowClass = id >= QV_IINFO_MIP_GUB_CONS && id <= QV_IINFO_MIP_CONT_CONS;
  if (s == nullptr) {
    // This item has a valid answer without a search record: -1 is written and the call succeeds.
    if (id == QV_IINFO_MIP_AOPTTIMETOSTOP) return put_int(r, -1);
    // The count is set to 0 although the call still returns not available, so a caller that
    // ignores the code reads 0 and not leftover memory.
    if (rowClass) put_int(r, 0);
    return QVERR_NOT_AVAILABLE;
  }
  if (rowClass) {
    // When the record has an inner one, the class counts are read from that and not from the outer
    // record.
    const MipSolution* rec = s->inner != nullptr ? s->inner : s;
    // QV_IINFO_MIP_GUB_CONS reads element 0 and the id after it element 1. A new class id
    // therefore needs a matching element in the same position.
    return put_int(r, rec->rowClassCounts[id - QV_IINFO_MIP_GUB_CONS]);
  }
  if (id == QV_IINFO_MIP_NUM_TOTAL_CUTS ||
      (id >= QV_IINFO_MIP_GUB_COVER_CUTS && id <= QV_IINFO_MIP_CONTRA_CUTS)) {
    int32_t v = 0;
    // The total is requested by passing -1 in place of a cut id; a single cut type passes its own
    // id. An error from the lookup goes back unchanged, with nothing written.
    int rc = query_cut_count(m, id == QV_IINFO_MIP_NUM_TOTAL_CUTS ? -1 : id, &v);
    if (rc != QVERR_OK) return rc;
    return put_int(r, v);
  }
  // The incumbent's figures: from the alternative fields while the flag is
  // set, and only while a solution is held.
  bool held = s->altFlag ? query_status_has_solution(s->altStatus)
                         : query_status_has_solution(s->MIPstatus) || s->incumbentCount >= 2;
  // `held` looks only at the alternative status while altFlag is set. Otherwise an incumbent count
  // of 2 or more is enough, even if the status alone shows no solution.
  switch (id) {
    case QV_IINFO_MIP_STATUS: return put_int(r, query_mip_status(s));
    case QV_DINFO_MIP_OBJ:
      if (!held) return QVERR_NOT_AVAILABLE;
      // Value and `held` must be chosen by the same flag, so that the figure belongs to the
      // solution whose presence was tested. The two feasibility items below follow the same
      // pairing.
      return put_double(r, s->altFlag ? s->altObjval : s->MIPobjval);
    case QV_DINFO_MIP_PFEAS:
      if (!held) return QVERR_NOT_AVAILABLE;
      return put_double(r, s->altFlag ? s->altPfeas : s->PFEAS);
    case QV_DINFO_MIP_INTPFEAS:
      if (!held) return QVERR_NOT_AVAILABLE;
      return put_double(r, s->altFlag ? s->altIntfeas : s->INTFEAS);
    // The bound does not depend on an incumbent, so it is given without testing `held`.
    case QV_DINFO_MIP_BESTBOUND: return put_double(r, s->bestbound);
    case QV_IINFO_MIP_SIM_ITER: return put_int(r, s->sim_iter);
    case QV_IINFO_MIP_BAR_ITER: return put_int(r, s->bar_iter);
    case QV_IINFO_MIP_NLP_ITER: return put_int(r, s->nlp_iter);
    case QV_IINFO_MIP_BRANCHCOUNT: return put_int(r, s->Branch_count);
    case QV_IINFO_MIP_NEWIPSOL: return put_int(r, s->newIpSol);
    case QV_IINFO_MIP_LPCOUNT: return put_int(r, s->LP_count);
    case QV_IINFO_MIP_ACTIVENODES: return put_int(r, s->activeNodes);
    case QV_IINFO_MIP_LTYPE: return put_int(r, s->lastLpType);
    case QV_IINFO_MIP_AOPTTIMETOSTOP: return put_int(r, s->timeToStop);
    // Dividing by 100.0 keeps the fraction: 1234 hundredths become 12.34, where an integer
    // division would give 12.
    case QV_DINFO_MIP_TOT_TIME: return put_double(r, timer_hundredths(s->tottime) / 100.0);
    case QV_DINFO_MIP_OPT_TIME: return put_double(r, timer_hundredths(s->opttime) / 100.0);
    case QV_DINFO_MIP_HEU_TIME: return put_double(r, timer_hundredths(s->heutime) / 100.0);
    case QV_IINFO_MIP_SOLSTATUS_LAST_BRANCH:
      // -1 marks that no branch status has been recorded.
      if (s->lastBranchStatus == -1) return QVERR_NOT_AVAILABLE;
      return put_int(r, s->lastBranchStatus);
    case QV_DINFO_MIP_SOLOBJVAL_LAST_BRANCH:
      // The last branch has an objective value to report only if it ended in one of the three
      // optimum states; with any other status the stored number is withheld.
      if (s->lastBranchStatus != QV_STATUS_GLOBAL_OPTIMUM &&
          s->lastBranchStatus != QV_STATUS_OPTIMUM &&
          s->lastBranchStatus != QV_STATUS_LOCAL_OPTIMUM)
        return QVERR_NOT_AVAILABLE;
      return put_double(r, s->lastBranchObj);
    case QV_IINFO_MIP_HEU_LEVEL: return put_int(r, s->heuLevel);
    default: return QVERR_NOT_AVAILABLE;
  }
}

// The global optimizer, 1650 to 1699. A working model of the global search
// without a record of its own answers from its owner's.
int gop_info(QuorvModel* m, int32_t id, void* r) {
  const GopSolution* s = m->gopsol;
  if (s == nullptr && m->GOPPam != nullptr && m->GOPPam->in_gop != 0 && m->owner != nullptr)
    s = m->owner->gopsol;
  // Reached with null when neither the model nor, for a working model, its owner has a record.
  if (s == nullptr) return QVERR_NOT_AVAILABLE;
  // Guards the objective and the two extra values at the end of the switch; the bound and the
  // counters are given whether or not a solution is held.
  bool held = query_status_has_solution(s->GOPstatus);
  switch (id) {
    case QV_DINFO_GOP_OBJ:
      if (!held) return QVERR_NOT_AVAILABLE;
      return put_double(r, s->bestobj);
    case QV_IINFO_GOP_SIM_ITER: return put_int(r, s->sim_iter);
    case QV_IINFO_GOP_BAR_ITER: return put_int(r, s->ipm_iter);
    case QV_IINFO_GOP_NLP_ITER: return put_int(r, s->nlp_iter);
    case QV_DINFO_GOP_BESTBOUND: return put_double(r, s->bestbound);
    case QV_IINFO_GOP_STATUS: return put_int(r, s->GOPstatus);
    case QV_IINFO_GOP_LPCOUNT: return put_int(r, s->LP_count);
    case QV_IINFO_GOP_NLPCOUNT: return put_int(r, s->NLP_count);
    case QV_IINFO_GOP_MIPCOUNT: return put_int(r, s->MIP_count);
    case QV_IINFO_GOP_NEWSOL: return put_int(r, s->new_gop_sol_flag);
    case QV_IINFO_GOP_BOX: return put_int(r, s->gop_box);
    case QV_IINFO_GOP_BBITER: return put_int(r, s->gop_iter);
    case QV_IINFO_GOP_SUBITER:
      // The sum of simplex, barrier and nonlinear iterations, for example 40 + 0 + 12 = 52, added
      // as unsigned so that overflow wraps.
      return put_int(r, static_cast<int32_t>(static_cast<uint32_t>(s->sim_iter) +
                                             static_cast<uint32_t>(s->ipm_iter) +
                                             static_cast<uint32_t>(s->nlp_iter)));
    case QV_IINFO_GOP_MIPBRANCH: return put_int(r, s->mip_branch);
    case QV_IINFO_GOP_ACTIVEBOXES: return put_int(r, s->active_boxes);
    case QV_IINFO_GOP_TOT_TIME: return put_int(r, s->GOPtotaltime);
    case QV_IINFO_GOP_MAXDEPTH: return put_int(r, s->max_depth);
    case INFO_GOP_VALUE1:
      if (!held) return QVERR_NOT_AVAILABLE;
      return put_double(r, s->value1667);
    case INFO_GOP_VALUE2:
      if (!held) return QVERR_NOT_AVAILABLE;
      return put_double(r, s->value1668);
    default: return QVERR_NOT_AVAILABLE;
  }
}

// The running simplex, 21001 to 21005; without a work object 0 is written.
int simplex_info(QuorvModel* m, int32_t id, void* r) {
  // Zeroed first; the fields are read only when `have` is true, which needs both a work object and
  // a hook that succeeds.
  SpxWorkProgress w{};
  bool have = m->spxWork != nullptr && solver_hooks().simplex.progress(m->spxWork, &w);
  if (id == INFO_SPX_ITER) {
    // Pivots of the current run are added to those counted before it, so the reported number does
    // not fall back when `pivots` restarts.
    put_int(r, have ? static_cast<int32_t>(static_cast<uint32_t>(w.pivots) +
                                           static_cast<uint32_t>(w.pivotsBefore))
                    : 0);
    return have ? QVERR_OK : QVERR_NOT_AVAILABLE;
  }
  double v = 0.0;
  switch (id) {
    case INFO_SPX_OBJ: v = w.trueObj; break;
    case INFO_SPX_DUAL_OBJ: v = w.objUser; break;
    case INFO_SPX_PINF: v = w.lastInf; break;
    case INFO_SPX_DINF: v = w.lastDinf; break;
    // An unknown id leaves before the write below, so the caller's value is not touched.
    default: return QVERR_NOT_AVAILABLE;
  }
  // The value is written in both cases, and the return code tells a real 0.0 from a missing work
  // object.
  put_double(r, have ? v : 0.0);
  return have ? QVERR_OK : QVERR_NOT_AVAILABLE;
}

// The multistart's current local solve, 22001 to 22005.
int multistart_info(QuorvModel* m, int32_t id, void* r) {
  // The local figures are fields of the continuous solution record, so they too need m->sol.
  const LpSolution* s = m->sol;
  if (s == nullptr) return QVERR_NOT_AVAILABLE;
  switch (id) {
    case INFO_MSW_SIM_ITER: return put_int(r, s->localSimIter);
    case INFO_MSW_BAR_ITER: return put_int(r, s->localBarIter);
    case INFO_MSW_NLP_ITER: return put_int(r, s->localNlpIter);
    case INFO_MSW_STATUS: return put_int(r, s->localStatus);
    default: return QVERR_NOT_AVAILABLE;
  }
}

// Both ends are included. The dispatcher relies on this to name a block of items by its first and
// last id.
bool in(int32_t id, int32_t first, int32_t last) { return id >= first && id <= last; }

}  // namespace

// Picks the group by id range and leaves the exact id to the group's function, which answers not
// available for an id in its range that it has no case for. A new id must fall inside one of these
// ranges, or its case is never reached.
int query_get_info(QuorvModel* m, int32_t id, void* r) {
  if (m == nullptr || r == nullptr) return QVERR_NULL_POINTER;
  // The last error is answered before all group tests, so it needs neither a loaded model nor any
  // solution.
  if (id == QV_IINFO_ERR_OPTIM) return put_int(r, m->lastError);
  // Ids 1217 to 1222 sit among the sizes but count the analyses' sets.
  if (in(id, QV_IINFO_NUM_CONS, QV_IINFO_NUM_NLP_VARS) ||
      in(id, QV_IINFO_NUM_CONES, QV_IINFO_LEN_CONENAMES))
    return size_info(m, id, r);
  if (in(id, QV_IINFO_NUM_SUF_ROWS, QV_IINFO_NUM_IIS_BNDS) ||
      in(id, QV_IINFO_IIS_BAR_ITER, QV_IINFO_IIS_MIPCOUNT))
    return iis_info(m, id, r);
  if (in(id, QV_IINFO_NUM_SUF_COLS, QV_IINFO_NUM_IUS_COLS) ||
      in(id, QV_IINFO_IUS_BAR_ITER, QV_IINFO_IUS_MIPCOUNT))
    return ius_info(m, id, r);
  if (in(id, QV_DINFO_INST_VAL_MIN_COEF, INFO_INSTR_FIRST_NUMBER) ||
      in(id, QV_IINFO_NLP_CALL_FUN, QV_IINFO_NLP_CALL_HES))
    return instr_info(m, id, r);
  if (in(id, QV_IINFO_METHOD, QV_DINFO_IPM_DINFEAS)) return lp_info(m, id, r);
  if (in(id, QV_IINFO_MIP_STATUS, QV_DINFO_MIP_INTPFEAS)) return mip_info(m, id, r);
  if (in(id, QV_DINFO_GOP_OBJ, 1699)) return gop_info(m, id, r);
  if (id == QV_SINFO_MODEL_NAME) return put_text(r, m->modelName, MODEL_NAME_CAP);
  if (id == QV_SINFO_MODEL_SOURCE) return put_text(r, m->modelSource, MODEL_SOURCE_CAP);
  if (id == INFO_MODEL_CLASS) {
    int32_t cls = 0;
    // This call comes back into query_get_info for the size items. It ends there because none of
    // those ids is the class item itself; the list in query_model_class must stay free of
    // INFO_MODEL_CLASS.
    int rc = query_model_class(m, &cls);
    if (rc != QVERR_OK) return rc;
    return put_int(r, cls);
  }
  if (in(id, INFO_SPX_ITER, INFO_SPX_DINF)) return simplex_info(m, id, r);
  if (in(id, INFO_MSW_SIM_ITER, INFO_MSW_STATUS)) return multistart_info(m, id, r);
  // The callback items (1700 to 1711, 1800 to 1804) and every other id.
  return QVERR_NOT_AVAILABLE;
}

// Derives the class from the size items, so it needs a loaded model whose queries are not blocked.
// *modelClass is written only on success.
int query_model_class(QuorvModel* m, int32_t* modelClass) {
  // The order matters: the tests below address the results by position, with 0 and 1 for binary
  // and integer columns, 2 for quadratic, 3 and 4 for nonlinear nonzeros, and 5 for cones.
  static constexpr int32_t kIds[] = {QV_IINFO_NUM_BIN,      QV_IINFO_NUM_INT,
                                     QV_IINFO_NUM_QC_NONZ,  QV_IINFO_NUM_NLP_NONZ,
                                     QV_IINFO_NUM_NLPOBJ_NONZ, QV_IINFO_NUM_CONES,
                                     QV_IINFO_NUM_CONS,     QV_IINFO_NUM_VARS};
  int32_t v[8] = {};
  // Any failing item, also one that is merely not available, is reported as an internal error.
  for (int k = 0; k < 8; ++k)
    if (query_get_info(m, kIds[k], &v[k]) != QVERR_OK) return QVERR_INTERNAL;
  bool integers = v[0] > 0 || v[1] > 0;
  int32_t cls = MODEL_CLASS_LP;
  // Later tests override earlier ones, so the strongest feature decides. With 4 quadratic nonzeros
  // and 1 cone the class is the cone class; one nonlinear nonzero more makes it the nonlinear
  // class.
  if (v[2] > 0) cls = MODEL_CLASS_QP;
  if (v[5] > 0) cls = MODEL_CLASS_CONE;
  if (v[3] > 0 || v[4] > 0) cls = MODEL_CLASS_NLP;
  // Moves a continuous class to its integer counterpart by a fixed distance. This holds only while
  // the integer classes are numbered in the same order and spacing as the continuous ones.
  if (integers) cls += MODEL_CLASS_MILP - MODEL_CLASS_LP;
  *modelClass = cls;
  return QVERR_OK;
}

// The public entry. Code inside the library, such as query_model_class, calls query_get_info
// directly and so does not pass through api_guarded.
extern "C" QV_API int QVgetInfo(QuorvModel* pModel, int nQuery, void* pvResult) {
  if (pModel == nullptr || pvResult == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return query_get_info(pModel, nQuery, pvResult); });
}
