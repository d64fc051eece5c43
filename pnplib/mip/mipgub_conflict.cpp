// "sgc": the conflict graph's two-literal relations of every binary with its
// neighbours, combined with the rows they share: binaries fixed, equal and
// complementary pairs substituted through link rows, rows shortened,
// rewritten or strengthened, and graph edges that a GUB row states removed.
#include <algorithm>
#include <new>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "mipbase/bnbgraph.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mipeli.h"
#include "pnplib/mip/mipgub.h"

namespace {

// Link records of one call.
constexpr int32_t kMaxLinks = 250;

// Links are gathered while the binaries are visited and written as rows only afterwards. Read as
// coef * kept - substituted = rhs, the values 1 and 0 state x = y, while -1 and -1 state x + y =
// 1.
struct Link {
  int32_t kept, substituted;
  double coef, rhs;
};

// col_to_int is tested first because it indexes the integer bounds. A negative col_nrows marks a
// removed column, so a binary fixed earlier in the pass fails here too.
bool binary(const MipPresolveWork* w, int32_t j) {
  const BbIpData* ip = w->intdata;
  const int32_t k = ip->col_to_int[j];
  return k >= 0 && ip->int_lower[k] == 0 && ip->int_upper[k] == 1 && w->col_nrows[j] >= 0;
}

}  // namespace

