// Boxes, box loads, objective intervals and objective rows of the local
// re-solves, and the normalizations of column bounds.
#include "gopbbman_reopt_box.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "clib/global/gop_tol.h"
#include "clib/nlp/instr_data.h"
#include "clib/nlp/interval.h"
#include "clib/base/nlp_params.h"
#include "clib/global/linearz_build.h"
#include "clib/nlpsolve/coi_layer.h"
#include "gopbbman_bounds.h"
#include "gopbbman_box_measure.h"
#include "gopbbman_box_store.h"
#include "gopbbman_eval.h"
#include "quorv.h"

namespace {

// Builds the box for a local re-solve, writes it into a working model and measures the objective
// at the point that comes back. A box is made first from a reference point and the model's bounds,
// then loaded, which rounds integer bounds and moves the start point inside them. Bounds, types
// and start values live both in the model's columns and in its instruction record, and the
// loading, cut and clamping code changes the two together so that they describe the same problem.
// After a solve, the interval routine evaluates the objective and rows over a small box around the
// solution instead of relying on one floating-point value.
constexpr int kRefineRounds = 6;

QuorvModel* root_of(QuorvModel* m) { return m->gopRoot != nullptr ? m->gopRoot : m; }

// Integer rounding of a reference value for a fixed integer column.
double round_fixed(double c, double t) {
  double p = 0.0;
  const double f = std::modf(c, &p);
  if (std::fabs(f) >= t) {
    if (c > 0 && f > 0.5) return p + 1;
    if (c < 0 && std::fabs(f) > 0.5) return p - 1;
    return p;
  }
  return std::trunc(c > 0 ? c + t : c - t);
}

const double* chosen_point(const QuorvModel* x, int32_t kind) {
  if (kind == 2) return x->gopsol != nullptr ? x->gopsol->x : nullptr;
  if (kind == 1) return x->mipsol != nullptr ? x->mipsol->x : nullptr;
  return x->sol != nullptr ? x->sol->x : nullptr;
}

int modify_bound(QuorvModel* r, int32_t j, double* current, double value, bool upper) {
  // An unchanged bound skips the library call; the comparison is exact.
  if (*current == value) return QVERR_OK;
  const int rc = upper ? QVmodifyUpperBounds(r, 1, &j, &value) : QVmodifyLowerBounds(r, 1, &j, &value);
  return rc;
}

int set_type(QuorvModel* r, int32_t j, char type) {
  // A model without a type array counts as all continuous.
  const char current = r->colTypes != nullptr ? r->colTypes[j] : 'C';
  if (current == type) return QVERR_OK;
  return QVmodifyVariableType(r, 1, &j, &type);
}

}  // namespace

