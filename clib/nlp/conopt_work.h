// The restart work the model keeps for the nonlinear local solver.
#pragma once

struct QuorvModel;

// Frees the restart work array that the model keeps for the nonlinear solver
// and clears its size and restart flag. Safe on any model.
void conopt_release_work(QuorvModel* model);
