// The routines through which the older local solver's link hands a model to
// the layer's second face and takes its results back: sizes, the matrix,
// column data, evaluation, final status and point, messages, progress and
// options. Each receives the address of the model handle as its user memory.
// Columns and rows are counted from 1; row 1 is the objective, model row i
// is row i + 2.
#pragma once

#include "clib/nlpsolve/coi_component.h"
#include "quorv.h"

int conopt_cb_sizes(int* ints, double* reals, void* usrmem);
int conopt_cb_readmatrix(double* lower, double* curr, double* upper, int* vsta, int* type,
                         double* rhs, double* rowValue, int* rowStatus, int* colsta, int* rowno,
                         double* value, int* nlflag, void* usrmem);
int conopt_cb_column_count(int* unused, int* columns, void* usrmem);
int conopt_cb_column_data(const int* column, int* echo, double* lower, double* curr,
                          double* upper, void* usrmem);
int conopt_cb_fdeval(const double* x, double* g, double* jac, const int* rowno, const int* jcnm,
                     const int* mode, int* errcnt, const int* newpt, const int* n, const int* nj,
                     void* usrmem);
int conopt_cb_status(int* modsta, int* solsta, int* iter, double* objval, void* usrmem);
int conopt_cb_solution(const double* xval, const double* xmar, const int* xbas, const int* xsta,
                       const double* yval, const double* ymar, const int* ybas, const int* ysta,
                       const int* n, const int* m, void* usrmem);
int conopt_cb_message(const int* nmsg, const int* llen, const char* text, void* usrmem);
int conopt_cb_progress(const int* ints, const double* reals, void* usrmem, int* stop);
int conopt_cb_option(char* name, double* rval, int* ival, int* lval, void* usrmem);
int conopt_cb_empty();

// The table of these routines that the link hands to the face.
const CoiComponentRoutines* conopt_routines();

// The hosts' status and solution routines (null when none is installed),
// called before the link's own handling of each report.
using ConoptHostStatus = QV_CONOPT_STATUS_FUNC;
using ConoptHostSolution = QV_CONOPT_SOLUTION_FUNC;
void conopt_set_host_routines(ConoptHostStatus status, ConoptHostSolution solution);
