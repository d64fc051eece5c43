// The aggregation pass of the MIP presolve ("sp4"): one sweep over the rows
// that, row by row, adds an equality to a row sharing a doubleton column
// with it when the row has integer columns with fractional coefficients
// (the shared column cancels and the row gets shorter), merges the two
// continuous columns of an equality whose coefficients and costs cancel
// into one free column (their difference), and tightens the bounds of the
// two continuous columns of an equality from the activity range of the
// rest of the row. Only the merge leaves undo records (the orientation
// shifts, the merge itself and the removed column); the aggregation and
// the tightening keep the model equivalent without any.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_integral.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

constexpr double kSmallCombined = 1e-6;   // a combined coefficient this small is doubtful
constexpr double kBoundLimit = 10000.0;   // the tightening sets no bound beyond this
constexpr int32_t kAggregated = 1;

bool gub_like(int32_t rc) {
  return rc == RC_GUB || rc == RC_GUB_REV || rc == RC_GLB || rc == RC_GLB_REV;
}

class Sp4 {
 public:
  Sp4(MipPresolveWork* w, const MipParamBlock* p, PresolveCounts* stats, int32_t* mark)
      : w_(w), lp_(w->lp), ip_(w->intdata), stats_(stats), mark_(mark), zt_(p->zeroTol),
        intTol_(p->intTol), tolLo_(std::min(p->feasTol, 1e-8)),
        tolHi_(std::max(p->feasTol, 1e-6)) {}

