// The plant-location step of the variable-bound pass: two plant-location
// rows of a binary j that share columns. Read over literals (a member with
// a negative coefficient in the row's <= orientation stands for its
// complement), a plant-location row is
//   l_1 + ... + l_k + B*l_y <= B,   1 < B <= k,
// so l_y = 1 holds every member at 0, and l_y = 0 leaves at most B members
// at 1; the row is pure when B = k (l_y = 0 then leaves the members free).
// Two rows r1, r2 sharing at least two columns with the same literals:
//  - the big column y2 of r2 is a unit member of r1 and r1's big column is
//    not in r2: r2 makes y2 exclusive with every other shared member, so a
//    pure r1 never has all its members at 1 and its big coefficient and
//    right-hand side drop by one (B = k - 1). Only the one exclusive pair
//    is certain: the shared members besides y2 may all be 1 together
//    (x1 + x2 + x3 + x4 + 4z <= 4 beside x1 + x4 + x5 + 3x2 <= 3 allows
//    z = 0, x2 = 0, x1 = x3 = x4 = 1), so the drop is one, not the shared
//    count less one;
//  - both rows have the same big column y: the other row already holds the
//    shared members at 0 when l_y = 1, so a pure row loses them (its big
//    coefficient falls by their number, and it stays pure). A row that is
//    not pure keeps them: with l_y = 0 they count toward its limit B.
// Every row rewritten is equivalent to the old one given the other row, so
// no record is needed; rewritten rows are marked done for the pass.
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

constexpr int16_t kRowSkip = BB_ROW_DROPPED | BB_ROW_NONLINEAR | BB_ROW_SWITCH_PAIR;

struct Member {
  int32_t col;
  int32_t literal;  // +1 the column, -1 its complement
  bool big;
};

// Row r read as a plant-location row; false when it is not one over live
// binaries. L is the orientation (+1 for <= and equality rows, -1 for >=).
struct PlantRow {
  int32_t row = -1;
  int32_t L = 1;
  double big = 0.0;
  int32_t big_col = -1;
  std::vector<Member> members;  // in row order, the big column included
  int32_t k() const { return static_cast<int32_t>(members.size()) - 1; }
};

bool binary_column(const MipPresolveWork* w, int32_t c) {
  const BbIpData* ip = w->intdata;
  const int32_t q = ip->col_to_int != nullptr ? ip->col_to_int[c] : -1;
  if (q < 0 || ip->int_lower[q] != 0 || ip->int_upper[q] != 1) return false;
  if (w->col_lower[c] != 0.0 || w->col_upper[c] != 1.0) return false;
  return w->lp->col_flags == nullptr || (w->lp->col_flags[c] & BB_COL_NONLINEAR) == 0;
}

bool read_plant_row(const MipPresolveWork* w, int32_t r, double tol, PlantRow* out) {
  const BbLpData* lp = w->lp;
  const LMatrix* rm = lp->row_matrix;
  const int32_t s = lp->row_sense[r];
  if (s != BB_SENSE_L && s != BB_SENSE_G && s != BB_SENSE_E) return false;
  PlantRow p;
  p.row = r;
  p.L = s == BB_SENSE_G ? -1 : 1;
  double complements = 0.0;  // what the complemented literals add to the right-hand side
  for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k) {
    const int32_t c = rm->index[k];
    const double a = rm->value[k];
    if (a == 0.0 || w->col_nrows[c] < 0) continue;
    if (!binary_column(w, c)) return false;
    const double o = p.L * a;
    const bool big = std::fabs(a) != 1.0;
    if (big) {
      if (p.big_col >= 0) return false;
      p.big_col = c;
      p.big = std::fabs(a);
    }
    if (o < 0) complements += std::fabs(a);
    p.members.push_back({c, o > 0 ? 1 : -1, big});
  }
  if (p.big_col < 0 || p.big < 1.5) return false;
  const double R = p.L * w->row_rhs[r] + complements;
  if (std::fabs(R - p.big) > tol || p.big > p.k() + tol) return false;
  *out = std::move(p);
  return true;
}

bool pure(const PlantRow& p, double tol) { return std::fabs(p.big - p.k()) < tol; }

const Member* find_member(const PlantRow& p, int32_t c) {
  for (const Member& m : p.members)
    if (m.col == c) return &m;
  return nullptr;
}

// Writes p back with big coefficient B over the members not in `drop`:
// coefficients L*literal (B on the big column, which leaves at B = 0) and
// the right-hand side that keeps the literal form's right-hand side at B.
void rewrite(MipPresolveWork* w, PlantRow* p, double B, const std::vector<int32_t>& drop,
             PresolveCounts* stats) {
  BbLpData* lp = w->lp;
  const int32_t r = p->row;
  auto leave = [&](int32_t c) {
    mippre_set_coefficient(lp, r, c, 0.0);
    --w->col_nrows[c];
    --lp->row_nnz[r];
    if (stats != nullptr) --stats->nonzeros;
  };
  std::vector<Member> kept;
  double complements = 0.0;
  for (const Member& m : p->members) {
    bool gone = false;
    for (int32_t c : drop) gone = gone || c == m.col;
    if (m.big && B == 0.0) gone = true;
    if (gone) {
      leave(m.col);
      continue;
    }
    const double mag = m.big ? B : 1.0;
    if (m.big) mippre_set_coefficient(lp, r, m.col, p->L * m.literal * mag);
    if (m.literal < 0) complements += mag;
    kept.push_back(m);
  }
  w->row_rhs[r] = p->L * (B - complements);
  p->members = kept;
  p->big = B;
  if ((lp->row_flags[r] & BB_ROW_STALE) == 0) ++lp->stale_rows;
  lp->row_flags[r] |= BB_ROW_STALE;
  lp->row_type[r] = RC_KNAP;
}

}  // namespace

