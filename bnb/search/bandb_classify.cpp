// Structure analysis after the first root solve: row classes and their counts
// in the MIP record, column classes, big-M columns, the set rows (GUB rows)
// that carry set pseudo-costs and the set row each packed binary belongs to,
// switching pairs, rows that may be held as equalities, continuous columns
// whole at every feasible point (implied integers) and the rows whose slack
// they make integral, branching priorities
// from the row groups, the objective grid with its least improvement step
// and the two-cost data of the objective, the knapsack-row heuristic on a
// granular objective, and the integrality tolerance.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bnb/cuts/cutpool_row_lists.h"
#include "bnb/cuts/divbandb_implied_integers.h"
#include "bnb/search/bandb_knapsack_row.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bb_format.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "mipbase/cut_arith.h"
#include "quorv.h"

namespace {

// Index of a row class in the record's nine counts, -1 for a class that is
// only printed or not counted.
int32_t record_slot(int32_t cls) {
  switch (cls) {
    case RC_GUB:
    case RC_GUB_REV: return 0;
    case RC_GLB:
    case RC_GLB_REV: return 1;
    case RC_PLANTLOC:
    case RC_PLANTLOC_REV: return 2;
    case RC_DISAGG:
    case RC_DISAGG_EXACT:
    case RC_DISAGG_LOOSE: return 3;
    case RC_SWITCH: return 4;
    case RC_IKNAP: return 5;
    case RC_KNAP:
    case RC_KNAP_ONE: return 6;
    case RC_NLP: return 7;
    case RC_CONT:
    case RC_CONT_EQUAL: return 8;
    default: return -1;
  }
}

struct ClassCounts {
  int32_t record[9] = {};
  int32_t gknap = 0;
  int32_t ginvar = 0;
  int32_t mixed = 0;
};

ClassCounts count_classes(const BnbState* s) {
  ClassCounts c;
  for (int32_t i = 0; i < s->lp.nrows; ++i) {
    const int32_t cls = s->lp.row_type[i];
    const int32_t k = record_slot(cls);
    if (k >= 0) ++c.record[k];
    if (cls == RC_GKNAP) ++c.gknap;
    if (cls == RC_GINVAR) ++c.ginvar;
    if (cls == RC_MIXED_BIN || cls == RC_MIXED) ++c.mixed;
  }
  return c;
}

bool is_gub(int32_t cls) { return cls == RC_GUB || cls == RC_GUB_REV; }
bool is_plant(int32_t cls) { return cls == RC_PLANTLOC || cls == RC_PLANTLOC_REV; }

// Set slots of the GUB rows and the set pseudo-cost arrays; 0 or 2001.
int number_set_rows(BnbState* s) {
  const int32_t n = s->lp.ncols, m = s->lp.nrows;
  s->tree.set_count = 0;
  int32_t plants = 0;
  for (int32_t i = 0; i < m; ++i) {
    const int32_t cls = s->lp.row_type[i];
    if (is_gub(cls)) {
      ++s->tree.set_count;
      if (s->tree.set_map != nullptr) s->tree.set_map[n + i] = s->tree.set_count;
    } else if (is_plant(cls)) {
      ++plants;
    }
  }
  if (s->tree.set_count > 0) {
    // One block: up and down pseudo-costs, then the flag bytes.
    const size_t g = static_cast<size_t>(s->tree.set_count);
    void* block = std::calloc(2 * g * sizeof(float) + g + 1, 1);
    if (block == nullptr) return QVERR_NO_MEMORY;
    s->tree.set_pc_up = static_cast<float*>(block);
    s->tree.set_pc_down = s->tree.set_pc_up + g;
    s->tree.set_pc_flags = reinterpret_cast<uint8_t*>(s->tree.set_pc_down + g);
  }
  if ((s->tree.set_count == 0 && plants == 0) || s->tree.set_map == nullptr) return 0;

  // Each packed integer column belongs to its longest GUB row, else to its
  // heaviest plant-location row (small coefficients weigh double).
  const LMatrix* cm = s->lp.col_matrix;
  const LMatrix* rm = s->lp.row_matrix;
  if (cm == nullptr || rm == nullptr) return 0;
  for (int32_t k = 0; k < s->ip.nint; ++k) {
    const int32_t j = s->ip.int_list[k];
    if (!(s->lp.col_flags[j] & BB_COL_IN_PACKING)) continue;
    int32_t best_gub = -1, best_gub_len = -1, best_plant = -1, best_plant_w = -1;
    for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p) {
      const int32_t i = cm->index[p];
      const int32_t cls = s->lp.row_type[i];
      const int32_t len = rm->start[i + 1] - rm->start[i];
      if (is_gub(cls)) {
        if (len > best_gub_len) {
          best_gub_len = len;
          best_gub = i;
        }
      } else if (is_plant(cls)) {
        const int32_t w = std::fabs(cm->value[p]) <= 1.5 ? 2 * len : len;
        if (w > best_plant_w) {
          best_plant_w = w;
          best_plant = i;
        }
      }
    }
    s->tree.set_map[j] = best_gub >= 0 ? best_gub + 1 : (best_plant >= 0 ? best_plant + 1 : 0);
  }
  return 0;
}

