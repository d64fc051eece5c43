// Integrality tools of the MIP presolve: the row tests for coefficients that
// are multiples of one divisor and for a row's integer and real gcd, the
// integral-row step that finds continuous columns and row slacks taking
// integral values in every integer solution (scaling a column or a row
// where that makes a row integral), and the affine substitution
// x = factor * x' + shift of one column with its undo record.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/cut_arith.h"
#include "pnplib/lp/mippresl_integral.h"

namespace {

// Largest coefficient or quotient the tests take as integral. The allowed error grows with the
// value, as (|k| + 1) * tol, so with tol = 1e-9 a quotient of 1e9 could be off by 1 and still
// pass.
constexpr double kBig = 1e8;
constexpr double kGcdTol = 1e-7;
// Smallest coefficient magnitude that may serve as a row divisor.
constexpr double kMinDivisor = 1e-5;
// Accepted range of a column scale factor.
constexpr double kMinFactor = 1e-4;
constexpr double kMaxFactor = 1e4;
// Moves a real factor or shift away from zero before a cast truncates it, so 2.9999999 becomes 3
// and not 2.
constexpr double kIntOffset = 1e-6;

// Position of column j among the integer columns, or -1 for a continuous one; without integer data
// all columns read as continuous.
int32_t int_index(const BbIpData* ip, int32_t j) {
  return ip != nullptr && ip->col_to_int != nullptr ? ip->col_to_int[j] : -1;
}
bool removed(const BbLpData* lp, int32_t r) { return (lp->row_flags[r] & BB_ROW_DROPPED) != 0; }
bool row_nonlinear(const BbLpData* lp, int32_t r) {
  return (lp->row_flags[r] & BB_ROW_NONLINEAR) != 0;
}
bool col_nonlinear(const BbLpData* lp, int32_t j) {
  return lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR);
}

// Integral within tol, as the first stage reads it.
bool integral1(double x, double tol) { return std::fabs(x - std::floor(x + tol)) <= tol; }
// Integral to the nearest integer within tol, as the second stage reads it.
bool integral2(double x, double tol) {
  // Works on the magnitude, so 2.9999999 and -2.9999999 both compare with 3. The comparison is
  // strict, while the first stage also takes an error equal to tol.
  const double a = std::fabs(x);
  return std::fabs(a - std::trunc(a + 0.5)) < tol;
}

// The state of one run of the integral-row step.
class Integralizer {
 public:
  Integralizer(MipPresolveWork* w, PresolveRecord* record, const MipParamBlock* params,
               uint8_t* marks, int32_t* counts, bool scaling)
      : w_(w), lp_(w->lp), rec_(record), par_(params), marks_(marks), counts_(counts),
        scaling_(scaling), tol_(params->zeroTol) {}

  int first_stage();
  int second_stage(int32_t* changed);
  // Set when the undo record of a scaling could not be pushed. It tells that failure apart from an
  // ordinary rejection, since try_scale returns false for both.
  bool out_of_memory = false;
  bool scaled = false;

 private:
  const LMatrix* rm() const { return lp_->row_matrix; }
  bool live(int32_t j) const { return w_->col_nrows[j] >= 0; }
  // The columns the second stage may still decide. Fixed columns and columns without a live row
  // are left out.
  bool unmarked_continuous(int32_t j) const {
    return marks_[j] == 0 && int_index(w_->intdata, j) < 0 && w_->col_nrows[j] > 0 &&
           w_->col_lower[j] != w_->col_upper[j];
  }
  // Scales column c so that its coefficient in row i becomes d, then
  // divides the row by d when asked.
  bool scale_column(int32_t c, double f);
  void divide_row(int32_t i, double d);
  // The first stage's scaling rule for row i relative to c (-1 the slack).
  bool try_scale(int32_t i, int32_t c, double ac, double d, double smallest);

  MipPresolveWork* w_;
  BbLpData* lp_;
  PresolveRecord* rec_;
  const MipParamBlock* par_;
  uint8_t* marks_;
  // In the first stage the unknowns left in each row: unmarked continuous columns that are not
  // fixed, plus the slack of an inequality; 0 or less means the row is finished. The second stage
  // stores its count of unmarked continuous columns here.
  int32_t* counts_;
  bool scaling_;
  double tol_;
};