int gopbbman_reopt_box(QuorvModel* x, GopBoxStore* box, int32_t pointFlag, double w, int32_t kind) {
  // Kind 6 takes bounds, types and the solution record from the root, but the start point used
  // below still comes from x.
  QuorvModel* r = kind == GOP_REOPT_FIX_INT_ROOT ? root_of(x) : x;
  const double t = r->GOPPam->fltTol;
  const VariableTable& vr = r->instr->variables;
  const int32_t n = std::min(std::min(vr.count, box->n), r->numCols);
  const double* ref = nullptr;
  if (pointFlag == 1 && r->mipsol != nullptr) ref = r->mipsol->x;
  if (pointFlag == 0 && r->sol != nullptr) ref = r->sol->x;
  const bool fromStart = kind == 4 || kind == 5 || kind == 6;
  const VariableTable& vx = x->instr->variables;
  for (int32_t i = 0; i < n; ++i) {
    const double l = r->lower[i];
    const double u = r->upper[i];
    // Choice of the centre, later lines overriding earlier ones: midpoint of the bounds, the
    // solution value, x's start point for kinds 4 to 6, and last the common value of a fixed
    // column.
    double c = (l + u) / 2;
    if (ref != nullptr) c = ref[i];
    if (fromStart && x->startPoint != nullptr && i < x->numCols) c = x->startPoint[i];
    if (l == u) c = l;
    double& lo = box->lower[i];
    double& hi = box->upper[i];
    const char type = r->colTypes != nullptr ? r->colTypes[i] : 'C';
    // With pointFlag 1 an integer column is fixed at its rounded reference value before the kind
    // is looked at, so this holds even for the kinds that otherwise keep the box or copy the
    // bounds.
    if (pointFlag == 1 && type != 'C') {
      c = round_fixed(c, t);
      lo = hi = c;
    } else {
      // The half width is relative for large values and absolute for small ones: w = 1e-6 gives
      // 2e-4 at c = 200 and 1e-6 at c = 0.3.
      const double d = w * std::max(1.0, std::fabs(c));
      const bool instrInt = i < vx.count && vx.types != nullptr && vx.types[i] != 'C';
      switch (kind) {
        case GOP_REOPT_ROOT:
          lo = l;
          hi = u;
          break;
        case GOP_REOPT_AROUND:
        case GOP_REOPT_AROUND_START:
          if (c >= l && c <= u) {
            lo = std::max(l, c - d);
            hi = std::min(u, c + d);
          } else {
            // A centre outside the bounds gets an unclipped box. Kind 1 is intersected with the
            // bounds further down, kind 4 is not.
            lo = c - d;
            hi = c + d;
          }
          break;
        case GOP_REOPT_SHRINK:
          // This kind reads the box's previous contents, so the box must already be filled. A
          // centre outside it leaves the column's interval unchanged.
          if (instrInt) c = gopbbman_round_half_away(c);
          if (c >= lo && c <= hi) {
            lo = std::max(lo, c - d);
            hi = std::min(hi, c + d);
          }
          break;
        case GOP_REOPT_FIX_INT:
        case GOP_REOPT_FIX_INT_ROOT:
          if (instrInt) {
            c = gopbbman_round_half_away(c);
            lo = hi = c;
          } else {
            lo = l;
            hi = u;
          }
          break;
        default:
          break;
      }
      if (kind == GOP_REOPT_ROOT || kind == GOP_REOPT_AROUND) {
        double a = lo;
        double b = hi;
        // Any result other than 0 leaves the interval as the switch made it.
        if (opm_interval_intersect(lo, hi, l, u, &a, &b) == 0) {
          lo = a;
          hi = b;
        }
      }
    }
    // A centre outside the final interval, or a NaN one, fails the comparison and is replaced by
    // the midpoint.
    box->point[i] = (c >= lo && c <= hi) ? c : (lo + hi) / 2;
  }
  box->mptype[0] = GOP_BOX_FRESH;
  return QVERR_OK;
}

int gopbbman_load_box(QuorvModel* r, GopBoxStore* box, const char* types, int32_t count,
                      int32_t mode) {
  VariableTable& v = r->instr->variables;
  if (count >= 0) v.integerCount = count;
  // The type array may now be the very one this loop rewrites. That works because each column's
  // type is read before its own entry is changed.
  if (types == nullptr) types = v.types;
  const int32_t n = std::min(std::min(v.count, box->n), r->numCols);
  int rc = QVERR_OK;
  for (int32_t i = 0; i < n && rc == QVERR_OK; ++i) {
    double lo = box->lower[i];
    double hi = box->upper[i];
    double p = box->point[i];
    const char type = types != nullptr ? types[i] : 'C';
    if (v.integerCount >= 1 && type != 'C') {
      if (mode != 0) {
        // Inward rounding with a small tolerance: [0.2, 3.7] becomes [1, 3]. An interval without
        // an integer, such as [2.3, 2.6], would become [3, 2] and is therefore kept as it was.
        const double a = std::ceil(lo - GOP_ROUND_TOL);
        const double b = std::floor(hi + GOP_ROUND_TOL);
        if (!(b < a)) {
          lo = a;
          hi = b;
        }
      }
      // A point outside by less than the tolerance snaps to the nearer bound and the box keeps its
      // point status. One further out, or NaN, is replaced and the status is lowered.
      if (lo - GOP_ROUND_TOL < p && p < lo) {
        p = lo;
      } else if (hi < p && p < hi + GOP_ROUND_TOL) {
        p = hi;
      } else if (p < lo || p > hi || std::isnan(p)) {
        const double m = (lo + hi) / 2;
        // In a wide interval the midpoint is truncated: [2, 7] gives 4. At width 1 or less an end
        // is taken, the upper one on a tie, so [0, 1] gives 1.
        if (hi - lo > 1)
          p = std::trunc(m);
        else
          p = hi - m <= m - lo ? hi : lo;
        box->mptype[0] = gopbbman_lower_point_status(box->mptype[0]);
      }
      // The adjusted values go back into the box too, so the caller's box matches what the model
      // was given.
      box->lower[i] = lo;
      box->upper[i] = hi;
      box->point[i] = p;
    }
    v.lower[i] = lo;
    v.upper[i] = hi;
    if (v.start != nullptr) v.start[i] = p;
    rc = modify_bound(r, i, &r->lower[i], lo, false);
    if (rc == QVERR_OK) rc = modify_bound(r, i, &r->upper[i], hi, true);
    if (r->startPoint != nullptr) r->startPoint[i] = p;
    if (rc != QVERR_OK || v.integerCount < 1 || type == 'C') continue;
    if (lo == hi) {
      // A fixed integer column is solved as a continuous one.
      if (mode == 2) {
        if (type == 'B') {
          v.types[i] = 'C';
          rc = set_type(r, i, 'C');
        }
      } else {
        v.types[i] = 'C';
        rc = set_type(r, i, 'C');
        v.integerCount -= 1;
      }
    } else {
      v.types[i] = type;
      // The model column stays binary only with bounds of exactly 0 and 1; otherwise it is passed
      // as continuous while the variable record keeps 'B'.
      const bool unit = r->lower[i] == 0.0 && r->upper[i] == 1.0;
      rc = set_type(r, i, type == 'B' && !unit ? 'C' : type);
    }
  }
  return rc;
}

