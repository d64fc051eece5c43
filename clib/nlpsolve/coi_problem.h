// The model that COI_SOLVE reads through the matrix callback, kept by row,
// with the evaluation of its rows at a point through the registered
// callbacks (new-point flag, error counting) and the second-derivative
// sources behind the Hessian that Ipopt asks for.
#pragma once

#include "clib/nlpsolve/coi_control.h"

#include <string>
#include <utility>
#include <vector>

// Options read from the option callback before every solve.
struct CoiOptions {
  int lfstal = 0;         // stall limit: feasible iterations without objective progress (0 off)
  int lsscal = 1;         // scale the model
  double rtredg = 1e-7;   // optimality tolerance
  double rtnwmi = 1e-7;   // feasibility tolerance of the rows
  int lfilog = 10;        // progress every so many iterations
  double rtmaxv = 1e10;   // bounds beyond this are infinite
  double rtmaxj = 1e10;   // largest Jacobian value accepted
  double rtobjr = 1e-8;   // relative objective change that counts as progress
};

// Where the Hessian of the Lagrangian comes from.
enum class CoiHessian { kApproximate, kLagrangian, kDirectional };

class CoiProblem {
 public:
  CoiProblem(const CoiControl& ctl, const CoiOptions& opt) : ctl_(ctl), opt_(opt) {}

  // Reads the model through the matrix callback and checks it; 0, kCoiMemory
  // or kCoiSetupFault (with the reason sent as a message).
  int read();

  // Evaluates every row at x (values, and with `jacobian` the nonlinear
  // derivatives); false when an evaluation error or a non-finite number
  // occurred. The result of the last point is kept.
  bool evaluate(const double* x, bool jacobian);

  // Looks along the ray from the feasible point x in direction d, cut at
  // the column bounds, for a point that keeps every row and whose objective
  // (in the minimising sense) has fallen below -RTMAXV: steps of 2, 4, 8,
  // ... times d, each to be feasible and lower than the one before. True
  // with that point in `found`. Its evaluations neither count as errors nor touch the
  // values kept for the last point.
  bool runs_off(const double* x, const double* d, std::vector<double>& found);

  // Chooses the Hessian source and builds its pattern (0-based lower
  // triangle) at the start point.
  void prepare_hessian();
  // Adds the Hessian of sum(u_r * row_r) at x into values (pattern order);
  // false when an evaluation failed.
  bool hessian(const double* x, const std::vector<double>& u, double* values);

  // Sends one line to the message callback.
  void say(const std::string& line) const;
  void error_message(int row, const char* text) const;

  bool errlim_reached() const { return errors_ > ctl_.errlim; }
  bool all_linear() const { return ctl_.numnlnz == 0; }

  const CoiControl& ctl() const { return ctl_; }
  const CoiOptions& opt() const { return opt_; }

  int n = 0;                      // columns
  int m = 0;                      // rows, the objective among them
  int obj = 0;                    // the objective row, 0-based
  double sigma = 1.0;             // +1 minimise, -1 maximise
  std::vector<double> lower, upper, start, rhs;
  std::vector<int> type;
  // Rows: entries by row (columns, constant values, nonlinear flags).
  std::vector<int> row_start, row_col;
  std::vector<double> row_value;
  std::vector<char> row_nl;
  // Per row its nonlinear columns in the numbering of the callbacks.
  std::vector<int> nl_start, nl_col;
  std::vector<int> nl_rows;
  // At the last evaluated point: row values and derivatives of the
  // nonlinear entries (by row entry).
  std::vector<double> value;
  std::vector<double> jac;
  std::vector<double> eval_x;
  bool have_values = false, have_jac = false;

  CoiHessian hess_kind = CoiHessian::kApproximate;
  std::vector<int> hess_row, hess_col;  // 0-based, row >= col

 private:
  int newpt(const double* x);
  bool check_row(int r, int errcnt, double g, bool jacobian);
  // Row i's linear entries at x that the callback does not sum: all of a
  // linear row's, and of a nonlinear row's those the callback leaves out.
  double linear_part(int i, const double* x) const;
  // The callback's value of nonlinear row i at x in `mode` (1 values, 2
  // derivatives, 3 both, into dense_); *fresh says whether x is new to it
  // and is cleared. The callback's error count.
  int call_row(int i, const double* x, int mode, int* fresh, double* g);
  // Values of every row at x into `out`; false on an evaluation error or a
  // number that is not finite (nothing counted, nothing said).
  bool quiet_values(const double* x, std::vector<double>& out);

  CoiControl ctl_;
  CoiOptions opt_;
  long errors_ = 0;
  std::vector<double> last_x_;
  bool have_last_ = false;
  std::vector<double> dense_, dir_, d2_;
  std::vector<double> ray_x_, ray_value_;
  // Lagrangian source: the callback's own pattern; directional source: per
  // nonlinear row, the pattern slot of each (a, b) pair of its nonlinear
  // columns with a >= b (p x p, -1 above the diagonal).
  std::vector<int> lagr_row_, lagr_col_;
  // The Lagrangian pattern in the callback's numbering (made with the
  // pattern), and the copies each evaluation hands the callback.
  std::vector<int> lagr_hr_, lagr_hc_, hr_, hc_;
  std::vector<int> dir_slot_start_, dir_slot_;
};
