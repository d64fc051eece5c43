// What the MIP search asks of the cut pool and the conflict graph.
#pragma once

#include <cstdint>

struct QuorvModel;
struct BnbState;

// Marks pool cuts inactive or active from the row statuses of a basis;
// the number of cuts changed.
int32_t cutpool_toggle_active_by_basis(QuorvModel* model, const int32_t* row_status,
                                       int32_t inactive_count);
// Activate or deactivate pool cuts by index; 0.
int cutpool_activate_cuts(QuorvModel* model, int32_t count, const int32_t* cuts);
int cutpool_deactivate_cuts(QuorvModel* model, int32_t count, const int32_t* cuts);
// Releases the cuts the search added to the model's pool.
void divbandb_free_cutpool(BnbState* state);