int gopbbman_objective_interval(QuorvModel* x, double* hi, double* lo, int32_t kind,
                                int32_t refine) {
  const GopParamBlock* p = x->GOPPam;
  const double t = p->fltTol;
  const double o = p->optTol;
  double step = t * 0.1;
  const double* pt = chosen_point(x, kind);
  const int32_t n = std::max(x->numCols, x->instr->variables.count);
  if (pt == nullptr) return QVERR_NOT_AVAILABLE;
  std::vector<double> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) {
    // Variables beyond the model's columns have no solution value and take their start value.
    const double v = j < x->numCols ? pt[j] : x->instr->variables.start[j];
    a[static_cast<size_t>(j)] = v;
    b[static_cast<size_t>(j)] = v;
  }
  double value = 0.0;
  int rc = QVexecuteInstruct(x, 1, 0, 0, 0, 0, 0, a.data(), nullptr, nullptr, &value, nullptr,
                             nullptr, nullptr);
  if (rc != QVERR_OK) return rc;
  // Until a round completes, the interval to fall back on is the plain evaluated value.
  double keepLo = value;
  double keepHi = value;
  if (refine != 0) {
    const CodeBuffer& c = x->instr->constraints;
    // Each round measures the objective over the current box, then tests the rows. The box grows
    // while a row is violated or cannot be evaluated, up to six times.
    for (int round = 0; round < kRefineRounds; ++round) {
      double l = 0.0;
      double h = 0.0;
      if (!gopbbman_row_range(x, GOP_LIST_OBJECTIVE, 0, a.data(), b.data(), &l, &h))
        return QVERR_NUMERIC;
      // Once the objective's range exceeds a tenth of optTol the box has become too wide to be
      // useful, and the previous round's interval is returned.
      if (std::fabs(gopbbman_scaled_diff(p->optChkMd, l, h, t)) > o * 0.1) {
        if (hi != nullptr) *hi = keepHi;
        if (lo != nullptr) *lo = keepLo;
        return QVERR_OK;
      }
      keepLo = l;
      keepHi = h;
      bool violated = false;
      for (int32_t j = 0; j < c.rowCount && !violated; ++j) {
        double rl = 0.0;
        double rh = 0.0;
        violated = !gopbbman_row_range(x, GOP_LIST_CONSTRAINTS, j, a.data(), b.data(), &rl, &rh) ||
                   gopbbman_range_violates(c.kind[j], rl, rh, 0.0, 0.0);
      }
      if (!violated) break;
      // The step starts at a tenth of fltTol, so the first widening uses fltTol itself. With
      // fltTol 1e-6 and a value of 50 the sides move by 5e-5, then by a further 5e-4. Values of
      // size 1 or less move by at least fltTol, so a zero also gets some width.
      step *= 10;
      for (int32_t j = 0; j < n; ++j) {
        const double v = std::fabs(pt != nullptr && j < x->numCols ? pt[j] : a[static_cast<size_t>(j)]);
        const double d = v > 1 ? v * step : std::max(t, v * step);
        a[static_cast<size_t>(j)] -= d;
        b[static_cast<size_t>(j)] += d;
      }
    }
  }
  // Reached without refinement, when no row is violated, or after the last widening; the range is
  // taken over the box as it now stands.
  double l = 0.0;
  double h = 0.0;
  if (!gopbbman_row_range(x, GOP_LIST_OBJECTIVE, 0, a.data(), b.data(), &l, &h))
    return QVERR_NUMERIC;
  if (hi != nullptr) *hi = h;
  if (lo != nullptr) *lo = l;
  return QVERR_OK;
}