// Substitutes x_c = f * x'_c. With f = d / |ac| the coefficient ac becomes d with the sign of ac:
// for ac = -4 and d = 2, f is 0.5 and the entry becomes -2. On failure the column is unchanged.
bool Integralizer::scale_column(int32_t c, double f) {
  if (mippresl_scale_shift_column(w_, c, 0.0, f, lp_, w_->intdata, w_->row_rhs, w_->cost,
                                  w_->col_lower, w_->col_upper, w_->col_nrows, par_, rec_) != 0) {
    out_of_memory = true;
    return false;
  }
  scaled = true;
  return true;
}

// Divides row i in both matrix copies and in the right-hand side. Both callers pass a positive d,
// so the row keeps its sense.
void Integralizer::divide_row(int32_t i, double d) {
  LMatrix* r = lp_->row_matrix;
  LMatrix* cm = lp_->col_matrix;
  // The row is integral after the division: values the division leaves a
  // rounding away from a whole number (0.6 / 0.2 = 2.9999999999999996)
  // are stored whole, or the cuts that read the row as integral derive
  // from a coefficient that is not.
  const auto divided = [&](double v) {
    const double q = v / d, k = std::round(q);
    return std::fabs(q - k) <= (std::fabs(k) + 1) * tol_ ? k : q;
  };
  for (int32_t e = r->start[i]; e < r->start[i + 1]; ++e) {
    const int32_t c = r->index[e];
    r->value[e] = divided(r->value[e]);
    for (int32_t k = cm->start[c]; k < cm->start[c + 1]; ++k)
      if (cm->index[k] == i) cm->value[k] = divided(cm->value[k]);
  }
  w_->row_rhs[i] = divided(w_->row_rhs[i]);
  // The stored activity sums still belong to the undivided row, and the stale flag keeps readers
  // such as mippresl_check_row_activity from using them.
  lp_->row_flags[i] |= BB_ROW_STALE;
}

// Looks for a column factor and a row divisor that make row i integral. The tests come before the
// first change, so a rejected row and its column stay as they were.
bool Integralizer::try_scale(int32_t i, int32_t c, double ac, double d, double smallest) {
  if (!(smallest > kMinDivisor) || d == 0.0) return false;
  if (c >= 0 && col_nonlinear(lp_, c)) return false;
  if (!integral1(w_->row_rhs[i] / d, tol_)) return false;
  for (int32_t e = rm()->start[i]; e < rm()->start[i + 1]; ++e) {
    const int32_t h = rm()->index[e];
    if (h == c || !live(h) || rm()->value[e] == 0.0) continue;
    // Every other live entry must be a multiple of d, not just the marked ones that d was computed
    // from.
    const double r = std::fabs(rm()->value[e]) / d;
    const double k = std::trunc(r + tol_);
    if (r > kBig || std::fabs(r - k) > (std::fabs(k) + 1) * tol_) return false;
  }
  // For the slack ac is 1, so f equals d and the factor range limits d itself; no column is scaled
  // then.
  const double f = d / std::fabs(ac);
  if (!(f > kMinFactor && f < kMaxFactor)) return false;
  if (c >= 0 && f != 1.0 && !scale_column(c, f)) return false;
  // A divisor below 1 is divided out: 0.5x + 1.5y <= 2 with d = 0.5 becomes x + 3y <= 4, whose
  // slack is integral. For a column and d of 1 or more the division is not needed, as the column's
  // entry is already d in magnitude.
  if (d < 1) divide_row(i, d);
  return true;
}

