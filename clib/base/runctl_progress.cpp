// The progress check that every long-running solver calls: time limit,
// caller's progress callback, the library's own progress hook and Ctrl-C.
// It runs in inner loops, so outside the callback period it only reads the
// clocks and a few words of the model and allocates nothing.

#include "callback.h"
#include "clib/base/fpflags.h"
#include "clib/base/spx_params.h"
#include "model.h"
#include "runctl.h"

namespace {

// Runs the caller's callback and the library's progress hook and returns the
// callback's answer (0 without a callback).
int call_progress(QuorvModel* m, int32_t location) {
  // Queries made from inside the callback answer as the model allows them.
  m->queryState = m->cbQueryState;
  int r = 0;
  if (m->callback != nullptr) r = m->callback(m, location, m->callbackData);
  // The hook reports on behalf of the model the caller sees: a working model
  // reaches it through its owner. Its answer decides nothing.
  if (m->owner != nullptr) {
    QuorvModel* o = m->owner;
    if (o->progressHook != nullptr) o->progressHook(o, location, o->callbackData);
  } else if (m->progressHook != nullptr) {
    m->progressHook(m, location, m->callbackData);
  }
  m->queryState = 0;
  m->lastCallbackCpu = timer_cpu_now();
  return r;
}

// The check itself; pollInterrupt false leaves the interrupt flag alone.
int check_progress(QuorvModel* model, Timestamp start, int32_t timeLimit, int32_t location,
                   int32_t force, bool pollInterrupt) {
  // Time limits count whole seconds of wall-clock time.
  bool timeUp = false;
  if (timeLimit >= 0) {
    const Timestamp elapsed = timer_diff(timer_now(), start);
    timeUp = timer_copy(elapsed) >= timeLimit;
  }

  // A solver's floating-point trouble must not leak into the caller's
  // callback or into the next stretch of the solve.
  // In the tight loops that call this check the clearing must be cheap
  // (fpflags.h).
  fp_clear_flags();

  if (model == nullptr) return timeUp ? CB_PROGRESS_TIME_UP : 0;
  const LpParamBlock* lp = model->LPPam;

  // The callback period counts processor time: a busy machine does not make
  // the callback come more often per unit of work.
  // Nobody listening: nothing is due, and the processor clock (a system call,
  // unlike the wall clock) is not read on every iteration for nothing.
  const QuorvModel* hookOwner = model->owner != nullptr ? model->owner : model;
  const bool listened = model->callback != nullptr || hookOwner->progressHook != nullptr;
  bool due = force != 0 && listened;
  if (!due && listened && lp != nullptr && lp->callbackFreq >= 0.0) {  // negative or NaN: forced only
    const Timestamp sinceLast = timer_diff(timer_cpu_now(), model->lastCallbackCpu);
    due = !(timer_hundredths(sinceLast) / 100.0 < lp->callbackFreq);
  }
  // The end of a solve inside the branch-and-bound is not the end the caller
  // waits for; the search reports its own progress.
  if (due && location == CB_LOC_SOLVE_END && lp != nullptr && lp->mipActive != 0) due = false;

  if (due) {
    const int r = call_progress(model, location);
    if (r != 0) return r < 0 ? r : -r;  // -|r| without overflow at INT_MIN
  }

  if (timeUp) return CB_PROGRESS_TIME_UP;

  // The flag is honoured only while the model allows Ctrl-C. Reporting it
  // clears it and installs the handler afresh; a clear flag installs nothing,
  // so a caller who never asked for the handler keeps the platform's Ctrl-C.
  if (!pollInterrupt || lp == nullptr || lp->allowCntrlBreak == 0) return 0;
  if (runctl_interrupt_flag() != 0) {
    runctl_install_interrupt();
    if (model->gopRoot != nullptr) model->gopRoot->gopInterruptHeld = 1;
    return -1;
  }
  return 0;
}

}  // namespace

int runctl_check_progress(QuorvModel* model, Timestamp start, int32_t timeLimit, int32_t location,
                          int32_t force) {
  return check_progress(model, start, timeLimit, location, force, true);
}

void runctl_report_progress(QuorvModel* model, int32_t location, int32_t force) {
  (void)check_progress(model, Timestamp{}, -1, location, force, false);
}