int gopbbman_add_objective_cuts(QuorvModel* x, double s, double upper, double lower, int32_t flag) {
  if (flag != -1) return QVERR_OK;
  std::vector<int> cols;
  std::vector<double> vals;
  for (int32_t j = 0; j < x->numCols; ++j)
    if (x->objCoef != nullptr && x->objCoef[j] != 0.0) {
      cols.push_back(j);
      vals.push_back(x->objCoef[j]);
    }
  const double tol = x->NLPPam->NLP_FEASTOL;
  // upper and lower are in minimization form. For s = -1, an upper of -90 becomes the row
  // objective >= 90 - tol, and a lower of -100 becomes objective <= 100 + tol.
  const char t1 = s > 0 ? 'L' : 'G';
  const char t2 = s > 0 ? 'G' : 'L';
  InstructionData* d = x->instr;
  // Adds one row in both forms, keeping instruction rows and matrix rows in step. The instruction
  // row subtracts m within its code; the matrix row moves the objective's constant to the right
  // side, so m = 12 with a constant of 5 gives 7.
  const auto add = [&](double m, char type) {
    CodeBuffer* cons = &d->constraints;
    int rc = linearz_list_copy_range(&d->objective, cons, d->objective.start[0],
                                     d->objective.end[0]);
    if (rc == QVERR_OK) rc = linearz_push_number(cons, &d->numbers, m);
    if (rc == QVERR_OK) rc = linearz_list_append(cons, EP_MINUS, 0);
    if (rc == QVERR_OK) rc = linearz_end_row(cons, type);
    if (rc != QVERR_OK) return rc;
    const int starts[] = {0, static_cast<int>(cols.size())};
    const double rhs = m - x->objConst;
    return QVaddConstraints(x, 1, &type, nullptr, starts, vals.data(), cols.data(), &rhs);
  };
  int rc = QVERR_OK;
  // An infinite limit adds no row.
  if (upper < MODEL_NUMBER_INFINITY) rc = add(s * (upper + tol), t1);
  if (rc == QVERR_OK && lower > -MODEL_NUMBER_INFINITY) rc = add(s * (lower - tol), t2);
  return rc;
}

int gopbbman_clamp_binary_bounds(QuorvModel* model) {
  VariableTable& v = model->instr->variables;
  for (int32_t j = 0; j < v.count; ++j) {
    if (v.types == nullptr || v.types[j] != 'B') continue;
    v.lower[j] = std::max(v.lower[j], 0.0);
    v.upper[j] = std::min(v.upper[j], 1.0);
    if (j < model->numCols) {
      model->lower[j] = std::max(model->lower[j], 0.0);
      model->upper[j] = std::min(model->upper[j], 1.0);
    }
  }
  return QVERR_OK;
}

int gopbbman_open_infinite_bounds(QuorvModel* model) {
  for (int32_t j = 0; j < model->numCols; ++j) {
    // A column whose lower bound is itself beyond 1e10 keeps its finite upper bound; the test for
    // the lower side mirrors this.
    if (model->upper[j] >= COI_INFINITY && model->lower[j] <= 1e10)
      model->upper[j] = MODEL_NUMBER_INFINITY;
    if (model->lower[j] <= -COI_INFINITY && model->upper[j] >= -1e10)
      model->lower[j] = -MODEL_NUMBER_INFINITY;
  }
  return QVERR_OK;
}

int gopbbman_intersect_model_bounds(QuorvModel* model) {
  const VariableTable& v = model->instr->variables;
  for (int32_t j = 0; j < model->numCols && j < v.count; ++j) {
    // The tighter of the two bounds wins on each side, which also brings back a finite limit after
    // the bounds were opened for a local solve.
    model->lower[j] = std::max(model->lower[j], v.lower[j]);
    model->upper[j] = std::min(model->upper[j], v.upper[j]);
  }
  return QVERR_OK;
}
