// Dual feasibility bookkeeping of the dual simplex: the dual infeasibilities
// of each phase, the choice between dual phase 1 and phase 2, the random cost
// perturbation that fights degeneracy and its removal, and the update of the
// reduced costs after a pivot.
//
// Reduced costs live in dValues. In phases 0 to 2 they carry their ordinary
// sign; in composite mode (phaseMode 3) a variable at its upper bound keeps
// its reduced cost negated, so that every nonbasic variable at a bound is
// dual feasible when its reduced cost is at least -optTol. The cost shifts of
// the perturbation (and of the phase-2 repairs) are in perturbShift and are
// part of dValues while perturbActive is set.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "clib/base/model_numbers.h"
#include "clib/base/rng.h"
#include "clib/simplex/spx_log.h"
#include "clib/simplex/spx_work.h"

namespace {

// Refactorization reasons that concern the duals.
constexpr int32_t kRefacDualsChanged = 4;  // perturbation ended or shifts moved
constexpr int32_t kRefacFreshDecision = 5; // a decision wants a fresh factor

// Perturbation size limits and the start value of its search.
constexpr double kPerturbSizeMin = 0.0005;
constexpr double kPerturbSizeMax = 0.05;
constexpr double kPerturbSizeNone = 1e50;
// Share of degenerate iterations since the last check that starts a perturbation.
constexpr double kDegenerateShare = 0.95;
// Growth of the dual infeasibility count that tightens the tolerances.
constexpr int32_t kTightenJump = 10;
// Tightening divides the optimality tolerances by ten; the pivot level falls
// by one but not below this.
constexpr double kTightenFactor = 0.1;
constexpr int32_t kPivotLevelFloor = 3;
// Perturbed reduced costs of composite mode: g + 9g r with g = min(100 t, 1e-6).
constexpr double kCompositeSizeFactor = 100.0;
constexpr double kCompositeSizeMax = 1e-6;
constexpr double kCompositeSpread = 9.0;
// The phase-2 tolerance follows the dual norm: optTolBase x dualNorm / 1000.
constexpr double kDualNormDivisor = 1000.0;
// Phase 2 lowers the stall counter from this value on, on large objectives
// with enough nondegenerate iterations.
constexpr int32_t kBadnumReliefFrom = 4;
constexpr double kBigObjective = 1e9;
constexpr double kNondegenerateShare = 0.05;

// A draw of the library's generator as a fraction in [0, 1).
double random_fraction() { return static_cast<double>(qv_rand()) / (QV_RAND_MAX + 1.0); }

bool is_odd(int32_t v) { return v % 2 != 0; }

int32_t variable_count(const SimplexWork* w) { return w->numCols + w->numRows; }

void push_index(SpxVector* list, int32_t entry) { list->index[list->count++] = entry; }

// Calls f(variable, alpha) for each entry of the pivot row, dense or sparse.
template <typename F>
void for_each_pivot_entry(const SimplexWork* w, F f) {
  const SpxVector& a = w->alphaVec;
  if (a.count < 0) {
    const int32_t nv = variable_count(w);
    for (int32_t j = 0; j < nv; ++j) f(j, a.value[j]);
  } else {
    for (int32_t k = 0; k < a.count; ++k) f(a.index[k], a.value[k]);
  }
}

// Calls f(variable, alpha) for each entry of the pivot row with |alpha| >
// tol, by increasing variable when the row is dense (most of its entries
// are zero, at random places).
template <typename F>
void for_each_pivot_entry_above(const SimplexWork* w, double tol, F f) {
  const SpxVector& a = w->alphaVec;
  if (a.count < 0) {
    const double* alpha = a.value;
    spx_for_each_kept(
        variable_count(w), [&](int32_t j) { return std::fabs(alpha[j]) > tol; },
        [&](int32_t j) { f(j, alpha[j]); });
  } else {
    for (int32_t k = 0; k < a.count; ++k) {
      if (std::fabs(a.value[k]) > tol) f(a.index[k], a.value[k]);
    }
  }
}

// Counts a basic variable whose reduced cost exceeds the tolerance.
void note_basic_error(SimplexWork* w, double d, double t) {
  const double ad = std::fabs(d);
  if (ad > t) {
    ++w->nerr;
    if (ad > w->derr) w->derr = ad;
  }
}

// optTol = dualNorm x optTolBase / 1000 within [optTolMin, optTolMax].
void set_tolerance_from_norm(SimplexWork* w) {
  double t = w->dualNorm * w->optTolBase / kDualNormDivisor;
  if (t < w->optTolMin) t = w->optTolMin;
  if (t > w->optTolMax) t = w->optTolMax;
  w->optTol = t;
}

void print_basic_errors(const SimplexWork* w) {
  spx_log_flushed("Error: (psize_=%d, nerr=%d, derr=%f, ndual=%f)\n", spx_update_count(w), w->nerr,
                  w->derr, w->dualNorm);
}

// Subtracts y times row i of the matrix from the reduced costs. The row copy
// may or may not list the logical entries; the logical of the row is taken
// from the column store when it does not.
void subtract_row(SimplexWork* w, int32_t i, double y) {
  double* d = w->dValues;
  const int32_t logical = w->numCols + i;
  bool logicalSeen = false;
  const SpxMatVec& row = w->rowsOfMatrix->vec[i];
  for (int32_t e = 0; e < row.count; ++e) {
    const int32_t j = row.index[e];
    d[j] -= y * row.value[e];
    if (j == logical) logicalSeen = true;
  }
  if (!logicalSeen) {
    const SpxMatVec& col = w->columns->vec[logical];
    for (int32_t e = 0; e < col.count; ++e) {
      if (col.index[e] == i) d[logical] -= y * col.value[e];
    }
  }
}

// Without a row copy: d_j -= sum of y_i a_ij over the column, for rows whose
// dual exceeds the drop tolerance.
void subtract_columns(SimplexWork* w, const double* y) {
  const int32_t nv = variable_count(w);
  for (int32_t j = 0; j < nv; ++j) {
    const SpxMatVec& col = w->columns->vec[j];
    for (int32_t e = 0; e < col.count; ++e) {
      const double yi = y[col.index[e]];
      if (std::fabs(yi) > w->aijZeroTol) w->dValues[j] -= yi * col.value[e];
    }
  }
}

// Starts the cost perturbation, or restarts it with fresh shifts when one is
// in force already.
void start_perturbation_for_degeneracy(SimplexWork* w) {
  if (w->perturbActive != 0) {
    if (w->printLevel >= 2) spx_log_flushed("Restarting dual perturbation due to degeneracy.\n");
  } else {
    if (w->printLevel > 0) spx_log_flushed("Starting dual perturbation due to degeneracy.\n");
    w->perturbActive = 1;
  }
  spx_perturb_costs(w);
}

// Divides the optimality tolerances by ten (not below optTolMin) and lowers
// the factorization's pivot level.
void tighten_tolerances(SimplexWork* w) {
  w->optTol = std::fmax(kTightenFactor * w->optTol, w->optTolMin);
  w->optTolBase = std::fmax(kTightenFactor * w->optTolBase, w->optTolMin);
  w->luPivotLevel = w->luPivotLevel >= kPivotLevelFloor + 1 ? w->luPivotLevel - 1 : kPivotLevelFloor;
}

// The variable of a bound-flip record: records hold the variable when the
// pivot row is dense and the place in the sparse pivot row otherwise.
int32_t flip_record_variable(const SimplexWork* w, const SpxBreakpoint& rec) {
  const SpxVector& a = w->alphaVec;
  if (a.count < 0) return rec.entry;
  if (rec.entry < 0 || rec.entry >= a.count) return -1;
  return a.index[rec.entry];
}

void update_redcosts_phase2(SimplexWork* w) {
  if (w->enterVar < 0 || w->dualStep == 0.0) return;
  const double step = w->dualStep;
  const double tol = w->aijZeroTol;
  double* d = w->dValues;
  for_each_pivot_entry_above(w, tol, [&](int32_t j, double alpha) { d[j] -= alpha * step; });
  d[w->enterVar] = 0.0;
}

// Phase 1 also keeps the dual infeasibility lists: the update records each
// variable that turned infeasible (its index) or feasible (-1 - index) so
// that the phase-1 right-hand side can follow, and moves boxed variables to
// the bound at which their reduced cost is feasible.
void update_redcosts_phase1(SimplexWork* w) {
  SpxVector* atLower = &w->dualInfAtLower;
  SpxVector* atUpper = &w->dualInfAtUpper;
  atLower->count = 0;
  atUpper->count = 0;
  if (w->enterVar < 0) return;
  if (w->dualStep == 0.0) {
    w->zeroStep = 1;
    return;
  }
  const double step = w->dualStep;
  const double t = w->optTol;
  const double tol = w->aijZeroTol;
  const int32_t enteredFrom = w->leaveBoundKind;
  double* d = w->dValues;
  int32_t* status = w->basisStatus;
  double sumChange = 0.0;
  int32_t countChange = 0;

  // Bookkeeping of the side below -t.
  auto lower_side = [&](int32_t i, double oldD, double newD) {
    if (newD >= -t) {
      if (oldD < -t) {
        push_index(atLower, -1 - i);
        --countChange;
        sumChange += oldD;
      }
    } else if (oldD < -t) {
      sumChange += oldD - newD;
    } else {
      push_index(atLower, i);
      ++countChange;
      sumChange -= newD;
    }
  };
  // Bookkeeping of the side above t.
  auto upper_side = [&](int32_t i, double oldD, double newD) {
    if (newD <= t) {
      if (oldD > t) {
        push_index(atUpper, -1 - i);
        --countChange;
        sumChange -= oldD;
      }
    } else if (oldD > t) {
      sumChange += newD - oldD;
    } else {
      push_index(atUpper, i);
      ++countChange;
      sumChange += newD;
    }
  };

  for_each_pivot_entry_above(w, tol, [&](int32_t i, double alpha) {
    const double oldD = d[i];
    const double newD = oldD - alpha * step;
    d[i] = newD;
    const int32_t st = status[i];
    if (st == SPX_AT_UPPER) {
      if (newD > t) status[i] = SPX_AT_LOWER;
    } else if (st == SPX_AT_LOWER) {
      if (newD < -t && w->upper[i] < MODEL_NUMBER_INFINITY) {
        status[i] = SPX_AT_UPPER;
      } else {
        lower_side(i, oldD, newD);
      }
    } else if (st == SPX_FREE_AT_ZERO) {
      lower_side(i, oldD, newD);
      upper_side(i, oldD, newD);
    } else if (st >= 0) {
      // The entering variable leaves the lists it was on.
      if (oldD < -t && (enteredFrom == SPX_AT_LOWER || enteredFrom == SPX_FREE_AT_ZERO)) {
        push_index(atLower, -1 - i);
        sumChange += oldD;
        --countChange;
      }
      if (oldD > t && enteredFrom == SPX_FREE_AT_ZERO) {
        push_index(atUpper, -1 - i);
        sumChange -= oldD;
        --countChange;
      }
    }
  });
  w->infeasSum += sumChange;
  w->ndual += countChange;
}

// Composite mode moves the reduced costs by theta = -d_q / pivot along the
// sign-adjusted pivot row and keeps the leaving and flipped variables at
// nonnegative reduced costs.
void update_redcosts_composite(SimplexWork* w) {
  if (w->zeroStep != 0 || w->enterVar < 0) return;
  double* d = w->dValues;
  const double theta = -d[w->enterVar] / w->dualPivot;
  if (theta != 0.0) {
    for_each_pivot_entry(w, [&](int32_t j, double alpha) { d[j] += theta * alpha; });
  }
  if (w->leaveVar >= 0) d[w->leaveVar] = std::fabs(d[w->leaveVar]);
  if (w->flipRecords == nullptr) return;
  // Extracted breakpoints lie behind the heap, the first extracted last; the
  // entering one is the last extracted and is not flipped.
  const int32_t last = w->flipCandidates - 1;
  const int32_t first = w->flipCandidates - w->flipCandidatesUsed + 1;
  for (int32_t k = last; k >= first && k >= 0; --k) {
    const int32_t j = flip_record_variable(w, w->flipRecords[k]);
    if (j >= 0) d[j] = std::fabs(d[j]);
  }
}

}  // namespace

