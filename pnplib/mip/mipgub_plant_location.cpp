// A plant-location row against the GUB rows that hold its big column and
// several of its unit columns: one conclusion per call (a column fixed, the
// big coefficient tightened, or the whole row fixed and removed).
//
// In literal form, with s the row's orientation, a plant-location row reads
//   sum of unit literals + |B| * Ly <= b''   (= for an equality),
// Ly being the big column y's literal; with b'' = |B| the unit literals can
// be true only while Ly is false.
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mipgub.h"

namespace {

struct GroupEntry {
  int32_t col;
  double e;  // coefficient in the GUB row (+-1)
};

class PlantRow {
 public:
  PlantRow(GubPassState* ps, int32_t r)
      : ps_(ps), w_(ps->work), lp_(ps->work->lp), r_(r), m_(ps->work->lp->nrows) {}

  PassResult run() {
    ps_->n_fixed = 0;
    if (!scan()) return finish(PASS_UNCHANGED);
    // Counters of the GUBs that hold y.
    touched_.clear();
    for (int32_t t = ps_->col_gub_start[y_]; t < ps_->col_gub_start[y_ + 1]; ++t) {
      const int32_t e = ps_->col_gub_index[t];
      if (!valid(e)) continue;
      if (ps_->counter[e] == 0) touched_.push_back(e);
      ps_->counter[e] = 1;
    }
    if (touched_.empty()) return finish(PASS_UNCHANGED);
    for (size_t q = 0; q < cols_.size(); ++q) {
      const int32_t x = cols_[q];
      if (x == y_) continue;
      for (int32_t t = ps_->col_gub_start[x]; t < ps_->col_gub_start[x + 1]; ++t) {
        const int32_t e = ps_->col_gub_index[t];
        if (ps_->counter[e] > 0 && valid(e)) ++ps_->counter[e];
      }
    }
    while (true) {
      int32_t best = -1;
      for (int32_t e : touched_)
        if (ps_->counter[e] >= 2 && valid(e) && (best < 0 || ps_->counter[e] > ps_->counter[best] ||
                                                 (ps_->counter[e] == ps_->counter[best] && e < best)))
          best = e;
      if (best < 0) return finish(PASS_UNCHANGED);
      const PassResult res = judge(best);
      if (res != PASS_UNCHANGED) return res;
    }
  }

 private:
  // The scan: the live entries, b'' and y. False when the row does not fit.
  bool scan() {
    const LMatrix* rm = lp_->row_matrix;
    s_ = lp_->row_sense[r_] < 0 ? -1.0 : 1.0;
    bpp_ = s_ * w_->row_rhs[r_];
    y_ = -1;
    for (int32_t k = rm->start[r_]; k < rm->start[r_ + 1]; ++k) {
      const int32_t j = bb_entry_column(rm->index[k]);
      const double a = rm->value[k];
      if (!bb_nonzero(a) || w_->col_nrows[j] < 0) continue;
      // A fixed column still in the row, or a column that is not a binary,
      // leaves the row's literal form unread: the row is not judged.
      if (w_->intdata->col_to_int[j] < 0 || w_->col_lower[j] != 0.0 || w_->col_upper[j] != 1.0) {
        clear_positions();
        return false;
      }
      ps_->col_pos[j] = -1 - static_cast<int32_t>(cols_.size());
      cols_.push_back(j);
      vals_.push_back(a);
      if (a * s_ < 0) bpp_ += std::fabs(a);
      if (std::fabs(a) != 1.0) {
        if (y_ >= 0) return false;
        y_ = j;
        B_ = a;
      }
    }
    if (y_ < 0 || std::fabs(B_) < 1) return false;
    // The literal form must say what the rules read: with Ly true no unit.
    return bpp_ < std::fabs(B_) + 1 - 1e-9 && bpp_ > -1e-9;
  }

  bool valid(int32_t e) const {
    const int32_t v = ps_->gub_row_list[e];
    if (v < -m_) return false;
    const int32_t g = v >= 0 ? v : -(v + 1);
    return g != r_ && (lp_->row_flags[g] & BB_ROW_DROPPED) == 0;
  }

