// The local solver layer's second face, for the older solver link: the
// caller hands over a table of routines instead of filling a control vector.
// The face asks the sizes routine for the model's dimensions and settings,
// reads the model, options and evaluations through the other routines and
// reports the final status and point back through them, with the numerical
// work done by the same solve as the first face.
//
// Numbering: columns and rows are counted from 1; row 1 is the objective.
// Bounds at or beyond the infinity of the sizes' reals (1e20) are infinite.
#pragma once

// Positions of the sizes routine's int array that the face reads.
inline constexpr int kCompIntColumns = 0;
inline constexpr int kCompIntRows = 1;        // rows, the objective among them
inline constexpr int kCompIntEntries = 2;
inline constexpr int kCompIntNonlinear = 4;
inline constexpr int kCompIntDirection = 5;   // -1 minimise, 1 maximise
inline constexpr int kCompIntObjective = 6;   // the objective row
inline constexpr int kCompIntIterLimit = 7;
inline constexpr int kCompIntErrorLimit = 8;
inline constexpr int kCompInts = 32;
// Positions of the reals.
inline constexpr int kCompRealInfinity = 0;
inline constexpr int kCompRealTimeLimit = 6;
inline constexpr int kCompReals = 8;
// Message lines arrive as records of this many characters.
inline constexpr int kCompMessageRecord = 80;

struct CoiComponentRoutines {
  int (*sizes)(int* ints, double* reals, void* usrmem);
  // Bounds, start values, a column array, row types (0 =, 1 >=, 2 <=, 3
  // free), right-hand sides, row values and row statuses, then the matrix
  // by column: 1-based starts, rows, values and nonlinear flags.
  int (*readmatrix)(double* lower, double* curr, double* upper, int* vsta, int* type,
                    double* rhs, double* rowValue, int* rowStatus, int* colsta, int* rowno,
                    double* value, int* nlflag, void* usrmem);
  int (*column_count)(int* unused, int* columns, void* usrmem);
  int (*column_data)(const int* column, int* echo, double* lower, double* curr, double* upper,
                     void* usrmem);
  int (*fdeval)(const double* x, double* g, double* jac, const int* rowno, const int* jcnm,
                const int* mode, int* errcnt, const int* newpt, const int* n, const int* nj,
                void* usrmem);
  int (*status)(int* modsta, int* solsta, int* iter, double* objval, void* usrmem);
  int (*solution)(const double* xval, const double* xmar, const int* xbas, const int* xsta,
                  const double* yval, const double* ymar, const int* ybas, const int* ysta,
                  const int* n, const int* m, void* usrmem);
  int (*message)(const int* nmsg, const int* llen, const char* text, void* usrmem);
  // Integer values: iteration, phase, infeasible rows; reals: sum of
  // infeasibilities, objective, largest reduced gradient. Setting *stop to 1
  // ends the solve.
  int (*progress)(const int* ints, const double* reals, void* usrmem, int* stop);
  int (*option)(char* name, double* rval, int* ival, int* lval, void* usrmem);
};

// Number of doubles of work the solve wants for the given sizes (columns,
// rows, matrix room, and two words kept at 0). Returns 0, or 1 for sizes it
// cannot take.
int coi_component_memory(int kind, const int* sizes, int flags, int* needed);

// Runs one solve with the work array of workSize doubles; the two state
// words are the caller's and are only kept. Returns 0 after one status and
// one solution report, 105 when memory ran out, 400 for a set-up fault (a
// routine missing, a model that cannot be read), 401 for an internal
// failure.
int coi_component_solve(double* work, int workSize, int* state1, int* state2, void* usrmem,
                        const CoiComponentRoutines* routines);
