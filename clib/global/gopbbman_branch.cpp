// Branching variable selection of the global search.
#include "gopbbman_branch.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "clib/global/gop_tol.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_compact.h"
#include "clib/global/linearz_int.h"
#include "gopbbman_box_store.h"
#include "gopbbman_eval.h"

namespace {

// One call's view of the box, the root, the two models and the tolerances.
// gopbbman_get_branch_direction fills it once, including the counts and the width tolerance, and
// the scoring helpers then read it as const. All pointers are borrowed and must outlive the call.
struct Selection {
  const GopBoxStore* curr;
  const GopBoxStore* root;
  const double* x;
  const int32_t* flags;
  QuorvModel* op;
  QuorvModel* atomic;
  const double* evalPoint;
  int32_t flg_impvd_lbnd;
  int32_t intPref;
  const char* types;       // operation model's variable types, may be null
  const int32_t* defOp;    // defining operator per variable, may be null
  int32_t defOpCount;
  double optTol, fltTol, boxTol, widTol, deltaTol;
  double wtol;
  int32_t nint;
  int32_t start;
  int32_t specials;
};

// These accessors read box 0, so `curr` and `root` must be one-box instances with at least n
// variables.
double lo(const Selection& s, int32_t i) { return s.curr->lower[i]; }
double hi(const Selection& s, int32_t i) { return s.curr->upper[i]; }
double width(const Selection& s, int32_t i) { return hi(s, i) - lo(s, i); }
double root_width(const Selection& s, int32_t i) { return s.root->upper[i] - s.root->lower[i]; }
// Without a type table every variable counts as continuous.
bool is_int(const Selection& s, int32_t i) { return s.types != nullptr && s.types[i] != 'C'; }
// Yields 0, meaning no defining operator, when the table is null or too short for i.
int32_t def_op(const Selection& s, int32_t i) {
  return s.defOp != nullptr && i < s.defOpCount ? s.defOp[i] : 0;
}

// A special variable, whose defining operator is split at a point of its
// own. A variable fixed in the box is never special: there is nothing left
// to split.
bool special(const Selection& s, int32_t i) {
  // The operator cases differ at the ends. On [0, 0.5] a power is special because l * u = 0 passes
  // `<=`, while 1 must lie strictly inside, so [1, 3] is not special.
  const double l = lo(s, i);
  const double u = hi(s, i);
  if (!(u > l)) return false;
  const int32_t op = def_op(s, i);
  if (op == EP_IF) return l * u <= 0;
  if (op == EP_POWER) return l * u <= 0 || (l - 1) * (u - 1) < 0;
  return op == EP_PEB;
}

// The candidate test of a box with special variables.
bool special_candidate(const Selection& s, int32_t i) {
  // Stricter and wider than `special`: zero must lie strictly inside the box, but then any
  // defining operator qualifies. A power on [0, 0.5] is special yet no candidate here.
  const double l = lo(s, i);
  const double u = hi(s, i);
  if (!(u > l)) return false;
  const int32_t op = def_op(s, i);
  return (op != 0 && l * u < 0) || (op == EP_POWER && (l - 1) * (u - 1) < 0) || op == EP_PEB;
}

// Special variables take precedence over the mode. Otherwise modes 2 and -2 accept everything, and
// the other modes look only at integer variables as long as the model has one.
bool candidate(const Selection& s, int32_t mode, int32_t i) {
  if (s.specials > 0) return special_candidate(s, i);
  if (mode == 2 || mode == GOP_BRANCHMD_ROOT_ALL) return true;
  return s.nint == 0 || is_int(s, i);
}

// Running winners, one over all variables and one over the integers. `overall` has no initializer,
// so the caller must set it before the first offer. Comparisons are strict from 0, so a score of 0
// or NaN never wins and ties keep the lowest index.
struct Best {
  int32_t overall;
  double overallValue = 0.0;
  int32_t integer = -1;
  double integerValue = 0.0;
  void offer(const Selection& s, int32_t i, double m) {
    if (m > overallValue) {
      overallValue = m;
      overall = i;
    }
    if (is_int(s, i) && m > integerValue) {
      integerValue = m;
      integer = i;
    }
  }
};

// Scores by width alone. Each `continue` inside the switch skips to the next variable, so such a
// variable is never offered.
void width_modes(const Selection& s, int32_t mode, Best* b) {
  const int32_t n = s.curr->n;
  for (int32_t i = 0; i < n; ++i) {
    const bool flagged = s.flags[i] == 1;
    if (mode == 2 && !(flagged || is_int(s, i))) continue;
    if ((mode == 0 || mode == 1 || mode == 3) && !flagged) continue;
    if (!candidate(s, mode, i)) continue;
    const double w = width(s, i);
    if (w <= s.wtol) continue;
    double m = 0.0;
    switch (mode) {
      case 0:
        m = w;
        break;
      case 1:
        // Width relative to magnitude: [100, 110] scores 10 / 110, about 0.09, while [0, 1] scores
        // 1.
        m = w / std::max({1.0, std::fabs(lo(s, i)), std::fabs(hi(s, i))});
        break;
      case 2:
      case GOP_BRANCHMD_ROOT_ALL:
        // Guards the division against a root width of nearly zero. A box [0, 2] in a root [0, 10]
        // scores 0.2.
        if (root_width(s, i) < s.wtol) continue;
        m = w / root_width(s, i);
        break;
      case 3: {
        // Distance from x to the nearer bound. It is negative when x lies outside the box, and the
        // next test then drops the variable.
        const double d = std::min(hi(s, i) - s.x[i], s.x[i] - lo(s, i));
        if (d <= s.wtol || root_width(s, i) < s.wtol) continue;
        m = d / root_width(s, i);
        break;
      }
      default:
        break;
    }
    b->offer(s, i, m);
  }
}

// Scans the pushes of variables in words [from, to), stepping over operand
// words.
template <typename F>
void scan_vars(const CodeBuffer& c, int32_t from, int32_t to, F f) {
  // Moving by whole instructions keeps an operand that happens to equal EP_PUSH_VAR from being
  // read as a push. A size of 0 or less ends the scan, since the loop could not advance.
  for (int32_t ip = from; ip < to;) {
    const int32_t size = linearz_instruction_words(c.words, ip, to);
    if (size <= 0) break;
    if (c.words[ip] == EP_PUSH_VAR) f(c.words[ip + 1], ip + 1);
    ip += size;
  }
}

bool excluded(const CodeBuffer& c, int32_t r) {
  const int32_t* flags = c.aux[CODEBUF_ROW_FLAGS];
  return flags != nullptr && (flags[r] & 0x42) != 0;
}

// The violation-weighted scores of modes 4 to 6.
int violation_modes(const Selection& s, int32_t mode, Best* b) {
  const int32_t n = s.curr->n;
  QuorvModel* A = s.atomic;
  QuorvModel* O = s.op;
  const CodeBuffer& ca = A->instr->constraints;
  // S also covers the atomic model's variables beyond the box's n, because their violations are
  // passed down to box variables later.
  const int32_t nA = std::max(A->instr->variables.count, n);
  const int32_t nO = n;
  std::vector<double> S(static_cast<size_t>(nA), 0.0);
  // With no open relaxation this is the row count, so both row loops below are empty and S stays
  // zero.
  const int32_t firstDef = A->relaxOpen != 0 ? A->relaxRowStart : ca.rowCount;
  const int32_t* uses = A->instr->varUseCount.items;
  const int32_t usesCount = A->instr->varUseCount.capacity;

  // Operator violations.
  for (int32_t r = std::max(firstDef, 0); r < ca.rowCount; ++r) {
    if (ca.nonlinear == nullptr || ca.nonlinear[r] == 0 || excluded(ca, r)) continue;
    const int32_t st = ca.start[r];
    const int32_t e = ca.end[r];
    // The row is read from its end: the defined variable at e - 2 and the last operator of its
    // expression at e - 4, so four words are needed.
    if (e - st < 4) continue;
    double value = 0.0;
    if (!gopbbman_row_value(A, GOP_LIST_CONSTRAINTS, r, s.evalPoint, &value)) continue;
    const int32_t a = ca.words[e - 2];
    if (a < 0 || a >= nA) continue;
    // Violation relative to the defined variable: a difference of 5 counts 0.5 when the variable
    // is 10, but 5 when it is 0.2.
    double viol = std::fabs(value) / std::max(1.0, std::fabs(s.evalPoint[a]));
    const int32_t uc = uses != nullptr && a < usesCount ? uses[a] : 0;
    // A variable beyond the box's own that is used often spreads its error further: with 4 uses
    // the violation counts threefold.
    if (a >= nO && uc > 2) viol *= uc - 1;
    const int32_t op = ca.words[e - 4];
    // Finds a divisor that is a single variable. For x / y the words before the defined variable
    // are push x, push y, divide, so y sits at e - 5 and receives ten times the violation.
    const int32_t divisorPos =
        (op == EP_DIVIDE && e - 6 >= st && ca.words[e - 6] == EP_PUSH_VAR) ? e - 5 : -1;
    // For an IF the whole violation goes to the variable pushed first, and the variables of the
    // branches get nothing.
    if (op == EP_IF) {
      if (ca.words[st] == EP_PUSH_VAR && ca.words[st + 1] >= 0 && ca.words[st + 1] < nA)
        S[static_cast<size_t>(ca.words[st + 1])] += viol;
      continue;
    }
    // A variable that occurs several times in the expression collects the violation once per
    // occurrence.
    scan_vars(ca, st, e - 3, [&](int32_t v, int32_t pos) {
      if (v >= 0 && v < nA) S[static_cast<size_t>(v)] += pos == divisorPos ? 10 * viol : viol;
    });
  }
  // Propagation through linear defining rows.
  for (int32_t r = std::max(firstDef, 0); r < ca.rowCount; ++r) {
    if ((ca.nonlinear != nullptr && ca.nonlinear[r] != 0) || excluded(ca, r)) continue;
    const int32_t st = ca.start[r];
    const int32_t e = ca.end[r];
    if (e - st < 3) continue;
    const int32_t last = ca.words[e - 1];
    if ((last != EP_PLUS && last != EP_MINUS) || ca.words[e - 3] != EP_PUSH_VAR) continue;
    const int32_t a = ca.words[e - 2];
    if (a < 0 || a >= nA || S[static_cast<size_t>(a)] == 0.0) continue;
    const double w = S[static_cast<size_t>(a)];
    // Only box variables receive the weight, so a weight held by a variable beyond n is passed on
    // one step and not through further rows.
    scan_vars(ca, st, e - 3, [&](int32_t v, int32_t) {
      if (v >= 0 && v < n) S[static_cast<size_t>(v)] += w;
    });
  }
  // Scales the flagged weights by the largest, so 2 and 8 become 0.25 and 1. When there is
  // practically no violation they all become 1 and the score rests on relative width.
  if (mode == 5 || mode == 6) {
    double M = 0.0;
    for (int32_t i = 0; i < n; ++i)
      if (s.flags[i] == 1) M = std::max(M, S[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < n; ++i)
      if (s.flags[i] == 1) S[static_cast<size_t>(i)] = M <= s.fltTol ? 1.0 : S[static_cast<size_t>(i)] / M;
  }
  std::vector<double> T;
  if (mode == 6) {
    const CodeBuffer& co = O->instr->constraints;
    // Absolute row values at the evaluation point. A row that cannot be evaluated keeps 0 and is
    // therefore treated below like a row near zero.
    std::vector<double> V(static_cast<size_t>(co.rowCount), 0.0);
    for (int32_t r = 0; r < co.rowCount; ++r) {
      if (co.nonlinear == nullptr || co.nonlinear[r] == 0) continue;
      double v = 0.0;
      if (gopbbman_row_value(O, GOP_LIST_CONSTRAINTS, r, s.evalPoint, &v))
        V[static_cast<size_t>(r)] = std::fabs(v);
    }
    T.assign(static_cast<size_t>(nO), 0.0);
    // Variables that take part in the weighting. The others keep T = 0, so in mode 6 a flagged
    // continuous variable scores 0 when integers but no specials exist.
    const auto weighted = [&](int32_t i) {
      if (s.flags[i] != 1) return false;
      if (s.specials > 0) return special(s, i);
      return s.nint <= 0 || is_int(s, i);
    };
    for (int32_t i = 0; i < nO && i < O->numCols; ++i) {
      if (!weighted(i) || O->colStart == nullptr) continue;
      const int32_t bgn = O->colStart[i];
      const int32_t end = O->colLen != nullptr ? bgn + O->colLen[i] : O->colStart[i + 1];
      double& t = T[static_cast<size_t>(i)];
      for (int32_t k = bgn; k < end; ++k) {
        const int32_t row = O->rowIndex[k];
        if (row < 0 || row >= co.rowCount || co.nonlinear == nullptr || co.nonlinear[row] == 0)
          continue;
        // T has two meanings by sign: a sum of row values while nonnegative, a negated count of
        // near-zero rows afterwards. The first such row discards the sum for good: values 3, 0, 5,
        // 0 give 3, -1, -1, -2.
        if (V[static_cast<size_t>(row)] >= s.fltTol) {
          if (t >= 0) t += V[static_cast<size_t>(row)];
        } else {
          t = t >= 0 ? -1 : t - 1;
        }
      }
    }
    double P = 0.0;
    double Nn = 0.0;
    for (int32_t i = 0; i < nO; ++i) {
      if (!weighted(i)) continue;
      const double t = T[static_cast<size_t>(i)];
      if (t >= 0) P = std::max(P, t);
      else Nn = std::max(Nn, std::fabs(t));
    }
    for (int32_t i = 0; i < nO; ++i) {
      if (!weighted(i)) continue;
      double& t = T[static_cast<size_t>(i)];
      // Brings both meanings to one scale. With P = 4 and Nn = 2, counts of 2 and 1 give 1 and
      // 0.5, while sums of 1 and 4 give 0.375 and 0.005. The 0.99 cap keeps the largest sum from
      // becoming a weight of 0.
      if (Nn == 0) t = P > 0 ? t / P : 1.0;
      else if (t >= 0) t = P > 0 ? (1 - std::min(t / P, 0.99)) / std::max(1.0, Nn) : 1.0;
      else t = std::fabs(t) / std::max(1.0, Nn);
    }
  }
  // Scoring.
  for (int32_t i = 0; i < n; ++i) {
    const bool flagged = s.flags[i] == 1;
    if (s.intPref == -1 && !flagged) continue;
    if (!flagged && !is_int(s, i)) continue;
    const double w = width(s, i);
    const double w0 = root_width(s, i);
    double sw = 0.0;
    // An unflagged integer in a box without specials skips this part and keeps sw = 0, so only its
    // fractionality can score.
    if (flagged || s.specials > 0) {
      if (s.specials > 0 && !special(s, i)) continue;
      if (w <= s.wtol) continue;
      sw = w;
      if (mode == 5 || mode == 6) {
        if (w0 < s.wtol) continue;
        sw = (w / w0) * S[static_cast<size_t>(i)];
      }
      if (mode == 6) sw *= T.empty() ? 1.0 : T[static_cast<size_t>(i)];
    }
    double sc = sw;
    // Integers gain from width and from the distance of x to the nearest integer. With sw = 0.5, w
    // = 4 and x = 2.3 the score is 0.5 * 5 + 2 * 0.3 / 4 = 2.65.
    if (is_int(s, i)) {
      if (sw > 100 * s.fltTol) sc = sw * std::max(1 + w, 1.0);
      const double ax = std::fabs(s.x[i]);
      const double d = std::min(std::floor(ax) + 1 - ax, ax - std::floor(ax));
      // Must come before the division by w.
      if (w < s.wtol) continue;
      sc += 2 * d / w;
      // Keeps a flagged integer selectable when its weighted width is close to zero.
      if (flagged && std::fabs(sw) <= 100 * s.fltTol) sc += 1;
    }
    int32_t oc = 0;
    if (s.flg_impvd_lbnd == 0) {
      oc = O->nlpColLen != nullptr && i < O->numCols ? O->nlpColLen[i] : 0;
    } else if (A->colLen != nullptr && i < A->numCols) {
      oc = A->colLen[i];
    }
    // A variable with at most one counted entry, or with no count available, is scaled down so far
    // that it wins only against scores just as small.
    if (oc <= 1) sc *= s.fltTol;
    b->offer(s, i, sc);
  }
  // Integer fallback.
  if (s.intPref == 1 && b->integer == -1) {
    for (int pass = 0; pass < 2 && b->integer == -1; ++pass) {
      double best = b->integerValue;
      for (int32_t i = 0; i < n; ++i) {
        if (!is_int(s, i) || (pass == 0 && s.flags[i] != 1)) continue;
        const double w = width(s, i);
        if (w > s.wtol && w > best) {
          best = w;
          b->integer = i;
        }
      }
    }
  }
  return QVERR_OK;
}

}  // namespace

// Works in stages: collect the tolerances and counts, score by mode, fall back to mode 2 if
// needed, replace a too narrow choice, then set the split type and point for the final variable.
int gopbbman_get_branch_direction(const GopBoxStore* curr, int32_t mode, const GopBoxStore* root,
                                  const double* x, const int32_t* nonlinearFlags,
                                  QuorvModel* opModel, QuorvModel* atomicModel,
                                  const double* evalPoint, int32_t* direction, int32_t* type,
                                  double* point, int32_t flg_impvd_lbnd, int32_t intPreference,
                                  int32_t incumbentInBox, double gceil) {
  Selection s{};
  s.curr = curr;
  s.root = root;
  s.x = x;
  s.flags = nonlinearFlags;
  s.op = opModel;
  s.atomic = atomicModel;
  s.evalPoint = evalPoint;
  s.flg_impvd_lbnd = flg_impvd_lbnd;
  s.intPref = intPreference;
  const VariableTable& ov = opModel->instr->variables;
  // A table shorter than the box is ignored entirely, so is_int never reads past its end.
  s.types = ov.count >= curr->n ? ov.types : nullptr;
  const InstructionData& ad = *atomicModel->instr;
  s.defOp = ad.varDefOperator.items;
  s.defOpCount = ad.varDefOperator.capacity;
  const GopParamBlock& p = *atomicModel->GOPPam;
  s.optTol = p.optTol;
  s.fltTol = p.fltTol;
  s.boxTol = p.boxTol;
  s.widTol = p.widTol;
  s.deltaTol = p.deltaTol;
  const int32_t n = curr->n;
  s.start = -1;
  for (int32_t i = 0; i < n; ++i) {
    if (is_int(s, i)) {
      if (s.start < 0) s.start = i;
      ++s.nint;
    }
    if (special(s, i)) ++s.specials;
  }
  // Must follow the count of specials, and every later width test depends on it.
  s.wtol = s.specials > 0 ? s.deltaTol : s.boxTol;

  Best b;
  b.overall = s.start;
  if (mode >= 4 && mode <= 6) {
    const int rc = violation_modes(s, mode, &b);
    if (rc != QVERR_OK) return rc;
  } else if ((mode >= 0 && mode <= 3) || mode == GOP_BRANCHMD_ROOT_ALL) {
    width_modes(s, mode, &b);
    // Mode 3 keeps -1 so that the fallback below can react to it; the other width modes settle for
    // variable 0.
    if (mode != 3 && b.overall < 0) b.overall = 0;
  }

  double rw = 0.0;
  double rgap = 0.0;
  if ((mode == 5 || mode == 6) && b.overall >= 0) {
    rw = gopbbman_scaled_diff(2, hi(s, b.overall), lo(s, b.overall), s.fltTol);
    rgap = gopbbman_scaled_diff(2, gceil, curr->floorval[0], s.fltTol);
  }
  // Also leaves modes 5 and 6 when their variable is already narrow although the box holds no
  // incumbent and its floor is still well away from the ceiling.
  const bool fallback =
      (intPreference == 0 && b.overall < 0) ||
      ((mode == 5 || mode == 6) && b.overall >= 0 && rw < s.widTol && incumbentInBox == 0 &&
       rgap >= 10 * s.optTol);
  // The test on mode 2 limits the recursion to one level.
  if (fallback && mode != 2) {
    int32_t d = -1;
    int32_t t2 = 0;
    double p2 = 0.0;
    const int rc = gopbbman_get_branch_direction(curr, 2, root, x, nonlinearFlags, opModel,
                                                 atomicModel, evalPoint, &d, &t2, &p2,
                                                 flg_impvd_lbnd, intPreference, incumbentInBox,
                                                 gceil);
    if (rc != QVERR_OK) return rc;
    // Setting both winners keeps the integer preference below from undoing the fallback. The inner
    // type and point are dropped, as they are derived again for the final variable.
    b.overall = d;
    b.integer = d;
  }
  int32_t k = (intPreference == 1 && b.integer >= 0) ? b.integer : b.overall;
  // A direction that is already narrower than the width tolerance divides
  // nothing; the widest variable that is still wider is taken instead.
  if (k < 0 || k >= n || width(s, k) <= s.wtol) {
    int32_t widest = -1;
    double best = s.wtol;
    // The first pass looks at flagged and integer variables, the second at all. If nothing is
    // wider than the tolerance, a valid k is kept and an invalid one becomes 0.
    for (int pass = 0; pass < 2 && widest < 0; ++pass)
      for (int32_t i = 0; i < n; ++i) {
        if (pass == 0 && nonlinearFlags[i] != 1 && !is_int(s, i)) continue;
        if (width(s, i) > best) {
          best = width(s, i);
          widest = i;
        }
      }
    if (widest >= 0) k = widest;
    if (k < 0 || k >= n) k = 0;
  }
  *direction = k;

  // Where no case below applies, type and point keep the caller's values, which is why the caller
  // clears the type beforehand.
  if (s.specials > 0) {
    const double l = lo(s, k);
    const double u = hi(s, k);
    const int32_t op = def_op(s, k);
    if (op == EP_IF && special(s, k)) {
      *type = GOP_BRANCH_IF;
      *point = 0.0;
    } else if (op == EP_POWER) {
      // Zero is split off before 1: [-1, 2] contains both and is split at 0, while [0.5, 3] is
      // split at 1.
      if (l * u < 0) {
        *type = GOP_BRANCH_AT_POINT;
        *point = 0.0;
      } else if ((l - 1) * (u - 1) < 0) {
        *type = GOP_BRANCH_AT_POINT;
        *point = 1.0;
      }
    } else if (op == EP_PEB && !is_int(s, k)) {
      *type = GOP_BRANCH_AT_POINT;
      // Tried in this order, midpoint, upper end, lower end; the first value inside [l, u] wins,
      // and the box's own point serves when none fits.
      const double cands[] = {linearz_int_part_tol((l + u) / 2, s.fltTol),
                              linearz_int_part_tol(u, s.fltTol), linearz_int_part_tol(l, s.fltTol)};
      *point = curr->point[k];
      for (double c : cands)
        if (c >= l && c <= u) {
          *point = c;
          break;
        }
    }
  }
  // Overrides whatever was chosen for a special variable. The point comes from the root's bounds:
  // a root of [-4, 6] gives 0 and [2, 10] gives 6.
  if (mode == GOP_BRANCHMD_ROOT_ALL) {
    const double L0 = root->lower[k];
    const double U0 = root->upper[k];
    *type = GOP_BRANCH_AT_POINT;
    *point = (L0 < -s.wtol && U0 > s.wtol) ? 0.0 : (L0 + U0) / 2;
  }
  return QVERR_OK;
}
