// Solution queries: the continuous solution, the MIP incumbent with the duals
// at it, the sets of the infeasibility and unboundedness analyses, one of the
// eight solution vectors by type, and the two summaries. Every copy is sized
// by what the record holds, so a query never reads past a solver's arrays or
// reads an array the solver did not make.
#include "query_solution.h"

#include <cstring>

#include "clib/base/cutpool.h"
#include "clib/base/spx_params.h"
#include "mem.h"
#include "query_links.h"
#include "solver_hooks.h"
#include "query_model.h"
#include "qverr.h"

namespace {

// mip_cut_word uses the distance from the first id as an index into cutCounts, so the ids of this
// range must stay consecutive and in the order of that array.
constexpr int32_t MIP_CUT_FIRST_ID = QV_IINFO_MIP_GUB_COVER_CUTS;
constexpr int32_t MIP_CUT_LAST_ID = QV_IINFO_MIP_CONTRA_CUTS;

bool has_data(const QuorvModel* m) { return m->loadState == QV_STATUS_LOADED; }

// The refusal shared by the continuous-solution queries.
int lp_refusal(const QuorvModel* m) {
  // The null test has to come first because the later tests read the record. A model found
  // infeasible or unbounded is refused even when the record still holds vectors.
  const LpSolution* sol = m->sol;
  if (sol == nullptr || sol->model_status == QV_STATUS_INFEASIBLE_OR_UNBOUNDED || !has_data(m) ||
      sol->primalStatus == QV_STATUS_UNLOADED || query_blocked(m))
    return QVERR_NOT_AVAILABLE;
  return QVERR_OK;
}

// Copies n entries of an array of the record that has room for `cap`; 2009
// when the array is missing or holds fewer than n entries.
template <typename T>
int copy_held(T* to, const T* from, int32_t n, int32_t cap) {
  // An empty copy succeeds before the pointer is looked at, so a model without rows needs no
  // array. Otherwise the copy is all or nothing: n = 5 with cap = 3 writes nothing and returns
  // QVERR_NOT_AVAILABLE.
  if (n <= 0) return QVERR_OK;
  if (from == nullptr || n > cap) return QVERR_NOT_AVAILABLE;
  std::memcpy(to, from, sizeof(T) * static_cast<size_t>(n));
  return QVERR_OK;
}

// As copy_held, but also 2009 for a missing array when nothing is to copy.
template <typename T>
int copy_required(T* to, const T* from, int32_t n, int32_t cap) {
  // The difference shows only for n = 0: a missing array is then refused here, while copy_held
  // alone would report success.
  if (from == nullptr) return QVERR_NOT_AVAILABLE;
  return copy_held(to, from, n, cap);
}

// The refusal shared by the MIP incumbent queries.
int mip_refusal(const QuorvModel* m) {
  // The status tested is the one query_mip_status reports, not the raw MIPstatus, so a record with
  // altFlag set is judged by altStatus. Unlike lp_refusal, this does not ask whether the model has
  // data. After QVERR_OK callers may read mipsol and its x without another null test.
  const MipSolution* mip = m->mipsol;
  if (mip == nullptr || mip->x == nullptr || query_blocked(m) ||
      !query_status_has_solution(query_mip_status(mip)))
    return QVERR_NOT_AVAILABLE;
  return QVERR_OK;
}

// The four arrays and the two sizes go together. ensure_mip_caches tests the pointers for null
// right after calling this, so it relies on their being cleared and not only freed.
void release_mip_caches(MipSolution* mip) {
  mem_release(&mip->rowBasis);
  mem_release(&mip->colBasis);
  mem_release(&mip->duals);
  mem_release(&mip->redcosts);
  mip->cacheRows = 0;
  mip->cacheCols = 0;
}

// Names what the caller is about to read. It decides only whether the caches at hand suffice; when
// they do not, ensure_mip_caches fills all four arrays whichever value was passed.
enum class MipCache { Duals, Redcosts, Basis };

bool cache_missing(const MipSolution* mip, MipCache which) {
  switch (which) {
    case MipCache::Duals: return mip->duals == nullptr;
    case MipCache::Redcosts: return mip->redcosts == nullptr;
    // A basis needs both halves, so one missing array is enough to call for a new solve.
    case MipCache::Basis: return mip->rowBasis == nullptr || mip->colBasis == nullptr;
  }
  // Reached only by a value outside the enumerators, which then counts as missing.
  return true;
}

// Makes sure the cache a MIP dual query returns is there: caches made for
// another shape of the model are dropped, the missing ones are allocated and
// the continuous model is solved again at the incumbent to fill them.
int ensure_mip_caches(QuorvModel* m, MipCache which) {
  MipSolution* mip = m->mipsol;
  int32_t rows = m->numRows;
  int32_t cols = m->numCols;
  bool any = mip->duals != nullptr || mip->redcosts != nullptr || mip->rowBasis != nullptr ||
             mip->colBasis != nullptr;
  // The recorded sizes are compared only when some array exists. If the model went from 10 to 12
  // rows since the caches were made, all four are dropped, not just those sized by rows.
  if (any && (mip->cacheRows != rows || mip->cacheCols != cols)) release_mip_caches(mip);
  // This return spares repeated solves: a first request for duals fills every cache, and later
  // requests for reduced costs or the basis end here while the shape is unchanged.
  if (!cache_missing(mip, which)) return QVERR_OK;

  int rc = QVERR_OK;
  // Only absent arrays are allocated, and once one allocation fails the tests on rc skip the rest.
  if (mip->rowBasis == nullptr) rc = mem_calloc_ints(&mip->rowBasis, rows, "query", __LINE__);
  if (rc == QVERR_OK && mip->colBasis == nullptr)
    rc = mem_calloc_ints(&mip->colBasis, cols, "query", __LINE__);
  if (rc == QVERR_OK && mip->duals == nullptr)
    rc = mem_calloc_doubles(&mip->duals, rows, "query", __LINE__);
  if (rc == QVERR_OK && mip->redcosts == nullptr)
    rc = mem_calloc_doubles(&mip->redcosts, cols, "query", __LINE__);
  // Arrays that were there before the failure are dropped as well, so no partial set is left
  // behind, and the caller gets QVERR_NO_MEMORY whatever the allocator returned.
  if (rc != QVERR_OK) {
    release_mip_caches(mip);
    return QVERR_NO_MEMORY;
  }
  // The dual queries later pass these sizes to copy_held as the capacity of the arrays.
  mip->cacheRows = rows;
  mip->cacheCols = cols;
  // The solve writes straight into the caches. The column basis comes before the row basis in this
  // argument list, and the null argument is a result that is not wanted here.
  rc = QVgetDualMIPsolution(m, nullptr, mip->duals, mip->redcosts, mip->colBasis, mip->rowBasis);
  // The re-solve may have replaced the record; only a record still there
  // holds caches to drop.
  if (rc != QVERR_OK && m->mipsol != nullptr) release_mip_caches(m->mipsol);
  // The callers read m->mipsol again after QVERR_OK, so success without a record has to become a
  // refusal.
  if (rc == QVERR_OK && m->mipsol == nullptr) return QVERR_NOT_AVAILABLE;
  return rc;
}

// The record that holds the cut and row-class counts: the presolved model's
// when the MIP record has one.
const MipSolution* mip_count_record(const MipSolution* mip) {
  // Only one level is followed: an inner record of the inner record is not looked at.
  return mip->inner != nullptr ? mip->inner : mip;
}

// The caller must pass an id within the range of the two constants above, since no check is made
// here. Basis cuts are answered with 0 without reading cutCounts; the first id reads cutCounts[0]
// and the id three above it reads cutCounts[3].
int32_t mip_cut_word(const MipSolution* rec, int32_t id) {
  if (id == QV_IINFO_MIP_BASIS_CUTS) return 0;
  return rec->cutCounts[id - MIP_CUT_FIRST_ID];
}

// Makes an output argument optional. T is deduced from the pointer and the value alike, so both
// must have exactly the same type; that is why some calls cast a status to int or write
// int32_t{0}.
template <typename T>
void put(T* out, T value) {
  if (out != nullptr) *out = value;
}

int get_mip_solution(QuorvModel* m, double* objective, double* x) {
  // A refusal leaves both outputs untouched, and passing it guarantees that the record and its x
  // exist.
  int rc = mip_refusal(m);
  if (rc != QVERR_OK) return rc;
  put(objective, m->mipsol->MIPobjval);
  if (x != nullptr && m->numCols > 0) std::memcpy(x, m->mipsol->x, sizeof(double) * m->numCols);
  return QVERR_OK;
}

// Works in two stages: every reason to refuse is tested first, and only then are counts and lists
// written, so a refused call changes none of the caller's outputs.
int get_iis(QuorvModel* m, int* nSufRows, int* nIisRows, int* rows, int* nSufBounds,
            int* nIisBounds, int* cols, int* boundTypes) {
  const IisResult* r = m->iisResult;
  if (!has_data(m) || query_blocked(m) || r == nullptr) return QVERR_NOT_AVAILABLE;
  // The lists were made for the model's rows and columns; counts outside them
  // belong to another shape of the model.
  if (r->numIisRows < 0 || r->numIisRows > m->numRows || r->numIisBounds < 0 ||
      r->numIisBounds > m->numCols)
    return QVERR_NOT_AVAILABLE;
  // A missing list matters only when the caller asked for it and its count is positive; counts
  // alone can still be read without the lists.
  if ((rows != nullptr && r->numIisRows > 0 && r->iisRows == nullptr) ||
      (cols != nullptr && r->numIisBounds > 0 && r->iisBoundCols == nullptr) ||
      (boundTypes != nullptr && r->numIisBounds > 0 && r->iisBoundTypes == nullptr))
    return QVERR_NOT_AVAILABLE;
  put(nSufRows, r->numSufRows);
  put(nIisRows, r->numIisRows);
  put(nSufBounds, r->numSufBounds);
  put(nIisBounds, r->numIisBounds);
  // The results of copy_held can be ignored because the tests above already turned away its two
  // refusals, a missing array and a count above the capacity.
  if (rows != nullptr) copy_held(rows, r->iisRows, r->numIisRows, m->numRows);
  if (cols != nullptr) copy_held(cols, r->iisBoundCols, r->numIisBounds, m->numCols);
  if (boundTypes != nullptr) copy_held(boundTypes, r->iisBoundTypes, r->numIisBounds, m->numCols);
  return QVERR_OK;
}

int get_ius(QuorvModel* m, int* nSufCols, int* nIusCols, int* cols) {
  const IusResult* r = m->iusResult;
  if (!has_data(m) || query_blocked(m) || r == nullptr) return QVERR_NOT_AVAILABLE;
  // Same scheme as get_iis with a single list: the count must fit the model's columns and the list
  // must exist before anything is written.
  if (r->numIusCols < 0 || r->numIusCols > m->numCols) return QVERR_NOT_AVAILABLE;
  if (cols != nullptr && r->numIusCols > 0 && r->iusCols == nullptr) return QVERR_NOT_AVAILABLE;
  put(nSufCols, r->numSufCols);
  put(nIusCols, r->numIusCols);
  if (cols != nullptr) copy_held(cols, r->iusCols, r->numIusCols, m->numCols);
  return QVERR_OK;
}

int get_solution(QuorvModel* m, int type, double* values) {
  int rc = lp_refusal(m);
  if (rc != QVERR_OK) return rc;
  const LpSolution* sol = m->sol;
  // A model without LPPam is treated as having ipmSol 0, so its basic solution is not ruled out by
  // this test.
  int32_t ipmSol = m->LPPam != nullptr ? m->LPPam->ipmSol : 0;
  bool basicAvailable = ipmSol == 0 && sol->basicStatus != QV_STATUS_UNLOADED;
  // When this is true, the interior types read the main arrays and not the ipm ones. With
  // quadratic terms, ipmSol 0 and a basic status present, types 11 and 15 therefore both return
  // sol->x.
  bool interiorInMain = query_interior_in_main(m);
  // The range tests use the named constants while the switch below uses the numbers 11 to 18; the
  // two must be kept in agreement, as must the consecutive order within each group.
  if (type >= SOLUTION_BASIC_X && type <= SOLUTION_BASIC_REDCOSTS) {
    if (!basicAvailable) return QVERR_NOT_AVAILABLE;
  } else if (type >= SOLUTION_IPM_X && type <= SOLUTION_IPM_REDCOSTS) {
    if (!interiorInMain && sol->ipmStatus == QV_STATUS_UNLOADED) return QVERR_NOT_AVAILABLE;
  } else {
    return QVERR_NOT_AVAILABLE;
  }
  int32_t cols = m->numCols;
  // Basic duals and slacks may include rows of the cut pool, interior ones cover the model's rows
  // only. With 10 rows and 3 active cut rows, types 12 and 13 write 13 values and types 16 and 17
  // write 10, so the caller's buffer must allow for that.
  int32_t rowsAll = query_solution_rows(m);
  int32_t rows = m->numRows;
  bool main = interiorInMain;
  switch (type) {
    case 11: return copy_held(values, sol->x, cols, sol->colCap);
    case 12: return copy_held(values, sol->duals, rowsAll, sol->rowCap);
    case 13: return copy_held(values, sol->slacks, rowsAll, sol->rowCap);
    case 14: return copy_held(values, sol->redcosts, cols, sol->colCap);
    case 15: return copy_held(values, main ? sol->x : sol->ipmX, cols, sol->colCap);
    case 16: return copy_held(values, main ? sol->duals : sol->ipmDuals, rows, sol->rowCap);
    case 17: return copy_held(values, main ? sol->slacks : sol->ipmSlacks, rows, sol->rowCap);
    case 18: return copy_held(values, main ? sol->redcosts : sol->ipmRedcosts, cols, sol->colCap);
    default: return QVERR_NOT_AVAILABLE;
  }
}

int get_solution_info(QuorvModel* m, int* method, int* elapsed, int* simIter, int* barIter,
                      int* nlpIter, int* primalStatus, int* dualStatus, int* basicStatus,
                      double* pobj, double* dobj, double* pinfeas, double* dinfeas) {
  // Neither query_blocked nor the load state is tested, so these figures can be read at times when
  // the solution vectors are refused.
  const LpSolution* sol = m->sol;
  if (sol == nullptr) return QVERR_NOT_AVAILABLE;
  int32_t ps = sol->primalStatus;
  // An unknown status counts as solved only if a method was recorded; with method 0 it is treated
  // as if no solve had taken place.
  bool solved = ps != QV_STATUS_UNLOADED && ps != QV_STATUS_LOADED &&
                !(ps == QV_STATUS_UNKNOWN && sol->method == 0);
  if (solved) {
    // The reported method is one below the stored one and never less than -1: a stored 3 gives 2,
    // a stored 0 gives -1, and a stored -5 also gives -1.
    put(method, sol->method - 1 < -1 ? -1 : sol->method - 1);
    put(elapsed, timer_copy(sol->elapsed));
    put(simIter, sol->simIter);
    put(barIter, sol->barIter);
    put(nlpIter, sol->nlpIter);
    put(primalStatus, sol->primalStatus);
    put(dualStatus, sol->dualStatus);
    put(basicStatus, sol->basicStatus);
    put(pobj, sol->pobj);
    put(dobj, sol->dobj);
    put(pinfeas, sol->pinfeas);
    put(dinfeas, sol->dinfeas);
    return QVERR_OK;
  }
  // Presolve settled the model: nothing was solved, but the solve ended.
  if (sol->method == -1) {
    put(method, -1);
    // The elapsed time is the only figure taken from the record in this case; the others are fixed
    // values, so nothing left in the record's fields reaches the caller.
    put(elapsed, timer_copy(sol->elapsed));
    put(simIter, 0);
    put(barIter, 0);
    put(nlpIter, 0);
    put(primalStatus, static_cast<int>(QV_STATUS_UNLOADED));
    put(dualStatus, static_cast<int>(QV_STATUS_UNLOADED));
    put(basicStatus, static_cast<int>(QV_STATUS_UNLOADED));
    put(pobj, 0.0);
    put(dobj, 0.0);
    put(pinfeas, 0.0);
    put(dinfeas, 0.0);
    return QVERR_OK;
  }
  return QVERR_NOT_AVAILABLE;
}

}  // namespace

