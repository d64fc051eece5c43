// Row structure classes of the LP copy: each row gets a RowClass code that
// tells the MIP machinery what it is (packing, cover, knapsack, variable
// bound, plant location, disaggregated switching row, continuous, ...). The
// order of the tests decides the code.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "quorv.h"

namespace {

// One unfixed entry of a row. The kind is settled during the scan, so later steps need not test
// integrality again.
struct Entry {
  int32_t col;
  double a;
  char kind;  // 'B' binary, 'I' other integer, 'C' continuous
};

// What one row's walk finds.
struct RowScan {
  // Holds only nonzero, unmasked entries whose bounds differ; a fixed column goes into
  // fixed_activity instead.
  std::vector<Entry> active;
  double fixed_activity = 0.0;  // F
  // nb counts binaries and splits into nb1 (|a| other than 1), p1 (a = 1) and m1 (a = -1), so nb =
  // nb1 + p1 + m1. ngi counts other integers, nc continuous columns, and nu the entries of any
  // kind with |a| = 1.
  int32_t nb = 0, nb1 = 0, p1 = 0, m1 = 0, ngi = 0, nc = 0, nu = 0;
  bool integral = true;
  bool common_abs = true;  // every continuous |a| equal (within zero_tol)
  // Negative until the first continuous entry is met; later ones are compared with that first one.
  double first_cont_abs = -1.0;
};

// Inputs shared by the one-row and the whole-model routine; the pointers are borrowed from the
// caller. A null col_to_int makes every column count as continuous, and a null mask keeps every
// column.
struct Ctx {
  BbLpData* lp;
  QuorvModel* model;  // for recomputing stale rows from the model's right-hand side
  const double* lower;
  const double* upper;
  const double* rhs;   // null: the model's own right-hand sides
  bool has_rhs;        // right-hand sides came from the caller or the model
  bool rhs_net;        // rhs already net of the fixed columns
  const int32_t* col_to_int;
  const int32_t* mask;
  double tol;
  double tol2;
  bool allow14;
  bool all_rows;       // the whole-model routine (extra checks and codes)
  bool fill_tables;    // it fills the binary-to-row or column-mark table
};

// Falls back from the caller's array to the given model and then to the LP's own model. With no
// right-hand side anywhere the row reads as 0, which is why Ctx also carries has_rhs.
double rhs_of(const Ctx& cx, int32_t i) {
  if (cx.rhs != nullptr) return cx.rhs[i];
  const QuorvModel* m = cx.model != nullptr ? cx.model : cx.lp->model_back;
  return m != nullptr && m->rhs != nullptr ? m->rhs[i] : 0.0;
}

// Decided by the current bounds: an integer column with bounds [0, 1] is binary, one with bounds
// [1, 2] is not.
bool is_binary(const Ctx& cx, int32_t j) {
  return cx.col_to_int != nullptr && cx.col_to_int[j] >= 0 && cx.lower[j] == 0.0 &&
         cx.upper[j] == 1.0;
}

void scan_row(const Ctx& cx, int32_t i, RowScan* s) {
  // A fresh scan, but the entries keep their room: the classification scans
  // row after row with one RowScan, and a row's entries would otherwise be
  // allocated anew for every row of every call.
  std::vector<Entry> room;
  // The buffer has to be taken out before the reset below, which would otherwise free it.
  room.swap(s->active);
  room.clear();
  *s = RowScan{};
  s->active.swap(room);
  const LMatrix* rm = cx.lp->row_matrix;
  const double zt = cx.lp->zero_tol;
  for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
    const int32_t j = bb_entry_column(rm->index[k]);
    const double a = rm->value[k];
    // A negative mask entry hides the column completely: it adds neither to the counts nor to the
    // fixed activity.
    if (!bb_nonzero(a) || (cx.mask != nullptr && cx.mask[j] < 0)) continue;
    // Fixed columns are moved to the right-hand side, so 2x + 3z <= 7 with z fixed at 1 is
    // classified as 2x <= 4.
    if (cx.lower[j] == cx.upper[j]) {
      s->fixed_activity += a * cx.lower[j];
      continue;
    }
    const double aa = std::fabs(a);
    // The 1e-6 added before truncation makes 2.9999999 compare with 3 and not with 2. The
    // remaining gap still has to lie within zero_tol.
    if (std::fabs(aa - std::trunc(aa + 1e-6)) > zt) s->integral = false;
    if (aa == 1.0) ++s->nu;
    char kind = 'C';
    if (is_binary(cx, j)) {
      kind = 'B';
      ++s->nb;
      if (aa != 1.0)
        ++s->nb1;
      else if (a > 0)
        ++s->p1;
      else
        ++s->m1;
    } else if (cx.col_to_int != nullptr && cx.col_to_int[j] >= 0) {
      kind = 'I';
      ++s->ngi;
    } else {
      ++s->nc;
      if (s->first_cont_abs < 0)
        s->first_cont_abs = aa;
      else if (std::fabs(aa - s->first_cont_abs) > zt)
        s->common_abs = false;
    }
    s->active.push_back({j, a, kind});
  }
}

