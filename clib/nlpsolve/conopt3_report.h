// The local solver's reports back into the library: final status, final
// point with marginals and basis, message lines, evaluation error messages,
// iteration progress, and the options handed out one by one. Each routine
// receives the model as its user memory.
#pragma once

#include <cstdint>

struct QuorvModel;

// Creates the model's LpSolution when it has none; an existing one is left
// as it is. Returns 0 or 2001.
int conopt3_solution_record(QuorvModel* model);

int conopt3_status(int modsta, int solsta, int iter, double objval, void* usrmem);
// Whether the layer's answer is a point of a run the time limit stopped: a
// feasible point there (model status 7 of a stop asked by the progress
// routine) is the run's best feasible iterate, a point of the model
// (status 5), never an optimum.
bool conopt3_time_limit_point(const QuorvModel* m, int solsta, int modsta);
int conopt3_solution(const double* xval, const double* xmar, const int* xbas, const int* xsta,
                     const double* yval, const double* ymar, const int* ybas, const int* ysta,
                     int n, int m, void* usrmem);
// The final point into the model's solution: values, reduced costs, slacks
// recomputed (nonlinear rows through the evaluation callback), duals and
// basis. After evaluation errors a model status among `turnedByErrors`
// becomes 11.
void conopt3_store_solution(QuorvModel* model, const double* xval, const double* xmar,
                            const int* xbas, const double* ymar, const int* ybas, int n,
                            const int32_t* turnedByErrors, int turnedCount);
// Records one iteration's progress in the solution and runs the progress
// check; 1 asks the solver to stop (a stop request, or the time limit, which
// also marks the iteration counter negative and sets 2017).
int conopt3_record_progress(QuorvModel* model, int iter, int ninf, double suminf,
                            double objective, double rgmax);
// Whether the model's log shows the solver's own lines (the message and
// error routines pass them on): a print level above 1 and a log routine.
bool conopt3_shows_messages(const QuorvModel* model);
int conopt3_message(int smsg, int dmsg, int nmsg, const int* llen, void* usrmem,
                    const char* msgv);
int conopt3_errmsg(int rowno, int colno, int posno, int msglen, void* usrmem, const char* msg);
int conopt3_progress(int len_int, const int* int_vals, int len_rl, const double* rl_vals,
                     const double* x, void* usrmem);
int conopt3_option(int ncall, double* rval, int* ival, int* lval, void* usrmem, char* name);