// Whether a row whose columns are pushed against it can be tight at an
// integer point: an integer column moves its activity in steps of its
// coefficient, so only unit coefficients can close every gap, and a row of
// integer columns alone must have an integral right-hand side (x + y >= 1.5
// over binaries is never tight).
bool integer_steps_reach_rhs(const BnbState* s, int32_t i) {
  const LMatrix* rm = s->lp.row_matrix;
  const int32_t* col_to_int = s->ip.col_to_int;
  bool all_int = true;
  double b = s->model->rhs[i];
  for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
    const double a = rm->value[k];
    if (!bb_nonzero(a)) continue;
    const int32_t j = bb_entry_column(rm->index[k]);
    if (s->col_lower[j] == s->col_upper[j]) {
      b -= a * s->col_lower[j];
      continue;
    }
    if (col_to_int[j] < 0) {
      all_int = false;
    } else if (std::fabs(a) != 1.0) {
      return false;
    }
  }
  return !all_int || std::fabs(b - std::round(b)) <= s->zero_tol;
}

// Rows that every column pushes against (by its locks and cost) can be held
// tight: they become equalities in the working model through one call. The
// end of the solve gives them their inequality types back.
int make_tight_rows_equal(BnbState* s) {
  BbLpData& lp = s->lp;
  const int32_t n = lp.ncols, m = lp.nrows;
  std::vector<int32_t> locks(static_cast<size_t>(n) + 1, 0);
  int32_t flagged = 0;
  bblpdata_count_column_locks(&lp, lp.row_type, lp.col_class, s->zero_tol, s->zero_tol,
                              s->ip.col_to_int, s->ip.int_lower, s->ip.int_upper, s->ip.nint,
                              &flagged, nullptr, s->model->objCoef, s->col_lower, s->col_upper,
                              s->model->rhs, locks.data());
  if (flagged <= 0) return 0;
  std::vector<int32_t> rows;
  for (int32_t i = 0; i < m; ++i) {
    if (!(lp.row_flags[i] & BB_ROW_MAKE_EQUAL)) continue;
    if (lp.row_type[i] != RC_MIXED && !integer_steps_reach_rhs(s, i)) {
      lp.row_flags[i] &= static_cast<int16_t>(~BB_ROW_MAKE_EQUAL);
      continue;
    }
    rows.push_back(i);
  }
  if (rows.empty()) return 0;
  const std::string types(rows.size(), 'E');
  QVmodifyConstraintType(s->model, static_cast<int>(rows.size()), rows.data(), types.data());
  s->rows_made_equal = static_cast<int32_t>(rows.size());
  return 0;
}