int spx_end_perturbation(SimplexWork* w) {
  if (w->wfact == kRefacDualsChanged) {
    if (w->printLevel != 0 && w->perturbActive != 0) {
      spx_log_flushed("Ending perturbation. wfact=%d, stat=%d, npinf=%d\n", w->wfact, w->workStatus,
                      w->npinf);
    }
    w->perturbActive = 0;
  }
  const int32_t m = w->numRows;
  const int32_t nv = variable_count(w);
  const bool shifted = w->perturbActive != 0 && w->perturbShift != nullptr;
  double* shift = w->perturbShift;

  // y solves y B = c_B (plus the shifts while perturbed).
  SpxVector* in = &w->btranIn;
  for (int32_t k = 0; k < m; ++k) {
    const int32_t j = w->basisHead[k];
    in->value[k] = shifted ? w->cost[j] + shift[j] : w->cost[j];
  }
  in->count = SPX_VECTOR_DENSE;
  spx_btran(w, &w->btranIn, &w->btranOut);

  double* d = w->dValues;
  if (shifted) {
    for (int32_t j = 0; j < nv; ++j) d[j] = w->cost[j] + shift[j];
  } else {
    for (int32_t j = 0; j < nv; ++j) d[j] = w->cost[j];
    if (shift != nullptr) {
      for (int32_t j = 0; j < nv; ++j) shift[j] = 0.0;
    }
  }

  const SpxVector& y = w->btranOut;
  double sumSquares = 0.0;
  if (w->rowsOfMatrix != nullptr) {
    if (y.count < 0) {
      for (int32_t i = 0; i < m; ++i) {
        const double yi = y.value[i];
        sumSquares += yi * yi;
        if (std::fabs(yi) > w->aijZeroTol) subtract_row(w, i, yi);
      }
    } else {
      for (int32_t k = 0; k < y.count; ++k) {
        const double yi = y.value[k];
        sumSquares += yi * yi;
        if (std::fabs(yi) > w->aijZeroTol) subtract_row(w, y.index[k], yi);
      }
    }
  } else if (y.count < 0) {
    for (int32_t i = 0; i < m; ++i) sumSquares += y.value[i] * y.value[i];
    subtract_columns(w, y.value);
  } else {
    std::vector<double> dense(static_cast<size_t>(m), 0.0);
    for (int32_t k = 0; k < y.count; ++k) {
      dense[static_cast<size_t>(y.index[k])] = y.value[k];
      sumSquares += y.value[k] * y.value[k];
    }
    subtract_columns(w, dense.data());
  }
  w->dualNorm = std::sqrt(sumSquares);
  return 0;
}

