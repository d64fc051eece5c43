// "WH" cuts: objective-driven dominance cuts. An integer column j whose
// cost pushes it towards one bound, and which exactly one row r keeps from
// moving there, leaves that bound in an optimal point only as far as r
// forces it: moving j one step towards the bound keeps every other row
// (they all lock the other direction) and strictly lowers the objective.
// The cut states this through r's other columns. It may remove feasible
// points, but never an optimal one.
//
// With r read as a <= row (g = 1 for <=, -1 for >=: coefficients g*a, right-
// hand side g*b), S the sum of its other terms, m_S the least value of S
// under the bounds, R = g*b - m_S the room it leaves to j's term and
// R' = R - g*a*l the room above j at its lower bound l:
//   j pushed down (g*a < 0):  S - M x_j >= -M l + (g b - g a l) - max(R', 1)(u - l),
//                             M = max(R', 0);
//   j pushed up   (g*a > 0):  S + K x_j >= g b - g a (l + 1) + K l,
//                             K = max(R' - g a, g a, 0).
// Every optimal point keeps them: at x_j = v > l (pushed down) the point
// could step to v - 1 unless S > g b - g a (v - 1), which the cut never
// asks more than; at x_j = l the cut is implied by m_S. The pushed-up case
// mirrors it. The up case reads the room at j's lower bound (R'): with the
// room R of the row alone, a column with a negative lower bound would get a
// K too small, and x_j = u = l + 1 with S at its least would be cut off
// although nothing can move.
//
// Integral strengthening: when every column of r is integer and r's
// coefficients and right-hand side are whole, S - g b is whole at every
// point, so the step's test S > g b - g a (v - 1) reads S >= that + 1. Then
// pushed down, -(M + 1) x_j >= ... - l holds (the extra l - x_j <= 0 is paid
// by the unit gained, as |a| >= 1); pushed up, K = max(R' - g a + 1, 0)
// with the right-hand side one higher (at x_j = l the cut is the step's
// test; above l either K >= g a or K alone covers the room to m_S).
//
// Below the root the cut goes to the pool for the whole search, so it is
// derived from the bounds recorded when the tree search began (every node
// lies inside them, and an optimal point inside them can step just the
// same), never from the node's. Rows with complemented entries, models with
// nonlinear parts, sets or switched columns, and columns in an equality, an
// equality-candidate or a free (possibly retired) row give none.
#include "bnb/cuts/divbandb_wh_cut.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/cuts/divbandb_pass_context.h"
#include "bnb/cuts/divbandb_tree_bounds.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"

namespace {

constexpr double kMinCost = 1e-5;
constexpr double kRoomLimit = 1e8;
// Below the root a row longer than this is not read.
constexpr int32_t kTreeRowLimit = 100;
constexpr double kWholeTol = 1e-9;

bool whole(double v) { return std::fabs(v - std::round(v)) <= kWholeTol; }

enum class Push { kDown, kUp };

struct WhRun {
  BnbState* s;
  const double* x;
  const double* lower;
  const double* upper;
  double min_violation;
  int32_t limit;
  int32_t* count;
  bool below_root;
  bool stopped = false;  // below the root: an infinite bound or a negative room ends the run
  std::vector<int32_t> index{};
  std::vector<double> value{};

  // Files the cut for column j through row r; true when the add routine
  // took it.
  bool cut_through(int32_t r, int32_t j, Push push) {
    const BbLpData& lp = s->lp;
    const LMatrix* R = lp.row_matrix;
    const int32_t g = lp.row_sense[r];
    if (g != BB_SENSE_L && g != BB_SENSE_G) return false;
    const int32_t cls = lp.row_type[r];
    if (push == Push::kDown && (cls == RC_DISAGG || cls == RC_DISAGG_EXACT || cls == RC_DISAGG_LOOSE))
      return false;
    if (below_root && R->start[r + 1] - R->start[r] > kTreeRowLimit) return false;
    const double l = lower[j], u = upper[j];
    double aj = 0.0, least = 0.0;
    // Whether S - g b is whole at every point: integer columns only, whole
    // coefficients and right-hand side.
    bool all_whole = whole(s->model->rhs[r]);
    index.clear();
    value.clear();
    for (int32_t e = R->start[r]; e < R->start[r + 1]; ++e) {
      if (R->index[e] < 0) return false;
      const int32_t c = R->index[e];
      const double a = g * R->value[e];
      if (a == 0.0) continue;
      if (s->ip.col_to_int[c] < 0 || !whole(a)) all_whole = false;
      if (c == j) {
        aj = a;
        continue;
      }
      const double lo = lower[c], up = upper[c];
      const double b = a > 0 ? lo : up;
      if (!(std::fabs(b) < 1e20)) {
        if (below_root) stopped = true;
        return false;
      }
      least += a * b;
      index.push_back(c);
      value.push_back(a);
    }
    if (aj == 0.0 || (push == Push::kDown) != (aj < 0.0)) return false;
    const double rhs = g * s->model->rhs[r];
    const double room = rhs - least;
    if (below_root && room < 0.0) {
      stopped = true;
      return false;
    }
    const bool integral = (lp.row_flags[r] & BB_ROW_INTEGRAL) != 0;
    if (room <= s->feas_tol && (!integral || room < 0.0)) return false;
    if (!(room < kRoomLimit)) return false;
    const double room_l = room - aj * l;
    // The strengthening asks the row's own flag and checks the wholeness
    // itself.
    const bool strengthen = integral && all_whole;
    double cut_rhs, cj;
    if (push == Push::kDown) {
      const double M = std::max(room_l, 0.0);
      cj = -M;
      cut_rhs = -M * l + (rhs - aj * l) - std::max(room_l, 1.0) * (u - l);
      if (strengthen) {
        cj = -(M + 1.0);
        cut_rhs -= l;
      }
    } else {
      const double K = strengthen ? std::max(room_l - aj + 1.0, 0.0)
                                  : std::max({room_l - aj, aj, 0.0});
      cj = K;
      cut_rhs = rhs - aj * (l + 1.0) + K * l + (strengthen ? 1.0 : 0.0);
    }
    // The entry of j in column order.
    size_t at = 0;
    while (at < index.size() && index[at] < j) ++at;
    index.insert(index.begin() + static_cast<std::ptrdiff_t>(at), j);
    value.insert(value.begin() + static_cast<std::ptrdiff_t>(at), cj);
    double lhs = 0.0;
    for (size_t i = 0; i < index.size(); ++i) lhs += value[i] * x[index[i]];
    if (!(cut_rhs - lhs > min_violation)) return false;
    return divbandb_add_cut(s, limit, -1, s->zero_tol, cut_rhs, static_cast<int32_t>(index.size()),
                            index.data(), value.data(), count, 0, nullptr, 0, CUT_TAG_WH) == 1;
  }
};

}  // namespace