// A merely feasible point qualifies, so an incumbent can be queried without proof that it is
// optimal.
bool query_status_has_solution(int32_t status) {
  return status == QV_STATUS_GLOBAL_OPTIMUM || status == QV_STATUS_OPTIMUM ||
         status == QV_STATUS_FEASIBLE || status == QV_STATUS_LOCAL_OPTIMUM;
}

// The order of the tests matters: altFlag overrides everything, then two or more incumbents give
// QV_STATUS_FEASIBLE, and only otherwise does MIPstatus itself go out. The record must not be
// null.
int32_t query_mip_status(const MipSolution* mip) {
  if (mip->altFlag) return mip->altStatus;
  if (mip->MIPstatus != QV_STATUS_FEASIBLE && mip->incumbentCount >= 2) return QV_STATUS_FEASIBLE;
  return mip->MIPstatus;
}

// True when the main arrays of the solution record are to be read as the interior solution, which
// holds for a model with quadratic terms or with ipmSol set. get_solution chooses its source
// arrays by this.
bool query_interior_in_main(const QuorvModel* m) {
  return m->numQcNonzeros > 0 || (m->LPPam != nullptr && m->LPPam->ipmSol != 0);
}

// The cut pool's rows are added only while mipActive is set and a pool exists. Callers use the
// result as the number of values to write, so it can exceed numRows.
int32_t query_solution_rows(const QuorvModel* m) {
  int32_t rows = m->numRows;
  if (m->LPPam != nullptr && m->LPPam->mipActive && m->cutPool != nullptr)
    rows += cutpool_num_rows(m->cutPool);
  return rows;
}

