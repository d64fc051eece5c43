// The progress log of the search: a header every 25 lines, one line per call
// with branches, open nodes, relaxations, the bound, the incumbent and the
// relative gap, and every tenth line the times at print level 3 or more.
#include <algorithm>
#include <string>

#include "bnb/search/bandb_state.h"
#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "clib/base/timer.h"
#include "mipbase/bb_format.h"
#include "mipbase/bblpdata_terms.h"
#include "quorv.h"

namespace {

// minus is set when the line shows the outer bound in place of the search's own. Codes without a
// case here, 1 among them, get the bare star.
const char* source_tag(int32_t code, bool minus) {
  switch (code) {
    case 2: return minus ? "(*K-)" : "(*K)";
    case 3: return minus ? "(*SB-)" : "(*SB)";
    case 4: return minus ? "(*SRH-)" : "(*SRH)";
    case 5: return minus ? "(*T-)" : "(*T)";
    case 6: return minus ? "(*C-)" : "(*C)";
    case 7: return minus ? "(*AH-)" : "(*AH)";
    case 8: return minus ? "(*AB-)" : "(*AB)";
    case 9: return minus ? "(*SE-)" : "(*SE)";
    case 10: return minus ? "(*SBB-)" : "(*SBB)";
    case 11: return minus ? "(*AHI-)" : "(*AHI)";
    default: return minus ? "(*-)" : "(*)";
  }
}

// Tags without a star, for lines that have no incumbent, give no reason, or show a cutoff that
// differs from the incumbent.
const char* plain_tag(int32_t code, bool minus) {
  if (code == 20) return minus ? "(CAT-)" : "(CAT)";
  return minus ? "(-)" : "";
}

// shown is the bound already multiplied by sense_mult but not by the print multiplier. secs is -1
// when the gap check gave no time, and is stored as it is.
void write_counters(BnbState* s, QuorvModel* m, int32_t secs, double shown) {
  MipSolution* mip = m->mipsol;
  if (mip == nullptr) return;
  mip->LP_count = s->lp_count;
  mip->Branch_count = s->branch_count;
  mip->activeNodes = s->active_nodes + s->outer_active_nodes;
  mip->sim_iter = s->sim_iter;
  mip->bar_iter = s->bar_iter;
  mip->nlp_iter = s->nlp_iter;
  mip->timeToStop = secs;
  bandb_publish_bound(s, m, shown);
}

}  // namespace

// Returns 0 on every path. Counters, the progress call and the line count are kept up even when
// printing is off, so can_log is tested for the line itself only after them.
int bandb_log_progress(BnbState* state, int32_t reason, int32_t source) {
  QuorvModel* model = state->model;
  double D = 1.0;
  QVgetModelDouParameter(model, QV_DPARAM_OBJPRINTMUL, &D);
  bool E = false;
  if (state->inner_depth == 0 && state->ip.nint == 0) return 0;
  // An inner search drops the reason, so its lines get a plain tag and never claim a new
  // incumbent.
  if (state->inner_search != 0) reason = 0;
  const double sm = state->lp.sense_mult;
  double G = state->best_bound;
  // Mode 0 keeps the search's own bound and modes up to 1 replace it by the outer one. Higher
  // modes take the larger of the two, which is the tighter one because bounds are held in
  // minimization sense until multiplied by sm.
  if (state->outer_bound_mode != 0) {
    if (state->outer_bound_mode <= 1) {
      G = state->outer_bound;
      E = true;
    } else {
      G = std::max(state->best_bound, state->outer_bound);
    }
  }
  double rgap = 0;
  int32_t secs = -1;
  bandb_gap_check(state, &rgap, &secs);
  MipSolution* mip = model->mipsol;
  const bool can_log = state->print_level > 0 && model->logDispatch != nullptr;
  // Read before the increment below, so the header comes at counts 0, 25, 50. Without a solution
  // object the count stays 0 and each printed line gets a header.
  const int32_t lines = mip != nullptr ? mip->logLines : 0;
  if (lines % 25 == 0 && can_log) {
    bb_log_text(model, state->nonlinear
                           ? "\n\n#BRANCHs  #NODEs    #NLPs   BEST BOUND      BEST  IP       RGAP  \n"
                           : "\n\n#BRANCHs  #NODEs    #LPs    BEST BOUND      BEST  IP       RGAP  \n");
  }
  write_counters(state, model, secs, G * sm);
  if (state->user_model != nullptr) {
    if (mip != nullptr) mip->newIpSol = 4;
    write_counters(state, state->user_model, secs, G * sm);
  } else if (mip != nullptr) {
    mip->newIpSol = 4;
  }
  // The log line is reported, not tested: the search's own tests stop it on
  // a limit or a Ctrl-C, which must stay on the flag for them.
  runctl_report_progress(model, 5, 0);
  // The 4 set above holds only during the progress call.
  if (mip != nullptr) mip->newIpSol = 0;
  if (mip != nullptr) {
    ++mip->logLines;
    // This test uses the solution's printLevel, not the state's print_level, and runs ahead of the
    // can_log exit.
    if (mip->logLines % 10 == 0 && mip->printLevel >= 3 && model->logDispatch != nullptr) {
      const double total = timer_hundredths(timer_diff(timer_now(), mip->startTime)) / 100.0;
      const double opt = timer_hundredths(mip->opttime) / 100.0;
      bb_log_format(model, "\n Total time:(%.2f)  Opt Time:(%.2f) ", total, opt);
    }
  }
  if (!can_log) return 0;
  // An inner_search of exactly 1 shows no incumbent, whatever the status.
  const bool with_incumbent =
      state->inner_search > 1 ||
      (state->inner_search == 0 &&
       (state->status == BNB_HAS_INCUMBENT || state->status == BNB_OPTIMAL ||
        state->status == BNB_STOPPED || state->use_cutoff_obj > 1));
  const unsigned branches = static_cast<unsigned>(state->branch_count);
  const unsigned nodes = static_cast<unsigned>(state->active_nodes + state->outer_active_nodes);
  const unsigned lps = static_cast<unsigned>(state->lp_count);
  if (!with_incumbent) {
    bb_log_format(model, "\n %+8u %+6u %+8u  %e                           %s", branches, nodes,
                  lps, G * sm * D, plain_tag(source, E));
    return 0;
  }
  const double Z = state->incumbent_obj;
  // An inner search above 1 shows the outer incumbent; otherwise a cutoff in use competes with Z.
  // With sm = -1, cutoff 90 and Z 100, min(-90, -100) is -100 and Y is 100, the better value of a
  // maximization.
  double Y = Z;
  if (state->inner_search > 1)
    Y = state->outer_incumbent;
  else if (state->use_cutoff_obj > 1)
    Y = sm * std::min(sm * state->cutoff_obj, sm * Z);
  const char* tag;
  // A star tag credits a source with the value shown, so it is allowed only when that value is the
  // incumbent and not a better cutoff.
  const bool plain_y = state->use_cutoff_obj < 2 || Y == Z;
  if (reason == 2 && plain_y)
    tag = E ? "(*H-)" : "(*H) ";
  else if (reason == 1 && plain_y)
    tag = source_tag(source, E);
  else
    tag = plain_tag(source, E);
  std::string stop;
  if (secs >= 0) stop = bb_format("(%uopt)", static_cast<unsigned>(secs));
  bb_log_format(model, "\n %+8u %+6u %+8u  %e   %e %2.1e %s %s", branches, nodes, lps, G * sm * D,
                Y * D, rgap, tag, stop.c_str());
  return 0;
}
