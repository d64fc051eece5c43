// bnbdec_solve_by_blocks: the MIP solve of a model of independent blocks.
// Each block becomes a sub-model (built by bnbdec_build_block_model), is
// solved with QVsolveMIP, and the model's MIP solution is composed from the
// blocks' solutions: the point block by block, the objective and bound as
// sums with the objective constant counted once, the counters as sums.
#include "bnb/dec/bnbdec_blocks.h"

#include <algorithm>
#include <new>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "clib/base/bnbdec_build.h"
#include "clib/base/bnbsolve_params.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "mipbase/bb_format.h"
#include "pnplib/mip/mippre.h"
#include "quorv.h"

namespace {

constexpr int kTypeBlocks = 2;

// The twelve cut counters the MIP solution info reports, in its order.
constexpr int kCutIds[12] = {
    QV_IINFO_MIP_CONTRA_CUTS,   QV_IINFO_MIP_OBJ_CUT,         QV_IINFO_MIP_GUB_COVER_CUTS,
    QV_IINFO_MIP_LIFT_CUTS,     QV_IINFO_MIP_FLOW_COVER_CUTS, QV_IINFO_MIP_GOMORY_CUTS,
    QV_IINFO_MIP_GCD_CUTS,      QV_IINFO_MIP_CLIQUE_CUTS,     QV_IINFO_MIP_DISAGG_CUTS,
    QV_IINFO_MIP_PLAN_LOC_CUTS, QV_IINFO_MIP_LATTICE_CUTS,    QV_IINFO_MIP_COEF_REDC_CUTS};
constexpr int kFirstCutId = QV_IINFO_MIP_GUB_COVER_CUTS;

// What a solved block leaves for the composition.
struct BlockResult {
  int status = QV_STATUS_UNKNOWN;
  double objective = 0.0;
  double bound = 0.0;
  std::vector<double> x;        // over the sub-model's columns
  std::vector<int32_t> source;  // the model's column of each (complemented: linking)
};

// The sub-models' MIP callback. A block's point is not a point of the model:
// the user's callback sees a point only while the last block is solved,
// when every other column holds its block's value, with the model's
// objective at it.
struct CallbackBridge {
  QuorvModel* model = nullptr;
  std::vector<double> point;  // over the model's columns
  double earlier = 0.0;       // objective of the blocks solved, constant once
  bool complete = false;
};

int bridge_mip_callback(QuorvModel* sub, void* data, double objective, double* x) {
  auto* bridge = static_cast<CallbackBridge*>(data);
  QuorvModel* m = bridge->model;
  if (!bridge->complete || m->mipCallback == nullptr || sub->blocks == nullptr) return 0;
  const int32_t n = static_cast<int32_t>(bridge->point.size());
  for (int32_t j = 0; j < sub->numCols; ++j) {
    const int32_t src = sub->blocks->colBlock[j];
    if (src >= 0 && src < n) bridge->point[static_cast<size_t>(src)] = x[j];
  }
  return m->mipCallback(m, m->mipCallbackData, bridge->earlier + objective, bridge->point.data());
}

class BlockSolve {
 public:
  explicit BlockSolve(QuorvModel* m) : m_(m) {}
  int run(int type, int* handled);

 private:
  template <typename... A>
  void logf(const char* fmt, A... args) {
    if (print_level_ > 0 && m_->logDispatch != nullptr) bb_log_format(m_, fmt, args...);
  }
  int split(int* blocks);
  int solve_blocks(int32_t blocks);
  int solve_block(int32_t b, int32_t blocks, bool* stop);
  void add_counts(QuorvModel* sub);
  void compose();
  void report(int rc);