// A missing model, a missing work object and a failed progress call all give false. Otherwise a
// factor is taken to exist for work status 2 to 5, both ends included.
bool query_has_basis_factor(const QuorvModel* m) {
  SpxWorkProgress work{};
  if (m == nullptr || m->spxWork == nullptr || !solver_hooks().simplex.progress(m->spxWork, &work))
    return false;
  return work.workStatus >= 2 && work.workStatus <= 5;
}

// The MIP record takes precedence when both records exist. The continuous record supplies no
// integer column count, so 0 is reported for it. Without either record the outputs stay untouched.
int query_reduced_sizes(const QuorvModel* m, int32_t* cols, int32_t* rows, int32_t* nonzeros,
                        int32_t* intCols) {
  if (m->mipsol != nullptr) {
    put(cols, m->mipsol->rdVars);
    put(rows, m->mipsol->rdCons);
    put(nonzeros, m->mipsol->rdNonz);
    put(intCols, m->mipsol->rdInt);
    return QVERR_OK;
  }
  if (m->sol != nullptr) {
    put(cols, m->sol->rdVars);
    put(rows, m->sol->rdCons);
    put(nonzeros, m->sol->rdNonz);
    put(intCols, int32_t{0});
    return QVERR_OK;
  }
  return QVERR_NOT_AVAILABLE;
}