void spx_after_pivot(SimplexWork* w) {
  if (w->phaseMode == 3) {
    spx_dinfeas_composite(w);
  } else if (w->phaseMode == 2) {
    spx_dinfeas_phase2(w);
  } else {
    compute_dinfeas_phase1(w);
  }
  if (w->workStatus != SPX_STATUS_SWITCH_METHOD) spx_degeneracy_control(w);
}

void spx_degeneracy_control(SimplexWork* w) {
  const int32_t degenerate = w->degenerateTotal - w->degenerateAtCheck;
  const bool mostlyDegenerate =
      degenerate > kDegenerateShare * static_cast<double>(w->pivots - w->pivotsAtCheck);
  if (w->phaseMode == 3) {
    if (is_odd(w->refactorCount) && w->ndual != 0 && mostlyDegenerate) {
      start_perturbation_for_degeneracy(w);
    }
    if (w->ndual != 0) w->zeroStep = 0;
    if (w->ndual - w->ndualAtCheck > kTightenJump && w->pivots > 0 &&
        w->wfact != kRefacDualsChanged) {
      tighten_tolerances(w);
    }
  } else if (w->phaseMode == 2) {
    const int32_t listed = w->dualInfAtLower.count + w->dualInfAtUpper.count;
    if (is_odd(w->refactorCount) && listed > 0 && mostlyDegenerate) {
      start_perturbation_for_degeneracy(w);
    }
    if (listed - w->ndualAtFlip > kTightenJump) tighten_tolerances(w);
    if (w->badnum >= kBadnumReliefFrom && w->nworse == 0 &&
        std::fabs(w->objCheckValue) > kBigObjective &&
        static_cast<double>(w->pivots - w->degenerateTotal) >
            kNondegenerateShare * static_cast<double>(w->pivots) &&
        3 * static_cast<int64_t>(w->pivots) < w->numRows) {
      w->badnum -= 1;
    }
  }
}

