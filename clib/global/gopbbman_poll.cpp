// gopbbman_poll_interrupt.
#include "gopbbman_poll.h"

#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"

int gopbbman_poll_interrupt(QuorvModel* model) {
  if (model == nullptr) return QVERR_OK;
  // Without a time limit the check only asks the callback and the
  // interrupt flag.
  return runctl_check_progress(model, timer_now(), -1, CB_LOC_GOP, 0) < 0 ? QVERR_INTERRUPT
                                                                           : QVERR_OK;
}
