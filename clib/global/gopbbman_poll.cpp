// gopbbman_poll_interrupt.
#include "gopbbman_poll.h"

#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"

bool gopbbman_interrupt_held(const QuorvModel* model) {
  const QuorvModel* root = model != nullptr && model->gopRoot != nullptr ? model->gopRoot : model;
  return root != nullptr && root->gopInterruptHeld != 0;
}

int gopbbman_poll_interrupt(QuorvModel* model) {
  if (model == nullptr) return QVERR_OK;
  if (gopbbman_interrupt_held(model)) return QVERR_INTERRUPT;
  // The root's callback decides, over the time since the working model
  // began; without a time limit the check only asks the callback and the
  // interrupt flag.
  QuorvModel* root = model->gopRoot != nullptr ? model->gopRoot : model;
  return runctl_check_progress(root, model->createTime, -1, CB_LOC_GOP, 0) < 0 ? QVERR_INTERRUPT
                                                                               : QVERR_OK;
}