void compute_dinfeas_phase1(SimplexWork* w) {
  const int32_t reason = w->wfact;
  if (reason == kRefacFreshDecision || reason == kRefacDualsChanged) {
    // Fresh basic values and primal statistics; the message names the
    // request that asked for them (the statistics settle the request).
    spx_compute_basic_values(w);
    spx_price_stats(w);
    if (w->npinf == 0) {
      if (w->printLevel != 0) {
        spx_log_flushed("@compute_dinfeas_phase1: psize_=%d, wfact=%d, stat=%d, npinf=%d\n",
                        spx_update_count(w), reason, w->workStatus, 0);
      }
      w->workStatus = SPX_STATUS_SWITCH_METHOD;
      return;
    }
  }
  SpxVector* atLower = &w->dualInfAtLower;
  SpxVector* atUpper = &w->dualInfAtUpper;
  atLower->count = 0;
  atUpper->count = 0;
  w->derr = 0.0;
  w->nerr = 0;
  const int32_t nv = variable_count(w);
  const double t = w->optTol;
  const double* d = w->dValues;
  int32_t* status = w->basisStatus;
  double sum = 0.0;
  for (int32_t i = 0; i < nv; ++i) {
    const int32_t st = status[i];
    const double di = d[i];
    if (st == SPX_AT_UPPER) {
      if (di > t) status[i] = SPX_AT_LOWER;
    } else if (st == SPX_AT_LOWER) {
      if (di < -t) {
        if (w->upper[i] < MODEL_NUMBER_INFINITY) {
          status[i] = SPX_AT_UPPER;
        } else {
          push_index(atLower, i);
          sum -= di;
        }
      }
    } else if (st == SPX_FREE_AT_ZERO) {
      if (di > t) {
        push_index(atUpper, i);
        sum += di;
      } else if (di < -t) {
        push_index(atLower, i);
        sum -= di;
      }
    } else if (st >= 0) {
      if (w->lower[i] != w->upper[i]) note_basic_error(w, di, t);
    }
  }
  w->infeasSum = sum;
  w->ndual = atLower->count + atUpper->count;
  if (w->nerr >= 1 && w->printLevel >= 1) print_basic_errors(w);
}

