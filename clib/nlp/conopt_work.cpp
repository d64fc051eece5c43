// The restart work the model keeps for the nonlinear local solver.
#include "conopt_work.h"

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"

void conopt_release_work(QuorvModel* model) {
  if (model == nullptr) return;
  model->conoptRestart = 0;
  mem_release(&model->conoptWork);
  model->conoptWorkSize = 0;
}
