// A dense symmetric indefinite factorization for the small linear systems
// of Ipopt's steps (the primal-dual system of a model with a few columns and
// rows), behind Ipopt's own plug-in for a linear solver of the MA27 calling
// sequence. On a system of a few dozen unknowns the sparse solver's fixed
// cost per call dwarfs the arithmetic; here a call costs what its
// arithmetic costs.
//
// The factorization is Bunch and Kaufman's: P A P' = L D L' with D made of
// 1x1 and 2x2 blocks, the partial pivoting of the lower triangle, so that the
// signs of D's blocks give the matrix's inertia. A pivot column that is zero
// to the last bit (or within the caller's zero-pivot tolerance) is a zero
// pivot: the system is reported rank deficient.
#pragma once

#include <cstdint>

// The systems of at most this many unknowns are given to the dense
// factorization; larger ones stay with the sparse solver.
constexpr int kCoiDenseKktLimit = 128;

// Makes the dense factorization the one behind Ipopt's "ma27" linear solver
// for the process (idempotent).
void coi_kkt_register();

// The calling sequence of the plug-in (1-based, Fortran order), as Ipopt
// calls it. Exposed for the tests.
extern "C" {
void coi_kkt_defaults(int* icntl, double* cntl);
void coi_kkt_analyse(int* n, int* nz, const int* irn, const int* icn, int* iw, int* liw,
                     int* ikeep, int* iw1, int* nsteps, int* iflag, int* icntl, double* cntl,
                     int* info, double* ops);
void coi_kkt_factor(int* n, int* nz, const int* irn, const int* icn, double* a, int* la, int* iw,
                    int* liw, int* ikeep, int* nsteps, int* maxfrt, int* iw1, int* icntl,
                    double* cntl, int* info);
void coi_kkt_solve(int* n, double* a, int* la, int* iw, int* liw, double* w, int* maxfrt,
                   double* rhs, int* iw1, int* nsteps, int* icntl, double* cntl);
}

// Positions of the plug-in's information words (0-based).
enum CoiKktInfo : int {
  kKktInfoFlag = 0,       // 0, 3 (rank deficient), or a negative error
  kKktInfoError = 1,      // the rank, or the space an error asks for
  kKktInfoRealNeed = 4,   // doubles the factorization needs
  kKktInfoIntNeed = 5,    // integers the factorization needs
  kKktInfoTwoByTwo = 13,  // 2x2 blocks of D
  kKktInfoNegative = 14,  // negative eigenvalues
};
constexpr int kKktRankDeficient = 3;
constexpr int kKktNoOrder = -1, kKktBadCount = -2, kKktShortInts = -3, kKktShortReals = -4;