// Phase 2 repairs every sign violation at once: the reduced cost gets a small
// random value of the right sign and the change goes into the cost shift.
void spx_dinfeas_phase2(SimplexWork* w) {
  set_tolerance_from_norm(w);
  w->dualInfAtLower.count = 0;
  w->dualInfAtUpper.count = 0;
  w->derr = 0.0;
  w->nerr = 0;
  const int32_t nv = variable_count(w);
  const double t = w->optTol;
  double* d = w->dValues;
  double* shift = w->perturbShift;
  const int32_t* status = w->basisStatus;
  for (int32_t i = 0; i < nv; ++i) {
    const int32_t st = status[i];
    const double di = d[i];
    if (st >= 0) {
      if (w->lower[i] != w->upper[i]) note_basic_error(w, di, t);
      continue;
    }
    const bool aboveAtUpper = (st == SPX_AT_UPPER || st == SPX_FREE_AT_ZERO) && di > t;
    const bool belowAtLower = (st == SPX_AT_LOWER || st == SPX_FREE_AT_ZERO) && di < -t;
    if (aboveAtUpper) {
      ++w->dualInfAtUpper.count;
      const double r = random_fraction();
      shift[i] -= r + di;
      d[i] = -r;
    } else if (belowAtLower) {
      ++w->dualInfAtLower.count;
      const double r = random_fraction();
      shift[i] -= di - r;
      d[i] = r;
    }
  }
  w->ndual = 0;
  if (w->nerr > 0 && w->printLevel > 0) print_basic_errors(w);
}