  PassResult run() {
    int result = 0;
    for (int32_t i = 0; i < lp_->nrows; ++i) {
      if (lp_->row_flags[i] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) continue;
      if (lp_->row_flags[i] & BB_ROW_STALE) recompute(i);
      int32_t ig = 0, cc = 0;
      double rg = 0.0;
      const int r = mippresl_row_integer_scale(lp_, ip_, w_->col_nrows, &ig, &rg, i, zt_, intTol_,
                                               &cc, w_->col_mark);
      const bool equality = lp_->row_sense[i] == 0;
      if (r == -1) {
        const int a = aggregate(i);
        if (a == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
        result |= a;
      } else if (cc == 2 && r == 0 && equality && integral_rhs(w_->row_rhs[i])) {
        const PassResult mg = merge(i);
        if (mg == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
        if (mg != PASS_UNCHANGED) {
          merged_ = true;
          result |= kAggregated;
        }
      } else if ((cc == 1 || cc == 2) && equality) {
        tighten_pair(i, cc);
      }
    }
    return merged_ ? PASS_AGAIN : pass_changed_if(result != 0);
  }

 private:
  bool merged_ = false;
  void recompute(int32_t r) {
    bblpdata_recompute_row(lp_, w_->row_rhs, w_->col_lower, w_->col_upper, ip_->col_to_int,
                           ip_->int_lower, ip_->int_upper, r, w_->col_nrows);
  }
  bool integral_rhs(double b) const {
    const double q = std::floor(std::fabs(b) + 0.5);
    return std::fabs(std::fabs(b) - q) < tolLo_;
  }
  bool integer(int32_t j) const { return ip_->col_to_int[j] >= 0; }
  bool excluded_col(int32_t j) const {
    return lp_->col_flags != nullptr && (lp_->col_flags[j] & BB_COL_NONLINEAR) != 0;
  }
  BbBound bound(int32_t j) const {
    const BbBounds b{w_->col_lower, w_->col_upper, ip_->col_to_int, ip_->int_lower,
                     ip_->int_upper};
    return b.of(j);
  }

  // ---- equality aggregation -------------------------------------------
  int aggregate(int32_t i) {
    const LMatrix* rm = lp_->row_matrix;
    const int32_t b = rm->start[i], e = rm->start[i + 1];
    int32_t active = 0, ints = 0, frac = 0, c = -1;
    for (int32_t p = b; p < e; ++p) {
      const int32_t j = bb_entry_column(rm->index[p]);
      const double v = rm->value[p];
      if (w_->col_nrows[j] < 0 || v == 0.0) continue;
      ++active;
      if (integer(j)) {
        ++ints;
        const double q = std::floor(std::fabs(v) + 0.5);
        if (std::fabs(std::fabs(v) - q) > (q + 1) * zt_) ++frac;
      }
      if (w_->col_nrows[j] == 2) c = j;
    }
    if (frac == 0 || e - b <= 2 || ints == active || c < 0) return 0;
    const LMatrix* cm = lp_->col_matrix;
    int32_t k = -1;
    double aic = 0.0, akc = 0.0;
    for (int32_t p = cm->start[c]; p < cm->start[c + 1]; ++p) {
      const int32_t r = cm->index[p];
      if (cm->value[p] == 0.0 || (lp_->row_flags[r] & BB_ROW_DROPPED)) continue;
      if (r == i) {
        aic = cm->value[p];
      } else if (k < 0) {
        k = r;
        akc = cm->value[p];
      }
    }
    if (k < 0 || aic == 0.0) return 0;
    if (lp_->row_sense[i] != 0 && lp_->row_sense[k] != 0) return 0;
    if (lp_->row_flags[k] & BB_ROW_NONLINEAR) return 0;
    const int32_t s = lp_->row_sense[i] == 0 ? i : k;
    const int32_t t = s == i ? k : i;
    const double f = -(t == i ? aic : akc) / (s == i ? aic : akc);
    if (rm->start[t + 1] - rm->start[t] <= 2) return 0;
    if (gub_like(lp_->row_type[t]) || gub_like(lp_->row_type[s])) return 0;
    if (lp_->row_flags[t] & BB_ROW_STALE) recompute(t);
    if (lp_->row_flags[s] & BB_ROW_STALE) recompute(s);
    return combine(s, t, f);
  }

  // Adds f times row s to row t when t gets shorter; kAggregated when done.
  int combine(int32_t s, int32_t t, double f) {
    const LMatrix* rm = lp_->row_matrix;
    // mark_[j]: 1 + position in t of column j's live entry, 0 when none.
    int32_t tCont = 0, tInt = 0;
    for (int32_t p = rm->start[t]; p < rm->start[t + 1]; ++p) {
      const int32_t j = bb_entry_column(rm->index[p]);
      if (w_->col_nrows[j] < 0 || rm->value[p] == 0.0) continue;
      mark_[j] = p - rm->start[t] + 1;
      (integer(j) ? tInt : tCont) += 1;
    }
    struct Change {
      int32_t col;
      double value;
      bool fresh;
    };
    std::vector<Change> changes;
    int32_t net = 0, cont = tCont, ints = tInt, fresh = 0;
    bool ok = true;
    for (int32_t p = rm->start[s]; p < rm->start[s + 1] && ok; ++p) {
      const int32_t j = bb_entry_column(rm->index[p]);
      const double a = rm->value[p];
      if (w_->col_nrows[j] < 0 || a == 0.0) continue;
      if (mark_[j] == 0) {
        changes.push_back({j, f * a, true});
        ++net;
        ++fresh;
        (integer(j) ? ints : cont) += 1;
      } else {
        double v = f * a + rm->value[rm->start[t] + mark_[j] - 1];
        if (std::fabs(v) < zt_) {
          v = 0.0;
          --net;
          (integer(j) ? ints : cont) -= 1;
        } else if (std::fabs(v) < kSmallCombined) {
          ok = false;
        }
        changes.push_back({j, v, false});
      }
    }
    for (int32_t p = rm->start[t]; p < rm->start[t + 1]; ++p)
      mark_[bb_entry_column(rm->index[p])] = 0;
    const LMatrix* cm = lp_->col_matrix;
    const int32_t freeCap = cm->nnz_cap - cm->start[cm->nvec];
    if (!ok || net >= 0 || cont > tCont || (tInt <= 1 && ints >= 2) || fresh >= freeCap) return 0;
    apply(s, t, f, changes.data(), static_cast<int32_t>(changes.size()));
    return kAggregated;
  }

  template <typename ChangeT>
  void apply(int32_t s, int32_t t, double f, const ChangeT* ch, int32_t count) {
    LMatrix* rm = lp_->row_matrix;
    if ((lp_->row_flags[t] & BB_ROW_STALE) == 0) ++lp_->stale_rows;
    lp_->row_flags[t] |= BB_ROW_STALE;
    w_->row_rhs[t] += f * w_->row_rhs[s];
    // The new row t: its old entries with the changed values, the new
    // entries, in ascending column order; entries that became 0 are
    // dropped, except as many as keep the row's storage filled (they stay
    // with value 0).
    struct Entry {
      int32_t col;
      double value;
    };
    std::vector<Entry> row;
    const int32_t b = rm->start[t], len = rm->start[t + 1] - b;
    for (int32_t p = b; p < b + len; ++p) row.push_back({rm->index[p], rm->value[p]});
    for (int32_t q = 0; q < count; ++q) {
      if (ch[q].fresh) continue;
      for (Entry& en : row)
        if (bb_entry_column(en.col) == ch[q].col) {
          if (ch[q].value == 0.0 && en.value != 0.0) {
            --w_->col_nrows[ch[q].col];
            --lp_->row_nnz[t];
            --stats_->nonzeros;
          }
          en.value = ch[q].value;
          set_column_entry(ch[q].col, t, ch[q].value);
        }
    }
    for (int32_t q = 0; q < count; ++q) {
      if (!ch[q].fresh) continue;
      row.push_back({ch[q].col, ch[q].value});
      insert_column_entry(ch[q].col, t, ch[q].value);
      ++w_->col_nrows[ch[q].col];
      ++lp_->row_nnz[t];
      ++stats_->nonzeros;
    }
    // Drop zero entries until the row fits its storage again.
    int32_t excess = static_cast<int32_t>(row.size()) - len;
    for (size_t q = 0; q < row.size() && excess > 0;) {
      if (row[q].value == 0.0) {
        row.erase(row.begin() + static_cast<std::ptrdiff_t>(q));
        --excess;
      } else {
        ++q;
      }
    }
    std::sort(row.begin(), row.end(), [](const Entry& x, const Entry& y) {
      return bb_entry_column(x.col) < bb_entry_column(y.col);
    });
    for (int32_t p = 0; p < len; ++p) {
      rm->index[b + p] = row[p].col;
      rm->value[b + p] = row[p].value;
    }
  }

  void set_column_entry(int32_t j, int32_t i, double v) {
    const LMatrix* cm = lp_->col_matrix;
    for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p)
      if (cm->index[p] == i && cm->value[p] != 0.0) {
        cm->value[p] = v;
        return;
      }
  }

  // Inserts row i into column j's list keeping rows ascending: the list is
  // compacted first, and given one more slot when it is full.
  void insert_column_entry(int32_t j, int32_t i, double v) {
    LMatrix* cm = lp_->col_matrix;
    int32_t b = cm->start[j], e = cm->start[j + 1], live = b;
    for (int32_t p = b; p < e; ++p) {
      if (cm->value[p] == 0.0 || (lp_->row_flags[cm->index[p]] & BB_ROW_DROPPED)) continue;
      cm->index[live] = cm->index[p];
      cm->value[live] = cm->value[p];
      ++live;
    }
    for (int32_t p = live; p < e; ++p) cm->value[p] = 0.0;
    if (live == e) {
      // Every entry is live: one more slot behind them (a compaction of the
      // whole copy inside keeps this column as it is).
      mippresl_open_column_space(lp_, w_->col_nrows, j, 1);
      b = cm->start[j];
      e = cm->start[j + 1];
      live = e - 1;
    }
    int32_t p = live;
    while (p > b && cm->index[p - 1] > i) {
      cm->index[p] = cm->index[p - 1];
      cm->value[p] = cm->value[p - 1];
      --p;
    }
    cm->index[p] = i;
    cm->value[p] = v;
    // Free slots behind the live entries keep the last row so that rows
    // still ascend over the whole list.
    for (int32_t q = live + 1; q < e; ++q) cm->index[q] = cm->index[live];
  }


  // ---- complementary column merge ----------------------------------------
  // Orientation of a continuous column: -1 when only its upper bound exists.
  int32_t orientation(int32_t j) const {
    return w_->col_lower[j] <= -BB_INF && w_->col_upper[j] < BB_INF ? -1 : 1;
  }
  static bool integral_bound(double b) {
    return b > -2147483648.0 && b < 2147483648.0 && b == static_cast<double>(static_cast<int32_t>(b));
  }
  double row_coefficient(int32_t r, int32_t j) const {
    const LMatrix* rm = lp_->row_matrix;
    for (int32_t p = rm->start[r]; p < rm->start[r + 1]; ++p)
      if (bb_entry_column(rm->index[p]) == j && rm->value[p] != 0.0) return rm->value[p];
    return 0.0;
  }

  // Every row of j but i holds whatever its other columns are while j sits
  // at its bound (lower for s = 1, upper for s = -1), moving j off that
  // bound only tightens it, and the partner p is not in it.
  bool rows_redundant_at_bound(int32_t j, int32_t s, int32_t i, int32_t p) {
    const double tol = tolLo_;
    const double b = s > 0 ? w_->col_lower[j] : w_->col_upper[j];
    const LMatrix* cm = lp_->col_matrix;
    const LMatrix* rm = lp_->row_matrix;
    for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k) {
      const int32_t r = cm->index[k];
      const double a = cm->value[k];
      if (r == i || a == 0.0 || (lp_->row_flags[r] & BB_ROW_DROPPED)) continue;
      if (lp_->row_flags[r] & BB_ROW_NONLINEAR) return false;
      const int32_t sr = lp_->row_sense[r];
      if (sr != 1 && sr != -1) return false;
      if (a * sr * s < 0) return false;
      if (row_coefficient(r, p) != 0.0) return false;
      // The other terms' largest (<= row) or smallest (>= row) activity.
      double ext = 0.0;
      for (int32_t q = rm->start[r]; q < rm->start[r + 1]; ++q) {
        const int32_t c = bb_entry_column(rm->index[q]);
        const double v = rm->value[q];
        if (c == j || v == 0.0 || w_->col_nrows[c] < 0) continue;
        const BbBound bd = bound(c);
        const bool up = (v > 0) == (sr == 1);
        if (up ? !bd.uf : !bd.lf) return false;
        ext += v * (up ? bd.u : bd.l);
      }
      if (sr == 1 && w_->row_rhs[r] - ext - a * b < -tol) return false;
      if (sr == -1 && ext + a * b - w_->row_rhs[r] < -tol) return false;
    }
    return true;
  }