int query_cut_count(const QuorvModel* m, int32_t cutId, int32_t* count) {
  if (m->mipsol == nullptr) return QVERR_NOT_AVAILABLE;
  const MipSolution* rec = mip_count_record(m->mipsol);
  // The id -1 asks for the total over all cut kinds, to which basis cuts add 0.
  if (cutId == -1) {
    // Summed without overflow traps: the counts are the search's own words.
    uint32_t total = 0;
    // Unsigned addition wraps where signed addition would be undefined: 2147483647 plus 1 becomes
    // 2147483648 here and turns negative when converted back.
    for (int32_t id = MIP_CUT_FIRST_ID; id <= MIP_CUT_LAST_ID; ++id)
      total += static_cast<uint32_t>(mip_cut_word(rec, id));
    *count = static_cast<int32_t>(total);
    return QVERR_OK;
  }
  // This test keeps the index that mip_cut_word forms from running below or beyond the range of
  // cut ids.
  if (cutId < MIP_CUT_FIRST_ID || cutId > MIP_CUT_LAST_ID) return QVERR_NOT_AVAILABLE;
  *count = mip_cut_word(rec, cutId);
  return QVERR_OK;
}

// Gives the incumbent's objective under the same conditions as QVgetMIPSolution, but insists on a
// place to store it. It reads MIPobjval even when altFlag is set, unlike
// query_mip_objective_current.
int query_mip_objective(QuorvModel* m, double* objective) {
  if (m == nullptr || objective == nullptr) return QVERR_NULL_POINTER;
  int rc = mip_refusal(m);
  if (rc != QVERR_OK) return rc;
  *objective = m->mipsol->MIPobjval;
  return QVERR_OK;
}