// The source of the right-hand side must match the one rhs_of picks, or the new sums would not fit
// the b that classify works with.
void recompute(const Ctx& cx, int32_t i) {
  if (cx.rhs == nullptr && cx.model != nullptr)
    bblpdata_recompute_row_from_model(cx.model, cx.lp, cx.lower, cx.upper, cx.col_to_int, nullptr,
                                      nullptr, i);
  else if (cx.rhs != nullptr)
    bblpdata_recompute_row(cx.lp, cx.rhs, cx.lower, cx.upper, cx.col_to_int, nullptr, nullptr, i,
                           nullptr);
  else
    bblpdata_recompute_row_from_model(cx.lp->model_back, cx.lp, cx.lower, cx.upper,
                                      cx.col_to_int, nullptr, nullptr, i);
}

enum class Verdict { Normal, Infeasible, Redundant };

// The activity test of a row with its sums.
Verdict activity_test(const Ctx& cx, int32_t i, double b) {
  const BbLpData* lp = cx.lp;
  const int32_t nnz = lp->row_nnz[i];
  // The LP stores b - min and b - max, so the activities are recovered by subtraction. They mean
  // something only when the finite counts tested below show that no infinite contribution was left
  // out.
  const double minact = b - lp->rhs_minus_min[i];
  const double maxact = b - lp->rhs_minus_max[i];
  const double tol = cx.tol;
  const bool min_all = lp->min_finite[i] == nnz, max_all = lp->max_finite[i] == nnz;
  switch (lp->row_sense[i]) {
    case BB_SENSE_E:
      if (min_all && max_all) {
        // An equality fails when b lies outside [minact, maxact], or when the two activities have
        // crossed.
        if (maxact < minact - tol || minact > b + tol || maxact < b - tol)
          return Verdict::Infeasible;
        // The activity cannot move, and the test above has already placed it within tolerance of
        // b.
        if (std::fabs(lp->rhs_minus_min[i] - lp->rhs_minus_max[i]) < cx.tol2)
          return Verdict::Redundant;
      }
      return Verdict::Normal;
    case BB_SENSE_L: {
      // The slack of a <= row has no finite upper end, so a count one short of nnz means that each
      // column's own contribution is finite.
      const bool max_but_slack = lp->max_finite[i] == nnz - 1;
      if ((min_all && max_but_slack && maxact < minact - tol) || (min_all && minact > b + tol))
        return Verdict::Infeasible;
      // The largest activity stays at or below b, so the row can never bind. The margin is a
      // hundredth of tol, tighter than in the infeasibility tests, so a near miss keeps the row.
      if (max_but_slack && lp->rhs_minus_max[i] > -tol / 100.0) return Verdict::Redundant;
      return Verdict::Normal;
    }
    default: {
      // Mirror image of the <= case: here the surplus is the one unbounded contribution, on the
      // minimum side.
      const bool min_but_surplus = lp->min_finite[i] == nnz - 1;
      if ((max_all && min_but_surplus && maxact < minact - tol) || (max_all && maxact < b - tol))
        return Verdict::Infeasible;
      if (min_but_surplus && lp->rhs_minus_min[i] < tol / 100.0) return Verdict::Redundant;
      return Verdict::Normal;
    }
  }
}