  // The two continuous columns y1, y2 of equality i, with a1*s1 = -a2*s2
  // and c1*s1 = -c2*s2 after orienting each to its one finite bound, become
  // one free column z = y1' - y2' (or the other way round): from z a
  // point gets back y1' = max(z, 0), y2' = max(-z, 0), which meets every
  // other row of either column because those rows hold at the column's
  // bound. 0 when the row is left alone, 1 merged, 3 memory.
  PassResult merge(int32_t i) {
    const LMatrix* rm = lp_->row_matrix;
    int32_t y[2] = {-1, -1};
    double a[2] = {0, 0};
    int32_t found = 0;
    for (int32_t p = rm->start[i]; p < rm->start[i + 1]; ++p) {
      const int32_t j = bb_entry_column(rm->index[p]);
      if (w_->col_nrows[j] < 0 || rm->value[p] == 0.0 || integer(j) || excluded_col(j)) continue;
      if (found < 2) {
        y[found] = j;
        a[found] = rm->value[p];
      } else {
        y[1] = j;
        a[1] = rm->value[p];
      }
      ++found;
    }
    if (found < 2 || y[0] == y[1]) return PASS_UNCHANGED;
    int32_t s[2];
    for (int k = 0; k < 2; ++k) s[k] = orientation(y[k]);
    if (!(std::fabs(a[0] * s[0] + a[1] * s[1]) < zt_)) return PASS_UNCHANGED;
    if (!(std::fabs(s[0] * w_->cost[y[0]] + s[1] * w_->cost[y[1]]) < zt_)) return PASS_UNCHANGED;
    for (int k = 0; k < 2; ++k) {
      const double l = w_->col_lower[y[k]], u = w_->col_upper[y[k]];
      if (s[k] > 0 && !(u >= BB_INF && l > -BB_INF && integral_bound(l))) return PASS_UNCHANGED;
      if (s[k] < 0 && !integral_bound(u)) return PASS_UNCHANGED;
    }
    if (!rows_redundant_at_bound(y[0], s[0], i, y[1]) ||
        !rows_redundant_at_bound(y[1], s[1], i, y[0]))
      return PASS_UNCHANGED;
    for (int k = 0; k < 2; ++k) {
      const int32_t j = y[k];
      double shift = 0.0, factor = 1.0;
      if (s[k] > 0) shift = w_->col_lower[j];
      else shift = w_->col_upper[j], factor = -1.0;
      if (shift == 0.0 && factor == 1.0) continue;
      if (mippresl_scale_shift_column(w_, j, shift, factor, lp_, ip_, w_->row_rhs, w_->cost,
                                      w_->col_lower, w_->col_upper, w_->col_nrows, w_->params,
                                      w_->record) != 0)
        return PASS_OUT_OF_MEMORY;
      a[k] *= factor;
    }
    const int kk = a[0] > 0 ? 0 : 1;
    const int32_t K = y[kk], R = y[1 - kk];
    if (merge_columns(K, R, i) != PASS_UNCHANGED) return PASS_OUT_OF_MEMORY;
    // z is integral only when its coefficient divides the rest of the row.
    if (w_->col_mark != nullptr && divides_row(i, K, a[kk])) w_->col_mark[K] = 1;
    return PASS_CHANGED;
  }