// Goes through the progress query, so it needs loaded data and a MIP record but no usable
// incumbent, and it returns altObjval when altFlag is set. A null objective is accepted and simply
// not written.
int query_mip_objective_current(QuorvModel* m, double* objective) {
  return QVgetCurrentMIPSolutionInfo(m, nullptr, objective, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
}

namespace {

int check_index_list(const QuorvModel* m, const int* list, int count, int32_t limit,
                     int outsideCode) {
  if (m == nullptr || list == nullptr) return QVERR_NULL_POINTER;
  // The count must stay below the limit: with 5 rows a list of 4 passes and a list of 5 gets
  // QVERR_INPUT. This comes before the entries are read, so a bad count is reported ahead of a bad
  // index.
  if (count < 0 || count >= limit) return QVERR_INPUT;
  // Only the range of each entry is tested. A repeated index passes, so {2, 2} is accepted for a
  // model with 5 rows.
  for (int k = 0; k < count; ++k)
    if (list[k] < 0 || list[k] >= limit) return outsideCode;
  return QVERR_OK;
}

}  // namespace

int query_check_row_list(const QuorvModel* m, const int* rows, int count) {
  // The conditional only keeps a null model from being read; check_index_list then returns
  // QVERR_NULL_POINTER before the limit of 0 is used.
  return check_index_list(m, rows, count, m != nullptr ? m->numRows : 0, QVERR_ROW_INDEX);
}

int query_check_col_list(const QuorvModel* m, const int* cols, int count) {
  return check_index_list(m, cols, count, m != nullptr ? m->numCols : 0, QVERR_COLUMN_INDEX);
}

extern "C" {

QV_API int QVgetObjective(QuorvModel* pModel, double* pdObjval) {
  if (pModel == nullptr || pdObjval == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&]() -> int {
    // These are the tests of lp_refusal without the one on primalStatus, so an objective can be
    // returned where the primal vector is refused.
    const LpSolution* sol = pModel->sol;
    if (sol == nullptr || sol->model_status == QV_STATUS_INFEASIBLE_OR_UNBOUNDED ||
        !has_data(pModel) || query_blocked(pModel))
      return QVERR_NOT_AVAILABLE;
    *pdObjval = sol->pobj;
    return QVERR_OK;
  });
}

QV_API int QVgetPrimalSolution(QuorvModel* pModel, double* padPrimal) {
  if (pModel == nullptr || padPrimal == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&]() -> int {
    int rc = lp_refusal(pModel);
    if (rc != QVERR_OK) return rc;
    // With copy_held a model without columns succeeds even if x was never made; the dual, slack
    // and reduced-cost queries below use copy_required and refuse a missing array in every case.
    return copy_held(padPrimal, pModel->sol->x, pModel->numCols, pModel->sol->colCap);
  });
}