// Continuous columns whole at every feasible point get the implied-integer
// flag, bounds rounded to whole numbers (outward within the integrality
// tolerance, so no point is lost) and integer index -2, or -3 with bounds
// [0, 1]. Inequality rows over integer and such columns whose coefficients
// and right-hand side are whole then have an integral slack. 0 or 2015.
int mark_implied_integers(BnbState* s) {
  BbLpData& lp = s->lp;
  const int32_t n = lp.ncols, m = lp.nrows;
  if (s->ip.map_cap < n + m) return 0;
  std::vector<int32_t> mark(static_cast<size_t>(n) + m), cnt(static_cast<size_t>(m) + 1);
  std::vector<double> rhs(static_cast<size_t>(m) + 1);
  if (divbandb_reduce_rows_by_fixed_columns(s, mark.data(), cnt.data(), rhs.data(),
                                            s->zero_tol) == 0)
    return 0;
  for (int32_t j = 0; j < n; ++j) {
    if (mark[j] != 1 || s->ip.col_to_int[j] >= 0) continue;
    lp.col_flags[j] |= BB_COL_IMPLIED_INTEGRAL;
    const double lo = s->col_lower[j], up = s->col_upper[j];
    const double nlo = lo > BB_INT_LO_INFINITE ? std::ceil(lo - s->int_tol) : lo;
    const double nup = up < BB_INT_UP_INFINITE ? std::floor(up + s->int_tol) : up;
    // Bounds with no whole number between them are left for the search to
    // find infeasible; the flag stands.
    if (nlo <= nup) {
      if (nlo != lo) {
        bblpdata_change_lower(&lp, j, lo, nlo);
        s->col_lower[j] = nlo;
        if (bnb_modify_lower_bounds(s, 1, &j, &nlo) != 0) return QVERR_INTERNAL;
      }
      if (nup != up) {
        bblpdata_change_upper(&lp, j, up, nup);
        s->col_upper[j] = nup;
        if (bnb_modify_upper_bounds(s, 1, &j, &nup) != 0) return QVERR_INTERNAL;
      }
    }
    s->ip.col_to_int[j] = s->col_lower[j] == 0.0 && s->col_upper[j] == 1.0 ? -3 : -2;
  }
  const LMatrix* rm = lp.row_matrix;
  if (rm == nullptr) return 0;
  const double tol = lp.zero_tol;
  for (int32_t i = 0; i < m; ++i) {
    if (lp.row_sense[i] != BB_SENSE_L && lp.row_sense[i] != BB_SENSE_G) continue;
    if (s->ip.col_to_int[n + i] >= 0 || (lp.row_flags[i] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)))
      continue;
    const double b = std::fabs(s->model->rhs[i]);
    bool whole = std::fabs(b - std::round(b)) <= tol;
    for (int32_t k = rm->start[i]; whole && k < rm->start[i + 1]; ++k) {
      const double a = std::fabs(rm->value[k]);
      if (a == 0.0) continue;
      const int32_t j = bb_entry_column(rm->index[k]);
      const bool integral_col = s->ip.col_to_int[j] >= 0 || (lp.col_flags[j] & BB_COL_IMPLIED_INTEGRAL);
      whole = integral_col && (a == 1.0 || std::fabs(a - std::round(a)) <= tol);
    }
    if (whole) s->ip.col_to_int[n + i] = i;
  }
  return 0;
}

// Whether the objective is linear: no quadratic or nonlinear terms in it.
bool objective_is_linear(const QuorvModel* model) {
  if (model->numNlpObjNonzeros > 0) return false;
  for (int32_t k = 0; k < model->numQcNonzeros; ++k)
    if (model->qcRow != nullptr && model->qcRow[k] < 0) return false;
  return true;
}

// The objective's continuous part: when every column that carries cost is
// integer or integral by implication (integer index below -1), the
// objective has no continuous part.
void scan_continuous_objective(BnbState* s) {
  if (s->ip.cont_obj_zero != 0) return;
  const double* c = s->model->objCoef;
  if (c == nullptr) return;
  for (int32_t j = 0; j < s->lp.ncols; ++j)
    if (std::fabs(c[j]) > s->zero_tol && s->ip.col_to_int[j] == -1) return;
  s->ip.cont_obj_zero = 1;
}

// A bound that an integer distance can be counted from: finite and whole.
bool whole_bound(double v) {
  return std::fabs(v) < 2147483645.0 && v == std::trunc(v);
}

