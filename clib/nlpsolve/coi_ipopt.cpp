#include "clib/nlpsolve/coi_ipopt.h"
#include "clib/nlpsolve/coi_kkt.h"

#include <IpIpoptApplication.hpp>
#include <IpIpoptData.hpp>
#include <IpJournalist.hpp>
#include <IpTNLP.hpp>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <string>

namespace {

using Ipopt::Index;
using Ipopt::Number;

// Columns that are not in any row and only give Ipopt the degrees of
// freedom it demands when equalities outnumber the free columns.
constexpr double kSpareBound = 1.0;

// Ipopt keeps global state in its linear solvers; one solve at a time.
std::mutex& coi_ipopt_lock() {
  static std::mutex lock;
  return lock;
}

// MUMPS may order the KKT matrix with SCOTCH, whose random generator is
// one for the process and moves on with every ordering: left alone, a
// solve's ordering, and with it the rounding of every step, would depend on
// the solves run before it in the process, and the same model from the same
// start could end elsewhere. The generator is put back to its initial state
// before every solve (under the solver lock). Where the linear solver was
// built without SCOTCH there is nothing to reset.
void reset_ordering_random() {
  using Reset = void (*)();
  static const Reset reset = reinterpret_cast<Reset>(dlsym(RTLD_DEFAULT, "SCOTCH_randomReset"));
  if (reset != nullptr) reset();
}

// Barrier settings of a solve that starts where the last one ended: the
// point is an optimum already, so it is neither pushed off its bounds nor
// given a barrier term that the optimum does not satisfy.
constexpr double kWarmPush = 1e-9;
// Ipopt's own bound_relax_factor.
constexpr double kIpoptBoundRelax = 1e-8;
// The first iteration at which a feasible iterate tests whether the
// objective runs off along its last step (later tests at twice the
// iteration of the one before).
constexpr int kFirstRayIteration = 10;
constexpr double kWarmMu = 1e-9;
// The restoration phase's acceptable optimality error under a cut-off
// objective (Ipopt's scaled measure; its own default is 1e-6). On a global
// search's working model 1e-1: at 1e-2 the restoration phases of boxes
// that hold no point past the cut spent 5 to 16 % of the box solves'
// iterations closing in on a stationary point of the violation that 1e-1
// already accepts, and the box is given up either way.
constexpr double kCutoffRestoTol = 1e-2;
constexpr double kGlobalBoxRestoTol = 1e-1;
// Under a cut-off objective Ipopt goes to its restoration phase once the
// rows' multipliers pass kCutoffInfeasibleMultiplier, until the violation
// has fallen below kCutoffInfeasibleViolation (its own 1e8 and 1e-3). The
// violation left by a cap just below the least value is about a millionth:
// with Ipopt's own figures the regular phase went on at it until its
// multipliers had grown by eight orders.
constexpr double kCutoffInfeasibleViolation = 1e-9;
constexpr double kCutoffInfeasibleMultiplier = 1e4;
// The barrier parameter's oracle on a global search's working model.
constexpr const char* kGlobalBoxMuOracle = "loqo";
// The pairs kept by the limited-memory Hessian of a global search's
// working model without a cutoff (Ipopt's own: 6).
constexpr int kGlobalMemoryPairs = 20;

// The point and multipliers with which the last solve of a caller's model
// ended (under the solver lock). A solve of the same caller, bounds, rows
// and right-hand sides that starts at exactly that point starts from them;
// any other solve ignores them, and they change only where Ipopt starts,
// never what it accepts.
struct LastSolve {
  const void* usrmem = nullptr;
  int n = -1, m = -1, spare = -1;
  bool optimal = false;
  std::vector<double> lower, upper, rhs;
  std::vector<int> type;
  std::vector<double> x, z_lower, z_upper, lambda;
};

LastSolve& last_solve() {
  static LastSolve last;
  return last;
}

// Ipopt relaxes every bound b of a column or an inequality by
// bound_relax_factor times max(1, |b|) and may end that far outside it, while
// the point is then checked against the model's rows with an absolute
// tolerance. The factor is cut so that the largest finite bound moves by at
// most `allowed`; models with small bounds keep Ipopt's own.
double bound_relax_factor(const CoiProblem& pb, double allowed) {
  double largest = 1.0;
  for (int j = 0; j < pb.n; ++j) {
    if (pb.lower[j] == pb.upper[j]) continue;
    if (pb.lower[j] > -COI_INFINITY) largest = std::max(largest, std::fabs(pb.lower[j]));
    if (pb.upper[j] < COI_INFINITY) largest = std::max(largest, std::fabs(pb.upper[j]));
  }
  for (int r : coi_kept_rows(pb))
    if (pb.type[r] == 1 || pb.type[r] == 2) largest = std::max(largest, std::fabs(pb.rhs[r]));
  return std::min(kIpoptBoundRelax, allowed / largest);
}

bool resumes_last_solve(const CoiProblem& pb, int m, int spare) {
  const LastSolve& l = last_solve();
  return l.optimal && l.usrmem == pb.ctl().usrmem && l.n == pb.n && l.m == m &&
         l.spare == spare && l.lower == pb.lower && l.upper == pb.upper && l.rhs == pb.rhs &&
         l.type == pb.type && std::equal(pb.start.begin(), pb.start.end(), l.x.begin());
}

// Ipopt's own text, line by line, to the message routine.
// The journal of the shared application: it hands the lines of the solve
// that logs to that solve's problem, and drops every line while no solve is
// attached, so that no line ever reaches a problem that is gone.
class CoiJournal : public Ipopt::Journal {
 public:
  CoiJournal() : Ipopt::Journal("coi", Ipopt::J_NONE) {}

