// Workspace preparation and the variable-bound rows.
#include "bnb/cuts/divbandb_prepare_workspace.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/cuts/divbandb_bound_distances.h"
#include "bnb/cuts/divbandb_variable_bounds.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "mipbase/cut_arith.h"
#include "quorv.h"

namespace {

constexpr double kBig = 1e8;
constexpr double kScoreFar = 0.1;      // a kind-2 column this far from a bound counts twice
constexpr double kScoreSome = 0.01;    // integer columns: one more beyond this
constexpr double kScoreMuch = 0.25;    // and one more beyond this

bool integer_col(const BnbState* s, int32_t j) {
  return s->ip.col_to_int != nullptr && j < s->ip.map_cap && s->ip.col_to_int[j] >= 0;
}

bool binary_col(const BnbState* s, const CutWorkspace* ws, int32_t j) {
  return integer_col(s, j) && ws->lower[j] == 0.0 && ws->upper[j] == 1.0;
}

// The column that bounds the others in row r, -1 when the row is no
// variable-bound row.
int32_t bounding_column(const BnbState* s, const CutWorkspace* ws, int32_t r) {
  const LMatrix* rm = s->lp.row_matrix;
  int32_t unfixed = 0, nonpos = 0, pos = 0, last_nonpos = -1, last_pos = -1;
  double a_nonpos = 0.0, a_pos = 0.0;
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
    const int32_t j = rm->index[e];
    if (ws->lower[j] == ws->upper[j]) continue;
    if (ws->lower[j] < 0.0) return -1;
    ++unfixed;
    if (rm->value[e] <= 0.0) {
      ++nonpos;
      last_nonpos = j;
      a_nonpos = rm->value[e];
    } else {
      ++pos;
      last_pos = j;
      a_pos = rm->value[e];
    }
  }
  if (unfixed < 2 || std::fabs(ws->row_rhs[r]) > s->zero_tol) return -1;
  const int32_t sense = s->lp.row_sense[r];
  int32_t b = -1;
  double ab = 0.0;
  if (unfixed == 2 && nonpos == 1 && pos == 1) {
    const bool take_pos = sense == BB_SENSE_G;
    b = take_pos ? last_pos : last_nonpos;
    ab = take_pos ? a_pos : a_nonpos;
  } else if (nonpos == 1) {
    b = last_nonpos;
    ab = a_nonpos;
  } else if (pos == 1) {
    b = last_pos;
    ab = a_pos;
  }
  if (b < 0) return -1;
  const bool bounds = sense == BB_SENSE_E   ? ab != 0.0
                      : sense == BB_SENSE_L ? ab < 0.0
                      : sense == BB_SENSE_G ? ab > 0.0
                                            : false;
  return bounds ? b : -1;
}

// Passes b's upper link to the other unfixed columns of row r that can
// take it (and, with own, to the row's own link word).
void pass_link(const BnbState* s, CutWorkspace* ws, int32_t r, int32_t b, bool own) {
  const int32_t n = s->lp.ncols;
  const int32_t link = ws->vub_link[b];
  if (own) ws->vub_link[n + r] = link;
  const LMatrix* rm = s->lp.row_matrix;
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
    const int32_t j = rm->index[e];
    if (j == b || ws->lower[j] == ws->upper[j] || std::fabs(rm->value[e]) <= s->zero_tol)
      continue;
    if (ws->vub_link[j] > 0 || ws->upper[j] >= kBig) continue;
    if (integer_col(s, j) && ws->upper[j] - ws->lower[j] < 2.0) continue;
    ws->vub_link[j] = link;
  }
}

// Writes the rows of group to out by score, ascending or descending, ties
// in row order: the order cut_cmp_row_score_ascending / _descending give.
// The group holds its rows in row order and the scores are small counts,
// so one counting pass over the scores gives it. Returns the group's size.
int32_t place_by_score(const std::vector<CutRowScore>& group, bool descending,
                       std::vector<int32_t>* bucket, int32_t* out) {
  int32_t top = 0;
  for (const CutRowScore& rs : group) top = std::max(top, rs.score);
  bucket->assign(static_cast<size_t>(top) + 2, 0);
  auto slot = [&](int32_t score) { return static_cast<size_t>(descending ? top - score : score); };
  for (const CutRowScore& rs : group) ++(*bucket)[slot(rs.score) + 1];
  for (size_t k = 1; k < bucket->size(); ++k) (*bucket)[k] += (*bucket)[k - 1];
  for (const CutRowScore& rs : group) out[(*bucket)[slot(rs.score)]++] = rs.row;
  return static_cast<int32_t>(group.size());
}

}  // namespace

void divbandb_mark_variable_bound_rows(const BnbState* s, CutWorkspace* ws, int32_t* words) {
  const int32_t m = s->lp.nrows;
  if (words != nullptr) std::fill(words, words + m, 0);
  if (s->lp.row_type == nullptr) return;
  for (int32_t r = 0; r < m; ++r) {
    const uint8_t cls = s->lp.row_type[r];
    if (cls != RC_MIXED && cls != RC_CONT && cls != RC_CONT_EQUAL) continue;
    const int32_t b = bounding_column(s, ws, r);
    if (b < 0) continue;
    if (ws->vub_link[b] > 0) {
      pass_link(s, ws, r, b, true);
      if (words != nullptr) words[r] = -(b + 1);
    } else if (words != nullptr) {
      words[r] = b + 1;
    }
  }
  if (words == nullptr) return;
  // Links passed on may reach the bounding column of another row.
  for (bool moved = true; moved;) {
    moved = false;
    for (int32_t r = 0; r < m; ++r) {
      if (words[r] <= 0) continue;
      const int32_t b = words[r] - 1;
      if (ws->vub_link[b] <= 0) continue;
      pass_link(s, ws, r, b, false);
      words[r] = -words[r];
      moved = true;
    }
  }
}