// The objective grid g (every integer point's objective, less the
// constant, is a multiple of g), the least improvement step h, and the
// two-cost data: when the open columns' costs take exactly two magnitudes
// a and b, the objective less the box minimum K is a sum of whole
// multiples of a and b.
void set_objective_grid(BnbState* s) {
  s->obj_step = 0.0;
  s->obj_step_divisor = 0.0;
  s->ip.obj_integral = 0;
  s->ip.obj_offset = 0.0;
  s->ip.obj_step[0] = s->ip.obj_step[1] = 0.0;
  const QuorvModel* model = s->model;
  const double* c = model->objCoef;
  if (s->ip.cont_obj_zero == 0 || c == nullptr || !objective_is_linear(model)) return;
  const double sense = s->lp.sense_mult;
  const double zt = s->zero_tol;
  std::vector<double> listed;
  double least = 0.0, greatest = 0.0, fixed_cost = 0.0, offset = 0.0;
  double values[2] = {0.0, 0.0};
  int32_t nvalues = 0;
  bool third = false, unbounded = false;
  for (int32_t j = 0; j < s->lp.ncols; ++j) {
    const double lo = s->col_lower[j], up = s->col_upper[j];
    if (lo == up) {
      fixed_cost += c[j] * lo;
      continue;
    }
    if (!(std::fabs(c[j]) > zt)) continue;
    if (listed.empty()) least = greatest = c[j];
    least = std::min(least, c[j]);
    greatest = std::max(greatest, c[j]);
    listed.push_back(std::fabs(c[j]));
    double v = sense * c[j];
    double d = lo <= -1e30 ? 0.0 : c[j] * lo;
    // The distance from the favourable bound counts whole steps only when
    // that bound is finite and whole.
    if (v < 0) {
      d = c[j] * up;
      v = -v;
      if (!whole_bound(up)) unbounded = true;
    } else if (!whole_bound(lo)) {
      unbounded = true;
    }
    int32_t slot = -1;
    for (int32_t q = 0; q < nvalues; ++q)
      if (std::fabs(values[q] - v) <= zt) slot = q;
    if (slot < 0) {
      if (nvalues < 2) {
        values[nvalues++] = v;
      } else {
        third = true;
        continue;
      }
    }
    offset += d;
  }
  if (listed.empty()) return;
  if (nvalues == 2 && !third && !unbounded) {
    s->ip.obj_integral = 1;
    s->ip.obj_step[0] = values[0];
    s->ip.obj_step[1] = values[1];
    // Fixed columns belong to the box minimum as well.
    s->ip.obj_offset = offset + fixed_cost;
  }
  constexpr double kGcdTol = 1e-7;
  double g = 0.0;
  if (listed.size() == 1) {
    g = listed[0];
  } else if (nvalues == 2 && !third) {
    g = cut_real_gcd(values[0], values[1], kGcdTol);
  } else {
    const double M = std::max(std::fabs(least), std::fabs(greatest));
    double t = 1.0;
    if (M > 1e8)
      while (M > t * 1e8 && t < 1e5) t *= 10.0;
    g = listed[0] / t;
    for (size_t k = 1; k < listed.size() && g > 0.0; ++k) g = cut_real_gcd(g, listed[k] / t, kGcdTol);
    g *= t;
  }
  // The grid counts from the objective constant; the fixed columns' costs
  // lie on it only when they are a whole multiple of it, else the grid
  // shrinks to their common divisor (none: no grid).
  if (g > 0.0 && std::fabs(fixed_cost) > zt) {
    const double q = fixed_cost / g;
    if (std::fabs(q - std::round(q)) > 1e-9 * std::max(1.0, std::fabs(q)))
      g = cut_real_gcd(g, std::fabs(fixed_cost), kGcdTol);
  }
  if (!(g > 0.0)) return;
  s->obj_step_divisor = g;
  const double e = std::max(s->int_tol, 0.001);
  s->obj_step = g >= 100.0 ? std::max(0.0, g - e * g) : std::max(0.0, g - e);
}