  // Starts handing lines to pb (none for null); the last solve's partial
  // line goes to that solve first.
  void attach(const CoiProblem* pb) {
    flush_rest();
    pb_ = pb;
    SetAllPrintLevels(pb != nullptr ? Ipopt::J_ITERSUMMARY : Ipopt::J_NONE);
  }

  void flush_rest() {
    if (pb_ != nullptr && !text_.empty()) pb_->say(text_);
    text_.clear();
  }

 protected:
  void PrintImpl(Ipopt::EJournalCategory, Ipopt::EJournalLevel, const char* str) override {
    add(str);
  }
  void PrintfImpl(Ipopt::EJournalCategory, Ipopt::EJournalLevel, const char* fmt,
                  va_list ap) override {
    char buf[1024];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    add(buf);
  }
  void FlushBufferImpl() override {}

 private:
  void add(const char* s) {
    if (pb_ == nullptr) return;
    for (; *s != '\0'; ++s) {
      if (*s == '\n') {
        pb_->say(text_);
        text_.clear();
      } else {
        text_ += *s;
      }
    }
  }
  const CoiProblem* pb_ = nullptr;
  std::string text_;
};

class CoiTnlp;

// What fixes the algorithm Ipopt builds for a solve and the problem's shape
// that Ipopt reads once: the columns and kept rows, the patterns of the
// Jacobian and the Hessian, the bounds and right-hand sides (which decide
// Ipopt's fixed columns and bounded sides), and every option but the
// iteration and time limits. A solve that matches the last one's runs again
// on the algorithm built for it (ReOptimizeTNLP): Ipopt sets up every part
// afresh from the options and the problem as a new build does (starting
// point, scaling, barrier, filter, quasi-Newton memory, the linear solver's
// analysis) but skips building the parts and starting and ending the linear
// solver.
struct BuiltShape {
  int n = -1, m = -1, obj = -1, spare = -1;
  double sigma = 0.0;
  std::vector<double> lower, upper, rhs;
  std::vector<int> type, row_start, row_col, hess_row, hess_col;
  CoiHessian hess_kind = CoiHessian::kApproximate;
  // Options: tolerances as set (negative when left at Ipopt's), scaling,
  // approximated second derivatives, constant derivatives, warm start.
  double tol = -1.0, viol = -1.0, relax = -1.0;
  bool scaled = false, limited_memory = false, constant = false, warm = false;
  bool dense = false;  // the step's systems to the dense factorization
  bool cutoff = false;  // the restoration phase set for a cut-off objective
  bool global_box = false;  // and the barrier oracle for a global search's box
  bool global_memory = false;  // a global search's longer quasi-Newton memory