QV_API int QVgetDualSolution(QuorvModel* pModel, double* padDual) {
  if (pModel == nullptr || padDual == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&]() -> int {
    int rc = lp_refusal(pModel);
    if (rc != QVERR_OK) return rc;
    // The buffer must hold query_solution_rows values, which includes active cut rows and so may
    // be more than the model's row count.
    return copy_required(padDual, pModel->sol->duals, query_solution_rows(pModel),
                         pModel->sol->rowCap);
  });
}

QV_API int QVgetSlacks(QuorvModel* pModel, double* padSlack) {
  if (pModel == nullptr || padSlack == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&]() -> int {
    int rc = lp_refusal(pModel);
    if (rc != QVERR_OK) return rc;
    // Only the model's own rows are returned, unlike type 13 of QVgetSolution, which adds the
    // active cut rows.
    return copy_required(padSlack, pModel->sol->slacks, pModel->numRows, pModel->sol->rowCap);
  });
}

QV_API int QVgetReducedCosts(QuorvModel* pModel, double* padReducedCost) {
  if (pModel == nullptr || padReducedCost == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&]() -> int {
    int rc = lp_refusal(pModel);
    if (rc != QVERR_OK) return rc;
    return copy_required(padReducedCost, pModel->sol->redcosts, pModel->numCols,
                         pModel->sol->colCap);
  });
}

QV_API int QVgetReducedCostsCone(QuorvModel* pModel, double* padReducedCost) {
  if (pModel == nullptr || padReducedCost == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&]() -> int {
    int rc = lp_refusal(pModel);
    if (rc != QVERR_OK) return rc;
    const LpSolution* sol = pModel->sol;
    // The ordinary reduced costs must exist even for a model without cones, so the zeros below are
    // given only when the record holds that array.
    if (sol->redcosts == nullptr) return QVERR_NOT_AVAILABLE;
    int32_t cols = pModel->numCols;
    if (pModel->numCones <= 0) {
      for (int32_t j = 0; j < cols; ++j) padReducedCost[j] = 0.0;
      return QVERR_OK;
    }
    // A model that gained cones after its last solve has no cone reduced costs.
    return copy_required(padReducedCost, sol->coneRedcosts, cols, sol->colCap);
  });
}

QV_API int QVgetSolutionStatus(QuorvModel* pModel, int* pnStatus) {
  if (pModel == nullptr || pnStatus == nullptr) return QVERR_NULL_POINTER;
  // Loaded data is not required, and an unloaded primal status is itself a valid answer here, not
  // a reason to refuse.
  if (pModel->sol == nullptr || query_blocked(pModel)) return QVERR_NOT_AVAILABLE;
  *pnStatus = pModel->sol->primalStatus;
  return QVERR_OK;
}

QV_API int QVgetBasis(QuorvModel* pModel, int* panCstatus, int* panRstatus) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&]() -> int {
    const LpSolution* sol = pModel->sol;
    if (!has_data(pModel) || sol == nullptr || sol->basicStatus == QV_STATUS_UNLOADED ||
        query_blocked(pModel))
      return QVERR_NOT_AVAILABLE;
    // Either array may be null. The row part can include active cut rows, so panRstatus may need
    // more than numRows elements.
    int32_t cols = pModel->numCols;
    int32_t rows = query_solution_rows(pModel);
    // Both asked arrays are checked before either is written.
    if (panCstatus != nullptr && cols > 0 && (sol->colBasis == nullptr || cols > sol->colCap))
      return QVERR_NOT_AVAILABLE;
    if (panRstatus != nullptr && rows > 0 && (sol->rowBasis == nullptr || rows > sol->rowCap))
      return QVERR_NOT_AVAILABLE;
    // The checks above cover every case copy_held would refuse, so its results need no test.
    if (panCstatus != nullptr) copy_held(panCstatus, sol->colBasis, cols, sol->colCap);
    if (panRstatus != nullptr) copy_held(panRstatus, sol->rowBasis, rows, sol->rowCap);
    return QVERR_OK;
  });
}