// The GUB fit of an all-binary row with +-1 coefficients read in
// orientation o (+1: sum <= R, -1: the row negated).
bool gub_fit(const Ctx& cx, const RowScan& s, double rest, int32_t o) {
  const double r = o * rest;
  // Each entry that is -1 in this orientation is replaced by its complement 1 - x, which raises
  // the right-hand side by one. For x1 + x2 - x3 <= 0 we get m1 = 1 and R = 1, that is x1 + x2 +
  // (1 - x3) <= 1. For o = -1 the p1 entries are the negative ones.
  const double R = r + (o > 0 ? s.m1 : s.p1);
  return std::fabs(R - 1.0) <= cx.tol2;
}

// The plant-location fit of an all-binary row with one |a| != 1 entry y.
bool plantloc_fit(const Ctx& cx, const RowScan& s, double rest, int32_t o, double ay) {
  const double r = o * rest;
  double R = r + (o > 0 ? s.m1 : s.p1);
  // The large entry is complemented too when it is negative. For x1 + x2 + x3 - 3y <= 0, R = 0 + 3
  // = 3 = |ay|, so y = 0 forces the three others to 0.
  if (o * ay < 0) R += std::fabs(ay);
  // The second test wants |ay| no larger than the number of other binaries; with three of them, 3
  // passes and 4 does not.
  return std::fabs(R - std::fabs(ay)) < cx.tol2 && std::fabs(ay) - (s.nb - 1) < cx.tol2;
}

// Fallback for rows with exactly one binary that match no special form. Any continuous entry
// decides first; otherwise unit coefficients throughout separate the two integer codes.
int32_t generic_code(const RowScan& s) {
  const int32_t ni = s.nb + s.ngi;
  if (s.nc > 0) return RC_MIXED_BIN;
  return s.nu == ni ? RC_GINVAR : RC_GKNAP;
}