  bool operator==(const BuiltShape&) const = default;
};

// What every local solver instance shares (under the solver lock): the
// option catalogue, registered once by the first application, and the
// journalist with the one journal. Never destroyed, so that nothing of it is
// torn down at exit after the solvers' own.
struct Catalogue {
  Ipopt::SmartPtr<Ipopt::IpoptApplication> first;  // the catalogue's own application
  Ipopt::SmartPtr<CoiJournal> journal;
};

// Null where Ipopt could not be set up.
Catalogue* catalogue() {
  static Catalogue* shared = [] {
    auto* c = new Catalogue;
    c->first = new Ipopt::IpoptApplication(false, false);
    c->first->Options()->SetStringValue("sb", "yes");
    c->first->Options()->SetIntegerValue("print_level", 0);
    // No options file is read: an empty stream stands for it.
    std::istringstream no_file;
    if (c->first->Initialize(no_file) != Ipopt::Solve_Succeeded) {
      delete c;
      return static_cast<Catalogue*>(nullptr);
    }
    c->journal = new CoiJournal();
    c->first->Jnlst()->AddJournal(Ipopt::GetRawPtr(c->journal));
    return c;
  }();
  return shared;
}

// Detaches the problem from the shared journal on every way out of a solve.
class JournalAttachment {
 public:
  JournalAttachment(CoiJournal* journal, const CoiProblem* pb) : journal_(journal) {
    journal_->attach(pb);
  }
  ~JournalAttachment() { journal_->attach(nullptr); }
  JournalAttachment(const JournalAttachment&) = delete;
  JournalAttachment& operator=(const JournalAttachment&) = delete;

 private:
  CoiJournal* journal_;
};

// The problem Ipopt sees. One object serves every solve of the process: each
// solve binds its own problem and run to it for its duration, so that a
// solve of the same shape as the last can run again on the algorithm Ipopt
// built for that one (which keeps the problem object it was built for).
class CoiTnlp : public Ipopt::TNLP {
 public:
  void bind(CoiProblem& pb, CoiRun& run, int spare, bool warm) {
    pb_ = &pb;
    run_ = &run;
    spare_ = spare;
    warm_ = warm;
    kept_ = coi_kept_rows(pb);
    // The Jacobian's pattern: the kept rows' entries in row order.
    jac_row_.clear();
    jac_pos_.clear();
    for (size_t k = 0; k < kept_.size(); ++k) {
      int r = kept_[k];
      for (int p = pb.row_start[r]; p < pb.row_start[r + 1]; ++p) {
        jac_row_.push_back(static_cast<Index>(k));
        jac_pos_.push_back(p);
      }
    }
    u_.assign(pb.m, 0.0);
    open_ = false;
    for (int j = 0; j < pb.n; ++j)
      if (pb.lower[j] <= -pb.opt().rtmaxv || pb.upper[j] >= pb.opt().rtmaxv) open_ = true;
    best_ = 0.0;
    have_best_ = false;
    stalled_ = 0;
    have_prev_ = false;
    next_ray_ = kFirstRayIteration;
  }
  void unbind() {
    pb_ = nullptr;
    run_ = nullptr;
  }

  bool get_nlp_info(Index& n, Index& m, Index& nnz_jac, Index& nnz_h,
                    IndexStyleEnum& style) override {
    n = pb_->n + spare_;
    m = static_cast<Index>(kept_.size());
    nnz_jac = static_cast<Index>(jac_pos_.size());
    nnz_h = static_cast<Index>(pb_->hess_row.size());
    style = C_STYLE;
    return true;
  }

  bool get_bounds_info(Index, Number* xl, Number* xu, Index, Number* gl, Number* gu) override {
    for (int j = 0; j < pb_->n; ++j) {
      xl[j] = pb_->lower[j] <= -COI_INFINITY ? -COI_INFINITY : pb_->lower[j];
      xu[j] = pb_->upper[j] >= COI_INFINITY ? COI_INFINITY : pb_->upper[j];
    }
    for (int j = 0; j < spare_; ++j) {
      xl[pb_->n + j] = -kSpareBound;
      xu[pb_->n + j] = kSpareBound;
    }
    for (size_t k = 0; k < kept_.size(); ++k) {
      int r = kept_[k];
      double b = pb_->rhs[r];
      gl[k] = pb_->type[r] == 2 ? -COI_INFINITY : b;
      gu[k] = pb_->type[r] == 1 ? COI_INFINITY : b;
    }
    return true;
  }

