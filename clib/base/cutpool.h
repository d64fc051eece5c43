// The cut pool that hangs on every model.
#pragma once

#include <cstdint>

struct CutPool;
struct QuorvModel;

// An empty pool, or null when none can be made (the model then has none).
CutPool* cutpool_create();
// Releases the model's pool and nulls the model's reference.
int cutpool_release(QuorvModel* model);
// Cut rows of the pool that count as rows of the model while the
// branch-and-bound runs on it; 0 for a null pool.
int32_t cutpool_num_rows(const CutPool* pool);
