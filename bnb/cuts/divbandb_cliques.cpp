// Clique cuts: sets of binary literals of which at most one can be one,
// grown from the pairs of the search's conflict graph and from the
// packing and plant-location rows ("CLIQUE"). An edge to a column that is
// not binary in the bounds read gives no cut (see the walk below). From
// node depth 2 on only pairs are filed.
//
// Literal j (< n) is column j at one, literal n + j its complement.
#include "bnb/cuts/divbandb_cliques.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_columns.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/cuts/divbandb_pass_context.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bnbgraph.h"

namespace {

constexpr int32_t kListCap = 1000;
constexpr int32_t kMaxRefusals = 3;
constexpr double kCapacityCoef = 1.5;

struct CliqueRun {
  BnbState* s;
  const double* x;
  const double* lower;
  const double* upper;
  BestCutSlot* holder;
  double min_violation;
  double cand_thr;
  int32_t limit;
  int32_t* count;
  int32_t n;
  int32_t m;
  int32_t depth;
  std::vector<int32_t> mark;  // per column, signed by the literal
  std::vector<char> done;
  std::vector<int32_t> cands;
  int result = 0;
  bool filed = false;

  int32_t col(int32_t lit) const { return lit < n ? lit : lit - n; }
  int32_t sgn(int32_t lit) const { return lit < n ? 1 : -1; }
  int32_t lit_of(int32_t c, int32_t sign) const { return sign > 0 ? c : c + n; }
  double val(int32_t lit) const { return lit < n ? x[lit] : 1.0 - x[lit - n]; }
  bool binary(int32_t j) const { return divbandb_is_binary_column(s, lower, upper, j); }
  bool used(int32_t j) const { return divbandb_column_used_in_cut(s, j); }
  void set_used(int32_t j) { divbandb_mark_column_used(s, j); }

  // The packing and plant-location rows, with the sign a coefficient of
  // column j has when the row is read as a sum of literals at most one.
  bool gub_type(int32_t r) const {
    const int32_t cls = s->lp.row_type[r];
    return cls == RC_GUB || cls == RC_GUB_REV || cls == RC_PLANTLOC;
  }
  double read_coef(int32_t r, double a) const {
    return s->lp.row_type[r] == RC_GUB_REV || s->lp.row_sense[r] == BB_SENSE_G ? -a : a;
  }
  bool lies_positively(int32_t lit, double a_read) const {
    return lit < n ? a_read > 0 : a_read < 0;
  }
  // Calls f(c, l) for each column c of row r not fixed under the bounds,
  // with l its literal as the row reads it, while f answers true.
  template <class F>
  void for_each_open_literal(int32_t r, F&& f) const {
    const auto* rm = s->lp.row_matrix;
    for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
      if (rm->index[e] < 0) continue;
      const int32_t c = rm->index[e];
      if (lower[c] == upper[c]) continue;
      if (!f(c, read_coef(r, rm->value[e]) > 0 ? c : c + n)) return;
    }
  }

