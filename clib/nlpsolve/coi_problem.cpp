/*
 * Reads a model through the registered callbacks, checks it and turns it from columns into rows,
 * then serves values, derivatives and second derivatives at the points a solver asks for. The
 * reading step must succeed first, since the other methods index the arrays it fills without
 * checking them again. The Hessian's kind and pattern are settled next, and later Hessian calls
 * write their values in that pattern's order. The evaluation paths share one record of the last
 * point announced to the callbacks and one scratch vector of derivatives, which holds the row
 * called last.
 */
#include "clib/nlpsolve/coi_problem.h"
#include "clib/base/model_numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <new>

namespace {

// A row whose nonlinear columns exceed this count gets no dense block from
// unit directions (its block would cost this squared per Hessian); the
// solve then approximates second derivatives.
constexpr int kDirectionalBlockLimit = 400;
// Doublings of the step along a ray: from a step of 1e-40 they reach 1e20.
constexpr int kRaySteps = 200;

// Both numbers are passed every time; a format with a single %d ignores the second. Text beyond
// 159 characters is cut off.
std::string format_line(const char* fmt, int a, int b = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

}  // namespace

// Cuts the line into blank-padded records of kCoiMessageRecord characters, one callback each: 300
// characters go out as 133, 133 and 34. The test stands at the loop's end, so an empty line still
// sends one blank record of length 0.
void CoiProblem::say(const std::string& line) const {
  if (ctl_.message == nullptr) return;
  char record[kCoiMessageRecord];
  size_t pos = 0;
  do {
    size_t len = std::min(line.size() - pos, static_cast<size_t>(kCoiMessageRecord));
    std::fill(record, record + kCoiMessageRecord, ' ');
    std::copy(line.begin() + pos, line.begin() + pos + len, record);
    int llen = static_cast<int>(len);
    ctl_.message(1, 1, 1, &llen, ctl_.usrmem, record);
    pos += len;
  } while (pos < line.size());
}

// The row comes in 0-based and goes out in the caller's numbering. The text handed over lives only
// until the callback returns.
void CoiProblem::error_message(int row, const char* text) const {
  if (ctl_.errmsg == nullptr) return;
  std::string t(text);
  ctl_.errmsg(row + ctl_.base, -1, -1, static_cast<int>(t.size()), ctl_.usrmem, t.c_str());
}

// Returns 0 or kCoiSetupFault, with a message naming the first fault found. The sizes are checked
// before any array is allocated from them.
int CoiProblem::read() {
  n = ctl_.numvar;
  m = ctl_.numcon;
  int nz = ctl_.numnz;
  const int base = ctl_.base;
  if (n < 0 || m < 1 || nz < 0 || ctl_.readmatrix == nullptr || ctl_.status == nullptr ||
      ctl_.solution == nullptr) {
    say("The control vector lacks sizes or the matrix, status or solution routine.");
    return kCoiSetupFault;
  }
  obj = ctl_.objcon - base;
  if (obj < 0 || obj >= m) {
    say("The objective row is not a row of the model.");
    return kCoiSetupFault;
  }
  if (ctl_.numnlnz > nz || (ctl_.numnlnz > 0 && ctl_.fdeval == nullptr)) {
    say("Nonlinear entries are declared but cannot be evaluated.");
    return kCoiSetupFault;
  }
  // With this factor the objective is minimized in either direction: sigma times its value falls
  // as the model improves. A maximized objective that rises from 5 to 7 goes from -5 to -7.
  sigma = ctl_.optdir == 1 ? -1.0 : 1.0;
  lower.assign(n, -MODEL_NUMBER_INFINITY);
  upper.assign(n, MODEL_NUMBER_INFINITY);
  start.assign(n, 0.0);
  // The -1 fills make an array the reader left untouched fail the checks below: it is neither a
  // valid column start nor, after the base is taken off, a valid row. The row types are filled
  // with -1 for the same reason.
  std::vector<int> vsta(n, 0), esta(m, 0), colsta(static_cast<size_t>(n) + 1, -1), rowno(nz, -1),
      nlflag(nz, 0);
  std::vector<double> val(nz, 0.0);
  rhs.assign(m, 0.0);
  type.assign(m, -1);
  if (ctl_.readmatrix(lower.data(), start.data(), upper.data(), vsta.data(), type.data(),
                      rhs.data(), esta.data(), colsta.data(), rowno.data(), val.data(),
                      nlflag.data(), n, m, nz, ctl_.usrmem) != 0) {
    say("The model could not be read.");
    return kCoiSetupFault;
  }
  // Checks, in the order of the arrays.
  if (colsta[0] != base || colsta[n] != nz + base) {
    say(format_line("Column starts must run from %d to the number of entries.", base));
    return kCoiSetupFault;
  }
  for (int j = 0; j < n; ++j) {
    if (colsta[j + 1] < colsta[j]) {
      say(format_line("Column start of column %d is below the one before.", j + 1 + base));
      return kCoiSetupFault;
    }
    // NaN has to be caught here: every later comparison with it is false, so it would pass the
    // bound tests. A bound may be infinite, a start value may not.
    if (!(std::isfinite(start[j]) && !std::isnan(lower[j]) && !std::isnan(upper[j]))) {
      say(format_line("Column %d has an undefined bound or start value.", j + base));
      return kCoiSetupFault;
    }
    if (lower[j] <= -opt_.rtmaxv) lower[j] = -MODEL_NUMBER_INFINITY;
    if (upper[j] >= opt_.rtmaxv) upper[j] = MODEL_NUMBER_INFINITY;
    if (lower[j] > upper[j]) {
      say(format_line("Column %d has its lower bound above its upper bound.", j + base));
      return kCoiSetupFault;
    }
  }
  for (int i = 0; i < m; ++i) {
    if (type[i] < 0 || type[i] > 3) {
      say(format_line("Row %d has type %d, which is not a row type.", i + base, type[i]));
      return kCoiSetupFault;
    }
    if (!std::isfinite(rhs[i])) {
      say(format_line("Row %d has a right-hand side that is not finite.", i + base));
      return kCoiSetupFault;
    }
  }
  // Holds for each row the last column that named it, so a row given twice in one column shows up
  // without clearing the array between columns.
  std::vector<int> seen(m, -1);
  int nonlinear = 0;
  for (int j = 0; j < n; ++j) {
    for (int k = colsta[j] - base; k < colsta[j + 1] - base; ++k) {
      int r = rowno[k] - base;
      if (r < 0 || r >= m || seen[r] == j) {
        say(format_line("Column %d has a row number out of range or twice: %d.", j + base, rowno[k]));
        return kCoiSetupFault;
      }
      seen[r] = j;
      if (nlflag[k] != 0 && nlflag[k] != 1) {
        say(format_line("Column %d has a nonlinear flag other than 0 or 1.", j + base));
        return kCoiSetupFault;
      }
      if (!std::isfinite(val[k])) {
        say(format_line("Column %d has a value that is not finite.", j + base));
        return kCoiSetupFault;
      }
      nonlinear += nlflag[k];
    }
  }
  // The earlier test for a missing evaluation routine relied on the declared count. Agreement here
  // ensures that no nonlinear row exists when zero were declared and the routine is null.
  if (nonlinear != ctl_.numnlnz) {
    say(format_line("The matrix has %d nonlinear entries, %d were declared.", nonlinear,
                    ctl_.numnlnz));
    return kCoiSetupFault;
  }
  // Transpose into rows; within a row the columns ascend.
  row_start.assign(static_cast<size_t>(m) + 1, 0);
  // Counts go one place up so that the running sum turns them into starts: rows of 2, 0 and 3
  // entries give 0, 2, 0, 3 and then 0, 2, 2, 5.
  for (int k = 0; k < nz; ++k) row_start[rowno[k] - base + 1]++;
  for (int i = 0; i < m; ++i) row_start[i + 1] += row_start[i];
  row_col.resize(nz);
  row_value.resize(nz);
  row_nl.resize(nz);
  // The next free place of each row, kept apart so that row_start stays intact while the entries
  // are dealt out.
  std::vector<int> fill(row_start.begin(), row_start.end() - 1);
  for (int j = 0; j < n; ++j) {
    for (int k = colsta[j] - base; k < colsta[j + 1] - base; ++k) {
      int p = fill[rowno[k] - base]++;
      row_col[p] = j;
      row_value[p] = val[k];
      row_nl[p] = static_cast<char>(nlflag[k]);
    }
  }
  // nl_col keeps the caller's base because slices of it go straight to the callbacks, while
  // row_col is 0-based. Code that indexes by nl_col must take the base off first.
  nl_start.assign(static_cast<size_t>(m) + 1, 0);
  nl_col.clear();
  for (int i = 0; i < m; ++i) {
    for (int p = row_start[i]; p < row_start[i + 1]; ++p)
      if (row_nl[p]) nl_col.push_back(row_col[p] + base);
    nl_start[i + 1] = static_cast<int>(nl_col.size());
    if (nl_start[i + 1] > nl_start[i]) nl_rows.push_back(i);
  }
  value.assign(m, 0.0);
  jac.assign(nz, 0.0);
  dense_.assign(n, 0.0);
  return 0;
}

// With fvinclin set, the callback's value of a nonlinear row already includes the linear terms, so
// the answer is 0 to avoid adding them twice. A purely linear row is summed here in either case,
// as no callback evaluates it.
double CoiProblem::linear_part(int i, const double* x) const {
  double linear = 0.0;
  if (nl_start[i + 1] == nl_start[i] || !ctl_.fvinclin) {
    for (int p = row_start[i]; p < row_start[i + 1]; ++p)
      if (!row_nl[p]) linear += row_value[p] * x[row_col[p]];
  }
  return linear;
}

// Derivatives land in dense_ by column and must be used before the next call overwrites them.
// Clearing the flag tells the rows after this one that the point is unchanged.
int CoiProblem::call_row(int i, const double* x, int mode, int* fresh, double* g) {
  int errcnt = 0;
  const int nj = nl_start[i + 1] - nl_start[i];
  ctl_.fdeval(x, g, dense_.data(), i + ctl_.base, nl_col.data() + nl_start[i], mode, 0, &errcnt,
              *fresh, n, nj, ctl_.usrmem);
  *fresh = 0;
  return errcnt;
}

// Values only, without touching value, jac or the error count, so a trial point leaves the
// solver's state alone. It does move the record of the last announced point. On false, out is only
// partly filled.
bool CoiProblem::quiet_values(const double* x, std::vector<double>& out) {
  out.assign(m, 0.0);
  int fresh = newpt(x);
  for (int i = 0; i < m; ++i) {
    const double linear = linear_part(i, x);
    if (nl_start[i + 1] == nl_start[i]) {
      out[i] = linear;
      continue;
    }
    double g = 0.0;
    if (call_row(i, x, 1, &fresh, &g) != 0 || !std::isfinite(g)) return false;
    out[i] = g + linear;
  }
  return true;
}

// Follows x + t*d with t = 2, 4, 8 and so on, and succeeds once the minimized objective falls
// below -rtmaxv at a feasible point. For objective x from 0 with d = -1, no lower bound and rtmaxv
// 1e20, that is t = 2^67, about 1.5e20. found is written only on success.
bool CoiProblem::runs_off(const double* x, const double* d, std::vector<double>& found) {
  double last = 0.0;
  bool have_last = false;
  double t = 1.0;
  ray_x_.resize(n);
  for (int step = 0; step < kRaySteps; ++step) {
    t *= 2.0;
    // A column that reaches a bound stays there while the others go on.
    for (int j = 0; j < n; ++j) {
      const double v = x[j] + t * d[j];
      if (std::isnan(v)) return false;
      ray_x_[j] = std::clamp(v, lower[j], upper[j]);
    }
    if (!quiet_values(ray_x_.data(), ray_value_)) return false;
    for (int r = 0; r < m; ++r) {
      if (r == obj) continue;
      const double v = ray_value_[r], b = rhs[r];
      const double viol = type[r] == 1   ? b - v
                          : type[r] == 2 ? v - b
                          : type[r] == 0 ? std::fabs(v - b)
                                         : 0.0;
      if (viol > opt_.rtnwmi) return false;
    }
    const double f = sigma * (ray_value_[obj] - rhs[obj]);
    // Written as a negation so that NaN also ends the search. An objective that stands still, as
    // when all moving columns sit at their bounds, ends it too.
    if (have_last && !(f < last)) return false;
    if (f < -opt_.rtmaxv) {
      found = ray_x_;
      return true;
    }
    last = f;
    have_last = true;
  }
  return false;
}

// Answers 1 once per change of point and records the point, so the answer must reach the next
// callback; asking again at the same point gives 0. This is separate from eval_x, which tells
// whether stored values can be reused.
int CoiProblem::newpt(const double* x) {
  if (have_last_ && std::equal(x, x + n, last_x_.begin())) return 0;
  last_x_.assign(x, x + n);
  have_last_ = true;
  return 1;
}

// At most one message and one error are counted per row, the first that applies. Only the row's
// own nonlinear columns of dense_ are read, as other places may hold leftovers of earlier rows.
bool CoiProblem::check_row(int r, int errcnt, double g, bool jacobian) {
  const char* what = nullptr;
  if (errcnt != 0) {
    what = "Function evaluation error";
  } else if (!std::isfinite(g)) {
    what = "Function value is not a finite number";
  } else if (jacobian) {
    for (int p = nl_start[r]; p < nl_start[r + 1]; ++p) {
      double d = dense_[nl_col[p] - ctl_.base];
      if (!std::isfinite(d) || std::fabs(d) > opt_.rtmaxj) {
        what = "Derivative is not finite or too large";
        break;
      }
    }
  }
  if (what == nullptr) return true;
  ++errors_;
  error_message(r, what);
  return false;
}

bool CoiProblem::evaluate(const double* x, bool jacobian) {
  bool same = have_values && std::equal(x, x + n, eval_x.begin());
  if (same && (have_jac || !jacobian)) return true;
  // At a point whose values are known only the derivatives are asked for.
  const bool derivatives_only = same && jacobian;
  eval_x.assign(x, x + n);
  // Dropped before the first row is evaluated, so that a failure midway cannot leave half-updated
  // arrays marked as valid.
  have_values = have_jac = false;
  bool ok = true;
  int mode = derivatives_only ? 2 : jacobian ? 3 : 1;
  // The first row evaluated hears whether the point is new; the rows after
  // it are at the same point (one comparison of the point, not one per row).
  int fresh = newpt(x);
  for (int i = 0; i < m; ++i) {
    const double linear = linear_part(i, x);
    if (nl_start[i + 1] == nl_start[i]) {
      value[i] = linear;
      continue;
    }
    double g = 0.0;
    const int errcnt = call_row(i, x, mode, &fresh, &g);
    // In mode 2 the value is not asked for, so it is rebuilt from the stored one for the check and
    // the store below.
    if (derivatives_only) g = value[i] - linear;
    if (!check_row(i, errcnt, g, jacobian)) {
      // The loop goes on after a failure so that every bad row at this point is reported and
      // counted.
      ok = false;
      continue;
    }
    value[i] = g + linear;
    if (jacobian) {
      // Only nonlinear positions are written; the coefficients of linear entries are in row_value.
      for (int p = row_start[i]; p < row_start[i + 1]; ++p)
        if (row_nl[p]) jac[p] = dense_[row_col[p]];
    }
  }
  if (!ok) return false;
  have_values = true;
  have_jac = jacobian;
  return true;
}

// Tries the Lagrangian routine first, then unit directions row by row, and otherwise leaves the
// kind at kApproximate with an empty pattern. It needs the rows and start point that read() fills.
void CoiProblem::prepare_hessian() {
  hess_kind = CoiHessian::kApproximate;
  hess_row.clear();
  hess_col.clear();
  lagr_hr_.clear();
  lagr_hc_.clear();
  if (nl_rows.empty()) return;
  const int base = ctl_.base;
  if (ctl_.lagr2d != nullptr) {
    int nodrv = 0, count = ctl_.num2d;
    std::vector<double> u(m, 0.0);
    if (count <= 0) ctl_.lagr2d(start.data(), u.data(), nullptr, nullptr, nullptr, &nodrv, n, m, &count, 1, ctl_.usrmem);
    if (nodrv == 0 && count >= 0) {
      lagr_row_.assign(count, 0);
      lagr_col_.assign(count, 0);
      if (count > 0)
        ctl_.lagr2d(start.data(), u.data(), lagr_row_.data(), lagr_col_.data(), nullptr, &nodrv,
                    n, m, &count, 2, ctl_.usrmem);
      bool valid = nodrv == 0;
      for (int k = 0; valid && k < count; ++k) {
        int r = lagr_row_[k] - base, c = lagr_col_[k] - base;
        if (r < 0 || r >= n || c < 0 || c >= n) valid = false;
        // Entries are turned into the lower triangle: (2, 5) is kept as (5, 2).
        if (r < c) std::swap(r, c);
        lagr_row_[k] = r;
        lagr_col_[k] = c;
      }
      if (valid) {
        hess_kind = CoiHessian::kLagrangian;
        hess_row = lagr_row_;
        hess_col = lagr_col_;
        lagr_hr_.resize(hess_row.size());
        lagr_hc_.resize(hess_col.size());
        for (size_t k = 0; k < hess_row.size(); ++k) {
          lagr_hr_[k] = hess_row[k] + base;
          lagr_hc_[k] = hess_col[k] + base;
        }
        return;
      }
    }
  }
  if (ctl_.dir2d == nullptr) return;
  for (int r : nl_rows)
    if (nl_start[r + 1] - nl_start[r] > kDirectionalBlockLimit) return;
  // One probe tells whether the routine gives second derivatives at all.
  dir_.assign(n, 0.0);
  d2_.assign(n, 0.0);
  int r0 = nl_rows.front();
  int c0 = nl_col[nl_start[r0]] - base;
  dir_[c0] = 1.0;
  int nodrv = 0;
  ctl_.dir2d(start.data(), dir_.data(), d2_.data(), r0 + base, nl_col.data() + nl_start[r0],
             newpt(start.data()), &nodrv, n, nl_start[r0 + 1] - nl_start[r0], ctl_.usrmem);
  dir_[c0] = 0.0;
  if (nodrv != 0) return;
  // Maps a pair of columns to its place in the value array, so rows that share a pair add into one
  // place. Rows on columns {0, 2} and {2, 3} give (0,0), (2,0), (2,2), (3,2), (3,3) the places 0
  // to 4, with (2,2) used by both.
  std::map<std::pair<int, int>, int> slot;
  dir_slot_start_.assign(1, 0);
  dir_slot_.clear();
  for (int r : nl_rows) {
    const int* cols = nl_col.data() + nl_start[r];
    int p = nl_start[r + 1] - nl_start[r];
    for (int a = 0; a < p; ++a) {
      for (int b = 0; b < p; ++b) {
        int ca = cols[a] - base, cb = cols[b] - base;
        if (ca < cb) {
          // Upper-triangle pairs get a filler so that each row's table stays a full p by p square,
          // addressed as a * p + b.
          dir_slot_.push_back(-1);
          continue;
        }
        auto [it, fresh] = slot.emplace(std::make_pair(ca, cb), static_cast<int>(slot.size()));
        dir_slot_.push_back(it->second);
        (void)fresh;
      }
    }
    // Indexed by the row's position in nl_rows, not by its row number; hessian() walks nl_rows in
    // the same order.
    dir_slot_start_.push_back(static_cast<int>(dir_slot_.size()));
  }
  hess_row.assign(slot.size(), 0);
  hess_col.assign(slot.size(), 0);
  for (const auto& [rc, k] : slot) {
    hess_row[k] = rc.first;
    hess_col[k] = rc.second;
  }
  hess_kind = CoiHessian::kDirectional;
}

// Fills values in the order of hess_row and hess_col with the sum of u[r] times each row's second
// derivatives; the objective is weighted by its own u like any other row. On false the values are
// not usable.
bool CoiProblem::hessian(const double* x, const std::vector<double>& u, double* values) {
  std::fill(values, values + hess_row.size(), 0.0);
  if (hess_kind == CoiHessian::kLagrangian) {
    int nodrv = 0, count = static_cast<int>(hess_row.size());
    // The callback may write into the pattern arrays: each call gets a copy.
    hr_ = lagr_hr_;
    hc_ = lagr_hc_;
    // This callback takes no new-point flag, so the answer is dropped; the call records x, and a
    // row evaluated next at another point is then announced as new.
    newpt(x);
    ctl_.lagr2d(x, u.data(), hr_.data(), hc_.data(), values, &nodrv, n, m, &count, 3, ctl_.usrmem);
    for (size_t k = 0; k < hess_row.size(); ++k)
      if (!std::isfinite(values[k])) return false;
    return nodrv == 0;
  }
  // A linear model has an empty Hessian.
  if (hess_kind != CoiHessian::kDirectional) return hess_row.empty();
  const int base = ctl_.base;
  for (size_t q = 0; q < nl_rows.size(); ++q) {
    int r = nl_rows[q];
    // A zero multiplier adds nothing, and skipping the row saves one callback per nonlinear
    // column.
    if (u[r] == 0.0) continue;
    const int* cols = nl_col.data() + nl_start[r];
    int p = nl_start[r + 1] - nl_start[r];
    const int* slots = dir_slot_.data() + dir_slot_start_[q];
    for (int b = 0; b < p; ++b) {
      int cb = cols[b] - base;
      dir_[cb] = 1.0;
      int nodrv = 0;
      ctl_.dir2d(x, dir_.data(), d2_.data(), r + base, cols, newpt(x), &nodrv, n, p, ctl_.usrmem);
      // dir_ is all zero between calls, so resetting the single entry suffices; it comes before
      // the failure return to hold there too.
      dir_[cb] = 0.0;
      if (nodrv != 0) return false;
      for (int a = 0; a < p; ++a) {
        // Direction b yields column b of the row's Hessian, and a picks the entry. For x0*x1 with
        // u = 3, direction 0 adds 3 to the place of (1,0); direction 1 meets the same value at
        // (0,1), where the filler keeps it from counting twice.
        int s = slots[a * p + b];
        if (s < 0) continue;
        double d = d2_[cols[a] - base];
        if (!std::isfinite(d)) return false;
        values[s] += u[r] * d;
      }
    }
  }
  return true;
}
