// The interior method's sparse Cholesky factorization, CHOLMOD, loaded on
// first use: a program that solves only by the simplex method never loads
// it, nor the BLAS, LAPACK and ordering libraries it stands on. Each routine
// the library calls is defined here with CHOLMOD's own declaration and
// hands its arguments to CHOLMOD's routine of the same name.
#include <suitesparse/cholmod.h>

#include "clib/load/lazylib.h"
#include "clib/load/stacks.h"

namespace {

std::string cholmod_where() { return QUORV_CHOLMOD_SONAME; }

LazyLib cholmod{cholmod_where};

}  // namespace

// Every routine of CHOLMOD that the library calls: result, name, parameters,
// arguments.
#define QUORV_CHOLMOD_ROUTINES(X)                                                                \
  X(int, cholmod_l_start, (cholmod_common * c), (c))                                             \
  X(int, cholmod_l_finish, (cholmod_common * c), (c))                                            \
  X(cholmod_sparse*, cholmod_l_allocate_sparse,                                                  \
    (size_t nrow, size_t ncol, size_t nzmax, int sorted, int packed, int stype, int xtype,       \
     cholmod_common* c),                                                                         \
    (nrow, ncol, nzmax, sorted, packed, stype, xtype, c))                                        \
  X(int, cholmod_l_free_sparse, (cholmod_sparse * *a, cholmod_common * c), (a, c))               \
  X(int, cholmod_l_sort, (cholmod_sparse * a, cholmod_common * c), (a, c))                       \
  X(cholmod_factor*, cholmod_l_analyze, (cholmod_sparse * a, cholmod_common * c), (a, c))        \
  X(cholmod_factor*, cholmod_l_analyze_p,                                                        \
    (cholmod_sparse * a, SuiteSparse_long* perm, SuiteSparse_long* fset, size_t fsize,           \
     cholmod_common* c),                                                                         \
    (a, perm, fset, fsize, c))                                                                   \
  X(int, cholmod_l_factorize, (cholmod_sparse * a, cholmod_factor * l, cholmod_common * c),      \
    (a, l, c))                                                                                   \
  X(int, cholmod_l_factorize_p,                                                                  \
    (cholmod_sparse * a, double* beta, SuiteSparse_long* fset, size_t fsize, cholmod_factor* l,  \
     cholmod_common* c),                                                                         \
    (a, beta, fset, fsize, l, c))                                                                \
  X(int, cholmod_l_free_factor, (cholmod_factor * *l, cholmod_common * c), (l, c))               \
  X(cholmod_sparse*, cholmod_l_factor_to_sparse, (cholmod_factor * l, cholmod_common * c),       \
    (l, c))                                                                                      \
  X(cholmod_dense*, cholmod_l_solve,                                                             \
    (int sys, cholmod_factor* l, cholmod_dense* b, cholmod_common* c), (sys, l, b, c))           \
  X(cholmod_dense*, cholmod_l_allocate_dense,                                                    \
    (size_t nrow, size_t ncol, size_t d, int xtype, cholmod_common* c), (nrow, ncol, d, xtype, c)) \
  X(cholmod_dense*, cholmod_l_zeros, (size_t nrow, size_t ncol, int xtype, cholmod_common* c),   \
    (nrow, ncol, xtype, c))                                                                      \
  X(int, cholmod_l_free_dense, (cholmod_dense * *x, cholmod_common * c), (x, c))

namespace {

// Where each routine is, once found.
struct CholmodRoutines {
#define QUORV_CHOLMOD_SLOT(result, name, params, args) std::atomic<void*> name{nullptr};
  QUORV_CHOLMOD_ROUTINES(QUORV_CHOLMOD_SLOT)
#undef QUORV_CHOLMOD_SLOT
};

CholmodRoutines found;

}  // namespace

bool cholmod_ready(std::string* why) {
#define QUORV_CHOLMOD_FIND(result, name, params, args) \
  if (lazylib_symbol(cholmod, #name, found.name, why) == nullptr) return false;
  QUORV_CHOLMOD_ROUTINES(QUORV_CHOLMOD_FIND)
#undef QUORV_CHOLMOD_FIND
  return true;
}

// A routine that cannot be had answers as CHOLMOD does when it fails (FALSE
// or null); the interior method asks cholmod_ready before its first call.
#define QUORV_CHOLMOD_CALL(result, name, params, args)                                    \
  extern "C" result name params {                                                        \
    const auto real =                                                                    \
        reinterpret_cast<decltype(&::name)>(lazylib_symbol(cholmod, #name, found.name, nullptr)); \
    using Result = result;                                                               \
    if (real == nullptr) return Result{};                                                \
    return real args;                                                                    \
  }
QUORV_CHOLMOD_ROUTINES(QUORV_CHOLMOD_CALL)
#undef QUORV_CHOLMOD_CALL
