// The solution report, the debug log and the callback of working models.
#include "gopbbman_print.h"

#include <algorithm>
#include <vector>

#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/nlp/instr_data.h"
#include "quorv.h"

namespace {

// Reports on models during the global search and passes a working model's progress events to the
// model that started it. The report reads solver status first, and the two status tests here
// decide whether a point is worth fetching; with any other status it ends early with success. The
// log function and the progress callback share no state with the report: the first appends text to
// a file, the second borrows the owner's callback for the length of one check.
bool lp_solution_status(int32_t s) { return s == 1 || s == 2 || s == 5 || s == 8; }
bool mip_solution_status(int32_t s) { return s == 1 || s == 5 || s == 8; }

}  // namespace

int gopbbman_print_solution(QuorvModel* model, FILE* file, double /*objSign*/, int32_t n,
                            int32_t mip) {
  const int32_t count = model->instr != nullptr ? model->instr->variables.count : model->numCols;
  // Sized for the larger of the two counts, since the instruction record may hold more variables
  // than the model has columns. Entries that no query fills print as 0.
  std::vector<double> x(static_cast<size_t>(std::max(count, model->numCols)), 0.0);
  const bool mipBranch = mip != 0 && model->mipsol != nullptr;
  if (mipBranch) {
    int status = 0;
    int rc = QVgetInfo(model, QV_IINFO_MIP_STATUS, &status);
    if (rc != QVERR_OK) return rc;
    std::fprintf(file, "\nMIP solution status = %d \n", status);
    const MipSolution& s = *model->mipsol;
    std::fprintf(file, "\nMIP solstatus=%d, BRANCH_count=%d objbnd=%20.18f\n", s.MIPstatus,
                 s.Branch_count, s.bestbound);
    if (!mip_solution_status(status)) return QVERR_OK;
    rc = QVgetMIPSolution(model, nullptr, x.data());
    if (rc != QVERR_OK) return rc;
  } else if (model->sol != nullptr) {
    const LpSolution& s = *model->sol;
    std::fprintf(file, "\nLP/NLP Solution status = %d \n", s.model_status);
    std::fprintf(file, " sim_iter=%d bar_iter=%d con_iter=%d\n", s.simIter, s.barIter, s.nlpIter);
    if (!lp_solution_status(s.model_status)) return QVERR_OK;
    const int rc = QVgetPrimalSolution(model, x.data());
    if (rc != QVERR_OK) return rc;
  }
  std::fprintf(file, "\nPrinting the solution for first %d var \n", n);
  if (mipBranch) {
    const MipSolution& s = *model->mipsol;
    std::fprintf(file, "obj = %20.15f pfeas=%2.1e int_pfeas=%2.1e\n", s.MIPobjval, s.PFEAS,
                 s.INTFEAS);
  } else if (model->sol != nullptr) {
    const LpSolution& s = *model->sol;
    std::fprintf(file, "obj = %20.15f pfeas=%2.1e  dfeas=%2.1e\n", s.pobj, s.pinfeas, s.dinfeas);
  }
  for (int32_t i = 0; i < n && i < static_cast<int32_t>(x.size()); ++i)
    std::fprintf(file, "x000%d  %20.15f \n", i, x[static_cast<size_t>(i)]);
  int linear = 0;
  if (QVgetModelIntParameter(model, QV_IPARAM_NLP_LINEARITY, &linear) == QVERR_OK)
    std::fprintf(file, linear != 0 ? "\nModel has been completely linearized.\n"
                                   : "\nModel is nonlinear.\n");
  return QVERR_OK;
}

int gopbbman_log_to_debug_file(QuorvModel* /*model*/, char* text, void* /*userData*/) {
  if (text == nullptr) return 0;
  FILE* f = std::fopen("gopmip.dat", "a");
  if (f == nullptr) return 0;
  std::fputs(text, f);
  std::fclose(f);
  return 0;
}

int gopbbman_forward_progress_callback(QuorvModel* w, int location, void* userData) {
  const GopForwardTarget* target = static_cast<const GopForwardTarget*>(userData);
  QuorvModel* owner = target != nullptr ? target->owner : nullptr;
  if (owner == nullptr) return QVERR_OK;
  const QvCallback own = w->callback;
  void* ownData = w->callbackData;
  const Timestamp now = timer_cpu_now();
  if (location == CB_LOC_MIP) {
    // The bound is compared in minimization form and turned back. With sign 1, a bound of 50 and a
    // cap of 40 record 40; with sign -1, a bound of 120 and a cap of -130 give min(-120, -130),
    // recorded as 130.
    double bound = 0.0;
    if (QVgetInfo(w, QV_DINFO_MIP_BESTBOUND, &bound) == QVERR_OK && owner->gopsol != nullptr)
      owner->gopsol->bestbound = target->sign * std::min(target->sign * bound, target->cap);
  }
  // The check runs on w, so w carries the owner's callback while it lasts. Both fields must be put
  // back before returning, or later events of w would bypass this function and its bound update.
  w->callback = owner->callback;
  w->callbackData = owner->callbackData;
  const int r = runctl_check_progress(w, now, -1, location, 1);
  w->callback = own;
  w->callbackData = ownData;
  return r < 0 ? QVERR_INTERRUPT : QVERR_OK;
}