// Repeats sweeps over the rows until one finds nothing new. A row with a single unknown makes that
// unknown integral, and marking it lowers the counts of other rows, which may then be down to one
// unknown themselves.
int Integralizer::first_stage() {
  const int32_t n = lp_->ncols, m = lp_->nrows;
  const BbIpData* ip = w_->intdata;
  for (int32_t j = 0; j < n; ++j) marks_[j] = int_index(ip, j) >= 0 ? 1 : 0;
  for (int32_t i = 0; i < m; ++i) {
    marks_[n + i] = 0;
    // An equality starts at 0 because it has no slack to decide; the continuous columns are added
    // below.
    counts_[i] = removed(lp_, i) || lp_->row_sense[i] == BB_SENSE_E ? 0 : 1;
  }
  const LMatrix* cm = lp_->col_matrix;
  for (int32_t j = 0; j < n; ++j) {
    if (marks_[j] || w_->col_nrows[j] <= 0 || w_->col_lower[j] == w_->col_upper[j]) continue;
    for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k)
      if (cm->value[k] != 0.0 && !removed(lp_, cm->index[k])) ++counts_[cm->index[k]];
  }
  int32_t found = 0;
  for (bool more = true; more;) {
    more = false;
    for (int32_t i = 0; i < m; ++i) {
      // Rows that are settled or rejected have count 0, and later marks can push it below 0, hence
      // the test for <= 0. As such a row is not taken up again, the sweeps end.
      if (removed(lp_, i) || row_nonlinear(lp_, i) || counts_[i] <= 0) continue;
      int32_t c = -1;
      double ac = 1.0;
      for (int32_t e = rm()->start[i]; e < rm()->start[i + 1]; ++e) {
        const int32_t h = rm()->index[e];
        if (!live(h) || rm()->value[e] == 0.0 || marks_[h]) continue;
        c = h;
        ac = rm()->value[e];
        break;
      }
      const bool inequality = lp_->row_sense[i] != BB_SENSE_E;
      // Two unknowns are allowed when they are the slack and a column found in no other row. With
      // the other columns fixed, that column ranges between its own bounds and the row's limit, so
      // integral ends are enough.
      if (!(counts_[i] == 1 || (counts_[i] == 2 && inequality && c >= 0 && w_->col_nrows[c] == 1)))
        continue;
      // Without scaling, the row must be integral after division by ac: 2x + 4y + 2c = 6 gives c =
      // 3 - x - 2y.
      bool integral = integral1(w_->row_rhs[i] / ac, tol_);
      double d = 0.0, smallest = BB_INF;
      bool first = true;
      for (int32_t e = rm()->start[i]; e < rm()->start[i + 1]; ++e) {
        const int32_t h = rm()->index[e];
        if (!live(h) || rm()->value[e] == 0.0 || !marks_[h]) continue;
        const double a = rm()->value[e];
        if (!integral1(a / ac, tol_)) integral = false;
        // A gcd of 0 stands for no usable common divisor and is kept for the rest of the row;
        // try_scale rejects it.
        d = first ? std::fabs(a) : (d != 0.0 ? cut_real_gcd(d, std::fabs(a), kGcdTol) : 0.0);
        first = false;
        smallest = std::min(smallest, std::fabs(a));
      }
      if (!integral && scaling_) {
        integral = try_scale(i, c, ac, d, smallest);
        if (out_of_memory) return 3;
      }
      if (!integral) {
        counts_[i] = 0;
        continue;
      }
      if (c >= 0 && inequality) {
        // Read after try_scale, because a scaling changes the column's bounds too.
        const double l = w_->col_lower[c], u = w_->col_upper[c];
        if ((l > BB_INT_LO_INFINITE && !integral1(l, tol_)) ||
            (u < BB_INT_UP_INFINITE && !integral1(u, tol_))) {
          counts_[i] = 0;
          continue;
        }
      }
      // A continuous or mixed row found integral takes the integral class.
      if (lp_->row_type[i] == RC_CONT || lp_->row_type[i] == RC_MIXED) lp_->row_type[i] = RC_GKNAP;
      if (c < 0) {
        marks_[n + i] = 1;
      } else {
        marks_[c] = 1;
        ++found;
        // The column is no longer an unknown in its rows. A row further down can profit in this
        // sweep, an earlier one in the next.
        for (int32_t k = cm->start[c]; k < cm->start[c + 1]; ++k)
          if (cm->value[k] != 0.0 && !removed(lp_, cm->index[k])) --counts_[cm->index[k]];
      }
      // The loop above has lowered this row's count as well; setting it to 0 closes the row even
      // if its slack was left undecided.
      counts_[i] = 0;
      more = true;
    }
  }
  int32_t changed = 0;
  const int32_t more = second_stage(&changed);
  if (out_of_memory) return 3;
  // Only columns count as found, so a run that marks nothing but slacks returns 0.
  return (found + more > 0 ? 1 : 0) + (scaled ? 1 : 0);
}