  bool divides_row(int32_t i, int32_t K, double aK) const {
    const auto multiple = [&](double v) {
      const double q = std::floor(v / aK + 0.5);
      return std::fabs(v / aK - q) <= (std::fabs(q) + 1) * zt_;
    };
    if (!multiple(w_->row_rhs[i])) return false;
    const LMatrix* rm = lp_->row_matrix;
    for (int32_t p = rm->start[i]; p < rm->start[i + 1]; ++p) {
      const int32_t j = bb_entry_column(rm->index[p]);
      if (j == K || w_->col_nrows[j] < 0 || rm->value[p] == 0.0) continue;
      if (!multiple(rm->value[p])) return false;
    }
    return true;
  }

  // K keeps the merged value K' - R'; R leaves at 0 and its entries in its
  // other rows go to K, with the sign that makes them read -R' for z < 0.
  PassResult merge_columns(int32_t K, int32_t R, int32_t i) {
    if (mipdub_push_merge_columns(R, K, K, 0, -1.0, w_->col_lower, w_->col_upper, w_->record) == 0)
      return PASS_OUT_OF_MEMORY;
    bblpdata_change_upper(lp_, R, w_->col_upper[R], 0.0);
    w_->col_upper[R] = 0.0;
    // R's entries before it leaves.
    struct Moved {
      int32_t row;
      double value;
    };
    std::vector<Moved> moved;
    const LMatrix* cm = lp_->col_matrix;
    for (int32_t p = cm->start[R]; p < cm->start[R + 1]; ++p) {
      const int32_t r = cm->index[p];
      if (r == i || cm->value[p] == 0.0 || (lp_->row_flags[r] & BB_ROW_DROPPED)) continue;
      moved.push_back({r, -lp_->row_sense[r] * std::fabs(cm->value[p])});
    }
    if (mippresl_push_column_removed(w_, w_->record, R, stats_) == 0) return PASS_OUT_OF_MEMORY;
    bblpdata_change_lower(lp_, K, w_->col_lower[K], -BB_INF);
    w_->col_lower[K] = -BB_INF;
    LMatrix* rmw = lp_->row_matrix;
    for (const Moved& mv : moved) {
      const int32_t b = rmw->start[mv.row], e = rmw->start[mv.row + 1];
      for (int32_t p = b; p < e; ++p) {
        if (bb_entry_column(rmw->index[p]) != R) continue;
        rmw->index[p] = K;
        rmw->value[p] = mv.value;
      }
      // Keep the row's columns ascending.
      std::vector<std::pair<int32_t, double>> seg;
      for (int32_t p = b; p < e; ++p) seg.emplace_back(rmw->index[p], rmw->value[p]);
      std::stable_sort(seg.begin(), seg.end(), [](const auto& x, const auto& z) {
        return bb_entry_column(x.first) < bb_entry_column(z.first);
      });
      for (int32_t p = b; p < e; ++p) {
        rmw->index[p] = seg[static_cast<size_t>(p - b)].first;
        rmw->value[p] = seg[static_cast<size_t>(p - b)].second;
      }
      if ((lp_->row_flags[mv.row] & BB_ROW_STALE) == 0) ++lp_->stale_rows;
      lp_->row_flags[mv.row] |= BB_ROW_STALE;
      ++lp_->row_nnz[mv.row];
      ++stats_->nonzeros;
      insert_column_entry(K, mv.row, mv.value);
      ++w_->col_nrows[K];
    }
    return PASS_UNCHANGED;
  }

