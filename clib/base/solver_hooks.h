// The routines of the layers above the ground that the ground calls on the
// records it holds for them but does not read: the simplex work object kept
// on a model, the instruction lists, the nonlinear solver's restart work,
// the interior-point kit's environment and task, and the solve frame's kept
// presolved model and sub-solves. Nothing in clib/base includes a solver's
// header: the solve frame installs these routines when the library is loaded
// (solve/solve_hooks.cpp). Until then each is an inert stand-in that reports
// an internal error, finds nothing or does nothing.
#pragma once

#include <cstdint>
#include <vector>

struct QuorvModel;
struct SimplexWork;
struct InstructionData;
struct KitEnv;
struct KitTask;
struct IisWorkRecord;
struct IisResult;

// The addresses of a simplex work object's settings, which the parameter
// setters and getters keep in step with the model's.
struct SpxWorkSettings {
  int32_t* iterLimit;
  int32_t* iusol;
  int32_t* timeLimit;
  int32_t* useCutoff;
  double* cutoffValue;
  double* reps;  // primal feasibility tolerance
  double* ceps;  // optimality tolerance
};

// The figures of a simplex work object that the queries report.
struct SpxWorkProgress {
  int32_t workStatus;    // 2 to 5: a factorised basis is held
  int32_t pivots;        // iterations of the running (or last) solve
  int32_t pivotsBefore;  // iterations of earlier solves counted against the limit
  double trueObj;        // unperturbed objective in user terms
  double objUser;        // objective in user terms at the end of a dual run
  double lastInf;        // sum of primal infeasibilities at the last monitor call
  double lastDinf;       // sum of dual infeasibilities at the last monitor call
};

// The words of the instruction-list data that the information items report.
struct InstrInfoWords {
  int32_t objCodeCount;   // count word of the objective's code buffer
  int32_t consCodeCount;  // the same word of the constraints' code buffer
  int32_t numberCount;    // items in the number table
  double firstNumber;     // its first item, when it has one
  int32_t funCalls;       // function evaluations
  int32_t devCalls;       // derivative evaluations
  int32_t hesCalls;       // Hessian evaluations
};

// The simplex work object kept on a model for warm starts (clib/simplex).
// The followers keep it in step with a change of the model that the ground
// has already made; each returns true when the object no longer describes
// the model and must be released (the caller releases it).
struct SimplexHooks {
  // Releases the work object and everything it owns; null is ignored.
  void (*freeWork)(SimplexWork* work);
  // Releases the factorizations a MIP search's work objects left on the
  // model.
  void (*dropKeptFactors)(QuorvModel* model);
  // Fills the addresses of the object's settings; false without one.
  bool (*settings)(SimplexWork* work, SpxWorkSettings* out);
  // Fills the figures the queries report; false without one.
  bool (*progress)(const SimplexWork* work, SpxWorkProgress* out);
  // Copies the object's point, duals and basis into the model's solution
  // record. Returns 0 or an error code.
  int (*copyResults)(QuorvModel* model);
  // The object's row count (the model's rows and attached cut rows).
  int32_t (*rows)(const SimplexWork* work);
  // The row weights that prove the object's last "infeasible" verdict; null
  // when it holds none.
  const double* (*infeasibilityProof)(const SimplexWork* work);
  // Whether the object holds the ray of an "unbounded" verdict of the primal
  // simplex (false without an object), and the structural columns of the
  // ray, the entering column first, each once, into cols (room for n);
  // their count.
  bool (*holdsRay)(const SimplexWork* work);
  int32_t (*rayColumns)(const SimplexWork* work, int32_t n, int32_t* cols);
  // Whether the object takes a loaded basis of `rows` rows as it stands,
  // and puts a checked one in, in its own convention, for the next run.
  bool (*takesBasis)(const QuorvModel* model, int32_t rows);
  void (*installBasis)(SimplexWork* work, const int32_t* rowStatus, const int32_t* colStatus);
  // The changes of the model: bounds of the listed columns (the model's own
  // already set), right-hand sides and objective coefficients (the new
  // values given per entry), row types (the type before and after each
  // entry).
  bool (*followBounds)(QuorvModel* model, bool upper, const int32_t* cols, int32_t count);
  bool (*followRhs)(QuorvModel* model, const int32_t* rows, const double* values, int32_t count);
  bool (*followRowTypes)(QuorvModel* model, const int32_t* rows, const char* before,
                         const char* after, int32_t count);
  bool (*followObjective)(QuorvModel* model, const int32_t* cols, const double* values,
                          int32_t count);
};

