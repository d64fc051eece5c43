// The tree heuristic's covering steps: a greedy cover of the GLB rows by
// the columns the LP point leans to, and the fixings taken from the rows
// over all integer columns.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/heur/bnbheu_fixing.h"
#include "bnb/heur/bnbheu_fixing_matrix.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"

namespace {

// Row marks of the cover.
constexpr int32_t kUncovered = 0;
// Rows already satisfied by an integer column fixed at 0 or 1 when the cover starts. They are
// neither weighed nor counted in the result.
constexpr int32_t kSatisfied = -1;
constexpr int32_t kCovered = 1;

bool is_glb(uint8_t t) { return t == RC_GLB || t == RC_GLB_REV; }
// Multiplying by this sign makes both row kinds read alike: a positive signed coefficient means
// that raising the column helps the row, a negative one that lowering it does.
double glb_sign(uint8_t t) { return t == RC_GLB_REV ? -1.0 : 1.0; }

double objective(const BnbState* s, int32_t c) {
  return s->model->objCoef != nullptr ? s->model->objCoef[c] : 0.0;
}

struct Weighted {
  int32_t column;
  float weight;
};

}  // namespace

// Marks the rows already satisfied, ranks the columns by how many open rows they help and how far
// the LP point leans that way, then fixes them in that order and propagates each fixing. Returns
// the number of rows covered by its own fixings; *fixed grows by these and by the propagated ones.
int32_t bnbheu_cover_glb_rows(BnbState* s, const double* x, const BnbheuRowSections& sec,
                              int32_t* fixed, const int32_t* ol, const int32_t* ou,
                              BnbheuWork work) {
  if (sec.n_glb == 0) return 0;
  const LMatrix* rm = s->lp.row_matrix;
  if (rm == nullptr) return 0;
  const int32_t n = s->lp.ncols, m = s->lp.nrows;
  std::vector<int32_t> down(n, 0), up(n, 0), mark(m, kUncovered);
  const int32_t* c2i = s->ip.col_to_int;
  for (int32_t p = sec.glb_begin(); p < sec.glb_begin() + sec.n_glb; ++p) {
    const int32_t r = sec.rows[p];
    if (r < 0 || r >= rm->nvec || !is_glb(s->lp.row_type[r])) continue;
    const double sg = glb_sign(s->lp.row_type[r]);
    bool satisfied = false;
    for (int32_t e = rm->start[r]; e < rm->start[r + 1] && !satisfied; ++e) {
      const int32_t c = bb_entry_column(rm->index[e]);
      const int32_t k = c2i[c];
      if (s->col_lower[c] == s->col_upper[c] || k < 0) continue;
      const double sa = sg * rm->value[e];
      // Only a column fixed at 1 with a positive signed coefficient, or at 0 with a negative one,
      // settles a row here. Continuous columns and columns with equal column bounds were skipped
      // above.
      if (s->ip.int_lower[k] == s->ip.int_upper[k] &&
          ((s->ip.int_lower[k] == 1 && sa > 0.0) || (s->ip.int_lower[k] == 0 && sa < 0.0)))
        satisfied = true;
    }
    if (satisfied) {
      mark[r] = kSatisfied;
      continue;
    }
    for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
      const int32_t c = bb_entry_column(rm->index[e]);
      if (s->col_lower[c] == s->col_upper[c]) continue;
      (sg * rm->value[e] > 0.0 ? up : down)[c] += 1;
    }
  }
  std::vector<Weighted> list;
  for (int32_t c = 0; c < n; ++c) {
    // The direction that helps more rows decides, and a tie goes up. The LP value is then measured
    // towards that direction: x = 0.2 with down the stronger side gives f = 0.8.
    const int32_t mx = std::max(up[c], down[c]);
    if (mx <= 0) continue;
    const double f = up[c] >= down[c] ? x[c] : 1.0 - x[c];
    if (!(f > 1e-6)) continue;
    // Costs below 1 count as 1, so that a tiny or zero cost does not blow up the weight. With f =
    // 0.8, cost 2 and 3 rows the weight is 0.4 * 0.4 * 3 = 0.48; from f = 0.9 on it is doubled.
    const double w = std::max(std::fabs(objective(s, c)), 1.0);
    double weight = (f / w) * (f / w) * mx;
    if (f >= 0.9) weight *= 2.0;
    list.push_back({c, static_cast<float>(weight)});
  }
  if (list.empty()) return 0;
  std::sort(list.begin(), list.end(), [](const Weighted& p, const Weighted& q) {
    // The column index breaks ties, so equal weights give the same order in every run.
    if (p.weight != q.weight) return p.weight > q.weight;
    return p.column < q.column;
  });
  int32_t covered = 0;
  // Integer divisions: 30 rows with 8 in the section give min(10, 4) = 4. The target is tested
  // only after a fixing, so a target of 0 still lets one column be fixed.
  const int32_t enough = std::min(m / 3, sec.n_glb / 2);
  for (const Weighted& wc : list) {
    const int32_t c = wc.column;
    int32_t nup = 0, ndown = 0;
    // The counts behind the ranking are stale once rows have been covered, so the column's gain
    // and direction are counted anew over the rows still open.
    bnbheu_fixing::for_rows_of(s, c, [&](int32_t r, double a) {
      if (mark[r] != kUncovered || !is_glb(s->lp.row_type[r])) return true;
      (glb_sign(s->lp.row_type[r]) * a > 0.0 ? nup : ndown) += 1;
      return true;
    });
    const bool go_up = ndown <= nup;
    const double f = go_up ? x[c] : 1.0 - x[c];
    const int32_t mx = std::max(nup, ndown);
    const int32_t k = c2i[c];
    // Three or more open rows need a leaning above one half or a zero cost, exactly two need at
    // least 0.9, and a single row never justifies a fixing. Columns fixed meanwhile and continuous
    // ones are passed over.
    const bool wanted = (mx >= 3 && (f > 0.5 || objective(s, c) == 0.0)) || (mx == 2 && f >= 0.9);
    if (!wanted || k < 0 || s->ip.int_lower[k] == s->ip.int_upper[k]) continue;
    *fixed += 1;
    bnbheu_fix_column(s, c, go_up ? s->ip.int_upper[k] : s->ip.int_lower[k]);
    const int32_t more = bnbheu_propagate_fixing(s, c, ol, ou, work);
    // A negative result ends the cover at once. The column's own fixing is already in *fixed, but
    // its rows are not in the returned count.
    if (more < 0) return covered;
    *fixed += more;
    bnbheu_fixing::for_rows_of(s, c, [&](int32_t r, double a) {
      if (mark[r] != kUncovered || !is_glb(s->lp.row_type[r])) return true;
      // Only rows helped by the chosen direction become covered; those it works against stay open
      // for later columns.
      if ((glb_sign(s->lp.row_type[r]) * a > 0.0) == go_up) {
        mark[r] = kCovered;
        ++covered;
      }
      return true;
    });
    if (covered >= enough) return covered;
  }
  return covered;
}