  // ---- two-column bound tightening ---------------------------------------
  void tighten_pair(int32_t i, int32_t cc) {
    const LMatrix* rm = lp_->row_matrix;
    if (lp_->row_nnz[i] <= cc) return;
    int32_t y[2] = {-1, -1};
    double a[2] = {0, 0};
    int32_t found = 0;
    for (int32_t p = rm->start[i]; p < rm->start[i + 1]; ++p) {
      const int32_t j = bb_entry_column(rm->index[p]);
      if (w_->col_nrows[j] < 0 || rm->value[p] == 0.0 || integer(j)) continue;
      if (excluded_col(j)) return;
      if (found == 2) return;
      y[found] = j;
      a[found] = rm->value[p];
      ++found;
    }
    if (found != 2) return;
    // The range of a1 y1 + a2 y2 that the rest of the row allows.
    double lo = w_->row_rhs[i], hi = w_->row_rhs[i];
    bool loFinite = true, hiFinite = true;
    for (int32_t p = rm->start[i]; p < rm->start[i + 1]; ++p) {
      const int32_t j = bb_entry_column(rm->index[p]);
      const double v = rm->value[p];
      if (w_->col_nrows[j] < 0 || v == 0.0 || j == y[0] || j == y[1]) continue;
      const BbBound bd = bound(j);
      const bool minF = v > 0 ? bd.lf : bd.uf, maxF = v > 0 ? bd.uf : bd.lf;
      const double minC = v > 0 ? v * bd.l : v * bd.u, maxC = v > 0 ? v * bd.u : v * bd.l;
      if (maxF) lo -= maxC;
      else loFinite = false;
      if (minF) hi -= minC;
      else hiFinite = false;
    }
    double tmin[2], tmax[2];
    bool tminF[2], tmaxF[2];
    for (int k = 0; k < 2; ++k) {
      const double l = w_->col_lower[y[k]], u = w_->col_upper[y[k]];
      const bool lf = l > -BB_INF_SUMS, uf = u < BB_INF_SUMS;
      tminF[k] = a[k] > 0 ? lf : uf;
      tmaxF[k] = a[k] > 0 ? uf : lf;
      tmin[k] = a[k] > 0 ? a[k] * l : a[k] * u;
      tmax[k] = a[k] > 0 ? a[k] * u : a[k] * l;
    }
    if (tminF[0] && tminF[1]) {
      lo = loFinite ? std::max(lo, tmin[0] + tmin[1]) : tmin[0] + tmin[1];
      loFinite = true;
    }
    if (tmaxF[0] && tmaxF[1]) {
      hi = hiFinite ? std::min(hi, tmax[0] + tmax[1]) : tmax[0] + tmax[1];
      hiFinite = true;
    }
    for (int k = 0; k < 2; ++k) {
      const int o = 1 - k;
      const bool firstOk = loFinite && tmaxF[o], secondOk = hiFinite && tminF[o];
      const double first = lo - tmax[o], second = hi - tmin[o];
      double nl = -BB_INF_SUMS, nu = BB_INF_SUMS;
      bool hasL = false, hasU = false;
      if (a[k] > 0) {
        if (firstOk) nl = first / a[k], hasL = true;
        if (secondOk) nu = second / a[k], hasU = true;
      } else {
        if (firstOk) nu = first / a[k], hasU = true;
        if (secondOk) nl = second / a[k], hasL = true;
      }
      const int32_t j = y[k];
      const double l = w_->col_lower[j], u = w_->col_upper[j];
      if (hasL && nl >= l && nl > l + tolHi_ && nl > -kBoundLimit && nl <= u) {
        bblpdata_change_lower(lp_, j, l, nl);
        w_->col_lower[j] = nl;
      }
      if (hasU && nu <= u && nu < u - tolHi_ && nu < kBoundLimit && nu >= w_->col_lower[j]) {
        bblpdata_change_upper(lp_, j, u, nu);
        w_->col_upper[j] = nu;
      }
    }
  }

  MipPresolveWork* w_;
  BbLpData* lp_;
  BbIpData* ip_;
  PresolveCounts* stats_;
  int32_t* mark_;
  double zt_, intTol_, tolLo_, tolHi_;
};

}  // namespace

PassResult mippre_sp4_pass(MipPresolveWork* work, const MipParamBlock* params,
                           PresolveCounts* stats, PresolveRecord*, int32_t* iscratch, double*) {
  if (work->intdata == nullptr || work->lp->col_matrix == nullptr ||
      work->lp->row_matrix == nullptr)
    return PASS_UNCHANGED;
  const int32_t n = work->lp->ncols;
  std::fill(iscratch, iscratch + n, 0);
  try {
    Sp4 pass(work, params, stats, iscratch);
    return pass.run();
  } catch (const std::bad_alloc&) {
    return PASS_OUT_OF_MEMORY;
  }
}