  // The coefficient of column j in row r (0 when absent).
  double coef_in(int32_t r, int32_t j) const {
    const auto* rm = s->lp.row_matrix;
    for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
      const int32_t c = rm->index[e] < 0 ? ~rm->index[e] : rm->index[e];
      if (c == j) return rm->index[e] < 0 ? 0.0 : rm->value[e];
    }
    return 0.0;
  }

  // Model rows of column j (cut rows left out), as (row, coefficient).
  template <typename F>
  void for_rows(int32_t j, F f) const {
    const QuorvModel* md = s->model;
    for (int32_t e = md->colStart[j]; e < md->colStart[j] + md->colLen[j]; ++e) {
      const int32_t r = md->rowIndex[e];
      if (r < 0 || r >= m || md->aValues[e] == 0.0) continue;
      // The coefficient as the row copy holds it (none for an entry stored
      // complemented there).
      const double a = coef_in(r, j);
      if (a == 0.0) continue;
      if (!f(r, a)) return;
    }
  }
  // True when literals a and b lie together positively in one GUB-type row
  // of a's column (in a plant-location row only a unit column with the
  // capacity column).
  bool share_row(int32_t a, int32_t b) const {
    bool found = false;
    const int32_t ca = col(a), cb = col(b);
    for_rows(ca, [&](int32_t r, double aa) {
      if (!gub_type(r)) return true;
      const double ab = coef_in(r, cb);
      if (ab == 0.0) return true;
      if (!lies_positively(a, read_coef(r, aa)) || !lies_positively(b, read_coef(r, ab)))
        return true;
      if (s->lp.row_type[r] == RC_PLANTLOC &&
          !((std::fabs(aa) > kCapacityCoef) != (std::fabs(ab) > kCapacityCoef)))
        return true;
      found = true;
      return false;
    });
    return found;
  }

  bool graph_joined(int32_t a, int32_t b) const {
    const ConflictGraph* g = s->conflict_graph;
    if (g == nullptr || a >= 2 * g->n || b >= 2 * g->n) return false;
    int32_t slot = -1;
    const int32_t* next = nullptr;
    const int32_t* target = nullptr;
    bnbgraph_get_adjacency(g, a, &slot, &next, &target);
    for (; slot >= 0; slot = next[slot])
      if (target[slot] == b) return true;
    return false;
  }

  bool joined(int32_t a, int32_t b) const { return graph_joined(a, b) || share_row(a, b) || share_row(b, a); }

  // Files sum of literals <= 1 over the members (entries by column).
  int file_clique(const std::vector<int32_t>& members) {
    std::vector<int32_t> lits(members);
    std::sort(lits.begin(), lits.end(), [&](int32_t p, int32_t q) { return col(p) < col(q); });
    std::vector<int32_t> index;
    std::vector<double> value;
    double rhs = 1.0;
    for (int32_t l : lits) {
      index.push_back(col(l));
      value.push_back(l < n ? 1.0 : -1.0);
      if (l >= n) rhs -= 1.0;
    }
    for (int32_t l : lits) set_used(col(l));
    const int rc = divbandb_add_cut(s, limit, 1, s->zero_tol, rhs,
                                    static_cast<int32_t>(index.size()), index.data(),
                                    value.data(), count, 0, nullptr, 0, CUT_TAG_CLIQUE);
    if (rc == 1) {
      result = 1;
      filed = true;
    }
    return rc;
  }

  double excess(const std::vector<int32_t>& members) const {
    double sum = -1.0;
    for (int32_t l : members) sum += val(l);
    return sum;
  }

  // Appends the literals that lie positively in a GUB row of every member.
  bool extend_by_gub_rows(std::vector<int32_t>& members) {
    if (members.size() >= static_cast<size_t>(kListCap)) return false;
    // Per member: its packing rows in which it lies positively.
    std::vector<std::vector<int32_t>> rows(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
      const int32_t l = members[i];
      for_rows(col(l), [&](int32_t r, double a) {
        const int32_t cls = s->lp.row_type[r];
        if ((cls == RC_GUB || cls == RC_GUB_REV) && lies_positively(l, read_coef(r, a)) &&
            rows[i].size() < static_cast<size_t>(kListCap))
          rows[i].push_back(r);
        return true;
      });
      if (rows[i].empty()) return false;
    }
    // Literals (unequal bounds, not members) of every member's rows, with
    // the number of members they reach.
    std::vector<int32_t> reach(2 * static_cast<size_t>(n), 0), stamp(2 * static_cast<size_t>(n), -1);
    for (int32_t l : members) stamp[l] = -2;
    for (size_t i = 0; i < members.size(); ++i) {
      for (int32_t r : rows[i])
        for_each_open_literal(r, [&](int32_t, int32_t l) {
          if (stamp[l] != -2 && stamp[l] != static_cast<int32_t>(i)) {
            stamp[l] = static_cast<int32_t>(i);
            ++reach[l];
          }
          return true;
        });
    }
    const int32_t k = static_cast<int32_t>(members.size());
    // Each member keeps its row holding most of the common literals.
    std::vector<int32_t> kept(members.size());
    int32_t smallest = INT32_MAX;
    for (size_t i = 0; i < members.size(); ++i) {
      int32_t best = -1, best_count = -1;
      for (int32_t r : rows[i]) {
        int32_t cnt = 0;
        for_each_open_literal(r, [&](int32_t, int32_t l) {
          if (stamp[l] != -2 && reach[l] == k) ++cnt;
          return true;
        });
        if (cnt > best_count) {
          best_count = cnt;
          best = r;
        }
      }
      kept[i] = best;
      smallest = std::min(smallest, best_count);
    }
    // The literals in the kept row of every member.
    std::vector<int32_t> in_kept(2 * static_cast<size_t>(n), 0);
    for (size_t i = 0; i < members.size(); ++i) {
      for_each_open_literal(kept[i], [&](int32_t, int32_t l) {
        if (stamp[l] != -2 && in_kept[l] == static_cast<int32_t>(i))
          in_kept[l] = static_cast<int32_t>(i) + 1;
        return true;
      });
    }
    bool added = false;
    for_each_open_literal(kept[0], [&](int32_t c, int32_t l) {
      if (stamp[l] == -2 || in_kept[l] != k) return true;
      if (smallest >= 100 && !(val(l) > 0)) return true;
      if (members.size() >= static_cast<size_t>(kListCap)) return false;
      // The complement literal of a member's column is never a partner.
      bool clash = false;
      for (int32_t q : members) clash = clash || col(q) == c;
      if (clash) return true;
      members.push_back(l);
      stamp[l] = -2;
      added = true;
      return true;
    });
    return added;
  }

  void add_gub_candidates(int32_t start) {
    const int32_t P = col(start);
    for_rows(P, [&](int32_t r, double a) {
      if (!gub_type(r) || !lies_positively(start, read_coef(r, a))) return true;
      const bool plant = s->lp.row_type[r] == RC_PLANTLOC;
      const auto* rm = s->lp.row_matrix;
      for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
        if (rm->index[e] < 0) continue;
        const int32_t c = rm->index[e];
        if (c == P || lower[c] == upper[c] || mark[c] != 0 || done[c] || !binary(c)) continue;
        if (plant && !((std::fabs(a) > kCapacityCoef) != (std::fabs(rm->value[e]) > kCapacityCoef)))
          continue;
        const int32_t l = read_coef(r, rm->value[e]) > 0 ? c : c + n;
        if (!(val(l) > cand_thr) || cands.size() >= static_cast<size_t>(kListCap)) continue;
        mark[c] = 2 * sgn(l);
        cands.push_back(l);
      }
      return true;
    });
  }

  void grow(int32_t start, double v) {
    // First occurrence of each column only.
    {
      std::vector<int32_t> uniq;
      std::vector<char> seen(static_cast<size_t>(n), 0);
      for (int32_t l : cands)
        if (!seen[col(l)]) {
          seen[col(l)] = 1;
          uniq.push_back(l);
        }
      cands.swap(uniq);
    }
    std::vector<int32_t> best_small;
    double best_excess = -HUGE_VAL;
    const auto remember = [&](const std::vector<int32_t>& c) {
      const double e = excess(c);
      if (e >= min_violation && e > best_excess) {
        best_excess = e;
        best_small = c;
      }
    };
    const auto finish_members = [&](const std::vector<int32_t>& c) {
      for (int32_t l : c) done[col(l)] = 1;
    };
    for (;;) {
      int32_t c = -1;
      for (int32_t l : cands) {
        const int32_t j = col(l);
        if (std::abs(mark[j]) != 2 || mark[j] != 2 * sgn(l) || done[j]) continue;
        if (c < 0 || val(l) > val(c)) c = l;
      }
      if (c < 0) break;
      // Common candidates of s and c.
      std::vector<int32_t> common;
      int32_t t3 = -1;
      for (int32_t l : cands) {
        const int32_t j = col(l);
        if (l == c || mark[j] != 2 * sgn(l) || done[j]) continue;
        if (common.size() >= static_cast<size_t>(kListCap)) break;
        if (graph_joined(c, l) || (val(c) <= 0.99 && (share_row(c, l) || share_row(l, c)))) {
          common.push_back(l);
          mark[j] = 3 * sgn(l);
          if (t3 < 0 || val(l) > val(t3)) t3 = l;
        }
      }
      if (common.empty()) {
        std::vector<int32_t> pair = {start, c};
        const double e = excess(pair);
        remember(pair);
        if (e < min_violation && v <= 0.6 && val(c) <= 0.6 && v + val(c) >= 0.6) {
          extend_by_gub_rows(pair);
          if (pair.size() >= 3 && excess(pair) > min_violation) {
            finish_members(pair);
            file_clique(pair);
            return;
          }
        }
        finish_members({start, c});
      } else if (common.size() == 1) {
        remember({start, c, t3});
        mark[col(t3)] = 2 * sgn(t3);
        finish_members({start, c, t3});
      } else {
        std::vector<int32_t> clique = {start, c, t3};
        mark[col(t3)] = 4 * sgn(t3);
        std::vector<char> tried(common.size(), 0);
        for (size_t i = 0; i < common.size(); ++i)
          if (common[i] == t3) tried[i] = 1;
        int32_t refusals = 0;
        while (refusals < kMaxRefusals) {
          int32_t pick = -1;
          for (size_t i = 0; i < common.size(); ++i)
            if (!tried[i] && (pick < 0 || val(common[i]) > val(common[pick])))
              pick = static_cast<int32_t>(i);
          if (pick < 0) break;
          tried[pick] = 1;
          const int32_t l = common[pick];
          bool all = true;
          for (size_t q = 1; q < clique.size() && all; ++q) all = joined(l, clique[q]);
          if (all) {
            clique.push_back(l);
            mark[col(l)] = 4 * sgn(l);
            refusals = 0;
          } else {
            ++refusals;
          }
        }
        for (int32_t l : common) mark[col(l)] = 2 * sgn(l);
        extend_by_gub_rows(clique);
        finish_members(clique);
        if (clique.size() >= 3 && excess(clique) > min_violation) {
          file_clique(clique);
          return;
        }
        if (clique.size() == 2) remember(clique);
      }
      mark[col(c)] = 0;
    }
    if (!best_small.empty()) {
      extend_by_gub_rows(best_small);
      finish_members(best_small);
      if (excess(best_small) > min_violation) file_clique(best_small);
    }
  }

  // One start literal; returns 1 when a neighbour fixed at one decided the
  // start column.
  int start_from(int32_t s_lit) {
    const int32_t P = col(s_lit);
    const double v = val(s_lit);
    cands.clear();
    std::vector<int32_t> listed;
    const ConflictGraph* g = s->conflict_graph;
    int32_t slot = -1;
    const int32_t* next = nullptr;
    const int32_t* target = nullptr;
    if (s_lit < 2 * g->n) bnbgraph_get_adjacency(g, s_lit, &slot, &next, &target);
    int fixing = 0;
    for (; slot >= 0; slot = next[slot]) {
      const int32_t t = target[slot];
      const int32_t X = col(t);
      if (X >= n || X == P) continue;
      if (lower[X] == upper[X]) {
        const bool t_one = t < n ? lower[X] == 1.0 : lower[X] == 0.0;
        if (!t_one || holder == nullptr) continue;
        // The start literal must be zero.
        int32_t idx = P;
        double coef = s_lit < n ? 1.0 : -1.0;
        const double rhs = s_lit < n ? 0.0 : -1.0;
        divbandb_score_cut(holder, 1, 1, rhs, &idx, &coef, CUT_TAG_GUB, 1.0, min_violation,
                           s->zero_tol, s->int_tol, lower, upper, x, nullptr, n, 1, s);
        fixing = 1;
        break;
      }
      if (binary(X)) {
        if (done[X] || (used(P) && used(X))) continue;
        if (mark[X] == 0) listed.push_back(X);
        if (depth >= 2) {
          mark[X] = sgn(t);
          const double e = v + val(t) - 1.0;
          if (e >= min_violation) {
            done[P] = done[X] = 1;
            if (e > min_violation) {
              file_clique({s_lit, t});
            }
          }
        } else if (val(t) > cand_thr && std::abs(mark[X]) != 2) {
          mark[X] = 2 * sgn(t);
          cands.push_back(t);
        } else if (mark[X] == 0) {
          mark[X] = sgn(t);
        }
        continue;
      }
      // A literal belongs to a binary: the graph learns edges only for
      // columns at [0, 1] (probing and strong branching at the root, whose
      // bounds may have been tightened against the incumbent). A column that
      // is not binary in the bounds read here had its edges learnt while it
      // was, and its literal at zero then says x != 1, not "x at its lower
      // bound": x2 = 1 excluded x1 = 1 while x1 lay in [0, 1], and read over
      // x1 in [-1, 1] the implication cut x1 + 2 x2 <= 1 removed the optimum
      // x1 = 0, x2 = 1. No cut is made from such an edge.
    }
    if (fixing == 0 && !cands.empty()) {
      add_gub_candidates(s_lit);
      grow(s_lit, v);
      done[P] = 1;
    }
    for (int32_t X : listed) mark[X] = 0;
    for (int32_t l : cands) mark[col(l)] = 0;
    return fixing;
  }

  // The literals of GUB row r that lie positively in it (binary, unfixed).
  std::vector<int32_t> row_literals(int32_t r) const {
    std::vector<int32_t> out;
    const auto* rm = s->lp.row_matrix;
    for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
      if (rm->index[e] < 0 || rm->value[e] == 0.0) continue;
      const int32_t c = rm->index[e];
      if (!binary(c)) continue;
      out.push_back(read_coef(r, rm->value[e]) > 0 ? c : c + n);
    }
    return out;
  }
  bool fractional(int32_t j) const { return binary(j) && x[j] >= 1e-5 && x[j] <= 0.99999; }
  bool packing(int32_t r) const {
    const int32_t cls = s->lp.row_type[r];
    return cls == RC_GUB || cls == RC_GUB_REV;
  }

  // Among the listed, unused packing rows of literal c's column other than
  // the excluded ones, the row holding most value of the given literals.
  int32_t best_partner(int32_t c, const std::vector<char>& in_list,
                       const std::vector<char>& used_row, const std::vector<int32_t>& exclude,
                       const std::vector<int32_t>& lits, double* sum_out) const {
    int32_t best = -1;
    double best_sum = 0.0;
    std::vector<int32_t> rows;
    for_rows(col(c), [&](int32_t r, double) {
      if (packing(r) && in_list[r] && !used_row[r] &&
          std::find(exclude.begin(), exclude.end(), r) == exclude.end())
        rows.push_back(r);
      return true;
    });
    for (int32_t r : rows) {
      const std::vector<int32_t> in_r = row_literals(r);
      double sum = 0.0;
      for (int32_t l : lits)
        if (fractional(col(l)) && std::find(in_r.begin(), in_r.end(), l) != in_r.end())
          sum += val(l);
      if (sum > best_sum) {
        best_sum = sum;
        best = r;
      }
    }
    *sum_out = best_sum;
    return best;
  }

  // Picks a partner row through the best fractional literal of `pool`
  // (three tries, each dropping the literal that found none).
  int32_t pick_row(std::vector<int32_t> pool, const std::vector<char>& in_list,
                   const std::vector<char>& used_row, const std::vector<int32_t>& exclude,
                   const std::vector<int32_t>& lits, double* sum_out) const {
    for (int32_t attempt = 0; attempt < 3 && !pool.empty(); ++attempt) {
      size_t at = 0;
      for (size_t i = 1; i < pool.size(); ++i)
        if (val(pool[i]) > val(pool[at])) at = i;
      const int32_t r = best_partner(pool[at], in_list, used_row, exclude, lits, sum_out);
      if (r >= 0) return r;
      pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return -1;
  }

  // The literals of rows a and b (each once), and the fractional ones that
  // lie in only one of them.
  void two_row_union(int32_t a, int32_t b, std::vector<int32_t>* merged,
                     std::vector<int32_t>* only_one) const {
    const std::vector<int32_t> la = row_literals(a), lb = row_literals(b);
    *merged = la;
    for (int32_t l : lb)
      if (std::find(merged->begin(), merged->end(), l) == merged->end()) merged->push_back(l);
    only_one->clear();
    for (int32_t l : *merged) {
      const bool in_a = std::find(la.begin(), la.end(), l) != la.end();
      const bool in_b = std::find(lb.begin(), lb.end(), l) != lb.end();
      if (in_a != in_b && fractional(col(l))) only_one->push_back(l);
    }
  }

  // The literals lying in at least two of the three rows, in ascending
  // column order: any two of them share a row. False when fewer than two
  // qualify or a column's two literals both do (no clique of literals).
  bool clique_from_rows(const std::vector<int32_t>& rows, std::vector<int32_t>* clique) const {
    std::vector<std::vector<int32_t>> lits;
    for (int32_t r : rows) lits.push_back(row_literals(r));
    clique->clear();
    for (const auto& row : lits)
      for (int32_t l : row) {
        if (std::find(clique->begin(), clique->end(), l) != clique->end()) continue;
        int32_t in = 0;
        for (const auto& other : lits) in += std::find(other.begin(), other.end(), l) != other.end();
        if (in >= 2) clique->push_back(l);
      }
    std::sort(clique->begin(), clique->end(),
              [&](int32_t p, int32_t q) { return col(p) < col(q); });
    for (size_t i = 1; i < clique->size(); ++i)
      if (col((*clique)[i]) == col((*clique)[i - 1])) return false;
    return clique->size() >= 2;
  }

  // Of the rows, the one whose clique members carry the least value; on a
  // tie within 1e-6 the one with more members gives way, the smaller stays.
  int32_t weakest_row(const std::vector<int32_t>& rows, const std::vector<int32_t>& clique) const {
    int32_t best = -1, best_count = 0;
    double best_sum = 0.0;
    for (int32_t r : rows) {
      const std::vector<int32_t> in_r = row_literals(r);
      double sum = 0.0;
      int32_t cnt = 0;
      for (int32_t l : clique)
        if (std::find(in_r.begin(), in_r.end(), l) != in_r.end()) {
          sum += val(l);
          ++cnt;
        }
      const bool tie = best >= 0 && std::fabs(sum - best_sum) <= 1e-6;
      if (best < 0 || (!tie && sum < best_sum) || (tie && cnt > best_count)) {
        best = r;
        best_sum = sum;
        best_count = cnt;
      }
    }
    return best;
  }

  // The root's cliques from three intersecting packing rows: the literals
  // that lie in at least two of them pairwise share a row. Columns of a
  // filed clique get root_mark 2 (fractional) or 1.
  int gub_row_cliques(std::vector<char>& root_mark) {
    const int32_t mrows = m;
    std::vector<char> in_list(static_cast<size_t>(mrows), 0), used_row(static_cast<size_t>(mrows), 0);
    std::vector<int32_t> listed;
    for (int32_t k = 0; k < s->ip.nint; ++k) {
      const int32_t j = s->ip.int_list[k];
      if (j < 0 || j >= n || !fractional(j) || x[j] < 0.1 || x[j] > 0.9) continue;
      for_rows(j, [&](int32_t r, double) {
        if (packing(r) && !in_list[r]) {
          in_list[r] = 1;
          listed.push_back(r);
        }
        return true;
      });
    }
    if (listed.size() < 3) return 0;
    int answer = 0;
    for (int32_t r0 : listed) {
      if (used_row[r0]) continue;
      const std::vector<int32_t> lits0 = row_literals(r0);
      std::vector<int32_t> frac0;
      for (int32_t l : lits0)
        if (fractional(col(l))) frac0.push_back(l);
      double sum1 = 0.0, sum2 = 0.0;
      const int32_t r1 = pick_row(frac0, in_list, used_row, {r0}, lits0, &sum1);
      if (r1 < 0) continue;
      // The third row through a fractional literal of only one of the two.
      std::vector<int32_t> merged, only_one;
      two_row_union(r0, r1, &merged, &only_one);
      const int32_t r2 = pick_row(only_one, in_list, used_row, {r0, r1}, merged, &sum2);
      if (r2 < 0 || !(sum1 + sum2 > 0.5)) continue;
      std::vector<int32_t> rows = {r0, r1, r2};
      std::vector<int32_t> clique;
      if (!clique_from_rows(rows, &clique)) continue;
      // One swap: the row whose members carry least value gives way to a
      // row found through the other two, when the new clique is violated
      // by more than the smaller of 0.5 and half the violation.
      const double violation = excess(clique);
      if (violation > 0) {
        const int32_t weak = weakest_row(rows, clique);
        std::vector<int32_t> two;
        for (int32_t r : rows)
          if (r != weak) two.push_back(r);
        std::vector<int32_t> pool2, merged2;
        two_row_union(two[0], two[1], &merged2, &pool2);
        double sum3 = 0.0;
        const int32_t r3 = pick_row(pool2, in_list, used_row, rows, merged2, &sum3);
        if (r3 >= 0) {
          std::vector<int32_t> swapped = {two[0], two[1], r3};
          std::vector<int32_t> other;
          if (clique_from_rows(swapped, &other) &&
              excess(other) > std::min(0.5, 0.5 * violation)) {
            clique.swap(other);
            rows.swap(swapped);
          }
        }
      }
      if (!(excess(clique) >= min_violation)) continue;
      for (int32_t l : clique) root_mark[col(l)] = fractional(col(l)) ? 2 : 1;
      for (int32_t r : rows) used_row[r] = 1;
      const int rc = file_clique(clique);
      if (rc != 1) return rc;
      answer = 1;
    }
    return answer;
  }
};

}  // namespace

