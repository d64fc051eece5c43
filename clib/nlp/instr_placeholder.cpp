// Stand-ins for the nonlinear local solve until it is part of the library.
// The restart work's release is complete.
#include "instr_placeholder.h"

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"

void conopt_release_work(QuorvModel* model) {
  if (model == nullptr) return;
  model->conoptRestart = 0;
  mem_release(&model->conoptWork);
  model->conoptWorkSize = 0;
}