int divbandb_separate_wh(BnbState* state, CutPassContext* ctx, int32_t* found) {
  *found = 0;
  BnbState* s = state;
  const BbLpData& lp = s->lp;
  const QuorvModel* md = s->model;
  if (lp.has_nonlinear != 0 || md == nullptr || md->objCoef == nullptr || md->numSets > 0 ||
      s->semicont.count > 0 || lp.row_matrix == nullptr || lp.col_flags == nullptr ||
      lp.row_type == nullptr)
    return 0;
  const bool below_root = s->cuts.node_depth != 0;
  const double* lower = ctx->ws->lower;
  const double* upper = ctx->ws->upper;
  if (below_root) {
    // The tree's recorded bounds, whatever the caller's view holds; no
    // record, no cut.
    const TreeCutBounds* rec = s->cuts.tree_bounds;
    if (rec == nullptr || static_cast<int32_t>(rec->lower.size()) != lp.ncols ||
        static_cast<int32_t>(rec->upper.size()) != lp.ncols)
      return 0;
    lower = rec->lower.data();
    upper = rec->upper.data();
  }
  try {
    int32_t count = ctx->added != nullptr ? *ctx->added : 0;
    const int32_t before = count;
    WhRun run{s, ctx->x, lower, upper, ctx->threshold, ctx->limit, &count, below_root};
    const int32_t n = lp.ncols, m = lp.nrows;
    for (int32_t k = 0; k < s->ip.nint; ++k) {
      const int32_t j = s->ip.int_list[k];
      if (j < 0 || j >= n) continue;
      const int16_t flags = lp.col_flags[j];
      if ((flags & BB_COL_SINGLE_LOCK) == 0 || (flags & BB_COL_NONLINEAR) != 0) continue;
      if (!(std::fabs(md->objCoef[j]) > kMinCost)) continue;
      const double l = run.lower[j], u = run.upper[j];
      if (!(l > BB_INT_LO_INFINITE) || !(u < BB_INT_UP_INFINITE) || !(l < u)) continue;
      // The rows locking j each way; an equality ends the work on j.
      int32_t down = 0, up = 0, down_row = -1, up_row = -1;
      bool usable = true;
      const int32_t begin = md->colStart[j];
      const int32_t len = md->colLen != nullptr ? md->colLen[j] : md->colStart[j + 1] - begin;
      for (int32_t q = begin; q < begin + len && usable; ++q) {
        const int32_t r = md->rowIndex[q];
        const double a = md->aValues[q];
        if (r < 0 || r >= m || a == 0.0) continue;
        const int32_t sense = lp.row_sense[r];
        // A free row may be a row the disaggregation pass retired because
        // its pool cuts imply it: those cuts lock j as the row did, so the
        // single-lock argument no longer holds.
        if (sense == BB_SENSE_E || sense == BB_SENSE_FREE ||
            (lp.row_flags[r] & (BB_ROW_MAKE_EQUAL | BB_ROW_NONLINEAR)) != 0) {
          usable = false;
          break;
        }
        if (sense * a <= 0) {
          ++down;
          down_row = r;
        } else {
          ++up;
          up_row = r;
        }
      }
      if (!usable) continue;
      const double c = md->objCoef[j] * lp.obj_sense;
      if (c >= s->feas_tol && down == 1) {
        run.cut_through(down_row, j, Push::kDown);
      } else if (c <= -s->feas_tol && up == 1) {
        run.cut_through(up_row, j, Push::kUp);
      }
      if (count >= ctx->limit || run.stopped) break;
    }
    *found = count - before;
    return QVERR_OK;
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
}
