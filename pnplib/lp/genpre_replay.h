// The state of one LP undo replay, which each record's LP undo works on:
// the record, the model, the arrays of the original and the reduced
// solution, the replay's view of the columns and its tolerances.
#pragma once

#include <cstdint>

#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre.h"
#include "pnplib/lp/postsolve_records.h"

inline bool genpre_lfin(double l) { return l > -BB_INF; }
inline bool genpre_ufin(double u) { return u < BB_INF; }

struct LpUndo {
  // The replay's view of the columns: original ones in the model's arrays,
  // added ones in the record's.
  struct Cols {
    PresolveRecord* rec;
    const LpReplayArrays* a;
    int32_t n;
    bool tracked;
    double dummy = 0.0;
    int32_t dummy_status = -1;

    double& x(int32_t j) { return j < n ? a->x[j] : rec->added_slack_values[j - n]; }
    double& d(int32_t j) {
      return j < n ? a->d[j] : rec->added_slack_values[rec->n_added_slacks + j - n];
    }
    int32_t& s(int32_t j) {
      if (j < n) return a->col_status[j];
      if (rec->added_slack_basis == nullptr) return dummy_status;
      return rec->added_slack_basis[j - n];
    }
  };
  struct Tolerances {
    double p;
    double d;
  };

  LpUndo(PresolveRecord* rec, QuorvModel* model, const LpReplayArrays& a);

  const int32_t* I(int32_t k) const { return rec->int_stack + k; }
  const double* R(int32_t k) const { return rec->real_stack + k; }
  bool tracked() const { return cols.tracked; }
  int32_t& rs(int32_t r) { return arrays.row_status[r]; }

  // Column j substituted through a row whose a entries start at ib (ints)
  // and rb (reals), its nj - 1 other rows following: the reduced cost d'
  // without the row, j's coefficient a_rj, and x_j from the row clamped into
  // [lj, uj], written with d_j = 0.
  struct Substituted {
    double dp;
    double arj;
    double xj;
  };
  Substituted substitute(int32_t ib, int32_t rb, int32_t a, int32_t nj, int32_t j, double cj,
                         double br, double lj, double uj);

  PresolveRecord* rec;
  QuorvModel* model;
  const LpReplayArrays& arrays;
  Cols cols;
  Tolerances tol;
  double sigma;  // -1 for a maximisation
};