// The error row is what a caller reads after a solve or an instruction-list
// load stopped on a numerical error. Such a load leaves the model without
// data and its solution record fresh, so the tests for data and a primal
// solution, which would always refuse then, are not made here.
QV_API int QVgetErrorRowIndex(QuorvModel* pModel, int* piRow) {
  if (pModel == nullptr || piRow == nullptr) return QVERR_NULL_POINTER;
  const LpSolution* sol = pModel->sol;
  if (sol == nullptr || query_blocked(pModel) || sol->model_status != QV_STATUS_SOLVER_ERROR)
    return QVERR_NOT_AVAILABLE;
  *piRow = sol->errorRow;
  return QVERR_OK;
}

QV_API int QVgetMIPSolution(QuorvModel* pModel, double* pdObjval, double* padPrimal) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return get_mip_solution(pModel, pdObjval, padPrimal); });
}

QV_API int QVgetMIPPrimalSolution(QuorvModel* pModel, double* padPrimal) {
  if (pModel == nullptr || padPrimal == nullptr) return QVERR_NULL_POINTER;
  // Shares get_mip_solution with the query above but requires the vector, since it has no other
  // output.
  return api_guarded([&] { return get_mip_solution(pModel, nullptr, padPrimal); });
}

QV_API int QVgetMIPSolutionStatus(QuorvModel* pModel, int* pnStatus) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  // No incumbent is needed and query_blocked is not consulted, so the status can be read before a
  // solution exists. A null pnStatus still returns QVERR_OK.
  if (pModel->mipsol == nullptr) return QVERR_NOT_AVAILABLE;
  put(pnStatus, static_cast<int>(query_mip_status(pModel->mipsol)));
  return QVERR_OK;
}

QV_API int QVgetMIPDualSolution(QuorvModel* pModel, double* padDual) {
  if (pModel == nullptr || padDual == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&]() -> int {
    int rc = mip_refusal(pModel);
    // This getter can be expensive: without caches of the right shape it solves the continuous
    // model again at the incumbent.
    if (rc == QVERR_OK) rc = ensure_mip_caches(pModel, MipCache::Duals);
    if (rc != QVERR_OK) return rc;
    // mipsol is read afresh from the model because the solve may have replaced the record;
    // cacheRows then belongs to the same record as the duals.
    return copy_held(padDual, pModel->mipsol->duals, pModel->numRows, pModel->mipsol->cacheRows);
  });
}

QV_API int QVgetMIPReducedCosts(QuorvModel* pModel, double* padReducedCost) {
  if (pModel == nullptr || padReducedCost == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&]() -> int {
    int rc = mip_refusal(pModel);
    if (rc == QVERR_OK) rc = ensure_mip_caches(pModel, MipCache::Redcosts);
    if (rc != QVERR_OK) return rc;
    return copy_held(padReducedCost, pModel->mipsol->redcosts, pModel->numCols,
                     pModel->mipsol->cacheCols);
  });
}

QV_API int QVgetMIPBasis(QuorvModel* pModel, int* panCstatus, int* panRstatus) {
  if (pModel == nullptr || (panCstatus == nullptr && panRstatus == nullptr))
    return QVERR_NULL_POINTER;
  return api_guarded([&]() -> int {
    int rc = mip_refusal(pModel);
    // Both halves are required even if the caller wants only one, so asking for the column
    // statuses alone may also start a solve.
    if (rc == QVERR_OK) rc = ensure_mip_caches(pModel, MipCache::Basis);
    if (rc != QVERR_OK) return rc;
    // The pointer is taken only now, since one fetched before ensure_mip_caches could refer to a
    // record that has been replaced.
    const MipSolution* mip = pModel->mipsol;
    if (panCstatus != nullptr)
      rc = copy_held(panCstatus, mip->colBasis, pModel->numCols, mip->cacheCols);
    if (rc == QVERR_OK && panRstatus != nullptr)
      rc = copy_held(panRstatus, mip->rowBasis, pModel->numRows, mip->cacheRows);
    return rc;
  });
}

QV_API int QVgetIIS(QuorvModel* pModel, int* pnSuf_r, int* pnIIS_r, int* paiCons, int* pnSuf_c,
                    int* pnIIS_c, int* paiVars, int* panBnds) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] {
    return get_iis(pModel, pnSuf_r, pnIIS_r, paiCons, pnSuf_c, pnIIS_c, paiVars, panBnds);
  });
}