  bool get_starting_point(Index n, bool init_x, Number* x, bool init_z, Number* z_L,
                          Number* z_U, Index m, bool init_lambda, Number* lambda) override {
    if (init_x) {
      std::copy(pb_->start.begin(), pb_->start.end(), x);
      std::fill(x + pb_->n, x + pb_->n + spare_, 0.0);
    }
    const LastSolve& last = last_solve();
    if (init_z) {
      if (!warm_ || static_cast<Index>(last.z_lower.size()) != n) return false;
      std::copy(last.z_lower.begin(), last.z_lower.end(), z_L);
      std::copy(last.z_upper.begin(), last.z_upper.end(), z_U);
    }
    if (init_lambda) {
      if (!warm_ || static_cast<Index>(last.lambda.size()) != m) return false;
      std::copy(last.lambda.begin(), last.lambda.end(), lambda);
    }
    return true;
  }

  bool eval_f(Index, const Number* x, bool, Number& f) override {
    if (!pb_->evaluate(x, false)) return false;
    f = pb_->sigma * (pb_->value[pb_->obj] - pb_->rhs[pb_->obj]);
    return true;
  }

  bool eval_grad_f(Index, const Number* x, bool, Number* grad) override {
    if (!pb_->evaluate(x, true)) return false;
    std::fill(grad, grad + pb_->n + spare_, 0.0);
    int r = pb_->obj;
    for (int p = pb_->row_start[r]; p < pb_->row_start[r + 1]; ++p)
      grad[pb_->row_col[p]] = pb_->sigma * entry(p);
    return true;
  }

  bool eval_g(Index, const Number* x, bool, Index, Number* g) override {
    if (!pb_->evaluate(x, false)) return false;
    for (size_t k = 0; k < kept_.size(); ++k) g[k] = pb_->value[kept_[k]];
    return true;
  }

  bool eval_jac_g(Index, const Number* x, bool, Index, Index, Index* irow, Index* jcol,
                  Number* values) override {
    if (values == nullptr) {
      for (size_t e = 0; e < jac_pos_.size(); ++e) {
        irow[e] = jac_row_[e];
        jcol[e] = pb_->row_col[jac_pos_[e]];
      }
      return true;
    }
    if (!pb_->evaluate(x, true)) return false;
    for (size_t e = 0; e < jac_pos_.size(); ++e) values[e] = entry(jac_pos_[e]);
    return true;
  }

  bool eval_h(Index, const Number* x, bool, Number obj_factor, Index, const Number* lambda, bool,
              Index, Index* irow, Index* jcol, Number* values) override {
    if (values == nullptr) {
      std::copy(pb_->hess_row.begin(), pb_->hess_row.end(), irow);
      std::copy(pb_->hess_col.begin(), pb_->hess_col.end(), jcol);
      return true;
    }
    std::fill(u_.begin(), u_.end(), 0.0);
    u_[pb_->obj] = pb_->sigma * obj_factor;
    for (size_t k = 0; k < kept_.size(); ++k) u_[kept_[k]] = lambda[k];
    return pb_->hessian(x, u_, values);
  }

