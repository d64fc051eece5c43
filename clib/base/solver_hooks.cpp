// The ground's table of routines installed from above, with its stand-ins:
// until the frame installs the solvers' routines there is no solver record to
// act on, so each stand-in finds nothing, does nothing, asks for a release
// or reports an internal error.
#include "clib/base/solver_hooks.h"

#include "clib/base/qverr.h"

namespace {

// Nonzero because the kit's entries return 0 on success, so a caller that tests for 0 sees a
// refusal.
constexpr int kKitRefuses = 1;

void no_free_work(SimplexWork*) {}
void no_model_work(QuorvModel*) {}
// The output record is left unwritten, so a caller must test the result before it reads an address
// from it.
bool no_settings(SimplexWork*, SpxWorkSettings*) { return false; }
bool no_progress(const SimplexWork*, SpxWorkProgress*) { return false; }
int no_model_routine(QuorvModel*) { return QVERR_INTERNAL; }
// Below zero, so it cannot be mistaken for the count of an object with no rows.
int32_t no_rows(const SimplexWork*) { return -1; }
const double* no_proof(const SimplexWork*) { return nullptr; }
bool no_ray(const SimplexWork*) { return false; }
int32_t no_ray_columns(const SimplexWork*, int32_t, int32_t*) { return 0; }
bool no_basis_taken(const QuorvModel*, int32_t) { return false; }
void no_basis_installed(SimplexWork*, const int32_t*, const int32_t*) {}
// True asks the caller to drop the work object: with nothing here to update it, false would claim
// that it still matches the changed model.
bool release_on_bounds(QuorvModel*, bool, const int32_t*, int32_t) { return true; }
// Serves both followRhs and followObjective, whose signatures are the same.
bool release_on_values(QuorvModel*, const int32_t*, const double*, int32_t) { return true; }
bool release_on_row_types(QuorvModel*, const int32_t*, const char*, const char*, int32_t) {
  return true;
}

void no_sense(QuorvModel*, int32_t) {}
bool no_info_words(const InstructionData*, InstrInfoWords*) { return false; }
void no_bounds_copy(QuorvModel*, bool, const int32_t*, const double*, int32_t) {}
void no_row_types_copy(QuorvModel*, const int32_t*, const char*, int32_t) {}
void no_start_copy(QuorvModel*, const double*, int32_t) {}
int no_added_columns(QuorvModel*, int32_t, int32_t, const char*, const double*) {
  return QVERR_INTERNAL;
}
// Serves columns and rows alike; the last argument is the number deleted for the one and the
// number left for the other, and is ignored here.
int no_deletion(QuorvModel*, const std::vector<int32_t>&, int32_t) { return QVERR_INTERNAL; }
char* no_row_kinds(QuorvModel*, int32_t) { return nullptr; }

int no_fd_jacobian(QuorvModel*, int, int, double*, double*, double*, double*, int, int*, int,
                   int*) {
  return QVERR_INTERNAL;
}

KitEnv* no_kit_env() { return nullptr; }
int no_kit_env_deleted(KitEnv**) { return kKitRefuses; }
// The value is not written, so it means nothing after a refusal.
int no_int_info(KitTask*, const char*, int32_t*) { return kKitRefuses; }
int no_dou_info(KitTask*, const char*, double*) { return kKitRefuses; }

QuorvModel* no_presolved_model(const QuorvModel*) { return nullptr; }
int no_basis_file(QuorvModel*, const char*) { return QVERR_INTERNAL; }
int no_iis_sub_solve(QuorvModel*, const IisWorkRecord*, IisResult*, int, int*) {
  return QVERR_INTERNAL;
}

// Entries are matched to the members by position, so their order must follow the header's.
// Neighbours of one signature, such as installGradient and installHessian, could be swapped
// without a compile error, and a trailing member left out would be a null pointer.
constexpr SolverHooks kStandIns = {
    {no_free_work, no_model_work, no_settings, no_progress, no_model_routine, no_rows, no_proof,
     no_ray, no_ray_columns, no_basis_taken, no_basis_installed, release_on_bounds,
     release_on_values, release_on_row_types, release_on_values},
    {no_model_work, no_sense, no_model_routine, no_model_routine, no_info_words, no_bounds_copy,
     no_row_types_copy, no_start_copy, no_added_columns, no_deletion, no_deletion, no_row_kinds},
    {no_model_work, no_fd_jacobian},
    {no_kit_env, no_kit_env_deleted, no_int_info, no_dou_info},
    {no_model_work, no_presolved_model},
    no_basis_file,
    no_basis_file,
    no_iis_sub_solve,
};

// Constant-initialized, so that the table is whole before any initializer of
// the library runs.
SolverHooks g_hooks = kStandIns;

}  // namespace

// The reference is to the live table, so it shows later installations too; an installer changes a
// copy.
const SolverHooks& solver_hooks() { return g_hooks; }

const SolverHooks& solver_hooks_stand_ins() { return kStandIns; }

void solver_hooks_install(const SolverHooks& hooks) { g_hooks = hooks; }
