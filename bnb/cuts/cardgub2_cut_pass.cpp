// The cardinality pass. A set of binaries near one rounding is made to keep
// it (activity at most its rounded value rho) and the relaxation re-solved;
// when that is infeasible, activity at least rho + 1 holds for every integer
// point and the LP point violates it. Further re-solves lower rho, add
// binaries with coefficient -1 and drop entries before the cut is filed.
//
// A proof by infeasibility is only as wide as the relaxation it was made
// in: node bounds, an incumbent's cutoff or an objective cut narrow it to a
// part of the feasible set. The pass therefore runs only at the root with
// no cutoff in force, and counts only a plain "infeasible" as a proof.
#include "bnb/cuts/cardgub2_cut_pass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/cuts/divbandb_objective_cut.h"
#include "bnb/cuts/divbandb_pass_context.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/search_lp.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/rng.h"
#include "clib/base/timer.h"
#include "quorv.h"

namespace {

constexpr int32_t kMaxUses = 3;
constexpr double kMinViolation = 1e-5;
constexpr int32_t kWhere = 4;
constexpr int kAtLower = 3;
constexpr int kAtUpper = 4;

struct Entry {
  double x;
  int32_t col;
};

struct Pass {
  BnbState* s;
  QuorvModel* model;
  int32_t n;
  std::vector<double> x;        // LP point of the search
  std::vector<int32_t> uses;    // per column: cuts of this pass holding it
  std::vector<int32_t> cstat;   // saved basis
  std::vector<int32_t> rstat;
  bool saved = false;
  int32_t deadline = -1;        // seconds since the MIP start, -1 none
};

bool optimal(int st) { return st == 1 || st == 2; }

int32_t elapsed(const BnbState* s) { return timer_diff(bandb_clock(s), s->start_time).seconds; }

int save_basis(Pass* p) {
  int32_t count = 0;
  cutpool_get_count(p->model, &count, nullptr);
  p->cstat.assign(static_cast<size_t>(p->model->numCols), 0);
  p->rstat.assign(static_cast<size_t>(p->model->numRows) + count + 1, 0);
  p->saved = SearchLp(p->model).get_basis(p->cstat.data(), p->rstat.data()) == 0;
  return 0;
}

int load_basis(Pass* p) {
  if (!p->saved) return 0;
  const int rc = SearchLp(p->model).load_basis(p->cstat.data(), p->rstat.data());
  if (rc == 0) p->s->basis_state = 1;
  return rc;
}

// Bound status of a column in the saved basis: 3 at lower, 4 at upper.
int bound_status(const Pass* p, int32_t col) {
  if (!p->saved || col >= static_cast<int32_t>(p->cstat.size())) return 0;
  if (p->cstat[col] == QV_BASTYPE_ATLO) return kAtLower;
  if (p->cstat[col] == QV_BASTYPE_ATUP) return kAtUpper;
  return 0;
}

// The relaxation under the search's deadline; a doubtful answer is no proof.
int resolve(Pass* p) {
  int st = 0;
  int32_t doubtful = 0;
  bandb_solve_relaxation(p->s, &st, p->deadline, kWhere, p->s->work_f64, 0, &doubtful, 0);
  p->s->basis_state = 0;
  if (doubtful != 0 && st == BNB_RELAX_INFEASIBLE) return BNB_RELAX_DOUBTFUL;
  return st;
}

bool is_binary(const BnbState* s, int32_t i) {
  return s->ip.int_lower[i] == 0 && s->ip.int_upper[i] == 1;
}

// Strengthening by re-solves of the candidate "activity <= rho". 0 when the
// cut survived, -1 or -2 when not, or an error code.
int strengthen(Pass* p, std::vector<int32_t>& cols, std::vector<double>& coef, double* rho_io) {
  BnbState* s = p->s;
  QuorvModel* model = p->model;
  const double tau = s->cut_tol;
  if (cols.size() < 2) return -1;
  int rc = load_basis(p);
  if (rc != 0) return rc;
  const int32_t nint = s->ip.nint;
  std::vector<double> full(static_cast<size_t>(nint), 0.0);
  std::vector<int32_t> all(static_cast<size_t>(nint));
  for (int32_t i = 0; i < nint; ++i) all[i] = s->ip.int_list[i];
  double act = 0.0;
  for (size_t k = 0; k < cols.size(); ++k) {
    const int32_t i = s->ip.col_to_int[cols[k]];
    if (i < 0 || i >= nint) return -1;
    full[i] = coef[k];
    act += coef[k] * p->x[cols[k]];
  }
  double rho = *rho_io;
  double sigma = rho - act;
  if (sigma > -tau) return -1;

  int32_t before = 0;
  cutpool_get_count(model, &before, nullptr);
  const int8_t on = CUT_ACTIVE;
  const char sense = 'L';
  const int32_t starts[2] = {0, nint};
  if (cutpool_add_cuts(model, 1, &on, &sense, starts, full.data(), all.data(), &rho, 1) != 0)
    return QVERR_NO_MEMORY;
  if (bandb_grow_work_arrays(s) != 0) {
    cutpool_delete_cuts(model, 1, &before);
    return QVERR_NO_MEMORY;
  }
  const int32_t pos = before;
  const size_t slot = static_cast<size_t>(model->numRows) + pos;
  if (p->saved && slot < p->rstat.size()) p->rstat[slot] = 1;  // the trial row starts basic

  // Deadline: the smallest of a tenth of the root LP time, 100 seconds and
  // a hundredth of the time left, each plus one.
  int32_t t = timer_hundredths(s->root_lp_time) / 10 + 1;
  t = std::min(t, 100);
  const int32_t left = s->has_time_limit != 0 ? std::max(0, s->time_limit - elapsed(s)) : 36000;
  t = std::min(t, left / 100 + 1);
  p->deadline = elapsed(s) + t;

  auto set_rhs = [&](double v) { cutpool_set_cut_rhs(model, 1, &pos, &v); };
  int result = 0;
  int st = 0;
  if ((rc = load_basis(p)) != 0) {
    result = rc;
  } else {
    st = resolve(p);
    if (st == QVERR_NO_MEMORY || st == QVERR_INTERRUPT) result = st;
    else if (optimal(st)) {
      // The candidate alone leaves the LP feasible: try one lower.
      if ((rc = load_basis(p)) != 0) {
        result = rc;
      } else {
        set_rhs(rho - 1);
        st = resolve(p);
        if (st == BNB_RELAX_INFEASIBLE) {
          rho -= 1;
          sigma -= 1;
        } else if (st == QVERR_NO_MEMORY || st == QVERR_INTERRUPT) {
          result = st;
        }
      }
    }
    if (result == 0 && st != BNB_RELAX_INFEASIBLE) result = -1;
  }

  // Column trials in integer order.
  std::vector<double> cur = full;
  for (int32_t i = 0; result == 0 && i < nint; ++i) {
    if (!is_binary(s, i)) continue;
    const int32_t col = s->ip.int_list[i];
    const double xi = p->x[col];
    const double f = cur[i];
    auto trial = [&](int* out) -> int {
      if ((rc = load_basis(p)) != 0) return rc;
      *out = resolve(p);
      if (*out == QVERR_NO_MEMORY || *out == QVERR_INTERRUPT) return *out;
      if (optimal(*out) || *out == BNB_RELAX_UNBOUNDED || *out == BNB_RELAX_INFEASIBLE ||
          *out == BNB_RELAX_CUTOFF)
        return 0;
      return -2;
    };
    if (f == 0.0) {
      if (!(sigma + xi < -0.01) || bound_status(p, col) == kAtUpper) continue;
      cutpool_set_cut_coefficient(model, pos, col, -1.0);
      int out = 0;
      result = trial(&out);
      if (result != 0) break;
      if (out == BNB_RELAX_INFEASIBLE) {
        cur[i] = -1.0;
        sigma += xi;
      } else {
        cutpool_set_cut_coefficient(model, pos, col, 0.0);
      }
      continue;
    }
    // Tentative removal of an entry.
    if (f < 0) {
      rho -= 1;
      sigma -= 1;
    }
    sigma += f * xi;
    bool stands = false;
    if (sigma <= -tau) {
      if (f < 0) set_rhs(rho);
      cutpool_set_cut_coefficient(model, pos, col, 0.0);
      int out = 0;
      result = trial(&out);
      if (result != 0) break;
      stands = out == BNB_RELAX_INFEASIBLE;
      if (!stands) {
        cutpool_set_cut_coefficient(model, pos, col, f);
      }
    }
    if (stands) {
      cur[i] = 0.0;
    } else {
      if (f < 0) {
        rho += 1;
        sigma += 1;
        set_rhs(rho);
      }
      sigma -= f * xi;
    }
  }

  cutpool_delete_cuts(model, 1, &pos);
  if (p->saved && slot < p->rstat.size()) p->rstat[slot] = 0;
  rc = load_basis(p);
  if (result == 0 && rc != 0) result = rc;
  if (result != 0) return result;
  cols.clear();
  coef.clear();
  for (int32_t i = 0; i < nint; ++i) {
    if (std::fabs(cur[i]) > s->zero_tol) {
      cols.push_back(s->ip.int_list[i]);
      coef.push_back(cur[i]);
    }
  }
  *rho_io = rho;
  return 0;
}

// One search: 0 with a cut (entries and right-hand side rho + 1), -1
// without, or an error code.
int find_cut(Pass* p, int32_t K, std::vector<int32_t>& cols, std::vector<double>& coef,
             double* rhs) {
  BnbState* s = p->s;
  const double tau = s->cut_tol;
  std::vector<Entry> list;
  for (int32_t i = 0; i < s->ip.nint; ++i) {
    if (!is_binary(s, i)) continue;
    const int32_t col = s->ip.int_list[i];
    list.push_back({p->x[col], col});
  }
  std::sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
    return a.x != b.x ? a.x < b.x : a.col < b.col;
  });
  const int32_t L = static_cast<int32_t>(list.size());
  if (L == 0 || K < 1) return -1;
  int32_t z = 0;
  while (z < L && list[z].x == 0.0) ++z;
  const int32_t width = (L - 1) / K;
  auto bound = [&](int32_t k) { return k * width; };
  int32_t h = K;
  for (int32_t k = 1; k <= K; ++k)
    if (bound(k) >= z) {
      h = k;
      break;
    }
  save_basis(p);

  bool success = false;
  int result = -1;
  for (int32_t t = 1; t <= K + 1 && !success; ++t) {
    cols.clear();
    coef.clear();
    const int32_t visit = std::min(bound(h), L - 1);
    double splus = 0.0, sminus = 0.0;
    for (int32_t q = 0; q <= visit; ++q) {
      const Entry& e = list[q];
      const int st = bound_status(p, e.col);
      const bool draw = qv_rand() / 32768.0 <= t / 2.0;
      if (!(e.x > tau || draw || st == kAtUpper)) continue;
      if (p->uses[e.col] >= kMaxUses || st == kAtLower) continue;
      if (e.x > 1 - tau && st != kAtUpper) continue;
      cols.push_back(e.col);
      coef.push_back(1.0);
      splus += e.x;
    }
    if (cols.empty()) {
      for (int32_t q = 0; q <= visit; ++q) {
        const Entry& e = list[L - 1 - q];
        const int st = bound_status(p, e.col);
        const bool draw = qv_rand() / 32768.0 <= t / 2.0;
        if (!(e.x > 1 - tau || draw || st == kAtLower)) continue;
        if (p->uses[e.col] >= kMaxUses || st == kAtUpper) continue;
        if (e.x < tau && st != kAtLower) continue;
        cols.push_back(e.col);
        coef.push_back(-1.0);
        sminus += e.x;
      }
    }
    double rho = std::nearbyint(splus - sminus);
    if (!cols.empty()) {
      const int rc = strengthen(p, cols, coef, &rho);
      if (rc == 0) {
        double act = 0.0;
        for (size_t k = 0; k < cols.size(); ++k) act += coef[k] * p->x[cols[k]];
        if (!cols.empty() && rho + 1 - act >= kMinViolation) {
          success = true;
          *rhs = rho + 1;
          result = 0;
          break;
        }
      } else if (rc > 0) {
        // Memory and interrupts end the pass; anything else ends the search.
        result = (rc == QVERR_NO_MEMORY || rc == QVERR_INTERRUPT) ? rc : -1;
        break;
      }
    }
    h = std::min(h + 2, K);
  }
  const int rc = load_basis(p);
  if (rc != 0) {
    // The system's own trace of a basis that would not go back.
    std::fputs("\n hej hej hej 12222.333 \n", stdout);
    return rc;
  }
  return result;
}

}  // namespace