  bool intermediate_callback(Ipopt::AlgorithmMode mode, Index iter, Number obj_value, Number,
                             Number inf_du, Number, Number, Number, Number, Number, Index,
                             const Ipopt::IpoptData*, Ipopt::IpoptCalculatedQuantities*) override {
    run_->iterations = iter;
    if (pb_->errlim_reached()) {
      run_->stop = CoiStop::kErrorLimit;
      return false;
    }
    // Row infeasibility at the last point evaluated, which is the iterate.
    int ninf = 0;
    double suminf = 0.0;
    if (pb_->have_values) {
      for (int r : kept_) {
        double v = pb_->value[r], b = pb_->rhs[r];
        double viol = pb_->type[r] == 1 ? b - v : pb_->type[r] == 2 ? v - b : std::fabs(v - b);
        if (viol > pb_->opt().rtnwmi) {
          ++ninf;
          suminf += viol;
        }
      }
    }
    double objective = mode == Ipopt::RegularMode ? pb_->sigma * obj_value
                                                  : pb_->value[pb_->obj] - pb_->rhs[pb_->obj];
    const CoiOptions& opt = pb_->opt();
    // A feasible iterate whose objective has fallen below minus the largest
    // finite value, in a model with room to run off: the objective is
    // unbounded. Ipopt's own test watches only the columns, and from a start
    // far out, where its scaling is set, they may creep towards that limit
    // for ever.
    if (mode == Ipopt::RegularMode && pb_->have_values && ninf == 0 && open_ &&
        pb_->sigma * objective < -opt.rtmaxv) {
      run_->stop = CoiStop::kDiverged;
      return false;
    }
    if (mode == Ipopt::RegularMode && pb_->have_values && ninf == 0 && open_ &&
        runs_off_from_iterate(iter, pb_->sigma * objective)) {
      run_->stop = CoiStop::kDiverged;
      return false;
    }
    // The best feasible iterate, the point a run the time limit stops
    // hands back.
    if (mode == Ipopt::RegularMode && pb_->have_values && ninf == 0) {
      const double f = pb_->sigma * objective;
      if (run_->best_feasible_x.empty() || f < run_->best_feasible_f) {
        run_->best_feasible_x.assign(pb_->eval_x.begin(), pb_->eval_x.begin() + pb_->n);
        run_->best_feasible_f = f;
      }
    }
    // The stall counts feasible iterates that do not improve on the best
    // feasible objective; an infeasible iterate neither counts nor starts
    // the count again. At a kink (an ABS at its optimum) the iterates step
    // off the row and back, and a count begun again at every infeasible
    // iterate let such a solve run for tens of thousands of iterations.
    if (opt.lfstal > 0 && mode == Ipopt::RegularMode && ninf == 0) {
      double f = pb_->sigma * objective;  // smaller is better
      if (!have_best_ || best_ - f > opt.rtobjr * std::max(1.0, std::fabs(f))) {
        best_ = f;
        have_best_ = true;
        stalled_ = 0;
      } else if (++stalled_ >= opt.lfstal) {
        run_->stop = CoiStop::kStall;
        return false;
      }
    }
    const CoiControl& ctl = pb_->ctl();
    if (ctl.progress != nullptr && iter % std::max(1, opt.lfilog) == 0) {
      int phase = mode == Ipopt::RestorationPhaseMode ? 2 : ninf > 0 ? 1 : 3;
      int ints[3] = {iter, phase, ninf};
      double reals[3] = {suminf, objective, inf_du};
      const double* x = pb_->have_values ? pb_->eval_x.data() : pb_->start.data();
      if (ctl.progress(3, ints, 3, reals, x, ctl.usrmem) != 0) {
        run_->stop = CoiStop::kProgress;
        return false;
      }
    }
    return true;
  }

  void finalize_solution(Ipopt::SolverReturn status, Index n, const Number* x, const Number* z_L,
                         const Number* z_U, Index m, const Number*, const Number* lambda, Number,
                         const Ipopt::IpoptData* data, Ipopt::IpoptCalculatedQuantities*) override {
    run_->x.assign(x, x + pb_->n);
    run_->z_lower.assign(z_L, z_L + pb_->n);
    run_->z_upper.assign(z_U, z_U + pb_->n);
    run_->lambda.assign(lambda, lambda + m);
    run_->have_point = true;
    if (data != nullptr) run_->iterations = data->iter_count();
    LastSolve& last = last_solve();
    last.usrmem = pb_->ctl().usrmem;
    last.n = pb_->n;
    last.m = m;
    last.spare = spare_;
    last.optimal = status == Ipopt::SUCCESS;
    last.lower = pb_->lower;
    last.upper = pb_->upper;
    last.rhs = pb_->rhs;
    last.type = pb_->type;
    last.x.assign(x, x + pb_->n);
    last.z_lower.assign(z_L, z_L + n);
    last.z_upper.assign(z_U, z_U + n);
    last.lambda.assign(lambda, lambda + m);
  }

 private:
  // Whether the objective runs off along the last step. Where the Hessian
  // is approximated, or its scaling was set far out, the iterates of an
  // unbounded model may walk away in steps that do not grow, and would need
  // more iterations than any limit to reach -RTMAXV. So now and then (at
  // iterations 10, 20, 40, ...) a feasible iterate that improved on the
  // last feasible one tests the ray through both: a feasible point on it
  // below -RTMAXV is an unbounded objective, and becomes the point reported.
  bool runs_off_from_iterate(Index iter, double f) {
    const std::vector<double>& x = pb_->eval_x;
    bool found = false;
    if (have_prev_ && iter >= next_ray_ && f < prev_f_) {
      next_ray_ = 2 * iter;
      step_.resize(pb_->n);
      bool moved = false;
      for (int j = 0; j < pb_->n; ++j) {
        step_[j] = x[j] - prev_x_[j];
        if (step_[j] != 0.0) moved = true;
      }
      found = moved && pb_->runs_off(x.data(), step_.data(), run_->ray_point);
    }
    prev_x_.assign(x.begin(), x.begin() + pb_->n);
    prev_f_ = f;
    have_prev_ = true;
    return found;
  }