// The class of row i from its scan (the row's sums are current). `status`
// receives -1 or ~row for a row the sums prove infeasible.
int32_t classify(const Ctx& cx, int32_t i, const RowScan& s, double b, int32_t* status) {
  BbLpData* lp = cx.lp;
  const int32_t sense = lp->row_sense[i];
  // Multiplying by sigma turns a >= row into a <= row, so the tests below need only one form. An
  // equality starts as <= and tries the reverse where that matters.
  const int32_t sigma = sense == BB_SENSE_G ? -1 : 1;
  const double rest = (cx.rhs_net ? b : b - s.fixed_activity);  // b - F
  const double r = sigma * rest;
  const int32_t nn = s.ngi + s.nc;
  const int32_t ni = s.nb + s.ngi;
  const bool stale = (lp->row_flags[i] & BB_ROW_STALE) != 0;

  // Has to come before the activity test, which is meant for rows that still have something to
  // move.
  if (s.active.empty()) return RC_REDUNDANT;
  switch (activity_test(cx, i, b)) {
    case Verdict::Infeasible:
      *status = sense == BB_SENSE_G ? ~i : -1;
      return RC_REDUNDANT;
    case Verdict::Redundant:
      return RC_REDUNDANT;
    case Verdict::Normal:
      break;
  }
  // Fixed columns are already out, so a row with three stored entries, two of them fixed, is a
  // singleton here.
  if (s.nb + nn < 2) return s.active.size() == 1 ? RC_SINGLETON : RC_REDUNDANT;
  // The partner of the binary may be continuous or a general integer; its coefficient and bounds
  // are not looked at.
  if (s.nb == 1 && nn == 1) return RC_SWITCH;

  if (nn == 0) {
    // A row still flagged stale gets the plain knapsack code, without the finer tests on its
    // right-hand side.
    if (stale) return RC_KNAP;
    if (s.nb1 == 0) {
      // An inequality can be read as a packing row in its <= orientation only, whereas an equality
      // holds both ways and so gets two tries.
      const int32_t orient[2] = {sigma, -sigma};
      const int32_t tries = sense == BB_SENSE_E ? 2 : 1;
      for (int32_t t = 0; t < tries; ++t)
        if (gub_fit(cx, s, rest, orient[t])) return orient[t] > 0 ? RC_GUB : RC_GUB_REV;
      for (int32_t t = 0; t < tries; ++t) {
        // A cover is the same count read in the >= orientation. For x1 + x2 + x3 >= 1, o = 1 and R
        // = 1. For x1 + x2 + x3 <= 2, o = -1 and R = -2 + 3 = 1, meaning at least one complement
        // is 1.
        const int32_t o = sense == BB_SENSE_E ? orient[t] : -sigma;
        if (gub_fit(cx, s, rest, o)) return o > 0 ? RC_GLB : RC_GLB_REV;
      }
      // The two sums equal m1 and -p1 exactly when the right-hand side net of fixed columns is 0.
      // An example is x1 + x2 - x3 - x4 <= 0, with sums 2 and -2. With a single entry on one side,
      // a packing or cover test has usually matched before.
      if (cx.allow14 && sense != BB_SENSE_E && s.p1 >= 1 && s.m1 >= 1 &&
          lp->rhs_minus_min[i] == s.m1 && lp->rhs_minus_max[i] == -s.p1)
        return RC_BOTH_SIGNS;
      return RC_IKNAP;
    }
    if (s.nb1 == 1) {
      double ay = 0.0;
      // nb1 is 1, so exactly one entry passes this test.
      for (const Entry& e : s.active)
        if (std::fabs(e.a) != 1.0) ay = e.a;
      if (plantloc_fit(cx, s, rest, sigma, ay)) return RC_PLANTLOC;
      if (sense == BB_SENSE_E && plantloc_fit(cx, s, rest, -sigma, ay)) return RC_PLANTLOC_REV;
      return RC_KNAP_ONE;
    }
    return RC_KNAP;
  }

  // From here the row has one binary and at least two other columns, since the pair case returned
  // above. The aim is to recognise a sum of columns switched by that binary.
  if (s.nb == 1 && !stale) {
    double ay = 0.0, U = 0.0;
    bool violation = false;
    for (const Entry& e : s.active) {
      if (e.kind == 'B') {
        ay = e.a;
        continue;
      }
      const double sa = sigma * e.a;
      // A general integer needs coefficient 1 in the <= orientation, while a continuous column may
      // have any positive one. Each also needs lower bound 0 and a finite upper bound, or U would
      // not be the largest value of the sum.
      const bool coef_ok = sa == 1.0 || (e.kind == 'C' && sa > 0);
      if (!coef_ok || cx.lower[e.col] != 0.0 || !(cx.upper[e.col] < BB_INF_SUMS)) {
        violation = true;
        break;
      }
      U += sa * cx.upper[e.col];
    }
    const int32_t nnz = lp->row_nnz[i];
    const bool min_full = lp->min_finite[i] == nnz, max_full = lp->max_finite[i] == nnz;
    if (!violation && sense != BB_SENSE_E) {
      // Without a right-hand side from the caller or a given model, the whole-model routine does
      // not rely on the comparison with d.
      if (cx.all_rows && !cx.has_rhs) return generic_code(s);
      // d is the right-hand side left when the binary takes the value that tightens the row. For
      // x1 + x2 - 10y <= 0, d = 0 at y = 0. For x1 + x2 + 10y <= 10, d = 10 - 10 = 0 at y = 1.
      const double d = r - std::max(sigma * ay, 0.0);
      // With upper bounds 4 and 6, U = 10 matches |ay| = 10 and the code is exact. With 8 and 6, U
      // = 14 exceeds 10 and the row is loose.
      if (std::fabs(U - std::fabs(ay)) < cx.tol2 && std::fabs(d) < cx.tol2) return RC_DISAGG_EXACT;
      if (d > 0) return generic_code(s);
      return std::fabs(ay) < U ? RC_DISAGG_LOOSE : RC_DISAGG;
    }
    const bool le = sense == BB_SENSE_E || sense == BB_SENSE_L;
    const bool ge = sense == BB_SENSE_E || sense == BB_SENSE_G;
    // Only rows whose sole integer is the binary qualify, and the relevant sum must have no
    // infinite part.
    if (((max_full && ge) || (min_full && le)) && ni == 1) {
      // The least activity already equals the right-hand side, so every column is held at the
      // bound that gives this minimum.
      if (min_full && le && std::fabs(lp->rhs_minus_min[i]) <= cx.tol2) return RC_BIN_MIN_TIGHT;
      // The maximum-side code is given only while the whole-model routine fills a table; the
      // one-row routine never returns it.
      if (cx.all_rows && cx.fill_tables && max_full && ge &&
          std::fabs(lp->rhs_minus_max[i]) <= cx.tol2)
        return RC_BIN_MAX_TIGHT;
    }
    return generic_code(s);
  }
  if (ni == 0) {
    if (!s.common_abs) return RC_CONT;
    for (const Entry& e : s.active) {
      const double sa = sigma * e.a;
      // In the <= orientation each term needs a finite minimum: a positive coefficient needs a
      // finite lower bound, a negative one a finite upper bound.
      if ((sa > 0 && !(cx.lower[e.col] > -BB_INF)) || (sa < 0 && !(cx.upper[e.col] < BB_INF)))
        return RC_CONT;
    }
    return RC_CONT_EQUAL;
  }
  // One general integer and one continuous column; nn counts both.
  if (ni == 1 && nn == 2 && s.nb == 0) return RC_INT_CONT;
  if (s.nc == 0) return s.nu == ni ? RC_GINVAR : RC_GKNAP;
  return RC_MIXED;
}