// The instruction lists of a nonlinear model (clib/nlp), whose copies of the
// bounds, row types and start values follow the model's.
struct InstructionHooks {
  // Releases the model's instruction data and the lists derived from it.
  void (*release)(QuorvModel* model);
  // The lists' own sense letter follows the objective sense.
  void (*syncObjectiveSense)(QuorvModel* model, int32_t sense);
  // The lists' evaluator serves the model's gradients or Hessians. Return 0
  // or an error code.
  int (*installGradient)(QuorvModel* model);
  int (*installHessian)(QuorvModel* model);
  // Fills the words the information items report; false without data.
  bool (*infoWords)(const InstructionData* data, InstrInfoWords* out);
  // The lists follow a change of the model: new bounds of the listed columns
  // (the values as given), the new type of each listed row, a start point of
  // n values, `n` columns added from column `first` (their types and
  // objective coefficients, either may be null; the columns are stored in the
  // model already), columns deleted (`map`: old column to new, -1 deleted;
  // columns of the lists behind the model's move down by `deleted`) and rows
  // deleted (the same map of rows, `newRows` left). Return 0 or an error code.
  void (*followBounds)(QuorvModel* model, bool upper, const int32_t* cols, const double* values,
                       int32_t count);
  void (*followRowTypes)(QuorvModel* model, const int32_t* rows, const char* types,
                         int32_t count);
  void (*followStartPoint)(QuorvModel* model, const double* values, int32_t n);
  int (*followAddedColumns)(QuorvModel* model, int32_t first, int32_t n, const char* types,
                            const double* obj);
  int (*followDeletedColumns)(QuorvModel* model, const std::vector<int32_t>& map,
                              int32_t deleted);
  int (*followDeletedRows)(QuorvModel* model, const std::vector<int32_t>& map, int32_t newRows);
  // The lists' own copy of the row types when it covers `rows` rows, which a
  // writer of a part of the model changes with the model's; null otherwise.
  char* (*rowKinds)(QuorvModel* model, int32_t rows);
};

// The nonlinear solver layer (clib/nlp, clib/nlpsolve).
struct NonlinearHooks {
  // Releases the restart work the model keeps for the local solver.
  void (*releaseWork)(QuorvModel* model);
  // Jacobian entries of a row by finite differences of the user's
  // function-value routine (nlp_fd.h); 0 or an error code.
  int (*fdJacobian)(QuorvModel* model, int newPoint, int indexBase, double* x, double* lower,
                    double* upper, double* derivatives, int varCount, int* varIndices, int row,
                    int* errorCount);
};

// The interior-point kit (clib/dazor).
struct KitHooks {
  // A kit environment made and initialised; null when the kit refuses one.
  KitEnv* (*makeEnv)();
  int (*deleteEnv)(KitEnv** env);
  // Information items of a running task by name; 0 or the kit's response.
  int (*intInfo)(KitTask* task, const char* name, int32_t* value);
  int (*douInfo)(KitTask* task, const char* name, double* value);
};

// What the solve frame keeps on a model between solves (solve/solve_frame.h),
// behind QuorvModel::solveFrame.
struct FrameHooks {
  // Releases it whole; the model's handle is null afterwards.
  void (*release)(QuorvModel* model);
  // The presolved model it keeps in the model's place, or null.
  QuorvModel* (*presolvedModel)(const QuorvModel* model);
};

struct SolverHooks {
  SimplexHooks simplex;
  InstructionHooks instructions;
  NonlinearHooks nonlinear;
  KitHooks kit;
  FrameHooks frame;
  // A basis written as an MPS basis file or as text (clib/io); 0 or an
  // error code.
  int (*writeBasisMps)(QuorvModel* model, const char* fileName);
  int (*writeBasisText)(QuorvModel* model, const char* fileName);
  // One sub-solve of an infeasibility search: the model solved by the entry
  // of the class the work record gives it (the MIP search, the global search
  // or QVoptimize with method `optimizer`), its iterations and the solve
  // counted in *r. Returns the entry's result.
  int (*iisSubSolve)(QuorvModel* model, const IisWorkRecord* w, IisResult* r, int optimizer,
                     int* status);
};

// The routines in force.
const SolverHooks& solver_hooks();
// Puts `hooks` in force, whole: an installer starts from solver_hooks() and
// sets what it serves.
void solver_hooks_install(const SolverHooks& hooks);
// The stand-ins the table holds until the frame's installation replaces
// them, member by member.
const SolverHooks& solver_hooks_stand_ins();