// Branching priorities from the row-group labels: special labels for
// columns that only fill rows up, binaries raised above the general
// integers when asked, the least label moved to 0 and the model's own
// priorities added. All-zero labels leave the model's priorities in force.
int derive_priorities(BnbState* s, std::vector<int32_t>* groups) {
  BbLpData& lp = s->lp;
  QuorvModel* model = s->model;
  const int32_t n = lp.ncols;
  int32_t* label = groups->data();
  bblpdata_mark_row_groups(&lp, &s->ip, s->col_lower, s->col_upper, model, lp.row_type, label,
                           s->snapshot.x);
  const int32_t least = n > 0 ? *std::min_element(label, label + n) : 0;
  const int32_t l0 = std::min(0, least);
  const LMatrix* cm = lp.col_matrix;
  for (int32_t j = 0; j < n; ++j) {
    const int16_t cls = lp.col_class[j];
    const bool no_cost = !(std::fabs(model->objCoef[j]) > s->zero_tol);
    if ((cls == CC_SWITCH_DOWN || cls == CC_SWITCH_UP) && no_cost) {
      label[j] = std::min(l0, -1);
    } else if ((cls == CC_DOWN_FREE || cls == CC_UP_FREE) && no_cost &&
               cm->start[j + 1] - cm->start[j] == 1) {
      const int32_t r = cm->index[cm->start[j]];
      if (lp.row_sense[r] != BB_SENSE_E && !(lp.row_flags[r] & BB_ROW_MAKE_EQUAL))
        label[j] = std::min(label[j], l0 - 1);
    } else if (cls == CC_LINKED || cls == CC_UNUSED13) {
      label[j] = std::min(label[j], -1);
    }
  }
  bool have_bin = false, have_gen = false;
  int32_t least_bin = 0, most_gen = 0;
  for (int32_t k = 0; k < s->ip.nint; ++k) {
    const int32_t j = s->ip.int_list[k];
    const double range = static_cast<double>(s->ip.int_upper[k]) - s->ip.int_lower[k];
    if (range == 1.0) {
      least_bin = have_bin ? std::min(least_bin, label[j]) : label[j];
      have_bin = true;
    } else {
      most_gen = have_gen ? std::max(most_gen, label[j]) : label[j];
      have_gen = true;
    }
  }
  bool raised = false;
  if (s->tree.branch_prio == 4 && have_bin && have_gen && most_gen >= least_bin) {
    const int32_t raise = 1 + std::max(most_gen, 0) - std::max(least_bin, 0);
    for (int32_t k = 0; k < s->ip.nint; ++k) {
      if (static_cast<double>(s->ip.int_upper[k]) - s->ip.int_lower[k] != 1.0) continue;
      label[s->ip.int_list[k]] += raise;
    }
    raised = true;
  }
  const bool all_zero = std::all_of(label, label + n, [](int32_t v) { return v == 0; });
  if (all_zero && !raised) {
    s->tree.col_priority = model->priorities;
    s->tree.col_priority_owned = 0;
    return 0;
  }
  int32_t* prio = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(n)));
  if (prio == nullptr) return QVERR_NO_MEMORY;
  const int32_t low = *std::min_element(label, label + n);
  for (int32_t j = 0; j < n; ++j)
    prio[j] = label[j] - low + (model->priorities != nullptr ? model->priorities[j] : 0);
  s->tree.col_priority = prio;
  s->tree.col_priority_owned = 1;
  return 0;
}

// With a linear relaxation whose continuous part is integral, integer
// values come out of the LP exact up to round-off: the integrality
// tolerance is tightened for the rest of the search when the model allows.
void tighten_int_tol(BnbState* s) {
  constexpr double kTightIntTol = 1e-9;
  if (s->nonlinear != 0 || s->use_int_zero_tol == 0 || !(s->int_tol > kTightIntTol)) return;
  // The test reads column lengths from the column copy, kept for it only.
  BbLpData& lp = s->lp;
  const bool had_cols = lp.col_matrix != nullptr;
  if (!had_cols && bblpdata_ensure_col_matrix(&lp) != 1) return;
  const int integral =
      bblpdata_continuous_part_integral(&lp, &s->ip, s->model, s->col_lower, s->col_upper);
  if (!had_cols) {
    bblpdata_drop_matrix(&lp.col_matrix);
    lp.has_col_matrix = 0;
  }
  if (integral == 0) return;
  QVsetModelDouParameter(s->model, QV_DPARAM_MIP_INTTOL, kTightIntTol);
  QVsetModelDouParameter(s->model, QV_DPARAM_MIP_RELINTTOL, kTightIntTol);
  s->int_tol = kTightIntTol;
  s->rel_int_tol = kTightIntTol;
}

}  // namespace

void bandb_print_constraint_stats(QuorvModel* model, const BnbState* state) {
  if (model->logDispatch == nullptr || state->print_level < 3) return;
  const ClassCounts c = count_classes(state);
  const int32_t* r = c.record;
  auto u = [](int32_t v) { return static_cast<unsigned>(v); };
  bb_log_text(model, "\nConstraints stat:");
  bb_log_format(model, "\n Num constraints           :%u\n --------------------------:---",
                u(state->lp.nrows));
  bb_log_format(model, "\n GUB constraints           :%u", u(r[0]));
  bb_log_format(model, "\n GLB constraints           :%u", u(r[1]));
  bb_log_format(model, "\n PLANTLOC constraints      :%u", u(r[2]));
  bb_log_format(model, "\n IKNAP constraints         :%u", u(r[5]));
  bb_log_format(model, "\n KNAP constraints          :%u", u(r[6]));
  bb_log_format(model, "\n DISAGG constraints        :%u", u(r[3]));
  bb_log_format(model, "\n SB  constraints           :%u", u(r[4]));
  bb_log_format(model, "\n GKNAP constraints         :%u", u(c.gknap));
  bb_log_format(model, "\n GINVAR constraints        :%u", u(c.ginvar));
  bb_log_format(model, "\n MIXED  constraints        :%u", u(c.mixed));
  bb_log_format(model, "\n CONT constraints          :%u", u(r[8]));
  bb_log_format(model, "\n NLP constraints           :%u\n", u(r[7]));
  if (state->semicont.count != 0) {
    bb_log_text(model, "\nVariables stat:");
    bb_log_format(model, "\n Semicont vars             :%u\n", u(state->semicont.count));
  }
}

