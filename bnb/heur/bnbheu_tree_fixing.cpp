// One pass of the tree heuristic, first half: set-up and fixing phase.
// From the current LP point the pass fixes integer columns by the
// structured rounding steps (GUB, plant-location, GLB rows, integral
// binaries, the rows over all integers), by its own rounding loop with
// propagation, and by a reduced-cost search step, re-solving the
// relaxation between rounds. The second half (bnbheu_tree_restricted.cpp)
// solves the restricted problem and gives everything back.
//
// The fixing choices are heuristic; nothing here can lose a point of the
// model: every bound the pass changes is put back by the second half, and
// a pattern is cut off only after a proved restricted search.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "bnb/heur/bnbheu_fixing.h"
#include "bnb/heur/bnbheu_tree_pass.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/search/lp_snapshot.h"
#include "bnb/search/search_lp.h"
#include "clib/base/callback.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"
#include "quorv.h"

namespace {

// Sets up one pass in a TreePassContext and fixes integer columns in it. bnbheu_tree_pass gathers
// scores, statuses, starting bounds and a reference objective, then FixingPhase::run works through
// at most two rounds and bnbheu_tree_pass_finish takes over the same context. Fixings are written
// straight into the integer bounds of the search state, while orig_lower and orig_upper keep the
// start for undoing single columns and for counting. Set-up failures return 0 before the fixing
// phase has touched a bound; once the phase has run, the finish call must follow.
constexpr double kNoValue = 1e30;
// Without a usable basis, a score below this makes a column a rounding candidate.
constexpr double kZeroScore = 1e-6;
constexpr int32_t kProgressLocation = 5;
constexpr int kRelaxWhere = 4;

// `k` is a position in int_list, not a column number.
struct Candidate {
  int32_t k;
  float key;
};

// The tie-break on k makes the order the same in every run, as std::sort does not keep equal keys
// in place.
bool key_descending(const Candidate& a, const Candidate& b) {
  if (a.key != b.key) return a.key > b.key;
  return a.k < b.k;
}

// A column beyond the matrix counts as empty, which makes the rounding loop skip it in its first
// subround.
int32_t column_nnz(const BnbState* s, int32_t j) {
  const LMatrix* cm = s->lp.col_matrix;
  if (cm == nullptr || j >= cm->nvec) return 0;
  return cm->start[j + 1] - cm->start[j];
}

// Asks the starting bounds, because a binary fixed during the pass no longer has the bounds 0 and
// 1.
bool is_binary_at_start(const TreePassContext& c, int32_t k) {
  return c.orig_lower[k] == 0 && c.orig_upper[k] == 1;
}

// The classified row list the fixing steps read, from the row classes.
void build_sections(TreePassContext* c) {
  const BnbState* s = c->s;
  const int32_t m = c->m;
  const uint8_t* rt = s->lp.row_type;
  std::vector<int32_t> allint, gub_eq, gub, glb, plant, iknap, knap;
  // Without row classes the sections stay empty, so the structured steps find no rows to work on.
  for (int32_t i = 0; i < m && rt != nullptr; ++i) {
    if (s->lp.row_flags != nullptr && (s->lp.row_flags[i] & BB_ROW_DROPPED)) continue;
    const int32_t nnz = s->lp.row_nnz != nullptr ? s->lp.row_nnz[i] : 0;
    // This test is separate from the class switch, so one row can stand both here and in the
    // section of its class.
    if (nnz == c->nint && c->nint > 0) allint.push_back(i);
    switch (rt[i]) {
      case RC_GUB:
      case RC_GUB_REV:
        (s->lp.row_sense[i] == 0 ? gub_eq : gub).push_back(i);
        break;
      case RC_GLB:
      case RC_GLB_REV:
        glb.push_back(i);
        break;
      case RC_PLANTLOC:
      case RC_PLANTLOC_REV:
        plant.push_back(i);
        break;
      case RC_IKNAP:
        iknap.push_back(i);
        break;
      case RC_KNAP:
        knap.push_back(i);
        break;
      default:
        break;
    }
  }
  auto& rows = c->section_rows;
  rows.clear();
  // The order must match the counts stored below: they are the lengths of these parts, and
  // swapping two parts would hand rows of one kind to the step for another.
  for (const auto* part : {&allint, &gub_eq, &gub, &glb, &plant, &iknap, &knap})
    rows.insert(rows.end(), part->begin(), part->end());
  BnbheuRowSections& sec = c->sections;
  // Points into section_rows, which must not be resized while the sections are in use.
  sec.rows = rows.data();
  sec.n_allint = static_cast<int32_t>(allint.size());
  sec.n_gub_eq = static_cast<int32_t>(gub_eq.size());
  sec.n_gub = static_cast<int32_t>(gub.size());
  sec.n_glb = static_cast<int32_t>(glb.size());
  sec.n_plant = static_cast<int32_t>(plant.size());
  sec.n_iknap = static_cast<int32_t>(iknap.size());
  sec.n_knap = static_cast<int32_t>(knap.size());
}

// Integer columns fixed now that were free when the pass began.
int32_t count_new_fixed(const TreePassContext& c) {
  const BbIpData& ip = c.s->ip;
  int32_t f = 0;
  for (int32_t k = 0; k < c.nint; ++k)
    if (ip.int_lower[k] == ip.int_upper[k] && c.orig_lower[k] != c.orig_upper[k]) ++f;
  return f;
}

bool has_nonlinear_data(const BnbState* s) {
  return s->nonlinear != 0 || s->lp.qc_nnz > 0 || s->lp.ncones > 0 || s->lp.cone_members > 0 ||
         s->lp.has_nonlinear != 0;
}

// Column statuses from the snapshot point when the basis cannot be had.
void classify_from_point(const BnbState* s, int32_t* col_status) {
  const double tol = s->feas_tol;
  const double* x = s->snapshot.x;
  int32_t next = 0;
  for (int32_t j = 0; j < s->lp.ncols; ++j) {
    const double l = s->col_lower[j], u = s->col_upper[j];
    const double xj = x != nullptr ? x[j] : l;
    if (l < -1e28 && u > 1e28)
      col_status[j] = QV_BASTYPE_FNUL;
    else if (l == u)
      col_status[j] = QV_BASTYPE_ATLO;
    else if (xj >= u - 10 * tol || xj <= l + 10 * tol)
      col_status[j] =
          (u > 1e28 || (l > -1e28 && xj <= l + tol)) ? QV_BASTYPE_ATLO : QV_BASTYPE_ATUP;
    else
      col_status[j] = next++;
  }
}

// Reads the statuses into `dst` (columns, then rows): 0, or nonzero when
// they cannot be had on a model without nonlinear data.
int read_statuses(TreePassContext* c, int32_t* dst) {
  BnbState* s = c->s;
  // Zeros would read as basic, so users of the statuses test basis_mode before they look at them.
  if (c->basis_mode == 0) {
    std::fill(dst, dst + c->n, 0);
    return 0;
  }
  // Reports success but leaves `dst` as it was; for the current statuses that is the copy made at
  // set-up.
  if (s->lp.qc_rows > 0 && s->lp.nlp_convex != 0) return 0;
  if (SearchLp(s->model).get_basis(dst, dst + c->n) == 0) return 0;
  if (!has_nonlinear_data(s)) return 1;
  classify_from_point(s, dst);
  return 0;
}

// Writes the integer bounds that differ from the start into the working
// model.
void apply_int_bounds_to_model(TreePassContext* c) {
  BnbState* s = c->s;
  const BbIpData& ip = s->ip;
  for (int32_t k = 0; k < c->nint; ++k) {
    int32_t j = ip.int_list[k];
    if (ip.int_lower[k] != c->orig_lower[k]) {
      const double v = bnbheu_tree_model_lower(ip.int_lower[k]);
      bnb_modify_lower_bounds(s, 1, &j, &v);
    }
    if (ip.int_upper[k] != c->orig_upper[k]) {
      const double v = bnbheu_tree_model_upper(ip.int_upper[k]);
      bnb_modify_upper_bounds(s, 1, &j, &v);
    }
  }
}

// The pass's fixing phase; its state stays in `c` for the second half.
class FixingPhase {
 public:
  explicit FixingPhase(TreePassContext* c) : c_(*c), s_(c->s) {}
  void run();

