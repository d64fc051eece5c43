// COI_SOLVE: reads the options and the model through the control vector's
// routines, runs Ipopt (or only evaluates a model whose columns are all
// fixed), and reports one status and one solution, with marginals in the
// caller's signs and a basis made up from the point.
#include "clib/nlpsolve/coi_ipopt.h"
#include "clib/base/model_numbers.h"

#include <IpReturnCodes.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "clib/load/stacks.h"

namespace {

// Distance to a bound, relative to the bound, under which a column or row
// counts as sitting at it.
constexpr double kAtBoundTol = 1e-6;
constexpr int kMaxOptionCalls = 10000;

// Basis indicators of the solution routine.
constexpr int kAtLower = 0, kAtUpper = 1, kBasic = 2, kSuperbasic = 3;

bool name_is(const char name[9], const char* want) {
  char padded[8];
  std::memset(padded, ' ', sizeof padded);
  for (int i = 0; i < 8 && want[i] != '\0'; ++i) padded[i] = want[i];
  for (int i = 0; i < 8; ++i) {
    char c = name[i] == '\0' ? ' ' : name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != padded[i]) return false;
  }
  return true;
}

bool name_blank(const char name[9]) {
  for (int i = 0; i < 8 && name[i] != '\0'; ++i)
    if (name[i] != ' ') return false;
  return true;
}

// Asks the option routine for options until it answers a blank name.
CoiOptions coi_read_options(const CoiControl& ctl) {
  CoiOptions opt;
  if (ctl.option == nullptr) return opt;
  for (int call = 1; call <= kMaxOptionCalls; ++call) {
    char name[9];
    std::memset(name, ' ', 8);
    name[8] = '\0';
    double rval = 0.0;
    int ival = INT_MIN, lval = INT_MIN;
    ctl.option(call, &rval, &ival, &lval, ctl.usrmem, name);
    name[8] = '\0';
    if (name_blank(name)) break;
    // Integer and logical options are taken from whichever argument was set.
    int whole = lval != INT_MIN ? lval : ival != INT_MIN ? ival : 0;
    if (name_is(name, "LFSTAL")) opt.lfstal = whole;
    else if (name_is(name, "LSSCAL")) opt.lsscal = whole;
    else if (name_is(name, "LFILOG")) opt.lfilog = whole;
    else if (name_is(name, "RTREDG")) opt.rtredg = rval;
    else if (name_is(name, "RTNWMI")) opt.rtnwmi = rval;
    else if (name_is(name, "RTMAXV")) opt.rtmaxv = rval;
    else if (name_is(name, "RTMAXJ")) opt.rtmaxj = rval;
    else if (name_is(name, "RTOBJR")) opt.rtobjr = rval;
  }
  return opt;
}

double row_violation(const CoiProblem& pb, int r, double v) {
  double b = pb.rhs[r];
  switch (pb.type[r]) {
    case 0: return std::fabs(v - b);
    case 1: return std::max(0.0, b - v);
    case 2: return std::max(0.0, v - b);
    default: return 0.0;
  }
}

bool point_feasible(const CoiProblem& pb) {
  for (int r : coi_kept_rows(pb))
    if (row_violation(pb, r, pb.value[r]) > pb.opt().rtnwmi * std::max(1.0, std::fabs(pb.rhs[r])))
      return false;
  return true;
}

bool near(double a, double b) { return std::fabs(a - b) <= kAtBoundTol * std::max(1.0, std::fabs(b)); }

