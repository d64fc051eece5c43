// The local solver instance of a model: the Ipopt application its local
// solves run on, with the algorithm built for the shape of its last solve.
// A model gets its instance from its first local solve (QuorvModel's
// `localSolver`, filled by the solver layer); every later local solve of the
// model runs on it, and one of the same shape (columns, kept rows,
// patterns, bounds, options but the limits) runs again on the algorithm
// built before instead of building it anew. Interleaved solves of several
// models (a search's working models) each keep their own build. The instance
// lives until the model is freed or QVfreeSolverMemory releases it.
//
// An instance changes only what a solve costs, never where it ends: a
// solve on an instance ends as a solve on a fresh one does.
#pragma once

struct CoiSolver;

// Frees the instance in *slot (none: nothing) and clears the slot; under the
// solver lock, so safe while another model solves.
void coi_solver_release(CoiSolver** slot);

// Hands the model's slot to the control vector that COI_SOLVE reads, so
// that the solve runs on the model's instance (made there on the first
// solve). A vector without a slot runs on the process's own instance.
// Nonzero for a vector COIDEF_INI has not prepared.
int coi_define_solver(int* cntvect, CoiSolver** slot);

// Tells the solve that the caller's objective is cut off at a value it must
// beat (on: 1), so that a model with no point past the cut is the usual
// case, not a fault: the solve then ends at a point of least infeasibility
// as soon as it has one instead of polishing it. Nonzero for a vector
// COIDEF_INI has not prepared.
int coi_define_cutoff(int* cntvect, int on);

// Tells the solve that the model is a global search's working model (on:
// 1), whose point is only a candidate that the search re-solves and checks:
// under a cutoff it gives up a box sooner and picks its barrier steps more
// cheaply, and its approximated second derivatives keep a longer memory.
// Nonzero for a vector COIDEF_INI has not prepared.
int coi_define_global(int* cntvect, int on);