int bandb_classify_constraints(BnbState* state) {
  QuorvModel* model = state->model;
  BbLpData& lp = state->lp;
  if (state->ip.nint > 0) {
    // The priority source: the model's own priorities as they are, or group
    // labels that the row classes start and the row groups refine.
    const bool model_prio = state->tree.branch_prio == 2;
    std::vector<int32_t> groups;
    if (model_prio) {
      if (state->tree.col_priority_owned != 0) std::free(state->tree.col_priority);
      state->tree.col_priority = model->priorities;
      state->tree.col_priority_owned = 0;
    }

    // Activities and row classes.
    const int rc = bandb_classify_root_rows(state);
    if (rc != 0) return rc;
    if (!model_prio) {
      // The classifier left its column labels behind the binary-to-row table
      // of the work array.
      const int32_t* marks = state->work_i32 + state->ip.nint;
      groups.assign(marks, marks + lp.ncols);
    }

    MipSolution* rec = model->mipsol;
    MipSolution* user_rec = state->user_model != nullptr ? state->user_model->mipsol : nullptr;
    if (rec != nullptr && state->inner_depth == 0) {
      const ClassCounts c = count_classes(state);
      std::memcpy(rec->rowClassCounts, c.record, sizeof(c.record));
      if (user_rec != nullptr) std::memcpy(user_rec->rowClassCounts, c.record, sizeof(c.record));
    }

    // The column classes read the column copy, which the search does not
    // keep: it lives for this analysis only.
    const bool had_cols = lp.col_matrix != nullptr;
    if (!had_cols && bblpdata_ensure_col_matrix(&lp) != 1) return QVERR_NO_MEMORY;
    int result = 0;
    if (bblpdata_classify_columns(model, &lp, lp.col_class, lp.row_type, state->ip.col_to_int,
                                  nullptr, state->col_lower, state->col_upper, 0, model->rhs,
                                  nullptr) != 0)
      result = QVERR_INTERNAL;
    if (result == 0) {
      std::vector<int32_t> marks(static_cast<size_t>(lp.ncols) + 1, 0);
      const int32_t pairs =
          bblpdata_find_semicontinuous(model, &lp, &state->ip, state->col_lower, state->col_upper,
                                       model->rhs, &state->semicont, marks.data());
      if (rec != nullptr) rec->semicontCount = pairs;
      if (user_rec != nullptr) user_rec->semicontCount = pairs;
      if (rec != nullptr && state->inner_depth == 0) bandb_print_constraint_stats(model, state);
      bblpdata_mark_bigm_columns(&lp, &state->ip, std::max(state->bigm_for_int_tol, 10000.0),
                                 state->col_lower, state->col_upper, model->rhs,
                                 state->work_i32);
      bandb_mark_linearized_columns(state);
      result = number_set_rows(state);
    }
    if (result == 0) result = make_tight_rows_equal(state);
    if (result == 0) result = mark_implied_integers(state);
    if (result == 0) {
      scan_continuous_objective(state);
      set_objective_grid(state);
    }
    if (result == 0 && !model_prio) result = derive_priorities(state, &groups);
    // A granular objective lets the knapsack rows propose a first point or
    // cutoff; what the incumbent handler reports stays with the search's
    // next progress check.
    if (result == 0 && state->obj_step_divisor > 0.0) {
      int incumbent_flag = 0;
      result = bandb_knapsack_row_heuristic(state, &incumbent_flag);
    }
    if (!had_cols) {
      bblpdata_drop_matrix(&lp.col_matrix);
      lp.has_col_matrix = 0;
    }
    if (result != 0) return result;
  }
  if (state->use_cutoff_obj > 0)
    state->cutoff = std::min(state->cutoff, state->cutoff_obj * lp.sense_mult);
  tighten_int_tol(state);
  return cutpool_build_row_class_lists(&state->cuts.row_lists, &lp, model->rhs);
}