// (solver status, model status) of an Ipopt run.
std::pair<int, int> coi_status(const CoiProblem& pb, const CoiRun& run, bool feasible) {
  const int stopped_model = feasible ? kCoiModelIntermediateFeasible : kCoiModelIntermediateInfeasible;
  const bool linear = pb.all_linear();
  switch (run.ipopt_status) {
    case Ipopt::Solve_Succeeded:
      return {kCoiSolverNormal, linear ? kCoiModelOptimal : kCoiModelLocalOptimal};
    case Ipopt::Solved_To_Acceptable_Level:
    case Ipopt::Search_Direction_Becomes_Too_Small:
    case Ipopt::Restoration_Failed:
      return {kCoiSolverStopped, stopped_model};
    case Ipopt::Infeasible_Problem_Detected:
      return {kCoiSolverNormal, linear ? kCoiModelInfeasible : kCoiModelLocalInfeasible};
    case Ipopt::Diverging_Iterates:
      return {kCoiSolverNormal, kCoiModelUnbounded};
    case Ipopt::Maximum_Iterations_Exceeded:
    case Ipopt::Maximum_CpuTime_Exceeded:
      return {kCoiSolverIterLimit, stopped_model};
    case Ipopt::User_Requested_Stop:
      switch (run.stop) {
        case CoiStop::kProgress: return {kCoiSolverUser, stopped_model};
        case CoiStop::kErrorLimit: return {kCoiSolverEvalErrors, stopped_model};
        case CoiStop::kStall: return {kCoiSolverStopped, stopped_model};
        case CoiStop::kDiverged: return {kCoiSolverNormal, kCoiModelUnbounded};
        case CoiStop::kNone: break;
      }
      return {kCoiSolverUser, stopped_model};
    case Ipopt::Invalid_Number_Detected:
      return {kCoiSolverEvalErrors, kCoiModelIntermediateInfeasible};
    case Ipopt::Insufficient_Memory:
      return {kCoiSolverMemory, kCoiModelNoSolution};
    default:
      if (pb.errlim_reached()) return {kCoiSolverEvalErrors, kCoiModelIntermediateInfeasible};
      return {kCoiSolverSystem, kCoiModelNoSolution};
  }
}

// Whether a run that ended otherwise than at an optimum, a stop asked for by
// the progress routine or a lack of memory ended at a feasible point past
// -RTMAXV in a model with room to run off: there the objective is
// unbounded, as it is at such an iterate during the run. A run can end so
// when the derivatives at the point are beyond RTMAXJ, which fails their
// evaluation before the iterate is looked at.
bool runs_off(const CoiProblem& pb, const CoiRun& run) {
  switch (run.ipopt_status) {
    case Ipopt::Solve_Succeeded:
    case Ipopt::Insufficient_Memory:
      return false;
    case Ipopt::User_Requested_Stop:
      if (run.stop == CoiStop::kProgress) return false;
      break;
    default:
      break;
  }
  bool open = false;
  for (int j = 0; j < pb.n; ++j)
    if (pb.lower[j] <= -pb.opt().rtmaxv || pb.upper[j] >= pb.opt().rtmaxv) open = true;
  return open && pb.sigma * (pb.value[pb.obj] - pb.rhs[pb.obj]) < -pb.opt().rtmaxv;
}

// Hands the point to the status and solution routines. `lambda` and the
// bound multipliers are Ipopt's (empty when there are none).
void coi_report(CoiProblem& pb, int solver, int model, int iterations, const std::vector<double>& x,
                const std::vector<double>& lambda, const std::vector<double>& z_lower,
                const std::vector<double>& z_upper, bool have_values) {
  const CoiControl& ctl = pb.ctl();
  const int n = pb.n, m = pb.m;
  std::vector<double> xmar(n, 0.0), yval(m, 0.0), ymar(m, 0.0);
  std::vector<int> xbas(n, kAtLower), xsta(n, 0), ybas(m, kBasic), ysta(m, 0);
  if (have_values) std::copy(pb.value.begin(), pb.value.end(), yval.begin());
  double objval = yval[pb.obj] - pb.rhs[pb.obj];
  std::vector<int> kept = coi_kept_rows(pb);
  int basic_rows = 0;
  for (size_t k = 0; k < kept.size(); ++k) {
    int r = kept[k];
    double v = yval[r], b = pb.rhs[r];
    bool active = pb.type[r] == 0 || near(v, b) || row_violation(pb, r, v) > 0.0;
    if (row_violation(pb, r, v) > pb.opt().rtnwmi * std::max(1.0, std::fabs(b))) ysta[r] = 2;
    if (!active) {
      ++basic_rows;
      continue;
    }
    ybas[r] = pb.type[r] == 2 ? kAtUpper : kAtLower;
    // A dual is the objective's change per unit of right-hand side.
    if (!lambda.empty()) ymar[r] = -pb.sigma * lambda[k];
  }
  // Interior columns fill the basis as far as the kept rows allow; the
  // rest are superbasic.
  int room = static_cast<int>(kept.size()) - basic_rows;
  for (int j = 0; j < n; ++j) {
    bool at_lo = pb.lower[j] > -MODEL_NUMBER_INFINITY && near(x[j], pb.lower[j]);
    bool at_up = pb.upper[j] < MODEL_NUMBER_INFINITY && near(x[j], pb.upper[j]);
    if (at_lo || at_up) {
      xbas[j] = at_lo ? kAtLower : kAtUpper;
      if (!z_lower.empty()) xmar[j] = pb.sigma * (z_lower[j] - z_upper[j]);
    } else if (room > 0) {
      xbas[j] = kBasic;
      --room;
    } else {
      xbas[j] = kSuperbasic;
    }
  }
  ctl.status(model, solver, iterations, objval, ctl.usrmem);
  ctl.solution(x.data(), xmar.data(), xbas.data(), xsta.data(), yval.data(), ymar.data(),
               ybas.data(), ysta.data(), n, m, ctl.usrmem);
}

