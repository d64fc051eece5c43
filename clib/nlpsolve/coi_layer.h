// The local nonlinear solver's callable interface: a control vector of ints,
// filled through the COIDEF_ definition calls, handed to COI_SOLVE, which
// reads the model and evaluates it through the registered callbacks and
// reports the final status and point through them. Behind it Ipopt does the
// numerical work (coi_solve.cpp, coi_ipopt.cpp).
//
// Numbering: columns and rows are counted from COIDEF_BASE (0 or 1); the row
// named by COIDEF_OBJCON is the objective. Row types: 0 equality, 1 greater
// or equal, 2 less or equal, 3 free (dropped). A row reads
// value(x) type rhs; the objective's value is value(x) - rhs.
#pragma once

#include <cstdint>

// The local solver's infinity: bounds and values at or beyond it are no
// bound and no value to it (Ipopt's own infinity, 1e19, lies below it).
constexpr double COI_INFINITY = 1e20;

// Callback signatures; every callback receives the user memory
// (COIDEF_USRMEM) and returns 0 (a nonzero answer of the progress callback
// stops the solve, one of the reader ends the solve as a set-up fault).
using CoiReadMatrix = int (*)(double* lower, double* curr, double* upper, int* vsta, int* type,
                              double* rhs, int* esta, int* colsta, int* rowno, double* value,
                              int* nlflag, int n, int m, int nz, void* usrmem);
// Values and Jacobians are kept by column: jac[j] for every j in jcnm.
using CoiFDEval = int (*)(const double* x, double* g, double* jac, int rowno, const int* jcnm,
                          int mode, int ignerr, int* errcnt, int newpt, int n, int nj,
                          void* usrmem);
// Second derivative of one row along dx, written at the columns of jcnm.
using Coi2DDir = int (*)(const double* x, const double* dx, double* d2g, int rowno,
                         const int* jcnm, int newpt, int* nodrv, int n, int nj, void* usrmem);
// Hessian of the Lagrangian sum(u_i * row_i), lower triangle: mode 1 counts
// the entries into *nhess, mode 2 writes the pattern (hsrw >= hscl), mode 3
// adds the values into hsvl.
using Coi2DLagr = int (*)(const double* x, const double* u, int* hsrw, int* hscl, double* hsvl,
                          int* nodrv, int n, int m, int* nhess, int mode, void* usrmem);
using CoiStatus = int (*)(int modsta, int solsta, int iter, double objval, void* usrmem);
using CoiSolution = int (*)(const double* xval, const double* xmar, const int* xbas,
                            const int* xsta, const double* yval, const double* ymar,
                            const int* ybas, const int* ysta, int n, int m, void* usrmem);
// Message lines are records of kCoiMessageRecord characters.
using CoiMessage = int (*)(int smsg, int dmsg, int nmsg, const int* llen, void* usrmem,
                           const char* msgv);
using CoiErrMsg = int (*)(int rowno, int colno, int posno, int msglen, void* usrmem,
                          const char* msg);
// Integer values: iteration, phase, infeasible rows; real values: sum of
// infeasibilities, objective, dual infeasibility.
using CoiProgress = int (*)(int len_int, const int* int_vals, int len_rl, const double* rl_vals,
                            const double* x, void* usrmem);
// Writes an option name (blank-padded to 8 characters, a 9-byte buffer) and
// its value into one of the out-arguments; a blank name ends the list.
using CoiOption = int (*)(int ncall, double* rval, int* ival, int* lval, void* usrmem,
                          char* name);

inline constexpr int kCoiMessageRecord = 133;

// COI_SOLVE return codes besides 0.
inline constexpr int kCoiMemory = 105;       // out of memory
inline constexpr int kCoiSetupFault = 400;   // the control vector or the model read is unusable
inline constexpr int kCoiInternal = 401;     // the solver failed in an unexpected way
inline constexpr int kCoiNoSolver = 402;     // the solver's own library cannot be loaded

// Solver status (second argument of the status callback).
inline constexpr int kCoiSolverNormal = 1;
inline constexpr int kCoiSolverIterLimit = 2;
inline constexpr int kCoiSolverMemory = 3;
inline constexpr int kCoiSolverStopped = 4;  // acceptable level, tiny steps, failed restoration, stall
inline constexpr int kCoiSolverEvalErrors = 5;
inline constexpr int kCoiSolverUser = 8;     // the progress callback asked to stop
inline constexpr int kCoiSolverSystem = 13;

// Model status (first argument of the status callback).
inline constexpr int kCoiModelOptimal = 1;
inline constexpr int kCoiModelLocalOptimal = 2;
inline constexpr int kCoiModelUnbounded = 3;
inline constexpr int kCoiModelInfeasible = 4;
inline constexpr int kCoiModelLocalInfeasible = 5;
inline constexpr int kCoiModelIntermediateInfeasible = 6;
inline constexpr int kCoiModelIntermediateFeasible = 7;
inline constexpr int kCoiModelNoSolution = 13;

int COIDEF_SIZE();
int COIDEF_INI(int* cntvect);
int COIDEF_NUMVAR(int* cntvect, const int* value);
int COIDEF_NUMCON(int* cntvect, const int* value);
int COIDEF_NUMNZ(int* cntvect, const int* value);
int COIDEF_NUMNLNZ(int* cntvect, const int* value);
int COIDEF_BASE(int* cntvect, const int* value);
int COIDEF_OPTDIR(int* cntvect, const int* value);
int COIDEF_OBJCON(int* cntvect, const int* value);
int COIDEF_ITLIM(int* cntvect, const int* value);
int COIDEF_ERRLIM(int* cntvect, const int* value);
int COIDEF_STDOUT(int* cntvect, const int* value);
int COIDEF_INISTAT(int* cntvect, const int* value);
int COIDEF_FVFORALL(int* cntvect, const int* value);
int COIDEF_FVINCLIN(int* cntvect, const int* value);
int COIDEF_EMPTYROW(int* cntvect, const int* value);
int COIDEF_EMPTYCOL(int* cntvect, const int* value);
int COIDEF_DISCONT(int* cntvect, const int* value);
int COIDEF_DEBUG2D(int* cntvect, const int* value);
int COIDEF_DEBUGFV(int* cntvect, const int* value);
int COIDEF_MAXSUP(int* cntvect, const int* value);
int COIDEF_NUM2D(int* cntvect, const int* value);
int COIDEF_RESLIM(int* cntvect, const double* value);
int COIDEF_USRMEM(int* cntvect, void* usrmem);
int COIDEF_MESSAGE(int* cntvect, CoiMessage routine);
int COIDEF_ERRMSG(int* cntvect, CoiErrMsg routine);
int COIDEF_STATUS(int* cntvect, CoiStatus routine);
int COIDEF_SOLUTION(int* cntvect, CoiSolution routine);
int COIDEF_READMATRIX(int* cntvect, CoiReadMatrix routine);
int COIDEF_FDEVAL(int* cntvect, CoiFDEval routine);
int COIDEF_2DDIR(int* cntvect, Coi2DDir routine);
int COIDEF_2DLAGR(int* cntvect, Coi2DLagr routine);
int COIDEF_OPTION(int* cntvect, CoiOption routine);
int COIDEF_PROGRESS(int* cntvect, CoiProgress routine);

// Runs one solve; 0 after one status and one solution callback, else a
// nonzero code with no status callback.
int COI_SOLVE(int* cntvect);