  QuorvModel* m_;
  int32_t print_level_ = 0;
  int32_t n_ = 0;
  int32_t quad_ = 0;  // quadratic and nonlinear nonzeros, for the report
  Timestamp start_{};
  std::vector<int32_t> row_block_;
  std::vector<int32_t> col_block_;
  std::vector<BlockResult> results_;
  CallbackBridge bridge_;
};

int BlockSolve::run(int type, int* handled) {
  *handled = 0;
  start_ = timer_now();
  int rc = QVERR_OK;
  if (type != kTypeBlocks) {
    rc = QVERR_DECOMPOSITION_TYPE;
  } else {
    int blocks = 0;
    rc = split(&blocks);
    if (rc == QVERR_OK && blocks > 1) {
      *handled = 1;
      rc = solve_blocks(blocks);
    }
  }
  report(rc);
  return rc;
}

// The block structure; *blocks stays 0 when the model is not split.
int BlockSolve::split(int* blocks) {
  int n = 0, rows = 0, cones = 0, qc = 0, conenz = 0, nlp = 0, nlpobj = 0;
  int rc = QVgetDimensions(m_, &n, &rows, &cones, nullptr, &qc, &conenz, &nlp, &nlpobj, nullptr,
                           nullptr, nullptr);
  if (rc != QVERR_OK) return rc;
  n_ = n;
  quad_ = qc + nlp + nlpobj;
  QVgetModelIntParameter(m_, QV_IPARAM_MIP_PRINTLEVEL, &print_level_);
  if (qc != 0 || cones != 0 || conenz != 0 || nlp != 0 || nlpobj != 0) return QVERR_OK;
  rc = QVfindBlockStructure(m_, 0, kTypeBlocks);
  if (rc != QVERR_OK) return rc;
  row_block_.assign(static_cast<size_t>(rows) + 1, 0);
  col_block_.assign(static_cast<size_t>(n) + 1, 0);
  int k = 0, structure = 0;
  rc = QVgetBlockStructure(m_, &k, row_block_.data(), col_block_.data(), &structure);
  if (rc != QVERR_OK) return rc;
  if (k <= 1) return QVERR_OK;
  // Linking rows must be empty: a row that ties blocks has no block to go to.
  for (int32_t j = 0; j < n; ++j) {
    const int32_t len =
        m_->colLen != nullptr ? m_->colLen[j] : m_->colStart[j + 1] - m_->colStart[j];
    for (int32_t q = m_->colStart[j]; q < m_->colStart[j] + len; ++q)
      if (row_block_[static_cast<size_t>(m_->rowIndex[q])] == 0) return QVERR_NOT_AVAILABLE;
  }
  *blocks = k;
  return QVERR_OK;
}

int BlockSolve::solve_blocks(int32_t blocks) {
  int rc = model_ensure_mip_solution(m_);
  if (rc != QVERR_OK) return rc;
  // The counters collect the blocks' counts from zero.
  MipSolution* mip = m_->mipsol;
  mip->LP_count = mip->Branch_count = mip->activeNodes = 0;
  mip->sim_iter = mip->bar_iter = mip->nlp_iter = 0;
  mip->tottime = mip->heutime = Timestamp{0, 0};
  for (const int id : kCutIds) mip->cutCounts[id - kFirstCutId] = 0;
  mip->rdCons = mip->rdVars = mip->rdNonz = mip->rdInt = 0;
  bridge_.model = m_;
  bridge_.point.assign(static_cast<size_t>(n_), 0.0);
  results_.clear();
  results_.reserve(static_cast<size_t>(blocks));
  for (int32_t b = 1; b <= blocks; ++b) {
    bool stop = false;
    rc = solve_block(b, blocks, &stop);
    if (rc != QVERR_OK || stop) return rc;
  }
  compose();
  return QVERR_OK;
}

int BlockSolve::solve_block(int32_t b, int32_t blocks, bool* stop) {
  int rc = QVERR_OK;
  QuorvModel* sub = QVcreateModel(m_->env, &rc);
  if (sub == nullptr) return rc != QVERR_OK ? rc : QVERR_NO_MEMORY;
  sub->callback = m_->callback;
  sub->callbackData = m_->callbackData;
  sub->logFunc = m_->logFunc;
  sub->logData = m_->logData;
  sub->logDispatch = m_->logDispatch;
  sub->objPrintMul = m_->objPrintMul;
  if (m_->mipCallback != nullptr) {
    sub->mipCallback = bridge_mip_callback;
    sub->mipCallbackData = &bridge_;
  }
  for (const int id : {QV_IPARAM_LP_PRELEVEL, QV_IPARAM_NLP_ITRLMT}) {
    int v = 0;
    if (QVgetModelIntParameter(m_, id, &v) == QVERR_OK) QVsetModelIntParameter(sub, id, v);
  }
  // One time limit for the whole solve: each block gets what is left of it.
  int limit = -1;
  QVgetModelIntParameter(m_, QV_IPARAM_MIP_TIMLIM, &limit);
  if (limit >= 0) {
    const int used = timer_hundredths(timer_diff(timer_now(), start_)) / 100;
    limit = std::max(0, limit - used);
  }
  QVsetModelIntParameter(sub, QV_IPARAM_MIP_TIMLIM, limit);

  auto drop = [&](int code) {
    QVdeleteModel(&sub);
    return code;
  };
  rc = bnbdec_build_block_model(m_, sub, b, 1);
  if (rc != QVERR_OK) return drop(rc);
  // An empty column belongs to no block and comes with every sub-model: its
  // cost counts in the first block only, whose value it takes.
  if (b > 1) {
    std::vector<int> linking;
    for (int32_t j = 0; j < sub->numCols; ++j)
      if (sub->blocks->colBlock[j] < 0) linking.push_back(j);
    if (!linking.empty()) {
      const std::vector<double> zeros(linking.size(), 0.0);
      rc = QVmodifyObjective(sub, static_cast<int>(linking.size()), linking.data(), zeros.data());
      if (rc != QVERR_OK) return drop(rc);
    }
  }
  int sub_cols = 0, sub_rows = 0;
  rc = QVgetDimensions(sub, &sub_cols, &sub_rows, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr);
  if (rc != QVERR_OK) return drop(rc);
  logf("\nSolving subproblem %d\n", b);

  bridge_.complete = b == blocks;
  const int r = QVsolveMIP(sub, nullptr);
  bridge_.complete = false;
  if (r == QVERR_NO_MEMORY || r == QVERR_INTERNAL) return drop(r);
  if ((r == QVERR_TIME_LIMIT || r == QVERR_INTERRUPT) && b != blocks) return drop(r);
  int status = QV_STATUS_UNKNOWN;
  QVgetMIPSolutionStatus(sub, &status);
  if (status != QV_STATUS_GLOBAL_OPTIMUM && status != QV_STATUS_FEASIBLE) {
    // The block settles the model: no composition.
    m_->mipsol->MIPstatus = status;
    *stop = true;
    QVdeleteModel(&sub);
    return r;
  }
  BlockResult res;
  res.status = status;
  QVgetInfo(sub, QV_DINFO_MIP_OBJ, &res.objective);
  QVgetInfo(sub, QV_DINFO_MIP_BESTBOUND, &res.bound);
  res.x.assign(static_cast<size_t>(sub_cols) + 1, 0.0);
  QVgetMIPPrimalSolution(sub, res.x.data());
  res.source.assign(sub->blocks->colBlock, sub->blocks->colBlock + sub_cols);
  add_counts(sub);
  // The callback's point: this block's columns, the empty ones from block 1.
  for (int32_t j = 0; j < sub_cols; ++j) {
    const int32_t src = res.source[static_cast<size_t>(j)];
    const int32_t col = src >= 0 ? src : (b == 1 ? -1 - src : -1);
    if (col >= 0 && col < n_)
      bridge_.point[static_cast<size_t>(col)] = res.x[static_cast<size_t>(j)];
  }
  bridge_.earlier += res.objective - m_->objConst;
  results_.push_back(std::move(res));
  return QVdeleteModel(&sub);
}

void BlockSolve::add_counts(QuorvModel* sub) {
  MipSolution* mip = m_->mipsol;
  int spx = 0, bar = 0, nlp = 0, lps = 0, branches = 0, active = 0;
  int rows = 0, cols = 0, nonz = 0, ints = 0;
  int cuts[12] = {0};
  if (QVgetCurrentMIPSolutionInfo(sub, nullptr, nullptr, nullptr, &spx, &bar, &nlp, &lps, &branches,
                                  &active, &rows, &cols, &nonz, &ints, &cuts[0], &cuts[1], &cuts[2],
                                  &cuts[3], &cuts[4], &cuts[5], &cuts[6], &cuts[7], &cuts[8],
                                  &cuts[9], &cuts[10], &cuts[11]) != QVERR_OK)
    return;
  mip->sim_iter += spx;
  mip->bar_iter += bar;
  mip->nlp_iter += nlp;
  mip->LP_count += lps;
  mip->Branch_count += branches;
  mip->activeNodes += active;
  mip->rdCons += rows;
  mip->rdVars += cols;
  mip->rdNonz += nonz;
  mip->rdInt += ints;
  for (int c = 0; c < 12; ++c) mip->cutCounts[kCutIds[c] - kFirstCutId] += cuts[c];
  if (sub->mipsol != nullptr) {
    mip->tottime = timer_add(mip->tottime, sub->mipsol->tottime);
    mip->heutime = timer_add(mip->heutime, sub->mipsol->heutime);
  }
}

// The model's solution from the blocks': every block's sub-model carries
// the objective constant, which the model counts once; the bound of a block
// is the weaker of its bound and its objective in the model's sense.
void BlockSolve::compose() {
  logf("\n\nBuilding solution for the original model.\n\n");
  MipSolution* mip = m_->mipsol;
  const double sense = m_->objSense == -1 ? -1.0 : 1.0;
  const double constant = m_->objConst;
  mip->MIPstatus = QV_STATUS_GLOBAL_OPTIMUM;
  double objective = 0.0, bound = 0.0;
  for (size_t b = 0; b < results_.size(); ++b) {
    const BlockResult& res = results_[b];
    const double weaker =
        sense > 0 ? std::min(res.bound, res.objective) : std::max(res.bound, res.objective);
    objective += res.objective - constant;
    bound += weaker - constant;
    if (mip->MIPstatus != QV_STATUS_FEASIBLE) mip->MIPstatus = res.status;
    for (size_t j = 0; j < res.source.size(); ++j) {
      const int32_t src = res.source[j];
      const int32_t col = src >= 0 ? src : (b == 0 ? -1 - src : -1);
      if (col >= 0 && col < n_) mip->x[col] = res.x[j];
    }
  }
  mip->MIPobjval = objective + constant;
  mip->bestbound = bound + constant;
  // The composed point answers for the model only when it holds in the
  // model itself (an empty row of no block is checked here alone).
  double pfeas = 0.0, intfeas = 0.0;
  const bool holds = mippre_solution_infeasibilities(m_, mip->x, &pfeas, &intfeas, &mip->MIPobjval) == 0 &&
                     bandb_point_within(pfeas, intfeas, m_->MIPPam->feasTol, m_->MIPPam->intTol);
  mip->PFEAS = pfeas;
  mip->INTFEAS = intfeas;
  if (!holds) mip->MIPstatus = QV_STATUS_UNKNOWN;
}

void BlockSolve::report(int rc) {
  const bool logs = m_->logDispatch != nullptr;
  if (rc != QVERR_OK && logs) {
    char text[512] = {0};
    QVgetErrorMessage(m_->env, rc, text);
    bb_log_format(m_, "%s\n", text);
  }
  MipSolution* mip = m_->mipsol;
  const int status = mip != nullptr ? mip->MIPstatus : QV_STATUS_UNKNOWN;
  auto infeasibility_lines = [&]() {
    double pfeas = 0.0, intfeas = 0.0;
    if (mip == nullptr ||
        mippre_solution_infeasibilities(m_, mip->x, &pfeas, &intfeas, &mip->MIPobjval) != 0)
      return;
    bb_log_format(m_, "\nInfeasibility of solution: %2.1e", pfeas);
    bb_log_format(m_, "\nInteger infeasibility of solution: %2.1e\n\n", intfeas);
  };
  switch (status) {
    case QV_STATUS_GLOBAL_OPTIMUM:
      if (print_level_ <= 0 || !logs) break;
      logf("Solved the original MIP to optimality.\n");
      logf("Optimum value %f\n", mip->MIPobjval);
      infeasibility_lines();
      logf(quad_ > 0 ? "Number of NLPs solved     : %d\n" : "Number of LPs solved      : %d\n",
           mip->LP_count);
      logf("Number of Branch's solved : %d \n", mip->Branch_count);
      logf("Number of simplex iter    : %d\n", mip->sim_iter);
      if (m_->funcalcFunc != nullptr) logf("Number of nlp     iter    : %d\n", mip->nlp_iter);
      logf("Total time(seconds) used in BB : %f\n", timer_hundredths(mip->tottime) / 100.0);
      break;
    case QV_STATUS_INFEASIBLE:
      logf("\nThe original model is infeasible.\n");
      break;
    case QV_STATUS_UNBOUNDED:
      logf("\nThe original model is unbounded.\n");
      break;
    case QV_STATUS_FEASIBLE:
      logf("Best IP = %f\n", mip->MIPobjval);
      logf("Global bound = %f\n", mip->bestbound);
      if (logs) infeasibility_lines();
      break;
    case QV_STATUS_UNKNOWN:
      logf(rc == QVERR_INTERRUPT ? "\n\nCould not solve the subpoblem.\n "
                                 : "\n\nCould not decompose the original model.\n ");
      break;
    default:
      break;
  }
}

}  // namespace

int bnbdec_solve_by_blocks(QuorvModel* model, int type, int* handled) {
  int unused = 0;
  if (handled == nullptr) handled = &unused;
  *handled = 0;
  if (model == nullptr) return QVERR_NULL_POINTER;
  try {
    BlockSolve solve(model);
    return solve.run(type, handled);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
}
