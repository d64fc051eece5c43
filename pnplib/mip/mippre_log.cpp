// The presolve log of the MIP presolve: its column header, and one row per
// phase that changed the model, with the sizes published for the progress
// callback and a progress check that may stop the presolve.
#include <cstdio>

#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

// Where the progress check reports: the presolve's own location when the
// running presolve reports to the callback, else the MIP search's.
constexpr int32_t kLocationPresolve = 12;
constexpr int32_t kLocationMip = 5;

void log_text(QuorvModel* model, const char* text) {
  if (model->logDispatch != nullptr) model->logDispatch(model, const_cast<char*>(text), model->logData);
}

}  // namespace

void mippre_log_header(QuorvModel* model) {
  log_text(model, "\n\ntpre       ncons      nvars         nnzA      nint     nbin   ");
}

PassResult mippre_log_phase(MipPresolveWork* work, PresolveCounts* stats, QuorvModel* model,
                            const char* name, int32_t code, int32_t time_limit, Timestamp start,
                            int32_t print) {
  const BbIpData* ip = work->intdata;
  for (int32_t i = 0; i < work->lp->ncols; ++i) {
    if (work->col_nrows[i] < 0 || ip == nullptr || ip->col_to_int[i] < 0) continue;
    const int32_t q = ip->col_to_int[i];
    if (work->col_flag[i] == 0 && ip->int_lower[q] == 0 && ip->int_upper[q] == 1) {
      work->col_flag[i] = 1;
      ++stats->bin_cols;
    }
  }
  if (print != 0) {
    char line[160];
    std::snprintf(line, sizeof line, "\n %s      %6u     %6u     %8u    %6u   %6u ", name,
                  static_cast<unsigned>(stats->rows), static_cast<unsigned>(stats->cols),
                  static_cast<unsigned>(stats->nonzeros), static_cast<unsigned>(stats->int_cols),
                  static_cast<unsigned>(stats->bin_cols));
    log_text(model, line);
  }
  if (code != 0) ++model->presolvePasses;
  model->presolveCount5 = code;
  model->presolveCounts[0] = stats->rows;
  model->presolveCounts[1] = stats->cols;
  model->presolveCounts[2] = stats->nonzeros;
  model->presolveCounts[3] = stats->int_cols;
  const bool reporting = model->presolveRunning == 1;
  const int answer = runctl_check_progress(model, start, time_limit,
                                           reporting ? kLocationPresolve : kLocationMip,
                                           reporting ? 1 : 0);
  if (answer < 0) return PASS_STOP_INTERRUPT;
  if (answer > 0) return PASS_STOP_TIME;
  return PASS_UNCHANGED;
}
