// Small nonlinear models with hand-written derivatives in Ipopt's terms,
// their instruction lists for the library, and a direct Ipopt TNLP over
// them: the pieces the nonlinear benchmarks share.
#pragma once

#include <IpIpoptApplication.hpp>
#include <IpSolveStatistics.hpp>
#include <IpTNLP.hpp>

#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "clib/nlp/instr_data.h"

namespace nlpbench {

constexpr double kInf = 1e30;

// A model with hand-written derivatives, in Ipopt's terms: rows gl <= g(x) <=
// gu, the Jacobian and the lower triangle of the Lagrangian's Hessian by
// their patterns.
struct Model {
  std::string name;
  int n = 0, m = 0;
  std::vector<double> x0, xl, xu, gl, gu;
  std::vector<int> jr, jc;  // Jacobian pattern
  std::vector<int> hr, hc;  // Hessian pattern, hr >= hc
  std::function<double(const double*)> f;
  std::function<void(const double*, double*)> grad;          // dense n
  std::function<void(const double*, double*)> g;             // m rows
  std::function<void(const double*, double*)> jac;           // by pattern
  std::function<void(const double*, double, const double*, double*)> hess;  // by pattern
  // The same model as instruction lists: objective then rows, over numbers.
  std::vector<int> code, beg, len;
  std::vector<double> numbers;
  std::string types;
  // Evaluation counts of the hand-written routines.
  long evals = 0;
};

// Instruction-list builder: each call appends words.
struct Lists {
  Model& md;
  explicit Lists(Model& m) : md(m) {}
  int num(double v) {
    md.numbers.push_back(v);
    return static_cast<int>(md.numbers.size()) - 1;
  }
  void v(int j) { md.code.insert(md.code.end(), {EP_PUSH_VAR, j}); }
  void c(double value) { md.code.insert(md.code.end(), {EP_PUSH_NUM, num(value)}); }
  void op(int o) { md.code.push_back(o); }
  void begin() { md.beg.push_back(static_cast<int>(md.code.size())); }
  void end() { md.len.push_back(static_cast<int>(md.code.size()) - md.beg.back()); }
  // (x_j - a)^p scaled by s, added to the stack top when `add`.
  void term(int j, double a, double p, double s, bool add) {
    v(j);
    if (a != 0.0) {
      c(a);
      op(EP_MINUS);
    }
    c(p);
    op(EP_POWER);
    if (s != 1.0) {
      c(s);
      op(EP_MULTIPLY);
    }
    if (add) op(EP_PLUS);
  }
};

inline void set_rows(Model& md, const std::vector<double>& lo, const std::vector<double>& up) {
  md.gl = lo;
  md.gu = up;
  md.m = static_cast<int>(lo.size());
  md.types.clear();
  for (int i = 0; i < md.m; ++i) md.types.push_back(lo[i] == up[i] ? 'E' : (up[i] >= kInf ? 'G' : 'L'));
}


struct Result {
  int code = 0;  // QVoptimize's result
  double seconds = 0, objective = 0;
  double cpuSeconds = 0;  // the process's processor time: steadier on a loaded machine
  int iterations = 0;
  long evaluations = 0;
  int linearIterations = 0;  // auxiliary linear programs' iterations
  int ipoptStatus = -100;    // a direct call's ApplicationReturnStatus
  std::vector<double> x;     // a direct call's final point
};

inline double cpu_now() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

inline double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ------------------------------------------------------------ direct Ipopt

class DirectNlp : public Ipopt::TNLP {
 public:
  explicit DirectNlp(Model& md) : md_(md) {}
  double objective = 0;
  std::vector<double> point;
  bool get_nlp_info(Ipopt::Index& n, Ipopt::Index& m, Ipopt::Index& nnz_jac,
                    Ipopt::Index& nnz_h, IndexStyleEnum& style) override {
    n = md_.n;
    m = md_.m;
    nnz_jac = static_cast<int>(md_.jr.size());
    nnz_h = static_cast<int>(md_.hr.size());
    style = C_STYLE;
    return true;
  }
  bool get_bounds_info(Ipopt::Index n, Ipopt::Number* xl, Ipopt::Number* xu, Ipopt::Index m,
                       Ipopt::Number* gl, Ipopt::Number* gu) override {
    for (int j = 0; j < n; ++j) {
      xl[j] = md_.xl[j] <= -kInf ? -1e19 : md_.xl[j];
      xu[j] = md_.xu[j] >= kInf ? 1e19 : md_.xu[j];
    }
    for (int i = 0; i < m; ++i) {
      gl[i] = md_.gl[i] <= -kInf ? -1e19 : md_.gl[i];
      gu[i] = md_.gu[i] >= kInf ? 1e19 : md_.gu[i];
    }
    return true;
  }
  bool get_starting_point(Ipopt::Index n, bool, Ipopt::Number* x, bool, Ipopt::Number*,
                          Ipopt::Number*, Ipopt::Index, bool, Ipopt::Number*) override {
    for (int j = 0; j < n; ++j) x[j] = md_.x0[j];
    return true;
  }
  bool eval_f(Ipopt::Index, const Ipopt::Number* x, bool, Ipopt::Number& f) override {
    ++md_.evals;
    f = md_.f(x);
    return true;
  }
  bool eval_grad_f(Ipopt::Index, const Ipopt::Number* x, bool, Ipopt::Number* g) override {
    ++md_.evals;
    md_.grad(x, g);
    return true;
  }
  bool eval_g(Ipopt::Index, const Ipopt::Number* x, bool, Ipopt::Index, Ipopt::Number* g) override {
    ++md_.evals;
    md_.g(x, g);
    return true;
  }
  bool eval_jac_g(Ipopt::Index, const Ipopt::Number* x, bool, Ipopt::Index, Ipopt::Index,
                  Ipopt::Index* r, Ipopt::Index* c, Ipopt::Number* v) override {
    if (v == nullptr) {
      for (size_t k = 0; k < md_.jr.size(); ++k) {
        r[k] = md_.jr[k];
        c[k] = md_.jc[k];
      }
    } else {
      ++md_.evals;
      md_.jac(x, v);
    }
    return true;
  }
  bool eval_h(Ipopt::Index, const Ipopt::Number* x, bool, Ipopt::Number of, Ipopt::Index,
              const Ipopt::Number* l, bool, Ipopt::Index, Ipopt::Index* r, Ipopt::Index* c,
              Ipopt::Number* v) override {
    if (v == nullptr) {
      for (size_t k = 0; k < md_.hr.size(); ++k) {
        r[k] = md_.hr[k];
        c[k] = md_.hc[k];
      }
    } else {
      ++md_.evals;
      md_.hess(x, of, l, v);
    }
    return true;
  }
  void finalize_solution(Ipopt::SolverReturn, Ipopt::Index, const Ipopt::Number* x,
                         const Ipopt::Number*, const Ipopt::Number*, Ipopt::Index,
                         const Ipopt::Number*, const Ipopt::Number*, Ipopt::Number obj,
                         const Ipopt::IpoptData*, Ipopt::IpoptCalculatedQuantities*) override {
    objective = obj;
    point.assign(x, x + md_.n);
  }