// Every column fixed: the point is known, only its rows are evaluated.
void coi_solve_fixed(CoiProblem& pb) {
  std::vector<double> x(pb.lower.begin(), pb.lower.end());
  bool ok = pb.evaluate(x.data(), true);
  int solver = kCoiSolverNormal, model;
  if (!ok) {
    solver = kCoiSolverEvalErrors;
    model = kCoiModelIntermediateInfeasible;
  } else if (point_feasible(pb)) {
    model = pb.all_linear() ? kCoiModelOptimal : kCoiModelLocalOptimal;
  } else {
    model = pb.all_linear() ? kCoiModelInfeasible : kCoiModelLocalInfeasible;
  }
  // Reduced costs: the objective's gradient, no row having a price.
  std::vector<double> z(pb.n, 0.0), none(pb.n, 0.0);
  if (ok) {
    int r = pb.obj;
    for (int p = pb.row_start[r]; p < pb.row_start[r + 1]; ++p)
      z[pb.row_col[p]] = pb.sigma * (pb.row_nl[p] ? pb.jac[p] : pb.row_value[p]);
  }
  coi_report(pb, solver, model, 0, x, {}, z, none, ok);
}

int coi_solve(int* cntvect) {
  if (cntvect == nullptr) return kCoiSetupFault;
  CoiControl ctl = coi_load(cntvect);
  if (ctl.magic != kCoiMagic) return kCoiSetupFault;
  CoiProblem pb(ctl, coi_read_options(ctl));
  int rc = pb.read();
  if (rc != 0) return rc;
  bool all_fixed = true;
  for (int j = 0; j < pb.n; ++j)
    if (pb.lower[j] != pb.upper[j]) all_fixed = false;
  if (all_fixed) {
    coi_solve_fixed(pb);
    return 0;
  }
  // Only a run of Ipopt needs its driver's module.
  if (!coi_ipopt_ready(nullptr)) return kCoiNoSolver;
  CoiRun run;
  if (!coi_ipopt_run(pb, run) && !run.have_point) return kCoiMemory;
  std::vector<double> x = run.have_point ? run.x : pb.start;
  if (run.stop == CoiStop::kDiverged && !run.ray_point.empty()) x = run.ray_point;
  // A run the progress routine stopped (the time limit, an interrupt) ends
  // at whatever iterate it had reached: the best feasible one it met is what
  // it found, reported as a feasible point (never as an optimum) under the
  // time limit, without the final iterate's multipliers.
  const bool stopped = run.ipopt_status == Ipopt::User_Requested_Stop &&
                       run.stop == CoiStop::kProgress;
  if (stopped && !run.best_feasible_x.empty()) {
    x = run.best_feasible_x;
    run.lambda.clear();
    run.z_lower.clear();
    run.z_upper.clear();
  }
  for (int j = 0; j < pb.n; ++j) x[j] = std::clamp(x[j], pb.lower[j], pb.upper[j]);
  bool have_values = pb.evaluate(x.data(), false);
  bool feasible = have_values && point_feasible(pb);
  auto [solver, model] = coi_status(pb, run, feasible);
  if (feasible && runs_off(pb, run)) {
    solver = kCoiSolverNormal;
    model = kCoiModelUnbounded;
  }
  if (!run.have_point) {
    run.lambda.clear();
    run.z_lower.clear();
    run.z_upper.clear();
  }
  coi_report(pb, solver, model, run.iterations, x, run.lambda, run.z_lower, run.z_upper,
             have_values);
  return 0;
}

}  // namespace

int COI_SOLVE(int* cntvect) {
  try {
    return coi_solve(cntvect);
  } catch (const std::bad_alloc&) {
    return kCoiMemory;
  } catch (...) {
    return kCoiInternal;
  }
}