 private:
  // Read anew at each use, because a re-solve inside the rounding loop takes a new snapshot.
  const double* x() const { return s_->snapshot.x; }
  BnbheuWork work() {
    return BnbheuWork{c_.heu_work.data(), static_cast<int32_t>(c_.heu_work.size())};
  }
  // The score is in the model's sense; multiply by c_.sense where the sign has to mean
  // minimisation.
  double score(int32_t j) const { return c_.shared->work[j]; }
  bool structured_steps(int32_t round);
  // Returns true when the fixing phase ends.
  bool rounding_loop(int32_t round);
  // Two separate signals: the return value says the stop rules are met, while end_loop says that
  // rows stay violated even after undoing a fixing.
  bool one_candidate(int32_t round, int32_t subround, int32_t k, bool* end_loop);
  void search_step(int32_t round);
  void rc_fixing();
  bool gub_again();

  TreePassContext& c_;
  BnbState* s_;
  // Counts visits to single-entry columns over the whole phase; it is not reset between subrounds
  // or rounds.
  int32_t single_nnz_ = 0;
  int32_t candidates_ = 0;
  // Smallest rounding distance among the basic columns passed over so far; the loop derives its
  // next tolerance from it.
  double min_dist_ = 1.0;
};

// True ends the fixing phase, with no search step after it. Each step changes bounds directly, so
// c_.fixed is counted anew after each instead of trusting the step's own output.
bool FixingPhase::structured_steps(int32_t round) {
  const int32_t m = c_.m, nint = c_.nint;
  const BnbheuRowSections& sec = c_.sections;
  if (c_.set.round_first == 0) {
    if (sec.n_allint >= 1 && round == 0) {
      BnbheuAllintInput in;
      in.sections = &sec;
      in.x = x();
      in.score = c_.shared->work;
      in.gap_allowance = c_.gap_allowance;
      in.round_first = c_.set.round_first;
      in.light_search = c_.light_search;
      in.budget = c_.budget;
      int32_t fixed = 0, stop = 0;
      if (bnbheu_fix_allint_rows(s_, in, &fixed, &stop) != 0) {
        c_.strategy |= 0x20;
        c_.fixed = count_new_fixed(c_);
        // A tenth of the integers is enough to go on to the restricted solve: 20 of 200.
        if (c_.fixed >= c_.budget || stop != 0 || c_.fixed >= nint / 10) return true;
      }
    }
    return false;
  }
  if (round != 0) return false;
  // Worth trying when GUB rows make up more than an eighth of the rows: with m = 100 that takes
  // 13.
  if (m < 8LL * (sec.n_gub_eq + sec.n_gub)) {
    int32_t fixed = 0;
    const int32_t r = bnbheu_round_gub_rows(s_, x(), sec, &fixed, c_.orig_lower.data(),
                                            c_.orig_upper.data(), c_.budget, work());
    c_.fixed = count_new_fixed(c_);
    if (c_.fixed >= 11) {
      c_.strategy |= 0x02;
      // More than a quarter of the integers counts as a hit, 26 of 100 for example. The restricted
      // solve then gets a larger time base, unless that is already 900 or more.
      if (nint < 4LL * c_.fixed || r >= 2) {
        c_.out->structured_hit = 1;
        if (c_.time_base < 900) c_.time_base *= s_->is_sub_mip != 0 ? 2 : 3;
        c_.restricted_wanted = 1;
        c_.gub_hit = 1;
      }
      // After a few heuristic sub-MIPs the phase goes on fixing.
      const int32_t subsolves = s_->model->mipsol != nullptr ? s_->model->mipsol->heuSubsolves : 0;
      if (!(subsolves > 2 && c_.fixed < c_.budget)) return true;
    }
  }
  if (m / 8 < sec.n_plant) {
    const int32_t before = count_new_fixed(c_);
    int32_t fixed = 0;
    bnbheu_round_plant_rows(s_, x(), sec, &fixed, c_.orig_lower.data(), c_.orig_upper.data(),
                            c_.budget, work());
    c_.fixed = count_new_fixed(c_);
    // The difference credits this step with its own columns alone, since the GUB step may have
    // fixed some before it.
    const int32_t count = c_.fixed - before;
    if (count != 0) {
      c_.strategy |= 0x40;
      if (count >= m / 8) return true;
    }
  }
  if (m / 8 < sec.n_glb) {
    int32_t fixed = 0;
    const int32_t count = bnbheu_cover_glb_rows(s_, x(), sec, &fixed, c_.orig_lower.data(),
                                                c_.orig_upper.data(), work());
    c_.fixed = count_new_fixed(c_);
    if (count != 0) {
      c_.strategy |= 0x10;
      if (count >= m / 8) return true;
    }
  }
  if (c_.light_search == 0 && s_->is_sub_mip == 0) {
    const int32_t r = bnbheu_fix_integral_binaries(s_, x(), c_.shared->work, c_.budget);
    c_.fixed = count_new_fixed(c_);
    // Enough when the step's result is at least a twelfth of the integers still free: with 400
    // free, 400 / 4 = 100 and r = 34 gives 102.
    if (3LL * r >= (nint - c_.fixed) / 4 || r >= c_.budget) {
      c_.restricted_wanted = 1;
      return true;
    }
  }
  return false;
}

// One candidate of the rounding loop; true when the stop rules fire.
bool FixingPhase::one_candidate(int32_t round, int32_t subround, int32_t k, bool* end_loop) {
  BbIpData& ip = s_->ip;
  const int32_t j = ip.int_list[k];
  if (ip.int_lower[k] == ip.int_upper[k]) return false;
  const double xj = x()[j];
  const int32_t ol = c_.orig_lower[k], ou = c_.orig_upper[k];
  int32_t r = bnbheu_tree_round(xj);
  // The rounded value is held within the bounds from the start of the pass, so the column can be
  // fixed at it.
  r = std::clamp(r, ol, ou);
  double d = std::fabs(xj - r);
  // Halving the distance lets columns of nonlinear terms pass the tolerance sooner: 0.15 is tested
  // for a column 0.3 away.
  if (s_->lp.col_flags != nullptr && (s_->lp.col_flags[j] & BB_COL_NONLINEAR)) d /= 2;
  const auto nearly = [&] { return (d < 0.5 && d <= c_.tol) || (d > 0.5 && 1 - d <= c_.tol); };
  bool forced = false;
  // With a single row over all integers and no fixing limit, a value of 0.6 or more may go up to 1
  // whatever the tolerance: 0.65 gives d = 0.35 and is forced.
  if (c_.set.fix_limit == -1 && !nearly() && c_.sections.n_allint == 1 && r == 1 && d <= 0.4) {
    d = 0.0;
    forced = true;
  }
  const int32_t nnz = column_nnz(s_, j);
  if (nnz == 1) ++single_nnz_;
  const double sc = score(j);
  const bool basic_now = c_.basis_mode != 0 && c_.cur_status[j] >= 0;
  const double* ipm = c_.ipm_x_ok ? s_->snapshot.ipm_x : nullptr;
  // A nonbasic column at which the LP point and the interior point agree is not rounded here; the
  // search step can still fix it by its score.
  if (!(basic_now || (ipm != nullptr && std::fabs(xj - ipm[j]) > 1e-4) ||
        (c_.basis_mode == 0 && std::fabs(sc) < 10 * s_->feas_tol)))
    return false;
  const int16_t cls = s_->lp.col_class != nullptr ? s_->lp.col_class[j] : 0;
  // Columns tied into equalities are left alone, as fixing them easily breaks a row, unless they
  // are so many that skipping them would leave little to fix.
  if ((cls == CC_IN_EQUALITY || cls == CC_LINKED || cls == CC_EQUALITIES) && c_.many_locked == 0 &&
      !forced)
    return false;
  // A column passes when it is near integral (or the level is negative), its bounds are untouched
  // so far, and it has two entries or this is the second subround. A column flagged BB_COL_BIGM is
  // fixed at 0 or not at all.
  const bool skip = (c_.rounding_level >= 0 && !nearly()) || ip.int_lower[k] != ol ||
                    ip.int_upper[k] != ou || (nnz < 2 && subround == 0) ||
                    (s_->lp.col_flags != nullptr && (s_->lp.col_flags[j] & BB_COL_BIGM) && r != 0);
  if (skip) {
    if (basic_now) min_dist_ = std::min(min_dist_, d);
    return false;
  }
  int32_t t;
  // A value strictly between the starting bounds is used in the second round alone: with bounds 0
  // to 5 and r = 3, round 0 leaves the column free and round 1 fixes it at 3.
  if (r == ou || (r != ol && round == 1))
    t = r;
  else if (r == ol)
    t = ol;
  else
    return false;
  bnbheu_fix_column(s_, j, t);
  const bool binary = is_binary_at_start(c_, k);
  // Checks the column's own rows first, so that an obvious conflict is undone before propagation
  // spreads it.
  if (bnbheu_check_column_rows(s_, j) < 0) {
    bnbheu_restore_column(s_, j, c_.orig_lower.data(), c_.orig_upper.data());
    if (binary)
      bnbheu_release_row_neighbours(s_, j, t, c_.orig_lower.data(), c_.orig_upper.data());
  } else {
    const int32_t p =
        bnbheu_propagate_fixing(s_, j, c_.orig_lower.data(), c_.orig_upper.data(), work());
    if (p < 0 || bnbheu_check_column_rows(s_, j) < 0) {
      bnbheu_restore_column(s_, j, c_.orig_lower.data(), c_.orig_upper.data());
      // Propagation may have moved neighbours before it failed, so they are released for every
      // column here, not just for binaries.
      bnbheu_release_row_neighbours(s_, j, t, c_.orig_lower.data(), c_.orig_upper.data());
      if (bnbheu_check_column_rows(s_, j) < 0) *end_loop = true;
    } else {
      // Counts the column itself and the p further ones that propagation fixed.
      c_.fixed += 1 + p;
      c_.implied += p;
    }
  }
  TreeRoundingStop st;
  st.fixed = c_.fixed;
  st.budget = c_.budget;
  st.nint = c_.nint;
  st.pass_index = c_.shared->pass_index;
  st.full_rounding = c_.set.full_rounding;
  st.nonlinear = has_nonlinear_data(s_) ? 1 : 0;
  st.single_nnz = single_nnz_;
  st.subround = subround;
  st.rounding_level = c_.rounding_level;
  return bnbheu_tree_rounding_stops(st);
}

bool FixingPhase::rounding_loop(int32_t round) {
  const int32_t nint = c_.nint, n = c_.n, m = c_.m;
  BbIpData& ip = s_->ip;
  for (int32_t subround = 0; subround < 2; ++subround) {
    // Starts from all fixed columns, also those fixed before the pass, because the stop rules
    // compare with nint.
    c_.fixed = bnbheu_tree_count_fixed(s_);
    // Candidates: basic columns (or zero scores without a basis), nearest
    // to integral last.
    std::vector<Candidate> cand, rest;
    for (int32_t k = 0; k < nint; ++k) {
      const int32_t j = ip.int_list[k];
      const double sc = score(j);
      const bool is_cand = (c_.shared->use_basis != 0 && c_.basis_mode != 0)
                               ? c_.start_status[j] >= 0
                               : std::fabs(sc) < kZeroScore;
      if (is_cand) {
        const double f = std::fabs(x()[j] - std::trunc(x()[j]));
        // The distance to the nearest integer: both 2.9 and 3.1 give 0.1.
        cand.push_back({k, static_cast<float>(std::min(f, 1.0 - f))});
      } else {
        rest.push_back({k, static_cast<float>(std::fabs(sc))});
      }
    }
    std::sort(rest.begin(), rest.end(), key_descending);
    std::sort(cand.begin(), cand.end(), key_descending);
    int32_t t = 0;
    // The search step receives this order as well, so the columns that were not candidates are
    // appended, largest score first.
    for (const Candidate& r : cand) c_.heu_order[t++] = r.k;
    for (const Candidate& r : rest) c_.heu_order[t++] = r.k;
    candidates_ = static_cast<int32_t>(cand.size());
    bool end_loop = false, stop = false;
    // Runs from the back, where the smallest distances are: keys 0.4, 0.1 and 0.02 are tried as
    // 0.02, 0.1, 0.4.
    for (int32_t p = candidates_ - 1; p >= 0 && !end_loop; --p) {
      if (one_candidate(round, subround, cand[p].k, &end_loop)) {
        stop = true;
        break;
      }
    }
    if (stop) {
      c_.out->budget_hit = 1;
      c_.restricted_wanted = 1;
    }

    // After the subround.
    if (c_.fixed >= c_.budget) return true;
    if (c_.fixed > 0 || subround == 0) {
      int32_t more = 0;
      std::vector<double> scratch(static_cast<size_t>(m) + 2 * static_cast<size_t>(n), 0.0);
      // Carries the fixings through the rows; the objective row takes part only when a reference
      // value exists. A negative answer means that the fixings contradict each other, so no
      // relaxation is solved for them.
      const int r = bblpdata_tighten_and_store_bounds(
          &s_->lp, s_->model, 0, nint, c_.tol, c_.ref < kNoValue ? 1 : 0, c_.sense * c_.ref,
          ip.int_list, ip.col_to_int, ip.int_lower, ip.int_upper, s_->model->rhs, s_->col_lower,
          s_->col_upper, scratch.data(), nullptr, &more, 0, 0);
      if (r < 0) {
        c_.infeasible_flag = 1;
        c_.pass_infeasible = 1;
        c_.out->fixed_count = c_.fixed;
        return true;
      }
      c_.fixed += more;
    }
    if (stop || end_loop) return false;
    const int32_t tlim = std::min(nint / 10, 100);
    int rule = -1;  // 0: R0, 1: R1
    // Re-solves after the first subround while fewer than two thirds of the integers are fixed. If
    // nothing is fixed yet, the relaxation would be the same, so a looser rule is tried instead.
    if ((tlim < c_.fixed || m < 100LL * n) && c_.shared->use_basis != 0 && subround == 0 &&
        3LL * c_.fixed < 2LL * nint) {
      if (c_.fixed == 0) {
        rule = 0;
      } else {
        apply_int_bounds_to_model(&c_);
        if (c_.fixed > 10 && (nint > 10000 || s_->top_opt == 3)) s_->basis_state = 0;
        int st = 0;
        int32_t doubtful = 0;
        bandb_solve_relaxation(s_, &st, s_->has_time_limit ? s_->time_limit : -1, kRelaxWhere,
                               s_->work_f64, 1, &doubtful, 1);
        c_.fixing_solved = 1;
        if (st == 1 || st == 2) {
          // Statuses and point are renewed together; rounding the new point by old statuses would
          // pick the wrong candidates.
          read_statuses(&c_, c_.cur_status);
          lp_snapshot_take(&s_->snapshot, s_->model, 1, s_->work_i32);
          // Measured from the new relaxation: a reference of 100 and an objective of 96 in
          // minimisation form leave 4. The slack keeps it above zero.
          c_.gap_allowance = std::max(std::fabs(c_.ref - c_.sense * s_->snapshot.objective),
                                      c_.set.objective_slack + 1e-4);
          rule = 1;
        } else {
          if (st == BNB_RELAX_INFEASIBLE || st == BNB_RELAX_CUTOFF) {
            c_.out->infeasible = 1;
            c_.pass_infeasible = 1;
          }
          // Just these two reach the caller's status, on which run() and the cascade stop; other
          // outcomes end the phase alone.
          if (st == QVERR_INTERRUPT || st == QVERR_TIME_LIMIT) *c_.out->status = st;
          if (st != BNB_RELAX_DOUBTFUL) c_.infeasible_flag = 1;
          return true;
        }
      }
    } else {
      if (3LL * c_.fixed >= 2LL * nint) return false;
      if (subround == 0) rule = c_.fixed > 0 ? 1 : 0;
    }
    if (subround != 0 || rule < 0) return false;
    bool retry;
    if (rule == 0) {
      // Lets the second subround touch the columns in equalities that the first one skipped.
      c_.many_locked = 1;
      retry = nint < 10LL * candidates_;
    } else {
      retry = nint < 10LL * candidates_ && c_.fixed < 10;
    }
    if (!retry) return false;
    if (candidates_ == nint && single_nnz_ < candidates_) {
      // Widens the tolerance just past the nearest column missed: 0.3 gives 0.33, while 0.05 gives
      // 0.1 through the second term. This takes effect in the next round, if there is one.
      c_.tol = std::max(1.1 * min_dist_, 2 * std::min(min_dist_, 0.1));
      c_.rounding_level = std::max(c_.rounding_level, 4);
      return false;
    }
    if (!(candidates_ < nint && single_nnz_ < candidates_)) return false;
    // The second subround starts with at most 0.2, twice the nearest miss: 0.04 gives 0.08. Scores
    // too small to matter raise it to 0.2 at least.
    c_.tol = 2 * std::min(min_dist_, 0.1);
    if (c_.max_score < c_.optol) c_.tol = std::max(c_.tol, 0.2);
  }
  return false;
}

// Fixes unfixed integers at the bound their score points to when the LP
// point, the interior point and the incumbent agree there.
void FixingPhase::rc_fixing() {
  BbIpData& ip = s_->ip;
  const double ftol = std::max(s_->feas_tol, 1e-4);
  const double* ipm = c_.ipm_x_ok ? s_->snapshot.ipm_x : nullptr;
  const double* inc = c_.inc_x;
  int32_t fixed = bnbheu_tree_count_fixed(s_);
  for (int32_t k = 0; k < c_.nint && fixed < c_.budget; ++k) {
    const int32_t j = ip.int_list[k];
    if (ip.int_lower[k] == ip.int_upper[k]) continue;
    // Brings the score into minimisation form, where a positive value speaks for the lower bound
    // and a negative one for the upper.
    const double sj = score(j) * c_.sense;
    if (std::fabs(sj) <= 1e-9) continue;
    const double xj = x()[j];
    // A missing interior point or incumbent does not block the fixing; whichever points exist must
    // agree with the LP point.
    if (ipm != nullptr && std::fabs(xj - ipm[j]) > ftol) continue;
    if (inc != nullptr && std::fabs(xj - inc[j]) > ftol) continue;
    const bool at_lo = ip.int_lower[k] > BB_INT_MINUS_INF &&
                       std::fabs(xj - ip.int_lower[k]) <= ftol / 100;
    const bool at_up = ip.int_upper[k] < BB_INT_PLUS_INF &&
                       std::fabs(xj - ip.int_upper[k]) <= ftol / 100;
    if (!at_lo && !at_up) continue;
    // A column without a finite bound on the side its score points to cannot be fixed there.
    if (sj >= 0 && ip.int_lower[k] <= BB_INT_LO_FINITE - 1) continue;
    if (sj < 0 && ip.int_upper[k] >= BB_INT_UP_INFINITE) continue;
    bnbheu_fix_column(s_, j, sj >= 0 ? ip.int_lower[k] : ip.int_upper[k]);
    const int32_t p =
        bnbheu_propagate_fixing(s_, j, c_.orig_lower.data(), c_.orig_upper.data(), work());
    if (p < 0) break;
    c_.implied += p;
    fixed += 1 + p;
  }
}

// Chooses one of three ways: by reduced costs, in score order for a light search, or by thresholds
// on the gap. Only the last can report the pass infeasible here.
void FixingPhase::search_step(int32_t round) {
  const bool nothing_fixed = count_new_fixed(c_) == 0;
  if (c_.light_search == 0 && c_.shared->use_basis != 0 &&
      ((c_.rounding_level < 1 && c_.infeasible_flag == 0 && c_.max_score != 0) ||
       (round == 1 && nothing_fixed))) {
    rc_fixing();
    c_.strategy |= 0x08;
  } else if (c_.light_search == 1) {
    BnbheuOrderedFixing in;
    in.score = c_.shared->work;
    in.orig_lower = c_.orig_lower.data();
    in.orig_upper = c_.orig_upper.data();
    in.col_status = c_.start_status;
    in.basis_mode = c_.basis_mode;
    in.light_search = 1;
    in.x = x();
    in.inc_x = c_.inc_x;
    in.budget = c_.budget;
    // -1 stands for undecided; if the ordered fixing leaves it, run() settles it at the end of the
    // round.
    c_.restricted_wanted = -1;
    bnbheu_rc_ordered_fixing(s_, in, &c_.restricted_wanted, &c_.implied, c_.heu_order.data(),
                             work());
    if (c_.restricted_wanted == 1 && s_->is_sub_mip == 0) c_.restricted_level_bonus = 2;
    c_.strategy |= 0x08;
  } else {
    BnbheuThresholdFixing in;
    in.x = x();
    in.ipm_x = c_.ipm_x_ok ? s_->snapshot.ipm_x : nullptr;
    in.inc_x = c_.inc_x;
    in.score = c_.shared->work;
    in.orig_lower = c_.orig_lower.data();
    in.orig_upper = c_.orig_upper.data();
    in.max_score = c_.max_score;
    in.gap_allowance = c_.gap_allowance;
    in.ref = c_.ref;
    in.objective_slack = c_.set.objective_slack;
    in.optol = c_.optol;
    in.oneway_free = c_.oneway_free;
    in.search_limit = c_.set.fix_limit < 1 ? c_.n : c_.set.fix_limit;
    in.rounding_level = c_.rounding_level;
    in.big_score_count = c_.big_score_count;
    in.ref_is_cutoff = c_.ref_is_incumbent;
    in.round_first = c_.set.round_first;
    in.use_basis = c_.shared->use_basis;
    in.basis_mode = c_.basis_mode;
    in.col_status = c_.start_status;
    in.pass_index = c_.shared->pass_index;
    in.budget = c_.budget;
    in.n_allint_rows = c_.sections.n_allint;
    // Goes in with the count from the last pass, or the one the driver seeded, and is written back
    // only when the bounds prove infeasible.
    int32_t infeasible = 0, fixed_count = c_.out->fixed_count;
    bnbheu_rc_threshold_fixing(s_, in, &infeasible, &fixed_count, &c_.implied,
                               c_.heu_order.data(), work());
    if (infeasible != 0) {
      // Infeasible bounds never reach the working model: the pass gives up.
      c_.pass_infeasible = 1;
      c_.infeasible_flag = 1;
      c_.out->fixed_count = fixed_count;
    }
    c_.strategy |= 0x04;
  }
}

// A last attempt for large models where nothing got fixed and the GUB step was skipped because
// round_first is 0.
bool FixingPhase::gub_again() {
  const BnbheuRowSections& sec = c_.sections;
  if (!(c_.fixed == 0 && c_.nint > 1000 && c_.set.round_first == 0 && c_.infeasible_flag == 0 &&
        c_.m / 8 < sec.n_gub_eq + sec.n_gub))
    return false;
  int32_t fixed = 0;
  const int32_t r = bnbheu_round_gub_rows(s_, x(), sec, &fixed, c_.orig_lower.data(),
                                          c_.orig_upper.data(), c_.budget, work());
  const int32_t now = count_new_fixed(c_);
  if (now >= 11 && (c_.nint < 4LL * now || r >= 2)) {
    c_.strategy |= 0x02;
    if (c_.time_base < 900) c_.time_base *= 2;
    c_.restricted_wanted = 1;
  }
  return true;
}

// A second round follows when the first fixed too little: more than 10 columns and more than a
// tenth of the integers end the phase, as do infeasible bounds or a pass without rounding.
void FixingPhase::run() {
  for (int32_t round = 0; round < 2; ++round) {
    c_.fixed = count_new_fixed(c_);
    bool ended = structured_steps(round);
    if (!ended && c_.set.round_first != 0) ended = rounding_loop(round);
    // Comes before the search step, because after an interrupt or time limit no more columns
    // should be fixed.
    if (*c_.out->status != 0) return;
    if (!ended) search_step(round);
    // End of the round.
    c_.fixed = bnbheu_tree_count_fixed(s_);
    if (c_.restricted_wanted == -1)
      c_.restricted_wanted =
          (c_.nint - c_.fixed > 500 && c_.m > 500 && s_->is_sub_mip != 0) ? 1 : 0;
    if (ended || c_.fixed >= c_.budget) return;
    if ((c_.fixed > 10 && c_.fixed > c_.nint / 10) || c_.set.round_first == 0 ||
        c_.infeasible_flag != 0) {
      gub_again();
      return;
    }
  }
}

}  // namespace