// Steps shared by both routines before the scan: free, dropped and
// nonlinear rows; stale rows are recomputed. Returns a code, or -1 to go on.
int32_t early_code(const Ctx& cx, int32_t i) {
  const BbLpData* lp = cx.lp;
  if (lp->row_sense[i] == BB_SENSE_FREE || (lp->row_flags[i] & BB_ROW_DROPPED))
    return RC_REDUNDANT;
  if (lp->row_flags[i] & BB_ROW_NONLINEAR) return RC_NLP;
  // Must precede any reading of the row's sums. It also means that classifying a row can change
  // the LP copy.
  if (lp->row_flags[i] & BB_ROW_STALE) recompute(cx, i);
  return -1;
}

}  // namespace

int32_t bblpdata_classify_row(BbLpData* lp, int32_t row, double tol, double tol2,
                              int allow_both_signs, const int32_t* col_to_int, int32_t* status,
                              const double* lower, const double* upper, const double* rhs,
                              const int32_t* mask, int32_t* flag_out) {
  // No model and all_rows false: the codes reserved for the whole-model routine are off, and a
  // stale row without rhs is recomputed from the LP's own model.
  Ctx cx{lp, nullptr, lower, upper, rhs, rhs != nullptr, false, col_to_int, mask, tol, tol2,
         allow_both_signs != 0, false, false};
  *status = 0;
  if (flag_out != nullptr) *flag_out = 0;
  // Returning here leaves flag_out at 0, because the row's coefficients were never scanned.
  const int32_t early = early_code(cx, row);
  if (early >= 0) return early;
  try {
    RowScan s;
    scan_row(cx, row, &s);
    if (flag_out != nullptr && s.integral) *flag_out = BB_ROW_INTEGRAL;
    return classify(cx, row, s, rhs_of(cx, row), status);
  } catch (const std::bad_alloc&) {
    // Without room for the row's entries the row stays unclassified.
    return RC_UNCLASSIFIED;
  }
}