  // The entries and orientation of GUB e; false when it is no GUB now.
  bool group(int32_t e, std::vector<GroupEntry>* out, double* d) {
    out->clear();
    const LMatrix* rm = lp_->row_matrix;
    const int32_t v = ps_->gub_row_list[e];
    if (v >= 0) {
      if (mipgub_is_true_gub(w_, v) == 0) return false;
      *d = mipgub_gub_orient(w_, v);
      for (int32_t k = rm->start[v]; k < rm->start[v + 1]; ++k) {
        const int32_t c = bb_entry_column(rm->index[k]);
        if (bb_nonzero(rm->value[k]) && w_->col_nrows[c] >= 0) out->push_back({c, rm->value[k]});
      }
      return true;
    }
    const int32_t q = -(v + 1), u = ps_->pair_unit[e];
    *d = lp_->row_sense[q] < 0 ? -1.0 : 1.0;
    GubRowMeaning mq;
    mipgub_read_row(w_, q, static_cast<int32_t>(*d), &mq);
    if (mq.nother > 0 || mq.big_col < 0 || u < 0 || w_->col_nrows[u] < 0) return false;
    if (mq.verdict == GUB_VERDICT_NONE || !(mq.e < std::fabs(mq.big) + 1 - 1e-9)) return false;
    double au = 0.0;
    for (int32_t k = rm->start[q]; k < rm->start[q + 1]; ++k)
      if (bb_entry_column(rm->index[k]) == u && bb_nonzero(rm->value[k])) au = rm->value[k];
    if (std::fabs(au) != 1.0 || w_->col_lower[u] != 0.0 || w_->col_upper[u] != 1.0) return false;
    out->push_back({u, au});
    out->push_back({mq.big_col, mq.big > 0 ? 1.0 : -1.0});
    return true;
  }

  // The judgement of GUB e by the rules below: PASS_UNCHANGED to go on with
  // the next GUB, else the result.
  PassResult judge(int32_t e) {
    std::vector<GroupEntry> grp;
    double d = 1;
    const bool ok = group(e, &grp, &d);
    ps_->counter[e] = 0;
    if (!ok) return PASS_UNCHANGED;
    int32_t Ya = 0, Yd = 0, Xa = 0, Xd = 0, last_agree = -1;
    for (const GroupEntry& g : grp) {
      const int32_t c = g.col;
      if (ps_->col_pos[c] == 0) continue;
      const int32_t p = -ps_->col_pos[c] - 1;
      const bool positive = g.e * d >= 0;
      const bool agrees = positive == (vals_[p] * s_ > 0);
      if (c == y_) (agrees ? Ya : Yd) += 1;
      else if (agrees) ++Xa, last_agree = p;
      else ++Xd;
      for (int32_t t = ps_->col_gub_start[c]; t < ps_->col_gub_start[c + 1]; ++t) {
        const int32_t h = ps_->col_gub_index[t];
        if (ps_->counter[h] > 0) --ps_->counter[h];
      }
    }
    const bool equality = lp_->row_sense[r_] == BB_SENSE_E;
    const int32_t units = static_cast<int32_t>(cols_.size()) - 1;
    const double absB = std::fabs(B_);
    const bool exact = std::fabs(bpp_ - absB) < 1e-9;
    // Rule 1: a true agreeing unit would make Ly true, which leaves no unit.
    if (Yd + Xa >= 2 && Yd > 0) {
      const int32_t x = cols_[last_agree];
      if (fix(x, vals_[last_agree] * s_ > 0 ? 0 : 1) == 0) return PASS_OUT_OF_MEMORY;
      return finish(PASS_CHANGED);
    }
    // Rule 2: Ly true would need the disagreeing unit true as well.
    if (Xd + Ya >= 2 && Ya > 0) {
      if (fix(y_, B_ * s_ <= 0 ? 1 : 0) == 0) return PASS_OUT_OF_MEMORY;
      return finish(PASS_CHANGED);
    }
    if (Xa + Xd + Yd < 2 && Xd + Xa + Ya < 2) return PASS_UNCHANGED;
    if (Ya + Xa >= 2 && Ya > 0) {
      // Rule 4: one agreeing unit is implied by the GUB; the big
      // coefficient shrinks by one. With more agreeing units only one of
      // them is taken: dropping them all would admit new points.
      if (!equality && exact && std::fabs(absB - units) < ps_->mip->zeroTol && last_agree >= 0)
        return tighten(last_agree);
      if (equality && Xd + Yd == 0 && exact) {
        // Rule 5: Ly false would need b'' units out of those the GUB
        // leaves, which are too few.
        if (Xa >= 2 && absB > (units - Xa) + 1 + 1e-9) {
          if (fix(y_, B_ * s_ >= 0 ? 1 : 0) == 0) return PASS_OUT_OF_MEMORY;
          for (size_t q = 0; q < cols_.size(); ++q)
            if (cols_[q] != y_ && fix(cols_[q], vals_[q] * s_ > 0 ? 0 : 1) == 0)
              return PASS_OUT_OF_MEMORY;
          if (fix_outside(grp, d, false) == 0) return PASS_OUT_OF_MEMORY;
          clear_positions();
          const int32_t n = lp_->ncols;
          const int q = mippresl_remove_row(r_, w_, ps_->counts, 1, n, ps_->merge_list.data(),
                                            &ps_->n_fixed, ps_->fixed_cols.data(), 1);
          clear_counters();
          return pass_ends(q) ? as_pass_result(q) : PASS_CHANGED;
        }
        // Rule 6: a true literal outside the row would leave too few units.
        if (units + 1 - Xa <= std::trunc(bpp_ + 1e-9)) {
          const int32_t before = ps_->n_fixed;
          if (fix_outside(grp, d, true) == 0) return PASS_OUT_OF_MEMORY;
          if (ps_->n_fixed > before) return finish(PASS_CHANGED);
        }
      }
      return PASS_UNCHANGED;
    }
    // Rule 7: with Ly true no unit, so two complemented units of the GUB
    // would both be true: Ly is false and the units of the GUB are true.
    if (equality && Yd >= 1 && Xd >= 2 && Xa == 0 && exact) {
      const int32_t v = ps_->gub_row_list[e];
      if (v >= 0) {
        ps_->gub_row_list[e] = -(m_ + v) - 1;
      } else {
        int32_t t = e;
        while (t > 0 && ps_->gub_row_list[t - 1] == v) --t;
        for (; t < static_cast<int32_t>(ps_->gub_row_list.size()) && ps_->gub_row_list[t] == v; ++t)
          ps_->gub_row_list[t] = v - m_ - 1;
      }
      const bool all = std::fabs(absB - units) < ps_->mip->zeroTol;
      if (fix(y_, B_ * s_ <= 0 ? 1 : 0) == 0) return PASS_OUT_OF_MEMORY;
      for (size_t q = 0; q < cols_.size(); ++q) {
        const int32_t c = cols_[q];
        if (c == y_ || w_->col_nrows[c] < 0) continue;
        bool in_group = all;
        for (const GroupEntry& g : grp) in_group = in_group || g.col == c;
        if (in_group && fix(c, vals_[q] * s_ >= 0 ? 1 : 0) == 0) return PASS_OUT_OF_MEMORY;
      }
      if (all && (lp_->row_flags[r_] & BB_ROW_DROPPED) == 0) {
        const int q = mippresl_remove_row(r_, w_, ps_->counts, 0, 0, nullptr, nullptr, nullptr, 0);
        if (pass_ends(q)) return as_pass_result(q);
      }
      return finish(PASS_CHANGED);
    }
    return PASS_UNCHANGED;
  }

