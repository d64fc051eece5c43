// The pair bound of a row r: a second short row t over r's single-column
// binaries either follows from r (t leaves) or caps what those binaries can
// add to r, which tightens r's activity bound on its other side; r may then
// turn out redundant or get tighter coefficients.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mipgub.h"

namespace {

constexpr double kInf = MIPGUB_HUGE_BOUND;
// Limits the members of t, and with them the repeated search for the best ratio below.
constexpr int32_t kMaxMembers = 5;
constexpr int32_t kMaxColumnRows = 10;

// One binary shared by r and t: pos indexes row_cols and row_vals of r and is not a column number,
// while beta is the coefficient in t once t is turned into <= form.
struct PairMember {
  int32_t pos;
  double beta;
};

bool second_row_class(int32_t c) {
  return c == RC_KNAP || c == RC_IKNAP || c == RC_BOTH_SIGNS || c == RC_GLB || c == RC_GLB_REV;
}

}  // namespace

// Walks the single-column groups of r, looks for a usable t among the rows of each column, and
// gathers the gains in working slacks. Progress is reported through cx->changed and cx->dropped;
// the return value stays PASS_UNCHANGED unless r itself is removed.
PassResult mipgub_pair_bound(GubPassState* ps, GubRowContext* cx) {
  MipPresolveWork* w = ps->work;
  BbLpData* lp = w->lp;
  const LMatrix* rm = lp->row_matrix;
  const LMatrix* cm = lp->col_matrix;
  const int32_t r = cx->r;
  const double tol = ps->mip->feasTol;
  // Turns r into <= form. slack_max is the right-hand side minus the largest activity and
  // slack_min the same minus the smallest, so a <= row is redundant once slack_max reaches 0.
  const double sigma = lp->row_sense[r] == BB_SENSE_G ? -1.0 : 1.0;
  const int32_t F = cx->ngroups - cx->ngub;
  const int32_t Lmax = std::min(F, kMaxMembers);
  double kmin = cx->slack_min, kmax = cx->slack_max;
  int32_t kfmin = cx->nfin_min, kfmax = cx->nfin_max, kF = F;
  auto binary = [&](int32_t j) {
    return w->intdata->col_to_int[j] >= 0 && w->col_lower[j] == 0.0 && w->col_upper[j] == 1.0;
  };
  std::vector<PairMember> mem;
  bool bounded = false;
  for (int32_t g = cx->ngub; g < cx->ngroups; ++g) {
    const int32_t p = cx->max_pos[g];
    if (p < 0) continue;
    const int32_t x = cx->row_cols[p];
    const double a = cx->row_vals[p];
    if (a == 0.0 || cx->lit_code[p] == 4 || !binary(x)) continue;
    if (w->col_nrows[x] < 1 || w->col_nrows[x] > kMaxColumnRows) continue;
    // The loop also ends once the group of x has been used by a pair.
    for (int32_t k = cm->start[x]; k < cm->start[x + 1] && cx->max_pos[g] >= 0; ++k) {
      const int32_t t = cm->index[k];
      const double bx = cm->value[k];
      if (t == r || !bb_nonzero(bx) || (lp->row_flags[t] & BB_ROW_DROPPED) != 0) continue;
      const int32_t st = lp->row_sense[t];
      // The nonzero count of an inequality includes its slack, which is taken off before
      // comparing.
      if (lp->row_nnz[t] - (st == BB_SENSE_E ? 0 : 1) > Lmax || !second_row_class(lp->row_type[t]))
        continue;
      // An equality can be read either way, so the direction is chosen that gives x the same sign
      // in both rows: a * sigma = 3 and bx = -2 give tau = -1 and beta = 2.
      const double tau = st != BB_SENSE_E ? (st == BB_SENSE_G ? -1.0 : 1.0)
                                          : (a * sigma * bx >= 0 ? 1.0 : -1.0);
      mem.clear();
      bool fits = true;
      for (int32_t e = rm->start[t]; e < rm->start[t + 1] && fits; ++e) {
        const int32_t c = bb_entry_column(rm->index[e]);
        const double v = rm->value[e];
        if (!bb_nonzero(v) || w->col_nrows[c] < 1) continue;
        // group_of stores the group plus one, so a column outside r yields -1 and fails the range
        // test below.
        const int32_t h = ps->group_of[c] - 1;
        if (c == x) {
          mem.push_back({p, tau * v});
          continue;
        }
        if (h < cx->ngub || h >= cx->ngroups || cx->max_pos[h] < 0 || !binary(c)) {
          fits = false;
          break;
        }
        mem.push_back({cx->max_pos[h], tau * v});
      }
      if (!fits || static_cast<int32_t>(mem.size()) > kMaxMembers) continue;
      bool agree = true;
      for (const PairMember& pm : mem) agree = agree && cx->row_vals[pm.pos] * sigma * pm.beta > 0;
      if (!agree) continue;
      double c = tau * w->row_rhs[t], D = 0.0;
      // Members with negative beta are complemented in both rows, which raises the right-hand side
      // c of t and the room D of r.
      for (const PairMember& pm : mem)
        if (pm.beta < 0) c += -pm.beta, D += -sigma * cx->row_vals[pm.pos];
      // r without the members, on working copies.
      double wmin = kmin, wmax = kmax;
      int32_t wfmin = kfmin, wfmax = kfmax, wF = kF;
      // Takes each member's own contribution out of both slacks and out of the finite counts, so
      // that the joint bound can replace it.
      for (const PairMember& pm : mem) {
        const int32_t j = cx->row_cols[pm.pos];
        const double v = cx->row_vals[pm.pos], l = w->col_lower[j], u = w->col_upper[j];
        const bool lf = l > -kInf, uf = u < kInf;
        if (v <= 0) {
          if (uf) wmin += u * v, --wfmin;
          if (lf) wmax += l * v, --wfmax;
        } else {
          if (uf) wmax += u * v, --wfmax;
          if (lf) wmin += l * v, --wfmin;
        }
        --wF;
      }
      // t follows from r when its coefficients are small against r's.
      const double S = sigma > 0 ? wmin : wmax;
      const int32_t Sf = sigma > 0 ? wfmin : wfmax;
      D += sigma * S;
      // D is the most room the rest of r can leave the members, so r implies t when each |beta| is
      // at most c / D times the coefficient in r. For r: 4x + 6y + z <= 8 with z >= 0 and t: 2x +
      // 3y <= 5, the limits are 2.5 and 3.75, and t goes. An equality t also bounds from below,
      // which this does not prove.
      if (Sf == wF && D > tol && c > tol && st != BB_SENSE_E) {
        bool dominated = true;
        for (const PairMember& pm : mem)
          dominated = dominated && std::fabs(pm.beta) <= std::fabs(c / D * cx->row_vals[pm.pos]);
        if (dominated) {
          cx->changed = 1;
          mippresl_remove_row(t, w, ps->counts, 0, 0, nullptr, nullptr, nullptr, 0);
          break;
        }
      }
      // t as a fractional knapsack over the members: what they can add.
      std::vector<bool> taken(mem.size(), false);
      double U = 0.0;
      for (size_t step = 0; step < mem.size(); ++step) {
        int32_t best = -1;
        double ratio = -1.0;
        for (size_t i = 0; i < mem.size(); ++i) {
          if (taken[i]) continue;
          const double q = std::fabs(cx->row_vals[mem[i].pos] / mem[i].beta);
          if (q > ratio) ratio = q, best = static_cast<int32_t>(i);
        }
        taken[best] = true;
        const double v = cx->row_vals[mem[best].pos], b = std::fabs(mem[best].beta);
        if (b < c) {
          if (v * sigma > 0) U += std::fabs(v);
          continue;
        }
        // A complemented member adds its share minus the constant |v|. For r: 2x - 3y + z <= 1
        // with binary z and t: x - y <= 0, y comes first with ratio 3, so U = 3 - 3 = 0; kmax
        // rises from -2 to 0 and r is redundant.
        U += std::fabs(v) * c / b - (v * sigma < 0 ? std::fabs(v) : 0.0);
        break;
      }
      for (const PairMember& pm : mem) {
        const int32_t h = ps->group_of[cx->row_cols[pm.pos]] - 1;
        // A negative entry marks the group as used, so no later pair counts its columns again; the
        // position can still be recovered from it.
        cx->max_pos[h] = -1 - pm.pos;
      }
      // Only the side that decides whether r is redundant takes the new bound. kF drops with the
      // members so that it can be compared with that side's finite count.
      kF = wF;
      if (sigma > 0) {
        kfmax = wfmax;
        kmax = wmax - U;
      } else {
        kfmin = wfmin;
        kmin = wmin + U;
      }
      bounded = true;
      // r redundant under the new bound.
      if ((sigma > 0 && kmax >= 0 && kfmax == kF) || (sigma < 0 && kmin <= 0 && kfmin == kF)) {
        // group_of is shared through ps, so the columns of r give up their group numbers before r
        // is removed.
        for (int32_t q = 0; q < cx->len; ++q) ps->group_of[cx->row_cols[q]] = 0;
        const int32_t n = lp->ncols;
        const int res = mippresl_remove_row(r, w, ps->counts, 1, n, ps->merge_list.data(),
                                            &ps->n_fixed, ps->fixed_cols.data(), 1);
        cx->changed = 1;
        return pass_ends(res) ? as_pass_result(res) : PASS_CHANGED;
      }
      break;
    }
  }
  if (!bounded) return PASS_UNCHANGED;
  // The coefficients judged against the tighter slacks; the members' groups
  // are marked used and stay out.
  GubRowContext tight = *cx;
  // The tighter slacks live in a copy, since they hold only together with the t rows used; cx
  // keeps its own slacks and gets back just the two flags.
  tight.slack_min = kmin;
  tight.slack_max = kmax;
  tight.nfin_min = kfmin;
  tight.nfin_max = kfmax;
  tight.full_groups = kF;
  tight.changed = 0;
  mipgub_tighten_gub_coefficients(ps, &tight, 0);
  if (tight.changed != 0) cx->changed = 1;
  if (tight.dropped != 0) cx->dropped = 1;
  return PASS_UNCHANGED;
}