// Composite mode works on reduced costs of ordinary sign, fresh from
// spx_end_perturbation, and turns those of variables at their upper bound to
// the composite sign on the way. Before the first pivot a violated variable
// moves to its other bound; afterwards it gets a small perturbed reduced cost.
void spx_dinfeas_composite(SimplexWork* w) {
  set_tolerance_from_norm(w);
  const double t = w->optTol;
  const double g = std::fmin(kCompositeSizeFactor * t, kCompositeSizeMax);
  w->derr = 0.0;
  w->nerr = 0;
  const int32_t nv = variable_count(w);
  const double bndInf = w->bndInf;
  double* d = w->dValues;
  double* shift = w->perturbShift;
  int32_t* status = w->basisStatus;
  const bool pivoted = w->pivots != 0;
  double sum = 0.0;
  int32_t count = 0;
  for (int32_t i = 0; i < nv; ++i) {
    int32_t st = status[i];
    double di = d[i];
    if (st >= 0) {
      note_basic_error(w, di, t);
      continue;
    }
    if (st == SPX_AT_UPPER && w->upper[i] >= bndInf) {
      // At an artificial upper bound.
      if (di > t) {
        st = SPX_AT_LOWER;
        if (w->lower[i] <= -bndInf) {
          ++count;
          sum += std::fabs(di);
        }
      } else if (di < -t) {
        ++count;
        sum += std::fabs(di);
      } else {
        st = SPX_AT_LOWER;
      }
      status[i] = st;
    }
    if (st == SPX_AT_LOWER) {
      if (di < -t) {
        ++count;
        sum += std::fabs(di);
        if (pivoted || w->upper[i] > bndInf) {
          const double p = g + kCompositeSpread * g * random_fraction();
          shift[i] = p - di;
          di = p;
          w->perturbActive = 1;
        } else {
          status[i] = SPX_AT_UPPER;
          di = -di;
        }
      }
    } else if (st == SPX_AT_UPPER) {
      if (di > t) {
        ++count;
        sum += std::fabs(di);
        if (pivoted) {
          const double p = g + kCompositeSpread * g * random_fraction();
          shift[i] = -(di + p);
          di = p;
          w->perturbActive = 1;
        } else {
          status[i] = SPX_AT_LOWER;
        }
      } else {
        di = -di;
      }
    } else if (st == SPX_FREE_AT_ZERO) {
      if (std::fabs(di) > t) {
        ++count;
        sum += std::fabs(di);
      }
    }
    d[i] = di;
  }
  w->infeasSum = sum;
  w->ndual = count;
  if (w->nerr > 0 && w->printLevel > 0) {
    spx_log_flushed("Numerical error in RDC (psize_=%d, nerr=%d, derr=%f)\n", spx_update_count(w),
                    w->nerr, w->derr);
  }
}