// Halves go toward zero: 2.5 gives 2, 2.6 gives 3 and -2.5 gives -2. The clamp keeps clear of both
// ends of the 32-bit range; x itself must fit 64 bits, or the cast is undefined.
int32_t bnbheu_tree_round(double x) {
  const double t = std::trunc(x);
  int64_t r = static_cast<int64_t>(t);
  if (x - 0.5 > t) r += 1;
  if (x + 0.5 < t) r -= 1;
  return static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN + 1, INT32_MAX - 1));
}

bool bnbheu_tree_rounding_stops(const TreeRoundingStop& in) {
  const int64_t f = in.fixed, nint = in.nint;
  if (f >= in.budget) return true;
  // Later passes stop sooner: with nint = 200 and pass_index = 2, 41 fixed columns suffice since 5
  // * 41 = 205. Below 50 integers, six are enough.
  const bool count_rule =
      in.nint >= 50 ? (f > 10 && in.pass_index != 0 && nint < (in.pass_index + 3LL) * f)
                    : f > 5;
  if ((f >= 51 || count_rule) && nint < 10 * f && in.full_rounding == 0 && in.nonlinear == 0)
    return true;
  if (in.single_nnz >= f && nint < 4 * f && in.subround > 0) return true;
  // Fewer than ten integers left free, and more than half fixed, make the rest small enough for
  // the restricted solve.
  if (nint - f < 10 && nint < 2 * f) return true;
  // For nonlinear models the level sets the share: level 4 with nint = 100 stops at 26, because 26
  // * 4 = 104.
  if (in.nonlinear != 0 && nint < f * std::max<int64_t>(2, in.rounding_level)) return true;
  return false;
}