int cardgub2_cut_pass(BnbState* s, CutPassContext* ctx, int32_t buckets, int32_t* found) {
  if (found != nullptr) *found = 0;
  if (s == nullptr || ctx == nullptr || buckets < 1) return 0;
  // Only a proof over the whole feasible set is filed.
  if (s->current_node != s->root_node || s->status == BNB_HAS_INCUMBENT ||
      s->use_cutoff_obj > 0 || (s->objcut_flags & OBJCUT_IN_FORCE) != 0 || s->cutoff < 1e29)
    return 0;
  QuorvModel* model = s->model;
  int st = 0;
  SearchLp(model).info(QV_IINFO_MODEL_STATUS, &st);
  if (st != QV_STATUS_OPTIMUM) {
    int32_t doubtful = 0;
    bandb_solve_relaxation(s, &st, s->has_time_limit != 0 ? s->time_limit : -1, kWhere,
                           s->work_f64, 0, &doubtful, 0);
    if (st == QVERR_NO_MEMORY || st == QVERR_INTERRUPT) return st;
    if (!optimal(st)) return 0;
  }
  Pass p;
  p.s = s;
  p.model = model;
  p.n = s->lp.ncols;
  try {
    p.uses.assign(static_cast<size_t>(model->numCols), 0);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  const int32_t limit = ctx->limit;
  int32_t added = 0;
  int result = 0;
  for (int32_t round = 0; round < limit; ++round) {
    if (lp_snapshot_take(&s->snapshot, model, 0, nullptr) != 0) break;
    p.x.assign(s->snapshot.x, s->snapshot.x + p.n);
    std::vector<int32_t> cols;
    std::vector<double> coef;
    double rhs = 0.0;
    const int rc = find_cut(&p, buckets, cols, coef, &rhs);
    if (rc != 0) {
      // No cut ends the pass quietly; memory and interrupts go to the loop.
      result = rc > 0 ? rc : 0;
      break;
    }
    int32_t before = 0;
    cutpool_get_count(model, &before, nullptr);
    int32_t count = 0;
    const int add = divbandb_add_cut(s, limit, -1, s->zero_tol, rhs,
                                     static_cast<int32_t>(cols.size()), cols.data(), coef.data(),
                                     &count, 0, nullptr, 0, CUT_TAG_CARD);
    if (add == -1) break;  // no room: the pass ends with what it has
    if (bandb_grow_work_arrays(s) != 0) {
      result = QVERR_NO_MEMORY;
      break;
    }
    for (int32_t c : cols) ++p.uses[c];
    if (add == 1) {
      ++added;
      if (ctx->counts != nullptr) ++ctx->counts->count[CUTF_CARD];
      if (ctx->added != nullptr) ++*ctx->added;
    }
    save_basis(&p);
    if (add == 1 && p.saved) p.rstat[static_cast<size_t>(model->numRows) + before] = 1;
    load_basis(&p);
    p.deadline = s->has_time_limit != 0 ? s->time_limit : -1;
    st = resolve(&p);
    if (!optimal(st)) {
      if (add == 1) {
        cutpool_delete_cuts(model, 1, &before);
        --added;
        if (ctx->counts != nullptr) --ctx->counts->count[CUTF_CARD];
        if (ctx->added != nullptr) --*ctx->added;
      }
      load_basis(&p);
      if (st == QVERR_NO_MEMORY || st == QVERR_TIME_LIMIT || st == QVERR_INTERRUPT) result = st;
      break;
    }
  }
  if (found != nullptr) *found = added;
  return result;
}