// Fixings and row changes take effect while the binaries are visited; pair substitutions wait
// until the end, so x and its neighbours keep their columns during the loop unless a fixing or a
// singleton step removes them.
PassResult mipgub_reduce_by_conflict_graph(MipPresolveWork* work, PresolveRecord* record,
                                           const MipParamBlock* mip, PresolveCounts* counts,
                                           int classify) {
  ConflictGraph* graph = work->graph;
  BbLpData* lp = work->lp;
  const BbIpData* ip = work->intdata;
  const int32_t n = lp->ncols, m = lp->nrows;
  // The complement of column j is literal j + n, so a graph built for another column count would
  // be misread.
  if (graph == nullptr || graph->n != n) return PASS_UNCHANGED;
  try {
    GubPassState ps;
    mipgub_begin_pass(&ps, work, record, mip, counts);
    // These arrays are indexed by row, except flags, which is indexed by column. They are zeroed
    // again entry by entry after each x, which avoids a full clear per binary.
    std::vector<int32_t> marker(m, 0), count_a(m, 0), count_b(m, 0), flags(n, 0);
    std::vector<int32_t> nbrs, lits;
    std::vector<Link> links;
    if (classify != 0 && mipgub_classify_rows(work, mip) < 0) return PASS_INFEASIBLE;
    int rows_changed = 0, model_changed = 0;
    const LMatrix* cm = lp->col_matrix;
    auto singleton = [&](int32_t j) {
      if (work->col_nrows[j] != 1) return 0;
      const int q = mippresl_process_column_singleton(work, record, mip, counts, 0, j, 0, 0,
                                                      nullptr, nullptr, nullptr);
      if (pass_changed(q)) model_changed = 1;
      return q;
    };
    for (int32_t kx = 0; kx < ip->nint; ++kx) {
      const int32_t x = ip->int_list[kx];
      if (!binary(work, x)) continue;
      int32_t c1 = 0, c0 = 0;
      // With a null buffer the call only delivers the count, which sizes the buffer for the second
      // call below.
      bnbgraph_list_neighbours(graph, x, &c1, nullptr);
      bnbgraph_list_neighbours(graph, x + n, &c0, nullptr);
      if (c1 == 0 && c0 == 0) continue;
      // x's rows.
      std::vector<int32_t> rows;
      for (int32_t e = cm->start[x]; e < cm->start[x + 1]; ++e) {
        const int32_t r = cm->index[e];
        if (!bb_nonzero(cm->value[e]) || (lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)))
          continue;
        // The offset is stored plus one so that 0 can mean "not a row of x". With cm->start[x] =
        // 40 and e = 43 the marker is 4, and 40 + 4 - 1 leads back to entry 43.
        marker[r] = e - cm->start[x] + 1;
        count_a[r] = count_b[r] = 0;
        rows.push_back(r);
      }
      // The neighbours with their relation bits; x itself is left out.
      nbrs.clear();
      for (int side = 0; side < 2; ++side) {
        const int32_t u = side == 0 ? x : x + n;
        lits.assign(static_cast<size_t>(side == 0 ? c1 : c0) + 1, 0);
        int32_t cnt = 0;
        bnbgraph_list_neighbours(graph, u, &cnt, lits.data());
        for (int32_t t = 0; t < cnt; ++t) {
          const int32_t v = lits[t];
          const int32_t y = v >= n ? v - n : v;
          if (y == x || y < 0 || y >= n || !binary(work, y)) continue;
          // Each bit names a forbidden pair of values (x, y): 2 is (1,1), 4 is (1,0), 8 is (0,1)
          // and 16 is (0,0).
          const int bit = side == 0 ? (v < n ? 2 : 4) : (v < n ? 8 : 16);
          // A column reached from both sides of x is listed once, because its flag is already set
          // the second time.
          if (flags[y] == 0) nbrs.push_back(y);
          flags[y] |= bit;
        }
      }
      std::vector<std::pair<int32_t, int>> pairs;
      for (int32_t y : nbrs) {
        if (work->col_nrows[x] < 0) break;
        const int f = flags[y];
        GubPairOutcome out;
        // Two forbidden pairs decide the case. Bits 2 and 4 leave no value of y for x = 1, so x is
        // 0; bits 2 and 16 leave only (1,0) and (0,1), the complementary pair; bits 4 and 8 leave
        // x = y.
        if ((f & 2) && (f & 4)) out.fix_col = x, out.fix_value = 0;
        else if ((f & 2) && (f & 8)) out.fix_col = y, out.fix_value = 0;
        else if ((f & 2) && (f & 16)) out.pair = 2;
        else if ((f & 4) && (f & 8)) out.pair = 1;
        else if ((f & 4) && (f & 16)) out.fix_col = y, out.fix_value = 1;
        else if ((f & 8) && (f & 16)) out.fix_col = x, out.fix_value = 1;
        // The row counts are kept so that a column which loses a row in the pair rules can be
        // tested as a singleton afterwards.
        const int32_t nx = work->col_nrows[x], ny = work->col_nrows[y];
        if (out.fix_col < 0 && out.pair == 0 && work->col_nrows[y] >= 0) {
          for (int32_t e = cm->start[y]; e < cm->start[y + 1]; ++e) {
            const int32_t r = cm->index[e];
            const double b = cm->value[e];
            if (marker[r] == 0 || !bb_nonzero(b) || (lp->row_flags[r] & BB_ROW_DROPPED)) continue;
            // Both orders of the pair are counted, so this comes before the test on y <= x:
            // count_b is for relations under x = 0, count_a for those under x = 1.
            if (f & (8 | 16)) ++count_b[r];
            if (f & (2 | 4)) ++count_a[r];
            if (y <= x) continue;
            const double a = cm->value[cm->start[x] + marker[r] - 1];
            if (!bb_nonzero(a)) continue;
            GubPairOutcome o;
            const bool stop = mipgub_apply_pair_rules(&ps, r, x, y, a, b, f, &o);
            if (o.row_changed) {
              rows_changed = 1;
              model_changed = 1;
              // Once x has left the row or the row was rewritten, the stored offset no longer
              // describes it, so later neighbours must skip this row.
              if (o.x_left || o.row_rewritten) marker[r] = 0;
            }
            // A fixing outranks a pair, and the first pair found is kept; implied bits add up over
            // the shared rows.
            if (o.fix_col >= 0) out.fix_col = o.fix_col, out.fix_value = o.fix_value;
            else if (o.pair != 0 && out.pair == 0) out.pair = o.pair;
            out.implied |= o.implied;
            if (stop || o.fix_col >= 0) break;
          }
        }
        if (work->col_nrows[x] != nx) {
          const int q = singleton(x);
          if (pass_ends(q)) return as_pass_result(q);
        }
        if (work->col_nrows[y] >= 0 && work->col_nrows[y] != ny) {
          const int q = singleton(y);
          if (pass_ends(q)) return as_pass_result(q);
        }
        if (out.fix_col >= 0) {
          // The singleton steps above may already have removed the column, which must not be fixed
          // twice.
          if (work->col_nrows[out.fix_col] >= 0) {
            if (mipgub_fix_column(work, record, counts, out.fix_col, out.fix_value) == 0)
              return PASS_OUT_OF_MEMORY;
            model_changed = 1;
          }
          if (out.fix_col == x) break;
        } else if (out.pair != 0) {
          pairs.push_back({y, out.pair});
        } else if (out.implied != 0) {
          // One edge is removed per neighbour, the one of the lowest implied bit. With implied =
          // 12 this is bit 4, the edge between x and y + n.
          const int bit = (out.implied & 2) ? 2 : (out.implied & 4) ? 4 : (out.implied & 8) ? 8 : 16;
          const int32_t u = bit == 2 || bit == 4 ? x : x + n;
          const int32_t v = bit == 2 || bit == 8 ? y : y + n;
          bnbgraph_remove_edge(graph, u, v);
        }
      }
      if (work->col_nrows[x] > 0)
        for (const auto& [y, kind] : pairs) {
          if (static_cast<int32_t>(links.size()) >= kMaxLinks) break;
          if (work->col_nrows[y] < 1) continue;
          if (lp->col_flags != nullptr &&
              ((lp->col_flags[x] | lp->col_flags[y]) & BB_COL_NONLINEAR) != 0)
            continue;
          links.push_back(kind == 1 ? Link{x, y, 1.0, 0.0} : Link{x, y, -1.0, -1.0});
        }
      if (work->col_nrows[x] >= 0) {
        // The rules still need the flags and counts of x, so these are cleared only after the
        // call.
        const PassResult q = mipgub_conditional_rules(&ps, x, flags, &marker, count_a, count_b,
                                                      &rows_changed);
        if (q == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
        if (q != PASS_UNCHANGED) model_changed = 1;
      }
      for (int32_t r : rows) marker[r] = count_a[r] = count_b[r] = 0;
      if (work->col_nrows[x] >= 0) {
        const int q = singleton(x);
        if (pass_ends(q)) return as_pass_result(q);
      }
      for (int32_t y : nbrs) flags[y] = 0;
    }
    // Compaction waits until the loop is over, since markers are offsets into the column entries.
    if (rows_changed != 0 || model_changed != 0) mippresl_compact_columns(lp, work->col_nrows, 1);
    int32_t k = 0;
    for (const Link& l : links) {
      if (!mipeli_write_link_row(lp, work->row_rhs, k, l.kept, l.coef, l.substituted, l.rhs))
        continue;
      // A later step may have removed either column since the link was noted. Then k stays, and
      // the next link reuses the slot.
      if (work->col_nrows[l.kept] > 0 && work->col_nrows[l.substituted] > 0) ++k;
    }
    if (k > 0) {
      std::vector<int32_t> ints(2 * static_cast<size_t>(n) + k + 8, 0);
      std::vector<double> reals(2 * static_cast<size_t>(m) + 8, 0.0);
      const int q = mipeli_substitute_columns(work, lp, work->intdata, work->col_lower,
                                              work->col_upper, work->cost, work->row_rhs,
                                              work->col_nrows, ints.data(), reals.data(), mip,
                                              record, counts, k);
      if (q == MIPELI_SUBSTITUTION_NO_MEMORY) return PASS_OUT_OF_MEMORY;
      if (q < 0) return PASS_INFEASIBLE;
      if (q != MIPELI_NOTHING_SUBSTITUTED) model_changed = 1;
    }
    if (rows_changed != 0 && model_changed != 0) return PASS_AGAIN;
    return pass_changed_if(rows_changed != 0 || model_changed != 0);
  } catch (const std::bad_alloc&) {
    return PASS_OUT_OF_MEMORY;
  }
}