namespace {

// Classifies the rows in order and fills the optional tables as it goes; any null table is
// skipped. An infeasible row ends the loop with QVERR_OK, so the caller must look at
// infeasible_row, and the tables then cover only the rows before it.
int classify_rows(BbLpData* lp, QuorvModel* model, uint8_t* row_type,
                  int32_t* npacking, int32_t* max_pack_size, double tol, double tol2,
                  int allow_both_signs, int32_t* col_to_int, int32_t nint, int32_t* bin_to_row,
                  int32_t* col_marks, int32_t* infeasible_row, const double* lower,
                  const double* upper, const double* rhs, int rhs_net_of_fixed, double* scratch,
                  int32_t* col_to_row) {
  const int32_t n = lp->ncols, m = lp->nrows, row_cap = lp->row_cap;
  // 0 means no infeasible row. A hit is stored as ~i, which is negative even for row 0.
  if (infeasible_row != nullptr) *infeasible_row = 0;
  if (npacking != nullptr) *npacking = 0;
  if (max_pack_size != nullptr) *max_pack_size = 0;
  // If either bound array is absent, both are read from the model. scratch needs room for 2 *
  // ncols doubles, lower bounds first.
  if (lower == nullptr || upper == nullptr) {
    QuorvModel* src = model != nullptr ? model : lp->model_back;
    if (src == nullptr || scratch == nullptr ||
        QVgetLPData(src, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, scratch, scratch + n) != QVERR_OK)
      return QVERR_INTERNAL;
    lower = scratch;
    upper = scratch + n;
  }
  const bool has_rhs = rhs != nullptr || model != nullptr;
  Ctx cx{lp, model, lower, upper, rhs, has_rhs, rhs_net_of_fixed != 0, col_to_int, nullptr,
         tol, tol2, allow_both_signs != 0, true, bin_to_row != nullptr || col_marks != nullptr};
  // -1 marks a binary without a row. That is why a packing row i holding the complement is stored
  // as -2 - i and not as -i.
  if (bin_to_row != nullptr)
    for (int32_t k = 0; k < nint; ++k) bin_to_row[k] = -1;
  if (col_marks != nullptr)
    for (int32_t j = 0; j < n; ++j) col_marks[j] = 0;
  if (col_to_row != nullptr)
    for (int32_t j = 0; j < n; ++j) col_to_row[j] = 0;
  // Remembers the columns of all packing rows for the second pass, since a knapsack row can come
  // before the packing rows it overlaps.
  std::vector<char> in_packing(n, 0);
  auto row_length = [&](int32_t r) {
    return lp->row_matrix->start[r + 1] - lp->row_matrix->start[r];
  };

  RowScan s;
  for (int32_t i = 0; i < m; ++i) {
    int32_t code = early_code(cx, i);
    if (code < 0) {
      scan_row(cx, i, &s);
      if (s.integral)
        lp->row_flags[i] |= BB_ROW_INTEGRAL;
      else
        lp->row_flags[i] &= static_cast<int16_t>(~BB_ROW_INTEGRAL);
      const double b = rhs_of(cx, i);
      // With every column fixed the row reads 0 against res. This has to be settled before
      // classify, which calls an empty row redundant without testing it.
      if (s.active.empty()) {
        const double res = rhs_net_of_fixed ? b : b - s.fixed_activity;
        const int32_t sense = lp->row_sense[i];
        const bool ok = sense == BB_SENSE_E ? std::fabs(res) <= tol
                        : sense == BB_SENSE_L ? res >= -tol
                                              : res <= tol;
        if (!ok) {
          if (infeasible_row != nullptr) *infeasible_row = ~i;
          return QVERR_OK;
        }
      }
      // Doubtful sums of a row outside the trusted classes are recomputed
      // before they may call the row infeasible or redundant.
      if ((lp->row_flags[i] & BB_ROW_DOUBTFUL) && !bblpdata_trusted_class(row_type[i], BB_TRUST_ACTIVITY) &&
          !s.active.empty() && activity_test(cx, i, b) != Verdict::Normal)
        recompute(cx, i);
      int32_t status = 0;
      code = classify(cx, i, s, b, &status);
      if (status != 0) {
        if (infeasible_row != nullptr) *infeasible_row = ~i;
        return QVERR_OK;
      }
      if (code == RC_UNCLASSIFIED) {
        char text[64];
        std::snprintf(text, sizeof(text), "\n i=%u rc=%u ", static_cast<unsigned>(i),
                      static_cast<unsigned>(code));
        bb_log_text(model != nullptr ? model : lp->model_back, text);
        return QVERR_INTERNAL;
      }
    } else {
      // Empties the scan so that the table steps below do not see the previous row's entries.
      s = RowScan{};
    }
    // Stored only now because the doubtful-sums test above still reads the old class from this
    // entry. The caller must therefore pass in an array that already holds valid codes.
    row_type[i] = static_cast<uint8_t>(code);

    const int32_t sense = lp->row_sense[i];
    const int32_t sigma = sense == BB_SENSE_G ? -1 : 1;
    if (code == RC_GUB || code == RC_GUB_REV || code == RC_BOTH_SIGNS) {
      if (npacking != nullptr) ++*npacking;
    }
    if (code == RC_GUB || code == RC_GUB_REV) {
      const int32_t d = code == RC_GUB_REV ? -1 : 1;
      for (const Entry& e : s.active) {
        in_packing[e.col] = 1;
        if (col_to_row != nullptr) col_to_row[e.col] = i + 1;
        if (bin_to_row == nullptr) continue;
        const int32_t k = col_to_int[e.col];
        const int32_t old = bin_to_row[k];
        // Values from row_cap + n upward come from switching, tight or exact rows and are not
        // replaced by a packing row.
        if (old >= row_cap + n) continue;
        if (old != -1) {
          // Undoes the complement coding: -5 stands for row 3. The old row stays when its stored
          // length is at least this row's number of binaries, so ties keep the earlier row.
          const int32_t old_row = old >= 0 ? old : -2 - old;
          if (old_row >= 0 && old_row < m && row_length(old_row) >= s.nb) continue;
        }
        bin_to_row[k] = d * e.a > 0 ? i : -2 - i;
      }
      if (max_pack_size != nullptr)
        *max_pack_size = std::max(*max_pack_size, static_cast<int32_t>(s.active.size()));
    }
    if (code == RC_BOTH_SIGNS && col_marks != nullptr)
      for (const Entry& e : s.active)
        if (sigma * e.a < 0) col_marks[e.col] = 1;
    if ((code == RC_PLANTLOC || code == RC_PLANTLOC_REV) && col_marks != nullptr) {
      for (const Entry& e : s.active) {
        if (std::fabs(e.a) == 1.0) continue;
        // The mark grows with the row: 35 binaries give 3, while anything below 20 gives 1.
        const int32_t mark = s.nb / 10;
        col_marks[e.col] = mark < 2 ? 1 : mark;
      }
    }
    if (code == RC_SWITCH && s.active.size() == 2) {
      const Entry& ey = s.active[0].kind == 'B' ? s.active[0] : s.active[1];
      const Entry& ex = s.active[0].kind == 'B' ? s.active[1] : s.active[0];
      const double b = rhs_of(cx, i);
      const double rest = rhs_net_of_fixed ? b : b - s.fixed_activity;
      if (rest == 0.0 && (sense == BB_SENSE_E || sense * ey.a * ex.a > 0)) {
        const int32_t y = ey.col, x = ex.col;
        if (col_to_row != nullptr) {
          // Three ranges share col_to_row: 0 for none, 1 to m for a packing row, and m + 1 + y for
          // a switching binary. With m = 4 and y = 2 the value is 7. Meeting the same pair again
          // marks y, and a packing entry is left alone.
          const int32_t e = col_to_row[x];
          if (e == m + 1 + y) {
            if (col_marks != nullptr) col_marks[y] = -1;
          } else if (e == 0 || e > m) {
            col_to_row[x] = m + 1 + y;
          }
        }
        // The offsets keep the kinds apart. With row_cap = 10 and n = 5, column 2 gives 17, a
        // tight row 3 gives 23 and an exact row 3 gives 33.
        if (upper[x] == 1.0 && bin_to_row != nullptr) bin_to_row[col_to_int[y]] = row_cap + n + x;
      }
    }
    if (code == RC_BIN_MIN_TIGHT || code == RC_BIN_MAX_TIGHT || code == RC_DISAGG_EXACT ||
        (code == RC_MIXED_BIN && sense == BB_SENSE_E)) {
      for (const Entry& e : s.active) {
        if (e.kind != 'B') continue;
        const int32_t k = col_to_int[e.col];
        if (code == RC_DISAGG_EXACT) {
          if (bin_to_row != nullptr) bin_to_row[k] = 2 * row_cap + 2 * n + i;
        } else if (code == RC_MIXED_BIN) {
          if (col_marks != nullptr) col_marks[e.col] = 1;
        } else {
          // A tight row replaces packing, switching and earlier tight entries but never an exact
          // one, whose values start at 2 * (n + row_cap).
          if (bin_to_row != nullptr && bin_to_row[k] < 2 * (n + row_cap))
            bin_to_row[k] = row_cap + 2 * n + i;
          if (col_marks != nullptr) col_marks[e.col] = s.active.size() == 2 ? -2 : -1;
        }
      }
    }
    if (model != nullptr && col_to_int != nullptr && !s.active.empty() && s.integral &&
        s.nc == 0) {
      const double b = rhs_of(cx, i);
      const double rest = std::fabs(rhs_net_of_fixed ? b : b - s.fixed_activity);
      // With integer columns, integral coefficients and an integral net right-hand side, the slack
      // is integral too, as in 2x + 3y <= 7. This writes past the columns, so with a model given
      // col_to_int needs ncols + nrows entries.
      if (std::fabs(rest - std::trunc(rest + 1e-6)) <= lp->zero_tol) col_to_int[n + i] = i;
    }
  }
  // Knapsack rows: how many of their columns sit in a packing row.
  if (max_pack_size != nullptr) {
    // Needs all rows classified and in_packing complete, so it cannot be merged into the loop
    // above.
    for (int32_t i = 0; i < m; ++i) {
      const uint8_t code = row_type[i];
      if (code != RC_KNAP && code != RC_KNAP_GROUP && code != RC_KNAP_ONE) continue;
      int32_t count = 0;
      for (int32_t k = lp->row_matrix->start[i]; k < lp->row_matrix->start[i + 1]; ++k)
        if (in_packing[bb_entry_column(lp->row_matrix->index[k])]) ++count;
      *max_pack_size = std::max(*max_pack_size, count);
    }
  }
  return QVERR_OK;
}

}  // namespace

int bblpdata_classify_rows(BbLpData* lp, QuorvModel* model, uint8_t* row_type,
                           int32_t* npacking, int32_t* max_pack_size, double tol, double tol2,
                           int allow_both_signs, int32_t* col_to_int, const int32_t* /*int_lower*/,
                           const int32_t* /*int_upper*/, int32_t nint, int32_t* bin_to_row,
                           int32_t* col_marks, int32_t* infeasible_row, const double* lower,
                           const double* upper, const double* rhs, int rhs_net_of_fixed,
                           double* scratch, int32_t* col_to_row) {
  try {
    return classify_rows(lp, model, row_type, npacking, max_pack_size, tol, tol2,
                         allow_both_signs, col_to_int, nint, bin_to_row, col_marks,
                         infeasible_row, lower, upper, rhs, rhs_net_of_fixed, scratch,
                         col_to_row);
  } catch (const std::bad_alloc&) {
    // Tables and row classes may be partly written at this point.
    return QVERR_NO_MEMORY;
  }
}