// Decides columns together that the first stage could not isolate. Rows are first rated for
// integral data, then columns with a non-unit entry or a fractional bound are thrown out along
// with their rows, then columns sharing rows are separated, and the survivors are marked.
int Integralizer::second_stage(int32_t* changed) {
  *changed = 0;
  if (lp_->has_nonlinear || lp_->qc_nnz > 0 || lp_->nonlinear_rows > 0) return 0;
  const int32_t n = lp_->ncols, m = lp_->nrows;
  const LMatrix* cm = lp_->col_matrix;
  // Row status: 1 integral data, 0 not shown, -1 spoiled. Column state: 0 undecided, 1 accepted
  // with a single row, 2 and 3 accepted with several rows, -1 rejected. holding counts the
  // undecided columns in each row.
  std::vector<int32_t> status(m, 0), state(n, 0), holding(m, 0);
  std::vector<uint8_t> scaledCol(n, 0);
  // Rows with their unmarked continuous columns.
  for (int32_t i = 0; i < m; ++i) {
    if (removed(lp_, i) || row_nonlinear(lp_, i)) continue;
    int32_t cnt = 0, c = -1;
    double ac = 0.0;
    bool marksIntegral = integral2(w_->row_rhs[i], tol_);
    bool small = std::fabs(w_->row_rhs[i]) <= kBig;
    double d = 0.0, smallest = BB_INF;
    bool first = true;
    for (int32_t e = rm()->start[i]; e < rm()->start[i + 1]; ++e) {
      const int32_t h = rm()->index[e];
      const double a = rm()->value[e];
      if (!live(h) || a == 0.0) continue;
      if (unmarked_continuous(h)) {
        if (cnt++ == 0) {
          c = h;
          ac = a;
        }
        continue;
      }
      if (!marks_[h]) continue;
      if (!integral2(a, tol_)) marksIntegral = false;
      if (std::fabs(a) > kBig) small = false;
      d = first ? std::fabs(a) : (d != 0.0 ? cut_real_gcd(d, std::fabs(a), kGcdTol) : 0.0);
      first = false;
      smallest = std::min(smallest, std::fabs(a));
    }
    counts_[i] = cnt;
    // With several continuous columns no scaling is tried, so the row must be integral as it
    // stands.
    if (cnt > 1) {
      if (marksIntegral && small) status[i] = 1;
      continue;
    }
    if (cnt != 1) continue;
    // A coefficient such as 2 passes here, but the unit test on the columns rejects it later.
    if (marksIntegral && std::fabs(ac) >= 1) {
      status[i] = 1;
      continue;
    }
    if (!scaling_ || col_nonlinear(lp_, c)) continue;
    // The divisor must also divide ac when ac is below 1 or when its column was already scaled for
    // an earlier row and cannot be scaled again. In 0.5x + 1.5y + 0.25c = 2 this gives d = 0.25,
    // and the division leaves 2x + 6y + c = 8.
    if (std::fabs(ac) < 1 || scaledCol[c]) d = first ? std::fabs(ac) : cut_real_gcd(std::fabs(ac), d, kGcdTol);
    if (!(smallest > kMinDivisor) || d == 0.0 || !integral1(w_->row_rhs[i] / d, tol_)) continue;
    bool others = true;
    for (int32_t e = rm()->start[i]; e < rm()->start[i + 1]; ++e) {
      const int32_t h = rm()->index[e];
      if (h == c || !live(h) || rm()->value[e] == 0.0) continue;
      const double r = std::fabs(rm()->value[e]) / d;
      const double k = std::trunc(r + tol_);
      if (r > kBig || std::fabs(r - k) > (std::fabs(k) + 1) * tol_) others = false;
    }
    if (!others) continue;
    double acNow = std::fabs(ac);
    const double f = d / acNow;
    // A column is scaled at most once in this stage, as a second factor would undo the fit to the
    // earlier row.
    if (!scaledCol[c] && f > kMinFactor && f < kMaxFactor) {
      if (f != 1.0) {
        if (!scale_column(c, f)) return 3;
        *changed = 1;
      }
      scaledCol[c] = 1;
      acNow = d;
    }
    if (integral1(acNow / d, tol_) && d < 1 && d >= kMinFactor) divide_row(i, d);
    status[i] = 1;
  }
  // Columns: unit entries in rows of status 1, integral finite bounds.
  auto bounds_integral = [&](int32_t j) {
    const double l = w_->col_lower[j], u = w_->col_upper[j];
    return (l <= -BB_INF || integral2(l, tol_)) && (u >= BB_INF || integral2(u, tol_));
  };
  // A rejected column spoils its rows, which can reject columns already passed, so the scan
  // repeats until nothing changes. It ends because a rejected column is not looked at again.
  for (bool again = true; again;) {
    again = false;
    for (int32_t j = 0; j < n; ++j) {
      if (!unmarked_continuous(j) || state[j] < 0) continue;
      int32_t entries = 0, r0 = -1;
      double a0 = 0.0;
      for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k) {
        if (cm->value[k] == 0.0 || removed(lp_, cm->index[k])) continue;
        if (entries++ == 0) {
          r0 = cm->index[k];
          a0 = cm->value[k];
        }
      }
      if (entries == 1) {
        // A single unit entry in an integral row, with integral bounds, can be accepted without
        // regard to column pairs.
        if (std::fabs(std::fabs(a0) - 1) < tol_ && status[r0] == 1 && bounds_integral(j)) {
          if (state[j] != 1) {
            state[j] = 1;
            again = true;
          }
        } else {
          status[r0] = -1;
          state[j] = -1;
          again = true;
        }
        continue;
      }
      bool bad = !bounds_integral(j);
      for (int32_t k = cm->start[j]; k < cm->start[j + 1] && !bad; ++k) {
        const int32_t r = cm->index[k];
        if (cm->value[k] == 0.0 || removed(lp_, r)) continue;
        if (!(std::fabs(std::fabs(cm->value[k]) - 1) < tol_) || status[r] != 1) bad = true;
      }
      // A fractional value of this column would reach all its rows, so none of them can support
      // another column.
      if (bad) {
        state[j] = -1;
        for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k)
          if (cm->value[k] != 0.0 && !removed(lp_, cm->index[k])) status[cm->index[k]] = -1;
        again = true;
      }
    }
  }
  // Columns still undecided: at most one of them per row.
  auto each_row = [&](int32_t j, auto&& f) {
    for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k)
      if (cm->value[k] != 0.0 && !removed(lp_, cm->index[k])) f(cm->index[k]);
  };
  auto undecided = [&](int32_t j) { return unmarked_continuous(j) && state[j] == 0; };
  for (int32_t j = 0; j < n; ++j)
    if (undecided(j)) each_row(j, [&](int32_t r) { ++holding[r]; });
  bool rowsMarked = false;
  for (int32_t j = 0; j < n; ++j) {
    if (!undecided(j)) continue;
    int32_t crowded = 0, at = -1;
    // Counts the rows this column shares with another undecided column and remembers the last one.
    each_row(j, [&](int32_t r) {
      if (holding[r] > 1) {
        ++crowded;
        at = r;
      }
    });
    // A column that shares just one row is taken out of that row's count, which may free the next.
    // With a in rows 1 and 2 and b in rows 2 and 3, row 2 holds two; a gets state 3, row 2 drops
    // to one, and b passes the loop below.
    if (crowded == 1) {
      state[j] = 3;
      --holding[at];
    }
  }
  for (int32_t j = 0; j < n; ++j) {
    if (!undecided(j)) continue;
    bool ok = true;
    // What is still undecided must have each of its rows to itself; otherwise its rows are
    // spoiled.
    each_row(j, [&](int32_t r) { ok = ok && holding[r] <= 1; });
    if (ok) {
      state[j] = 2;
    } else {
      each_row(j, [&](int32_t r) { status[r] = -1; });
      rowsMarked = true;
    }
  }
  if (rowsMarked) {
    for (int32_t j = 0; j < n; ++j) {
      if (!unmarked_continuous(j) || state[j] != 1) continue;
      each_row(j, [&](int32_t r) {
        if (status[r] == -1 || holding[r] > 1) state[j] = -1;
      });
      each_row(j, [&](int32_t r) { status[r] = -1; });
    }
  }
  int32_t found = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (!unmarked_continuous(j) || state[j] <= 0) continue;
    bool ok = true;
    // A row spoiled after the column was accepted still overrules that acceptance.
    each_row(j, [&](int32_t r) { ok = ok && status[r] >= 0; });
    if (!ok) continue;
    marks_[j] = 1;
    ++found;
  }
  return found;
}

}  // namespace