  // Fixes the live group columns outside the row (and not y) so that their
  // group literal is 0. 1, or 0 on memory.
  int fix_outside(const std::vector<GroupEntry>& grp, double d, bool skip_y) {
    for (const GroupEntry& g : grp) {
      if (ps_->col_pos[g.col] != 0 || (skip_y && g.col == y_) || w_->col_nrows[g.col] < 0) continue;
      if (fix(g.col, g.e * d >= 0 ? 0 : 1) == 0) return 0;
    }
    return 1;
  }

  // Rule 4 with the agreeing unit at position p.
  PassResult tighten(int32_t p) {
    const double Bn = B_ >= 0 ? B_ - 1 : B_ + 1;
    int32_t slot_y = -1, slot_u = -1;
    const LMatrix* rm = lp_->row_matrix;
    for (int32_t k = rm->start[r_]; k < rm->start[r_ + 1]; ++k) {
      const int32_t j = bb_entry_column(rm->index[k]);
      if (!bb_nonzero(rm->value[k])) continue;
      if (j == y_) slot_y = k;
      if (j == cols_[p]) slot_u = k;
    }
    // The literal form loses the unit and one of |B|: b'' becomes |B| - 1.
    double rhs_s = std::fabs(Bn);
    for (size_t q = 0; q < cols_.size(); ++q) {
      if (static_cast<int32_t>(q) == p) continue;
      const double a = cols_[q] == y_ ? Bn : vals_[q];
      if (a * s_ < 0) rhs_s -= std::fabs(a);
    }
    mipgub_set_coefficient(w_, ps_->counts, r_, slot_u, 0.0);
    mipgub_set_coefficient(w_, ps_->counts, r_, slot_y, std::fabs(Bn) < ps_->mip->zeroTol ? 0.0 : Bn);
    w_->row_rhs[r_] = s_ * rhs_s;
    mipgub_refresh_row(w_, r_);
    return finish(PASS_AGAIN);
  }

  int fix(int32_t c, int at_upper) {
    if (w_->col_nrows[c] < 0) return 1;
    if (mipgub_fix_column(w_, ps_->record, ps_->counts, c, at_upper) == 0) return 0;
    ps_->fixed_cols[ps_->n_fixed++] = c;
    return 1;
  }

  void clear_positions() {
    for (int32_t c : cols_) ps_->col_pos[c] = 0;
  }
  void clear_counters() {
    for (int32_t e : touched_) ps_->counter[e] = 0;
  }
  PassResult finish(PassResult result) {
    clear_positions();
    clear_counters();
    return result;
  }

  GubPassState* ps_;
  MipPresolveWork* w_;
  BbLpData* lp_;
  int32_t r_, m_;
  std::vector<int32_t> cols_, touched_;
  std::vector<double> vals_;
  double s_ = 1, bpp_ = 0, B_ = 0;
  int32_t y_ = -1;
};

}  // namespace

PassResult mipgub_reduce_plant_location_row(GubPassState* ps, int32_t r) {
  PlantRow row(ps, r);
  return row.run();
}