// Works through the rows in two passes each: equality rows first fix columns by their sorted LP
// values, then any row may fix its 0-1 columns that sit exactly at a bound. Returns 1 when
// something was fixed; *stop_out is 1 when the first pass ran into its limit.
int32_t bnbheu_fix_allint_rows(BnbState* s, const BnbheuAllintInput& in, int32_t* fixed,
                               int32_t* stop_out) {
  *stop_out = 0;
  if (in.sections->n_allint == 0) return 0;
  const LMatrix* rm = s->lp.row_matrix;
  if (rm == nullptr) return 0;
  const int32_t nint = s->ip.nint;
  const int32_t* c2i = s->ip.col_to_int;
  int32_t fixed_here = 0;
  struct Oriented {
    int32_t code;  // column, or -1 - column for the complemented side
    float value;
    float key;
  };
  auto unit = [&](int32_t k) { return s->ip.int_lower[k] == 0 && s->ip.int_upper[k] == 1; };
  for (int32_t p = 0; p < in.sections->n_allint; ++p) {
    const int32_t r = in.sections->rows[p];
    if (r < 0 || r >= rm->nvec || s->lp.row_type[r] != RC_IKNAP) continue;
    // The section holds rows over every integer column; a row whose length
    // is not the integer count is not one of them.
    if (rm->start[r + 1] - rm->start[r] != nint) continue;
    double acc = s->model->rhs != nullptr ? s->model->rhs[r] : 0.0;
    int32_t nfree = 0, npos = 0;
    for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
      const int32_t c = bb_entry_column(rm->index[e]);
      if (s->col_lower[c] == s->col_upper[c]) {
        acc += s->col_lower[c];
      } else {
        ++nfree;
        if (rm->value[e] > 0.0) ++npos;
      }
    }
    if (s->lp.row_sense[r] == BB_SENSE_E && in.round_first == 0 && in.light_search == 0) {
      // The side to favour: 10 free entries, 7 of them positive, and acc = 2 give 3 + 2 = 5, hence
      // +1. Entries whose sign disagrees with it enter the list complemented, with 1 - x as value.
      const double dir = std::trunc((nfree - npos) + acc) >= 1.0 ? 1.0 : -1.0;
      std::vector<Oriented> list;
      for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
        const int32_t c = bb_entry_column(rm->index[e]);
        const int32_t k = c2i[c];
        if (k < 0 || !unit(k)) continue;
        const float key = static_cast<float>(objective(s, c) * s->lp.obj_sense);
        if (dir * rm->value[e] >= 0.0)
          list.push_back({c, static_cast<float>(in.x[c]), key});
        else
          list.push_back({-1 - c, static_cast<float>(1.0 - in.x[c]), key});
      }
      if (list.size() >= 2) {
        std::sort(list.begin(), list.end(), [](const Oriented& a, const Oriented& b) {
          if (a.value != b.value) return a.value > b.value;
          if (a.key != b.key) return a.key < b.key;
          return a.code < b.code;
        });
        int32_t in_loop = 0;
        bool limited = false;
        for (const Oriented& o : list) {
          // The value is a float, so an LP value within about 3e-8 of 1 has been rounded to 1 and
          // passes too.
          if (o.value != 1.0f) continue;
          // The code -1 - c keeps column 0 distinct from its complement: -1 decodes to column 0,
          // -6 to column 5, and both are fixed at 0.
          const int32_t c = o.code < 0 ? -1 - o.code : o.code;
          bnbheu_fix_column(s, c, o.code < 0 ? 0 : 1);
          ++fixed_here;
          ++in_loop;
          // With acc = 20 the fifth fixing ends the pass, unless the budget is smaller. fixed_here
          // runs on over all rows, while acc belongs to this row.
          if (fixed_here >= in.budget || fixed_here >= 0.25 * acc) {
            limited = true;
            break;
          }
        }
        *fixed += in_loop;
        if (limited) {
          *stop_out = 1;
          return fixed_here > 0 ? 1 : 0;
        }
      }
    }
    for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
      const int32_t c = bb_entry_column(rm->index[e]);
      const int32_t k = c2i[c];
      if (k < 0 || !unit(k)) continue;
      // Outside the first round a column also needs a score above twice the gap allowance; a
      // nonzero round_first waives that test.
      if (in.round_first == 0 && !(std::fabs(in.score[c]) > 2.0 * in.gap_allowance)) continue;
      if (in.x[c] != 0.0 && in.x[c] != 1.0) continue;
      *fixed += 1;
      ++fixed_here;
      bnbheu_fix_column(s, c, in.x[c] == 1.0 ? 1 : 0);
      if (*fixed >= in.budget) break;
    }
  }
  return fixed_here > 0 ? 1 : 0;
}