int mippresl_row_coefficient_multiples(const BbLpData* lp, const BbIpData* intdata,
                                       const int32_t* col_nrows, double* divisor, int32_t i,
                                       int32_t excluded, double t, double o) {
  if (row_nonlinear(lp, i)) return 0;
  const LMatrix* rm = lp->row_matrix;
  int32_t nAll = 0, nInt = 0;
  // Starting at 1 caps the divisor: coefficients 2 and 4 give d = 1 and result 1, coefficients 0.5
  // and 1.5 give d = 0.5 with quotients 1 and 3.
  double d = 1.0;
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
    const int32_t c = rm->index[e];
    const double a = std::fabs(rm->value[e]);
    if (col_nrows[c] < 0 || c == excluded || !(a > t)) continue;
    if (a > kBig) {
      *divisor = 1.0;
      return 0;
    }
    ++nAll;
    if (int_index(intdata, c) >= 0) ++nInt;
    d = std::min(d, a);
  }
  if (nAll == 0 || nInt < nAll) {
    *divisor = 1.0;
    return 0;
  }
  *divisor = d;
  int32_t entries = 0, equal = 0;
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
    const int32_t c = rm->index[e];
    if (col_nrows[c] < 0 || c == excluded) continue;
    const double a = std::fabs(rm->value[e]);
    const double r = a / d;
    if (r > kBig) return 0;
    const double k = std::trunc(r + o);
    ++entries;
    if (std::fabs(a - d) < t) ++equal;
    // Unlike the earlier rejections, this one leaves the smallest magnitude in divisor.
    if (std::fabs(r - k) > (std::fabs(k) + 1) * t) return 0;
  }
  return equal == entries ? 2 : 1;
}

