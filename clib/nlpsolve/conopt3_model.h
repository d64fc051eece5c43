// The local solver's view of a model: the control vector of one solve and
// the routines through which the solver reads the model and evaluates its
// rows, their derivatives and second derivatives. Each routine receives the
// model as its user memory. Solver row 0 is the objective; model row i is
// solver row i + 1; columns keep their numbers.
#pragma once

struct QuorvModel;

// Allocates and fills the control vector of one solve into *vector (freed
// with mem_free by the caller). Returns 0, 2001 when it cannot be allocated,
// or 2015 when a definition call refuses its value (*vector then null).
int conopt3_build_control_vector(QuorvModel* model, int** vector);

// The solver's matrix entries and the nonlinear ones among them, the
// objective's included.
void conopt3_count_entries(const QuorvModel* model, int* entries, int* nonlinear);

int conopt3_readmatrix(double* lower, double* curr, double* upper, int* vsta, int* type,
                       double* rhs, int* esta, int* colsta, int* rowno, double* value,
                       int* nlflag, int n, int m, int nz, void* usrmem);
int conopt3_fdeval(const double* x, double* g, double* jac, int rowno, const int* jcnm, int mode,
                   int ignerr, int* errcnt, int newpt, int n, int nj, void* usrmem);
int conopt3_2ddir(const double* x, const double* dx, double* d2g, int rowno, const int* jcnm,
                  int newpt, int* nodrv, int n, int nj, void* usrmem);
int conopt3_2dlagr(const double* x, const double* u, int* hsrw, int* hscl, double* hsvl,
                   int* nodrv, int n, int m, int* nhess, int mode, void* usrmem);

// Ascending order of two ints for qsort: -1, 0 or 1.
int conopt3_compare_ints(const void* a, const void* b);
