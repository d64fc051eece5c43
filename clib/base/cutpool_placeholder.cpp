// Stand-in for the cut pool until the cut passes exist: a model gets no pool,
// which every user of the pool accepts, and so holds no cut rows.
#include "cutpool.h"

#include "clib/base/model.h"

CutPool* cutpool_create() { return nullptr; }

int cutpool_release(QuorvModel* model) {
  if (model != nullptr) model->cutPool = nullptr;
  return 0;
}

int32_t cutpool_num_rows(const CutPool*) { return 0; }