int mippresl_row_integer_scale(const BbLpData* lp, const BbIpData* intdata,
                               const int32_t* col_nrows, int32_t* int_gcd, double* real_gcd,
                               int32_t i, double t, double o, int32_t* continuous,
                               const uint8_t* int_marks) {
  *real_gcd = 1.0;
  *int_gcd = 1;
  *continuous = 0;
  if (row_nonlinear(lp, i)) return 0;
  int result = 1;
  const LMatrix* rm = lp->row_matrix;
  bool any = false, allInt = true, big = false;
  for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
    const int32_t c = rm->index[e];
    const double a = rm->value[e];
    if (col_nrows[c] < 0 || a == 0.0) continue;
    if (std::fabs(a) > kBig) big = true;
    // The offset o is applied away from zero, so with o = 0.001 both 2.9999 and -2.9999 round to
    // magnitude 3.
    const double rr = std::trunc(a < -o ? a - o : a + o);
    // Out-of-range values are capped, since casting them would be undefined. The strict limit also
    // keeps -r within range.
    const int32_t r = std::fabs(rr) < 2147483647.0 ? static_cast<int32_t>(rr) : INT32_MAX;
    if (!any) {
      *real_gcd = std::fabs(a);
      *int_gcd = r < 0 ? -r : r;
    } else {
      *int_gcd = cut_int_gcd(*int_gcd, r < 0 ? -r : r);
      if (*real_gcd != 0.0) *real_gcd = cut_real_gcd(*real_gcd, std::fabs(a), kGcdTol);
    }
    any = true;
    const bool marked = int_marks != nullptr && int_marks[c] != 0;
    if (int_index(intdata, c) < 0 && !marked) {
      // The scan goes on after a continuous column so that the count is complete.
      ++*continuous;
      allInt = false;
    } else if (std::fabs(a - rr) > (std::fabs(rr) + 1) * t) {
      result = -1;
    }
  }
  if (any && allInt) {
    // Gcds of coefficients this large are not used: the real one is reported as 0 and the integer
    // one as 1.
    if (big) {
      *real_gcd = 0.0;
      *int_gcd = 1;
    }
    return result;
  }
  return result == -1 ? -1 : 0;
}