namespace {

// The row marks of dual phase 1 describe the auxiliary values, those of
// phase 2 the basic values' bounds: after a switch between them every row
// not rejected is scored anew when the list is next built or rebuilt.
void rescore_all_rows(SimplexWork* w) {
  if (w->basicMark == nullptr) return;
  for (int32_t i = 0; i < w->numRows; ++i)
    if (w->basicMark[i] != SPX_MARK_REJECTED) w->basicMark[i] = SPX_MARK_INFEASIBLE;
}

}  // namespace

void spx_phase_switch(SimplexWork* w) {
  if (w->phaseMode == 3) return;
  const bool wasPhase2 = w->phaseMode == 2;
  if (w->phaseMode == 2 && w->dualInfAtLower.count + w->dualInfAtUpper.count > 0) {
    // The repair shifts of phase 2 count as a perturbation.
    w->perturbActive = 1;
  }
  if (w->ndual > 0 && w->phaseMode == 0) {
    w->phaseMode = 1;
    if (w->printLevel > 0) spx_log_flushed("Phase 1 stated:\n");
  } else if (w->ndual > 0 && w->phaseMode == 2) {
    w->phaseMode = 1;
    if (w->printLevel > 0) spx_log_flushed("Switched to phase 1:\n");
  } else if (w->ndual == 0 && w->phaseMode != 2) {
    w->phaseMode = 2;
    w->pivotHistory.cursor = -1;
    if (w->printLevel > 0) spx_log_flushed("Phase 2 started:\n");
  }
  if (wasPhase2 != (w->phaseMode == 2)) rescore_all_rows(w);
}

// Shifts the cost of every nonbasic variable whose reduced cost is (nearly)
// zero by a random amount that scales with the smallest clearly nonzero
// reduced cost and with the variable's own cost.
void spx_perturb_costs(SimplexWork* w) {
  const int32_t nv = variable_count(w);
  const bool composite = w->phaseMode == 3;
  const double t = w->optTol;
  double* d = w->dValues;
  double* shift = w->perturbShift;
  const int32_t* status = w->basisStatus;

  double size = kPerturbSizeNone;
  for (int32_t i = 0; i < nv; ++i) {
    const int32_t st = status[i];
    if (st >= 0 || st == SPX_FIXED) continue;
    const double v = composite ? d[i] : std::fabs(d[i]);
    if (v > t && v < size) size = v;
  }
  if (size < kPerturbSizeMin) size = kPerturbSizeMin;
  if (size > kPerturbSizeMax) size = kPerturbSizeMax;

  const double n = static_cast<double>(nv);
  for (int32_t i = 0; i < nv; ++i) {
    const int32_t st = status[i];
    if (st >= 0) continue;
    const bool small = composite ? d[i] < t : std::fabs(d[i]) < t;
    if (!small) continue;
    const int32_t e = qv_rand();
    const double h = size + size * std::fabs(w->cost[i]);
    double s = t + size * (static_cast<double>(nv + e % nv) / n) * h;
    if (st == SPX_AT_LOWER) {
      shift[i] += s;
      d[i] += s;
    } else if (st == SPX_AT_UPPER) {
      shift[i] -= s;
      d[i] += composite ? s : -s;
    } else if (st == SPX_FREE_AT_ZERO && !composite) {
      const double r = random_fraction();
      s = 2.0 * t * r - (t + d[i]);
      shift[i] += s;
      d[i] += s;
    }
  }
}

void spx_update_redcosts(SimplexWork* w) {
  if (w->phaseMode == 3) {
    update_redcosts_composite(w);
  } else if (w->phaseMode == 2) {
    update_redcosts_phase2(w);
  } else {
    update_redcosts_phase1(w);
  }
}