 private:
  Model& md_;
};

// Ipopt's own iteration limit unless another is given.
inline Result run_direct(Model& md, int iterations = 3000) {
  md.evals = 0;
  Ipopt::SmartPtr<DirectNlp> nlp = new DirectNlp(md);
  Ipopt::SmartPtr<Ipopt::IpoptApplication> app = new Ipopt::IpoptApplication(false);
  app->Options()->SetIntegerValue("print_level", 0);
  app->Options()->SetStringValue("sb", "yes");
  app->Options()->SetNumericValue("tol", 1e-7);
  app->Options()->SetNumericValue("constr_viol_tol", 1e-7);
  app->Options()->SetIntegerValue("max_iter", iterations);
  Result r;
  const double t0 = now(), c0 = cpu_now();
  if (app->Initialize("") != Ipopt::Solve_Succeeded) return r;
  r.ipoptStatus = app->OptimizeTNLP(Ipopt::GetRawPtr(nlp));
  r.seconds = now() - t0;
  r.cpuSeconds = cpu_now() - c0;
  r.iterations = Ipopt::IsValid(app->Statistics()) ? app->Statistics()->IterationCount() : -1;
  r.objective = nlp->objective;
  r.x = nlp->point;
  r.evaluations = md.evals;
  return r;
}


}  // namespace nlpbench