PassResult mippre_reduce_plant_coefficient(MipPresolveWork* w, int32_t r, int32_t c, double tol) {
  PlantRow p;
  if (c < 2 || !read_plant_row(w, r, tol, &p) || !pure(p, tol)) return PASS_UNCHANGED;
  if (w->lp->row_sense[r] == BB_SENSE_E) return PASS_UNCHANGED;
  const double B = p.big - (c - 1);
  if (B < 1.0) return PASS_UNCHANGED;
  rewrite(w, &p, B, {}, nullptr);
  return PASS_CHANGED;
}

PassResult mippre_drop_shared_plant_columns(MipPresolveWork* w, int32_t y, int32_t r,
                                            const int32_t* shared, int32_t nshared,
                                            PresolveCounts* stats, double tol) {
  PlantRow p;
  if (!read_plant_row(w, r, tol, &p) || !pure(p, tol) || p.big_col != y) return PASS_UNCHANGED;
  if (w->lp->row_sense[r] == BB_SENSE_E) return PASS_UNCHANGED;
  std::vector<int32_t> drop;
  for (int32_t k = 0; k < nshared; ++k) {
    const Member* m = find_member(p, shared[k]);
    if (m != nullptr && !m->big) drop.push_back(m->col);
  }
  if (drop.empty()) return PASS_UNCHANGED;
  rewrite(w, &p, p.big - static_cast<double>(drop.size()), drop, stats);
  return PASS_CHANGED;
}

PassResult mippre_plant_location_step(MipPresolveWork* w, const MipParamBlock* params, int32_t j,
                                      uint8_t* done, PresolveCounts* stats) {
  BbLpData* lp = w->lp;
  const LMatrix* cm = lp->col_matrix;
  const double tol = params->zeroTol;
  std::vector<PlantRow> rows;
  for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k) {
    const int32_t i = cm->index[k];
    if (cm->value[k] == 0.0 || (lp->row_flags[i] & kRowSkip) != 0 || lp->row_type[i] != RC_PLANTLOC)
      continue;
    if (done != nullptr && done[i] != 0) continue;
    PlantRow p;
    if (read_plant_row(w, i, tol, &p)) rows.push_back(std::move(p));
  }
  if (rows.size() < 2) return PASS_UNCHANGED;
  int changed = 0;
  auto rewritable = [&](const PlantRow& p) {
    return pure(p, tol) && lp->row_sense[p.row] != BB_SENSE_E;
  };
  for (size_t a = 0; a < rows.size(); ++a) {
    // r1's literals by column (r1 changes only at the end of its turn).
    std::unordered_map<int32_t, int32_t> in_r1;
    for (const Member& m : rows[a].members) in_r1[m.col] = m.literal;
    for (size_t b = a + 1; b < rows.size();) {
      PlantRow& r1 = rows[a];
      PlantRow& r2 = rows[b];
      std::vector<int32_t> shared;
      bool conflict = false;
      bool y1_in_r2 = false;
      for (const Member& m : r2.members) {
        y1_in_r2 = y1_in_r2 || m.col == r1.big_col;
        const auto o = in_r1.find(m.col);
        if (o == in_r1.end()) continue;
        if (o->second != m.literal) conflict = true;
        shared.push_back(m.col);
      }
      int32_t target = -1;  // 1: r1 rewritten, 2: r2 rewritten
      if (!conflict && shared.size() >= 2) {
        const bool y2_in_r1 = in_r1.count(r2.big_col) != 0;
        if (r1.big_col == r2.big_col) {
          const bool p1 = rewritable(r1), p2 = rewritable(r2);
          const int32_t t = p1 && (r2.k() <= r1.k() || !p2) ? 1 : p2 ? 2 : -1;
          if (t > 0) {
            PlantRow& p = t == 1 ? r1 : r2;
            std::vector<int32_t> drop;
            for (int32_t c : shared)
              if (c != p.big_col) drop.push_back(c);
            rewrite(w, &p, p.big - static_cast<double>(drop.size()), drop, stats);
            target = t;
          }
        } else if (y2_in_r1 && !y1_in_r2 && rewritable(r1)) {
          rewrite(w, &r1, r1.big - 1.0, {}, stats);
          target = 1;
        } else if (y1_in_r2 && !y2_in_r1 && rewritable(r2)) {
          rewrite(w, &r2, r2.big - 1.0, {}, stats);
          target = 2;
        }
      }
      if (target < 0) {
        ++b;
        continue;
      }
      changed = 1;
      if (target == 1) {
        if (done != nullptr) done[r1.row] = 1;
        break;
      }
      if (done != nullptr) done[r2.row] = 1;
      // The last row takes r2's place and is compared next.
      if (b + 1 < rows.size()) rows[b] = std::move(rows.back());
      rows.pop_back();
    }
  }
  return changed != 0 ? PASS_AGAIN : PASS_UNCHANGED;
}