  // A Jacobian entry: the constant of a linear one, the derivative of a
  // nonlinear one.
  double entry(int p) const { return pb_->row_nl[p] ? pb_->jac[p] : pb_->row_value[p]; }

  CoiProblem* pb_ = nullptr;
  CoiRun* run_ = nullptr;
  int spare_ = 0;
  bool warm_ = false;
  std::vector<int> kept_;
  std::vector<Index> jac_row_;
  std::vector<int> jac_pos_;
  std::vector<double> u_;
  bool open_ = false;  // some column without a bound on one side
  double best_ = 0.0;
  bool have_best_ = false;
  int stalled_ = 0;
  // The last feasible iterate, and the iteration of the next ray test.
  std::vector<double> prev_x_, step_;
  double prev_f_ = 0.0;
  bool have_prev_ = false;
  Index next_ray_ = 0;
};

}  // namespace

// A local solver instance: an application of the shared catalogue (its own
// options list), the problem object its algorithm keeps, and the shape that
// algorithm was built for.
struct CoiSolver {
  Ipopt::SmartPtr<Ipopt::IpoptApplication> app;
  Ipopt::SmartPtr<CoiTnlp> tnlp = new CoiTnlp();
  // Valid only after a run that ended the algorithm's own way.
  BuiltShape built;
  bool reusable = false;
  // Released while it ran: its run frees it.
  bool orphan = false;
};

namespace {

// The instance this thread runs (under the solver lock), for a release
// asked from one of the run's callbacks.
CoiSolver*& running_solver() {
  static thread_local CoiSolver* running = nullptr;
  return running;
}

// Marks the instance as running for the duration of its run; one released
// from a callback meanwhile is freed as the run ends.
class RunningSolver {
 public:
  explicit RunningSolver(CoiSolver* s) : s_(s) { running_solver() = s; }
  ~RunningSolver() {
    running_solver() = nullptr;
    if (s_->orphan) delete s_;
  }
  RunningSolver(const RunningSolver&) = delete;
  RunningSolver& operator=(const RunningSolver&) = delete;

 private:
  CoiSolver* s_;
};

// The instance of the slot, made there on its first use; the process's own
// for a solve without a slot. Null where Ipopt could not be set up.
CoiSolver* solver_of(CoiSolver** slot) {
  static CoiSolver* own = nullptr;
  CoiSolver*& s = slot != nullptr ? *slot : own;
  if (s != nullptr) return s;
  Catalogue* c = catalogue();
  if (c == nullptr) return nullptr;
  auto solver = std::make_unique<CoiSolver>();
  solver->app = c->first->clone();
  std::istringstream no_file;
  if (solver->app->Initialize(no_file) != Ipopt::Solve_Succeeded) return nullptr;
  s = solver.release();
  return s;
}

// Returns after which the algorithm ended its own way and may run again:
// every ending of the iterations, not a failed set-up, an exception or
// trouble with memory or numbers.
bool runs_again_after(Ipopt::ApplicationReturnStatus st) {
  switch (st) {
    case Ipopt::Solve_Succeeded:
    case Ipopt::Solved_To_Acceptable_Level:
    case Ipopt::Infeasible_Problem_Detected:
    case Ipopt::Search_Direction_Becomes_Too_Small:
    case Ipopt::Diverging_Iterates:
    case Ipopt::User_Requested_Stop:
    case Ipopt::Feasible_Point_Found:
    case Ipopt::Maximum_Iterations_Exceeded:
    case Ipopt::Restoration_Failed:
    case Ipopt::Maximum_CpuTime_Exceeded:
      return true;
    default:
      return false;
  }
}

// The order of the primal-dual system of Ipopt's steps: the columns Ipopt
// keeps free (it takes fixed ones out), the spare columns, the equalities'
// multipliers, and for each inequality its slack and multiplier.
int kkt_order(const CoiProblem& pb, int spare) {
  int order = spare;
  for (int j = 0; j < pb.n; ++j)
    if (pb.lower[j] != pb.upper[j]) ++order;
  for (int r : coi_kept_rows(pb)) order += pb.type[r] == 0 ? 1 : 2;
  return order;
}

}  // namespace