int mippresl_scale_shift_column(MipPresolveWork* work, int32_t j, double shift, double factor,
                                BbLpData* lp, BbIpData* intdata, double* row_rhs, double* cost,
                                double* lower, double* upper, const int32_t* /*col_nrows*/,
                                const MipParamBlock* /*params*/, PresolveRecord* record) {
  // The undo record goes first, so a failed push leaves the problem untouched.
  if (mippresl_push_scale_shift(j, shift, factor, record) == 0) return 3;
  // Clearing the column's conflict-graph nodes waits for the graph; an
  // absent graph has no edges.
  work->columns_transformed = 1;
  LMatrix* cm = lp->col_matrix;
  LMatrix* rm = lp->row_matrix;
  for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k) {
    const int32_t r = cm->index[k];
    const double a = cm->value[k];
    if (a == 0.0 || removed(lp, r)) continue;
    // a * (factor * x' + shift) puts the constant a * shift on the right: with x = 2x' + 1, the
    // row 3x <= 10 becomes 6x' <= 7.
    row_rhs[r] -= a * shift;
    cm->value[k] = a * factor;
    // The row copy is searched for the same entry so that both matrices agree; the search stops at
    // the first hit, as a column has one entry per row.
    for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
      if (rm->index[e] == j) {
        rm->value[e] *= factor;
        break;
      }
    }
    lp->row_flags[r] |= BB_ROW_STALE;
    // The old class may rest on coefficients that have just changed.
    lp->row_type[r] = RC_MIXED;
  }
  double l = lower[j], u = upper[j];
  const bool lf = l > -BB_INF, uf = u < BB_INF;
  if (lf) l = (l - shift) / factor;
  if (uf) u = (u - shift) / factor;
  // A negative factor swaps the ends: x in [1, 5] with factor -2 and shift 1 gives x' in [-2, 0].
  if (factor < 0) {
    lower[j] = uf ? u : -BB_INF;
    upper[j] = lf ? l : BB_INF;
  } else {
    lower[j] = lf ? l : -BB_INF;
    upper[j] = uf ? u : BB_INF;
  }
  const int32_t k = int_index(intdata, j);
  if (k >= 0) {
    // An integer column needs a shift and a factor that are whole numbers, the factor not 0,
    // because q divides the finite bounds below. Integralizer itself passes only continuous
    // columns.
    const int64_t s = static_cast<int64_t>(shift < 0 ? shift - kIntOffset : shift + kIntOffset);
    const int64_t q = static_cast<int64_t>(factor < 0 ? factor - kIntOffset : factor + kIntOffset);
    int64_t il = intdata->int_lower[k], iu = intdata->int_upper[k];
    const bool ilf = il > BB_INT_LO_INFINITE, iuf = iu < BB_INT_UP_INFINITE;
    if (ilf) il -= s;
    if (iuf) iu -= s;
    int64_t nl, nu;
    if (factor >= 0) {
      // Division truncates toward zero, which may loosen a bound but cuts off no integer point: a
      // lower bound of 3 over 2 gives 1, and so does an upper bound of 3.
      nl = ilf ? il / q : il;
      nu = iuf ? iu / q : iu;
    } else {
      nl = iuf ? iu / q : -iu;
      nu = ilf ? il / q : -il;
    }
    auto clamp32 = [](int64_t v) {
      return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    intdata->int_lower[k] = clamp32(nl);
    intdata->int_upper[k] = clamp32(nu);
    // Finite integer bounds overwrite the real ones, so the two copies stay equal.
    if (intdata->int_lower[k] > BB_INT_LO_INFINITE) lower[j] = intdata->int_lower[k];
    if (intdata->int_upper[k] < BB_INT_UP_INFINITE) upper[j] = intdata->int_upper[k];
  }
  // The cost of the shift is constant and moves into the objective offset before the cost itself
  // is scaled.
  lp->obj_const += cost[j] * shift;
  cost[j] *= factor;
  return 0;
}

int mippresl_integralize_rows(MipPresolveWork* work, PresolveRecord* record,
                              const MipParamBlock* params, uint8_t* marks, int32_t* row_counts,
                              int32_t* /*work_area*/, int scaling) {
  Integralizer it(work, record, params, marks, row_counts, scaling != 0);
  return it.first_stage();
}

// Runs the second stage alone. It reads marks without setting them, so the caller must have marked
// the integer columns beforehand.
int mippresl_integralize_network_columns(MipPresolveWork* work, PresolveRecord* record,
                                         const MipParamBlock* params, uint8_t* marks,
                                         int32_t* row_counts, int32_t* /*work_area*/,
                                         int scaling, int32_t* changed) {
  Integralizer it(work, record, params, marks, row_counts, scaling != 0);
  const int32_t found = it.second_stage(changed);
  return it.out_of_memory ? 3 : found;
}
