// The local solver's reports back into the library: final status, final
// point with marginals and basis, message lines, evaluation error messages,
// iteration progress, and the options handed out one by one. Each routine
// receives the model as its user memory.
#pragma once

struct QuorvModel;

// Creates the model's LpSolution when it has none; an existing one is left
// as it is. Returns 0 or 2001.
int conopt3_solution_record(QuorvModel* model);

int conopt3_status(int modsta, int solsta, int iter, double objval, void* usrmem);
int conopt3_solution(const double* xval, const double* xmar, const int* xbas, const int* xsta,
                     const double* yval, const double* ymar, const int* ybas, const int* ysta,
                     int n, int m, void* usrmem);
int conopt3_message(int smsg, int dmsg, int nmsg, const int* llen, void* usrmem,
                    const char* msgv);
int conopt3_errmsg(int rowno, int colno, int posno, int msglen, void* usrmem, const char* msg);
int conopt3_progress(int len_int, const int* int_vals, int len_rl, const double* rl_vals,
                     const double* x, void* usrmem);
int conopt3_option(int ncall, double* rval, int* ival, int* lval, void* usrmem, char* name);