namespace {

// One run on the instance, under the solver lock; false when memory ran out.
bool run_on(CoiSolver* solver, CoiProblem& pb, CoiRun& run, int spare) {
  const CoiOptions& opt = pb.opt();
  const CoiControl& ctl = pb.ctl();
  Ipopt::SmartPtr<Ipopt::IpoptApplication> app = solver->app;
  JournalAttachment attached(Ipopt::GetRawPtr(catalogue()->journal),
                             ctl.message != nullptr ? &pb : nullptr);
  const bool warm = resumes_last_solve(pb, static_cast<int>(coi_kept_rows(pb).size()), spare);
  if (!warm) last_solve().optimal = false;

  BuiltShape shape;
  shape.n = pb.n;
  shape.m = pb.m;
  shape.obj = pb.obj;
  shape.spare = spare;
  shape.sigma = pb.sigma;
  shape.lower = pb.lower;
  shape.upper = pb.upper;
  shape.rhs = pb.rhs;
  shape.type = pb.type;
  shape.row_start = pb.row_start;
  shape.row_col = pb.row_col;
  shape.hess_row = pb.hess_row;
  shape.hess_col = pb.hess_col;
  shape.hess_kind = pb.hess_kind;
  if (opt.rtredg > 0.0) shape.tol = opt.rtredg;
  if (opt.rtnwmi > 0.0) {
    shape.viol = 0.1 * opt.rtnwmi;
    shape.relax = bound_relax_factor(pb, 0.1 * opt.rtnwmi);
  }
  shape.scaled = opt.lsscal != 0;
  shape.limited_memory = pb.hess_kind == CoiHessian::kApproximate && !pb.nl_rows.empty();
  shape.constant = pb.nl_rows.empty();
  shape.warm = warm;
  shape.dense = kkt_order(pb, spare) <= kCoiDenseKktLimit;
  shape.cutoff = ctl.cutoff != 0;
  shape.global_box = shape.cutoff && ctl.global != 0;
  shape.global_memory = ctl.global != 0 && !shape.cutoff && shape.limited_memory;

  // Nothing of an earlier solve's options stays.
  Ipopt::SmartPtr<Ipopt::OptionsList> o = app->Options();
  o->clear();
  o->SetStringValue("sb", "yes");
  o->SetIntegerValue("print_level", 0);
  o->SetIntegerValue("max_iter", ctl.itlim);
  o->SetNumericValue("max_cpu_time", std::max(ctl.reslim, 1e-6));
  if (shape.tol >= 0.0) o->SetNumericValue("tol", shape.tol);
  if (shape.viol >= 0.0) {
    o->SetNumericValue("constr_viol_tol", shape.viol);
    o->SetNumericValue("bound_relax_factor", shape.relax);
  }
  o->SetStringValue("nlp_scaling_method", shape.scaled ? "gradient-based" : "none");
  if (shape.limited_memory) o->SetStringValue("hessian_approximation", "limited-memory");
  // A global search solves its working models without a cutoff (the
  // presolving step's among them) on the objective's epigraph form, the
  // objective a free column tied to its function by an equality; with
  // Ipopt's six pairs the approximation walked that column about one unit
  // an iteration (Styblinski-Tang 4: 1,298 and 1,605 iterations, 283
  // together with twenty pairs).
  if (shape.global_memory) o->SetIntegerValue("limited_memory_max_history", kGlobalMemoryPairs);
  if (shape.constant) {
    o->SetStringValue("jac_c_constant", "yes");
    o->SetStringValue("jac_d_constant", "yes");
    o->SetStringValue("hessian_constant", "yes");
  }
  if (warm) {
    o->SetStringValue("warm_start_init_point", "yes");
    o->SetNumericValue("warm_start_bound_push", kWarmPush);
    o->SetNumericValue("warm_start_bound_frac", kWarmPush);
    o->SetNumericValue("warm_start_slack_bound_push", kWarmPush);
    o->SetNumericValue("warm_start_slack_bound_frac", kWarmPush);
    o->SetNumericValue("warm_start_mult_bound_push", kWarmPush);
    o->SetNumericValue("mu_init", kWarmMu);
  }
  if (shape.cutoff) {
    // Under a cut-off objective most models have no point past the cut, and
    // the least infeasibility left is often of the order of the feasibility
    // tolerance. The restoration phase then reaches a stationary point of
    // the infeasibility at once and spends a hundred iterations polishing
    // it in the noise of its last digits, or runs into the iteration limit.
    // It ends at the first point that passes the acceptable test instead,
    // and Ipopt goes to its restoration phase sooner where the multipliers
    // show an infeasible model, however small the violation. A feasible
    // model leaves the restoration phase as before, when its infeasibility
    // has fallen.
    o->SetStringValue("expect_infeasible_problem", "yes");
    o->SetNumericValue("expect_infeasible_problem_ctol", kCutoffInfeasibleViolation);
    o->SetNumericValue("expect_infeasible_problem_ytol", kCutoffInfeasibleMultiplier);
    o->SetIntegerValue("resto.acceptable_iter", 1);
    o->SetNumericValue("resto.acceptable_tol",
                       shape.global_box ? kGlobalBoxRestoTol : kCutoffRestoTol);
  }
  if (shape.global_box) {
    // The adaptive barrier parameter follows the iterate's complementarity
    // (LOQO's rule, no extra work) instead of Ipopt's quality function,
    // whose golden-section search of trial steps was most of the cost of
    // these small solves, each trial wrapped in Ipopt's timers. Mehrotra's
    // probing step, as cheap, cycled at an ABS kink for hundreds of
    // thousands of iterations. Only here: another oracle takes another
    // path to another local optimum of a nonconvex model, and the MIP
    // search's node solves must end where a fresh solve from their start
    // ends.
    o->SetStringValue("mu_oracle", kGlobalBoxMuOracle);
  }
  if (shape.dense) {
    coi_kkt_register();
    o->SetStringValue("linear_solver", "ma27");
    o->SetStringValue("linear_system_scaling", "none");
  }
  CoiTnlp* tnlp = Ipopt::GetRawPtr(solver->tnlp);
  // The bound problem is let go on every way out, so that nothing of it
  // outlives the solve in the instance.
  struct Unbind {
    CoiTnlp* t;
    ~Unbind() { t->unbind(); }
  } unbind{tnlp};
  tnlp->bind(pb, run, spare, warm);
  const bool again = solver->reusable && solver->built == shape;
  // Until this run ends its own way the algorithm is in no state to run again.
  solver->reusable = false;
  const Ipopt::SmartPtr<Ipopt::TNLP> problem = solver->tnlp;
  reset_ordering_random();
  const Ipopt::ApplicationReturnStatus st =
      again ? app->ReOptimizeTNLP(problem) : app->OptimizeTNLP(problem);
  run.ipopt_status = st;
  if (runs_again_after(st)) {
    solver->built = std::move(shape);
    solver->reusable = true;
  }
  return st != Ipopt::Insufficient_Memory;
}

}  // namespace