int32_t bnbheu_tree_count_fixed(const BnbState* s) {
  int32_t f = 0;
  for (int32_t k = 0; k < s->ip.nint; ++k)
    if (s->ip.int_lower[k] == s->ip.int_upper[k]) ++f;
  return f;
}

// A plain cast would turn the integer sentinels into large finite bounds, so they are mapped to
// infinity.
double bnbheu_tree_model_lower(int32_t v) { return v <= BB_INT_LO_INFINITE ? -BB_INF : double(v); }
double bnbheu_tree_model_upper(int32_t v) { return v >= BB_INT_UP_INFINITE ? BB_INF : double(v); }

// fixed_count is not reset at the start, so a pass that leaves early keeps the earlier count
// visible to the cascade.
int bnbheu_tree_pass(BnbState* s, const TreePassShared& shared, const TreePassSettings& set,
                     TreePassOutputs* out) {
  QuorvModel* model = s->model;
  TreePassContext c;
  c.s = s;
  c.shared = &shared;
  c.set = set;
  c.out = out;
  c.n = s->lp.ncols;
  c.m = s->lp.nrows;
  c.nint = s->ip.nint;
  // 1. Budget and the progress check.
  int32_t budget = set.fix_budget != nullptr ? *set.fix_budget : c.nint;
  // Holds back a tenth of a larger budget, at most 100: 500 becomes 450, 5000 becomes 4900, and
  // 100 stays.
  if (budget >= 101) budget -= std::min(budget / 10, 100);
  c.budget = budget;
  ++out->pass_count;
  out->structured_hit = 0;
  const int p = bandb_check_progress(s, model, s->has_time_limit ? s->time_limit : -1,
                                      kProgressLocation, 0);
  if (p != 0) {
    *out->status = p < 0 ? QVERR_INTERRUPT : QVERR_TIME_LIMIT;
    return 0;
  }
  // 2.
  out->budget_hit = 0;
  out->infeasible = 0;
  out->presolve_settled = 0;
  *out->finished = 0;
  *out->status = 0;
  if (s->snapshot.x == nullptr || c.nint == 0) return 0;
  // The rounding loop reads the columns' entry counts from the column copy,
  // kept for the pass only: the search reads a column copy, when there is
  // one, as current, and nothing keeps it so once rows change.
  const bool had_cols = s->lp.col_matrix != nullptr;
  if (!had_cols && bblpdata_ensure_col_matrix(&s->lp) != 1) return 0;
  // The destructor drops a copy made here on every return below, and only after
  // bnbheu_tree_pass_finish has ended, so the second half can still read it.
  struct DropColumns {
    BbLpData* lp;
    bool drop;
    ~DropColumns() {
      if (!drop) return;
      bblpdata_drop_matrix(&lp->col_matrix);
      lp->has_col_matrix = 0;
    }
  } drop_columns{&s->lp, !had_cols};
  SearchLp(model).int_param(QV_IPARAM_MIP_HEULEVEL, &c.heu_level);
  c.rounding_level = set.rounding_level;
  c.light_search = set.light_search;
  c.tol = std::max(s->int_tol, set.int_tol);
  c.sense = s->lp.sense_mult;
  c.optol = s->rel_opt_tol + set.objective_slack;
  const LpSnapshot& snap = s->snapshot;
  // The interior point is used as a second opinion, so it has to be feasible and have an
  // ipm_distance above the tolerance.
  c.ipm_x_ok = snap.with_ipm != 0 && snap.ipm_valid != 0 && snap.ipm_x != nullptr &&
               snap.ipm_pinfeas <= s->feas_tol &&
               snap.ipm_distance > std::max(s->feas_tol, 1e-4);
  const bool has_incumbent = s->status == BNB_HAS_INCUMBENT || s->status == BNB_OPTIMAL ||
                             s->status == BNB_STOPPED;
  c.inc_x = (has_incumbent && model->mipsol != nullptr) ? model->mipsol->x : nullptr;
  for (int32_t k = 0; k < c.nint; ++k) {
    if (s->ip.int_lower[k] == s->ip.int_upper[k] || s->lp.col_class == nullptr) continue;
    const int16_t cls = s->lp.col_class[s->ip.int_list[k]];
    if (cls == CC_DOWN_FREE || cls == CC_UP_FREE) ++c.oneway_free;
    if (cls == CC_EQUALITIES) ++c.class5_free;
    if (cls == CC_IN_EQUALITY || cls == CC_PACKING_BOTH) ++c.locked_free;
  }
  // Set when free columns in these classes exceed half of all integers; the rounding loop then no
  // longer skips them.
  c.many_locked = c.nint < 2LL * (c.locked_free + c.class5_free) ? 1 : 0;
  c.time_base = bnbheu_tree_time_base(s);

  // 3. Scores from the root's reduced costs.
  if (s->root_rc_saved == 0 || s->root_rc_down == nullptr || s->root_rc_up == nullptr ||
      shared.work == nullptr)
    return 0;
  // The root values are kept in minimisation form; the scores, like the
  // reduced costs the fixing steps read, are in the model's sense.
  for (int32_t j = 0; j < c.n; ++j) {
    // Keeps the stronger of the two directions with its sign: 0.5 down and -2 up give -2, times
    // the sense.
    const double a = s->root_rc_down[j], b = s->root_rc_up[j];
    shared.work[j] = c.sense * (std::fabs(a) >= std::fabs(b) ? a : b);
  }

  // 4. Statuses.
  // Row statuses: the model's rows, then one per pool row.
  const int32_t cuts = bandb_cut_count(s);
  const int32_t rows = std::max(c.m, model->numRows) + cuts;
  // The caller's array holds two status blocks of n + rows entries, each followed by a spare slot;
  // a shorter one would be overrun.
  if (shared.work_len < 2LL * c.n + 2LL * rows + 2) return 0;
  c.basis_mode = s->no_basis != 0 ? 0 : 1;
  c.start_status = shared.col_status;
  c.start_status_len = c.n + rows;
  c.cur_status = shared.col_status + c.n + rows + 1;
  if (read_statuses(&c, c.start_status) != 0) return 0;

  // 5. Starting bounds, the best bound, the reference objective.
  try {
    c.orig_lower.assign(s->ip.int_lower, s->ip.int_lower + c.nint);
    c.orig_upper.assign(s->ip.int_upper, s->ip.int_upper + c.nint);
    c.model_lower.resize(c.nint);
    c.model_upper.resize(c.nint);
    c.heu_order.assign(c.nint, 0);
    c.heu_work.assign(4 * (static_cast<size_t>(c.n) + c.m) + 8, 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // The working model's own bounds are kept apart, as they are doubles and need not equal the
  // integer bounds of the search.
  for (int32_t k = 0; k < c.nint; ++k) {
    const int32_t j = s->ip.int_list[k];
    c.model_lower[k] = model->lower[j];
    c.model_upper[k] = model->upper[j];
  }
  // Until a relaxation is re-solved, the current statuses are those of the start.
  std::copy(c.start_status, c.start_status + c.start_status_len, c.cur_status);
  build_sections(&c);
  c.best_bound0 = s->best_bound;
  c.snapshot_obj0 = snap.objective;
  const bool feasible_record = model->mipsol != nullptr && model->mipsol->MIPstatus == 5;
  // The reference is in minimisation form: the incumbent if the record has one, otherwise the
  // driver's target, which it may have loosened. A better user cutoff replaces either.
  c.ref = feasible_record ? c.sense * s->incumbent_obj : *shared.target;
  c.ref_is_incumbent = feasible_record ? 1 : 0;
  if (s->use_cutoff_obj != 0 && c.sense * s->cutoff_obj < c.ref) {
    c.ref = c.sense * s->cutoff_obj;
    c.ref_is_incumbent = 1;
  }
  const double floor_allowance = set.objective_slack + 1e-4;
  // The room between reference and best bound: 100 against 96 gives 4, and never less than the
  // slack plus 1e-4.
  c.gap_allowance = std::max(floor_allowance, std::fabs(c.ref - c.best_bound0));
  for (int32_t k = 0; k < c.nint; ++k) {
    if (s->ip.int_lower[k] == s->ip.int_upper[k]) continue;
    const double a = std::fabs(shared.work[s->ip.int_list[k]]);
    c.max_score = std::max(c.max_score, a);
    // Counts free columns whose score alone nearly uses up the allowance; the threshold step
    // receives the number.
    if (0.99 * a > c.gap_allowance) ++c.big_score_count;
  }
  // No score exceeds max_score, so a wider allowance would tell no columns apart: without an
  // incumbent it could be 1e30, and a largest score of 7 brings it down to 7.
  if (c.max_score > 0.1)
    c.gap_allowance = std::max(floor_allowance, std::min(c.gap_allowance, c.max_score));

  // 6. to 12. The fixing phase.
  FixingPhase phase(&c);
  phase.run();
  // Reached after every outcome of the phase, interrupts and infeasible bounds included, because
  // the changed bounds are given back there.
  return bnbheu_tree_pass_finish(&c);
}