int divbandb_prepare_workspace(BnbState* s, CutWorkspace* ws, const double* x, int32_t* gub_rows,
                               int32_t* knap_rows) {
  const int32_t n = s->lp.ncols;
  const int32_t m = s->lp.nrows;
  BbLpData& lp = s->lp;
  *gub_rows = 0;
  *knap_rows = 0;
  if (ws->row_bytes != nullptr) std::fill(ws->row_bytes, ws->row_bytes + m, 0);
  if (ws->col_ints != nullptr) std::fill(ws->col_ints, ws->col_ints + n, 0);
  for (int32_t i = 0; i < m; ++i)
    if (bblpdata_recompute_row_from_model(s->model, &lp, s->col_lower, s->col_upper,
                                          s->ip.col_to_int, s->ip.int_lower, s->ip.int_upper,
                                          i) < 0)
      return QVERR_INTERNAL;
  // Kinds.
  int32_t* kind = ws->row_ints_a;
  const LMatrix* rm = lp.row_matrix;
  for (int32_t i = 0; i < m; ++i) {
    const uint8_t cls = lp.row_type != nullptr ? lp.row_type[i] : static_cast<uint8_t>(RC_UNCLASSIFIED);
    const bool vb_class = cls == RC_DISAGG || cls == RC_SWITCH || cls == RC_INT_CONT ||
                          cls == RC_DISAGG_EXACT || cls == RC_BIN_MIN_TIGHT ||
                          cls == RC_DISAGG_LOOSE;
    // The kind asks whether a row has an unfixed column at all, and of a
    // variable-bound row whether it has two and no, one or more binaries
    // among them: the count stops once the answer is known.
    int32_t unfixed = 0, binaries = 0;
    if (cls != RC_REDUNDANT && cls != RC_NLP) {
      for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
        const int32_t j = rm->index[e];
        if (ws->lower[j] == ws->upper[j]) continue;
        ++unfixed;
        if (!vb_class) break;
        if (binary_col(s, ws, j)) ++binaries;
        if (unfixed >= 2 && binaries >= 2) break;
      }
    }
    int32_t k = 2;
    if (unfixed == 0 || cls == RC_REDUNDANT || cls == RC_NLP ||
        (vb_class && (unfixed < 2 || binaries == 0))) {
      k = 0;
    } else if (cls == RC_MIXED_BIN || cls == RC_MIXED || cls == RC_CONT ||
               cls == RC_BIN_MAX_TIGHT || cls == RC_CONT_EQUAL) {
      k = 1;
    } else if (cls == RC_SWITCH) {
      k = -1;
    } else if (cls == RC_INT_CONT) {
      k = 1;
    } else if (vb_class && binaries == 1) {
      k = 3;
    }
    kind[i] = k;
    if (cls == RC_GUB || cls == RC_GUB_REV) ++*gub_rows;
    if (cls == RC_KNAP || cls == RC_KNAP_GROUP || cls == RC_KNAP_ONE) ++*knap_rows;
  }
  divbandb_collect_variable_bounds(s, ws, x);
  divbandb_mark_variable_bound_rows(s, ws, ws->row_ints_b);
  divbandb_bound_distances(s, ws, x, ws->bound_distance);
  // Order: kind 2 by ascending score, kind 3 and then the other positive
  // kinds by descending score, the rest in row order.
  const double itol = s->int_tol;
  auto score = [&](int32_t i, bool plain) {
    int32_t sc = 0;
    for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
      const int32_t j = rm->index[e];
      if (ws->lower[j] == ws->upper[j]) continue;
      const double d = ws->bound_distance[j];
      if (!(d > itol)) continue;
      if (plain) {
        sc += d > kScoreFar ? 2 : 1;
      } else if (integer_col(s, j)) {
        sc += 1 + (d > kScoreSome ? 1 : 0) + (d > kScoreMuch ? 1 : 0);
      } else {
        sc += 1;
      }
    }
    return sc;
  };
  std::vector<CutRowScore> two, three, other;
  for (int32_t i = 0; i < m; ++i) {
    if (kind[i] == 2) two.push_back({i, score(i, true)});
    else if (kind[i] == 3) three.push_back({i, score(i, false)});
    else if (kind[i] > 0) other.push_back({i, score(i, false)});
  }
  std::vector<int32_t> bucket;
  int32_t at = 0;
  at += place_by_score(two, false, &bucket, ws->row_order + at);
  at += place_by_score(three, true, &bucket, ws->row_order + at);
  at += place_by_score(other, true, &bucket, ws->row_order + at);
  for (int32_t i = 0; i < m; ++i)
    if (kind[i] <= 0) ws->row_order[at++] = i;
  return 0;
}