bool coi_ipopt_run(CoiProblem& pb, CoiRun& run) {
  // Ipopt refuses more equalities than free columns; spare columns make up
  // the difference and leave the equalities to decide feasibility.
  int free_cols = 0, equalities = 0, binding = 0;
  for (int j = 0; j < pb.n; ++j)
    if (pb.lower[j] != pb.upper[j]) ++free_cols;
  for (int r : coi_kept_rows(pb)) {
    if (pb.type[r] != 0) continue;
    ++equalities;
    for (int p = pb.row_start[r]; p < pb.row_start[r + 1]; ++p) {
      const int j = pb.row_col[p];
      if (j >= 0 && j < pb.n && pb.lower[j] != pb.upper[j]) {
        ++binding;
        break;
      }
    }
  }
  int spare = std::max(0, equalities - free_cols);
  // With as many equalities as free columns Ipopt solves the square system
  // for a feasible point and ignores the objective. That is right only when
  // the equalities take every freedom away; one over fixed columns alone
  // (a node's fixings can leave such a row) takes none, and the objective
  // must still be minimised over the columns it leaves free.
  if (binding < free_cols && equalities >= free_cols) spare = equalities - free_cols + 1;

  pb.prepare_hessian();
  std::lock_guard<std::mutex> hold(coi_ipopt_lock());
  CoiSolver* solver = solver_of(pb.ctl().solver);
  if (solver == nullptr) {
    run.ipopt_status = Ipopt::Internal_Error;
    return true;
  }
  RunningSolver marked(solver);
  return run_on(solver, pb, run, spare);
}

void coi_solver_release(CoiSolver** slot) {
  if (slot == nullptr || *slot == nullptr) return;
  CoiSolver* solver = *slot;
  *slot = nullptr;
  if (running_solver() != nullptr) {
    // Called from a callback of this thread's run, which holds the lock: the
    // running instance goes when its run ends, any other at once.
    if (solver == running_solver()) solver->orphan = true;
    else delete solver;
    return;
  }
  std::lock_guard<std::mutex> hold(coi_ipopt_lock());
  delete solver;
}
