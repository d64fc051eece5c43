// The interior method's sparse Cholesky factorization, CHOLMOD, loaded on
// first use: a program that solves only by the simplex method never loads
// it, nor the BLAS, LAPACK and ordering libraries it stands on. Each routine
// the library calls is defined here with CHOLMOD's own declaration and
// hands its arguments to CHOLMOD's routine of the same name.
#include <suitesparse/cholmod.h>

#include "clib/load/lazylib.h"

namespace {

void* cholmod_library() {
  static void* const library = lazylib_open(QUORV_CHOLMOD_SONAME);
  return library;
}

}  // namespace

// Every routine of CHOLMOD that the library calls.
#define QUORV_CHOLMOD_CALL(result, name, params, args) \
  extern "C" LAZYLIB_CALL(cholmod_library, result, name, params, args)

QUORV_CHOLMOD_CALL(int, cholmod_l_start, (cholmod_common * c), (c))
QUORV_CHOLMOD_CALL(int, cholmod_l_finish, (cholmod_common * c), (c))
QUORV_CHOLMOD_CALL(cholmod_sparse*, cholmod_l_allocate_sparse,
                   (size_t nrow, size_t ncol, size_t nzmax, int sorted, int packed, int stype,
                    int xtype, cholmod_common* c),
                   (nrow, ncol, nzmax, sorted, packed, stype, xtype, c))
QUORV_CHOLMOD_CALL(int, cholmod_l_free_sparse, (cholmod_sparse * *a, cholmod_common * c), (a, c))
QUORV_CHOLMOD_CALL(int, cholmod_l_sort, (cholmod_sparse * a, cholmod_common * c), (a, c))
QUORV_CHOLMOD_CALL(cholmod_factor*, cholmod_l_analyze, (cholmod_sparse * a, cholmod_common * c),
                   (a, c))
QUORV_CHOLMOD_CALL(int, cholmod_l_factorize,
                   (cholmod_sparse * a, cholmod_factor * l, cholmod_common * c), (a, l, c))
QUORV_CHOLMOD_CALL(int, cholmod_l_factorize_p,
                   (cholmod_sparse * a, double* beta, SuiteSparse_long* fset, size_t fsize,
                    cholmod_factor* l, cholmod_common* c),
                   (a, beta, fset, fsize, l, c))
QUORV_CHOLMOD_CALL(int, cholmod_l_free_factor, (cholmod_factor * *l, cholmod_common * c), (l, c))
QUORV_CHOLMOD_CALL(cholmod_sparse*, cholmod_l_factor_to_sparse,
                   (cholmod_factor * l, cholmod_common * c), (l, c))
QUORV_CHOLMOD_CALL(cholmod_dense*, cholmod_l_solve,
                   (int sys, cholmod_factor* l, cholmod_dense* b, cholmod_common* c),
                   (sys, l, b, c))
QUORV_CHOLMOD_CALL(cholmod_dense*, cholmod_l_allocate_dense,
                   (size_t nrow, size_t ncol, size_t d, int xtype, cholmod_common* c),
                   (nrow, ncol, d, xtype, c))
QUORV_CHOLMOD_CALL(cholmod_dense*, cholmod_l_zeros,
                   (size_t nrow, size_t ncol, int xtype, cholmod_common* c), (nrow, ncol, xtype, c))
QUORV_CHOLMOD_CALL(int, cholmod_l_free_dense, (cholmod_dense * *x, cholmod_common * c), (x, c))