QV_API int QVgetIUS(QuorvModel* pModel, int* pnSuf, int* pnIUS, int* paiVars) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return get_ius(pModel, pnSuf, pnIUS, paiVars); });
}

QV_API int QVgetSolution(QuorvModel* pModel, int nWhich, double* padVal) {
  if (pModel == nullptr || padVal == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return get_solution(pModel, nWhich, padVal); });
}

QV_API int QVgetSolutionInfo(QuorvModel* pModel, int* pnMethod, int* pnElapsed, int* pnSpxIter,
                             int* pnBarIter, int* pnNlpIter, int* pnPrimStatus, int* pnDualStatus,
                             int* pnBasStatus, double* pdPobjval, double* pdDobjval,
                             double* pdPinfeas, double* pdDinfeas) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] {
    return get_solution_info(pModel, pnMethod, pnElapsed, pnSpxIter, pnBarIter, pnNlpIter,
                             pnPrimStatus, pnDualStatus, pnBasStatus, pdPobjval, pdDobjval,
                             pdPinfeas, pdDinfeas);
  });
}

QV_API int QVgetCurrentMIPSolutionInfo(
    QuorvModel* pModel, int* pnMIPstatus, double* pdMIPobjval, double* pdBestBound,
    int* pnSpxIter, int* pnBarIter, int* pnNlpIter, int* pnLPcnt, int* pnBranchCnt,
    int* pnActiveCnt, int* pnCons_prep, int* pnVars_prep, int* pnNonz_prep, int* pnInt_prep,
    int* pnCut_contra, int* pnCut_obj, int* pnCut_gub, int* pnCut_lift, int* pnCut_flow,
    int* pnCut_gomory, int* pnCut_gcd, int* pnCut_clique, int* pnCut_disagg, int* pnCut_planloc,
    int* pnCut_latice, int* pnCut_coef) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&]() -> int {
    const MipSolution* mip = pModel->mipsol;
    // Unlike mip_refusal, this does not test query_blocked or ask for an incumbent, so progress
    // figures can be read while the solution queries still refuse.
    if (!has_data(pModel) || mip == nullptr) return QVERR_NOT_AVAILABLE;
    put(pnMIPstatus, static_cast<int>(query_mip_status(mip)));
    // Status and objective both follow altFlag, so the pair describes the same solution.
    put(pdMIPobjval, mip->altFlag ? mip->altObjval : mip->MIPobjval);
    put(pdBestBound, mip->bestbound);
    put(pnSpxIter, mip->sim_iter);
    put(pnBarIter, mip->bar_iter);
    put(pnNlpIter, mip->nlp_iter);
    put(pnLPcnt, mip->LP_count);
    put(pnBranchCnt, mip->Branch_count);
    put(pnActiveCnt, mip->activeNodes);
    put(pnCons_prep, mip->rdCons);
    put(pnVars_prep, mip->rdVars);
    put(pnNonz_prep, mip->rdNonz);
    put(pnInt_prep, mip->rdInt);
    // The reduced sizes above come from the outer record, while the cut counts below come from the
    // inner one when there is one.
    const MipSolution* rec = mip_count_record(mip);
    // The ids are fixed constants, so the range check of query_cut_count is not repeated. Basis
    // cuts have no output here.
    put(pnCut_contra, mip_cut_word(rec, QV_IINFO_MIP_CONTRA_CUTS));
    put(pnCut_obj, mip_cut_word(rec, QV_IINFO_MIP_OBJ_CUT));
    put(pnCut_gub, mip_cut_word(rec, QV_IINFO_MIP_GUB_COVER_CUTS));
    put(pnCut_lift, mip_cut_word(rec, QV_IINFO_MIP_LIFT_CUTS));
    put(pnCut_flow, mip_cut_word(rec, QV_IINFO_MIP_FLOW_COVER_CUTS));
    put(pnCut_gomory, mip_cut_word(rec, QV_IINFO_MIP_GOMORY_CUTS));
    put(pnCut_gcd, mip_cut_word(rec, QV_IINFO_MIP_GCD_CUTS));
    put(pnCut_clique, mip_cut_word(rec, QV_IINFO_MIP_CLIQUE_CUTS));
    put(pnCut_disagg, mip_cut_word(rec, QV_IINFO_MIP_DISAGG_CUTS));
    put(pnCut_planloc, mip_cut_word(rec, QV_IINFO_MIP_PLAN_LOC_CUTS));
    put(pnCut_latice, mip_cut_word(rec, QV_IINFO_MIP_LATTICE_CUTS));
    put(pnCut_coef, mip_cut_word(rec, QV_IINFO_MIP_COEF_REDC_CUTS));
    return QVERR_OK;
  });
}

}  // extern "C"