bool divbandb_clique_cuts_can_start(const BnbState* s, int32_t depth) {
  if (s->lp.row_type == nullptr || s->lp.row_matrix == nullptr) return false;
  // Below the root only the conflict graph's cliques are looked for, and a
  // search nested in another one works without them.
  return depth == 0 || (s->is_sub_mip == 0 && s->conflict_graph != nullptr);
}

int divbandb_clique_cuts(BnbState* s, int32_t* count, double min_violation, int32_t limit,
                         const double* lower, const double* upper, const double* x,
                         BestCutSlot* holder, int32_t depth) {
  const double cand_thr = std::max(0.01, s->cuts.tol);
  const double start_thr = std::max(0.1, cand_thr);
  if (!divbandb_clique_cuts_can_start(s, depth)) return 0;
  CliqueRun run{s, x, lower, upper, holder, min_violation, cand_thr, limit, count,
                s->lp.ncols, s->lp.nrows, depth, {}, {}, {}};
  run.mark.assign(static_cast<size_t>(run.n), 0);
  run.done.assign(static_cast<size_t>(run.n), 0);
  const int32_t n = run.n;
  // At the root, cliques from three packing rows first; their columns are
  // no starts below.
  std::vector<char> root_mark(static_cast<size_t>(n), 0);
  if (depth == 0) {
    const int rc = run.gub_row_cliques(root_mark);
    if (rc != 0) run.result = 1;
  }
  if (s->is_sub_mip != 0 || s->conflict_graph == nullptr) return run.result;
  for (int32_t k = 0; k < s->ip.nint; ++k) {
    const int32_t P = s->ip.int_list[k];
    if (P < 0 || P >= n || !run.binary(P) || run.done[P] || root_mark[P] != 0) continue;
    int fixing = 0;
    // Both literals of a fractional column start: the start at one makes
    // P done, which keeps its neighbours from starting from it later, so
    // a clique through the complement is found here or not at all.
    if (x[P] > start_thr) fixing = run.start_from(P);
    if (fixing == 0 && x[P] < 1.0 - start_thr) run.start_from(P + n);
  }
  return run.result;
}

int divbandb_separate_cliques(BnbState* state, CutPassContext* ctx, int32_t* found) {
  *found = 0;
  try {
    int32_t count = ctx->added != nullptr ? *ctx->added : 0;
    const int32_t before = count;
    (void)divbandb_clique_cuts(state, &count, ctx->second_tol, ctx->limit, ctx->ws->lower,
                               ctx->ws->upper, ctx->x, ctx->holder, state->cuts.node_depth);
    *found = count - before;
    if (ctx->counts != nullptr) ctx->counts->count[CUTF_CLIQUE] += *found;
    return 0;
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
}
