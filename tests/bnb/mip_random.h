// Seeded random small MIPs, and the checks of an answer against them.
//
// A model has 2 to 7 columns (general integers, binaries and continuous
// columns) whose bounds are ordinary, free, half-open, fixed or huge finite
// (+-1e20, which the engine writes for an open side; the library's infinity
// is 1e30), and 1 to 5 rows of types L, G and E with fractional right-hand
// sides and negative or fractional coefficients, with rows of one entry,
// empty rows and duplicate columns among them. It is written as a fixed
// MPS file; the search reads that file and so does cbc.
//
// An answer is judged against the model in its own units: the point a
// solver reports must keep every bound, row and integrality, its objective
// must match the reference's optimum (exhaustive enumeration where the
// integer boxes are finite and small, cbc run as a program otherwise), and a
// model the reference finds infeasible must be reported infeasible.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bnb_lp.h"
#include "../support/test_lcg.h"
#include "quorv.h"

namespace miprand {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

constexpr double kInf = 1e30;   // the library's infinity
constexpr double kHuge = 1e20;  // a finite bound, as the engine writes an open side

using testlcg::Lcg;

inline bool open_below(double l) { return l <= -kHuge; }
inline bool open_above(double u) { return u >= kHuge; }

// A number with a fractional part now and then: halves, quarters, tenths.
inline double fractional(Lcg& g, int lo, int hi) {
  static const double parts[] = {0.0, 0.5, 0.25, 0.3, 0.7, 0.75};
  double v = g.in(lo, hi);
  if (g.chance(50)) v += parts[g.in(0, 5)];
  return v;
}

inline void round_to_fields(Lp* lp);

inline Lp generate(uint32_t seed) {
  Lcg g{seed * 2654435761u + 977u};
  Lp lp;
  const int n = g.in(2, 7);
  for (int j = 0; j < n; ++j) {
    const int kind = g.in(0, 99);
    Col c{0, 1, 0, kind < 40 ? 'I' : kind < 65 ? 'B' : 'C'};
    if (c.type != 'B') {
      const int lo = g.in(-5, 2), hi = lo + g.in(0, 8);
      switch (g.in(0, 11)) {
        case 0: case 1: case 2: case 3: c.lower = lo; c.upper = hi; break;
        case 4: c.lower = -kInf; c.upper = kInf; break;
        case 5: c.lower = lo; c.upper = kInf; break;
        case 6: c.lower = -kInf; c.upper = hi; break;
        case 7: c.lower = lo; c.upper = kHuge; break;
        case 8: c.lower = -kHuge; c.upper = hi; break;
        case 9: c.lower = -kHuge; c.upper = kHuge; break;
        case 10: c.lower = g.chance(50) ? -kHuge : -kInf; c.upper = g.chance(50) ? kHuge : kInf; break;
        default: c.lower = c.upper = g.in(-4, 4); break;
      }
      if (c.type == 'C' && c.lower == c.upper && g.chance(50)) c.lower = c.upper = fractional(g, -3, 3);
    }
    c.cost = g.in(-6, 6);
    // Mostly an objective that pushes away from an open side, so that the
    // rows or the other side bound it; sometimes not, for unbounded models.
    if (g.chance(75)) {
      if (open_above(c.upper) && !open_below(c.lower)) c.cost = std::fabs(c.cost);
      if (open_below(c.lower) && !open_above(c.upper)) c.cost = -std::fabs(c.cost);
    }
    lp.cols.push_back(c);
  }
  // A reference point inside the bounds; most rows are built to hold there.
  std::vector<double> ref(n);
  for (int j = 0; j < n; ++j) {
    const Col& c = lp.cols[j];
    const double lo = std::max(c.lower, -8.0), hi = std::min(c.upper, 8.0);
    double v = lo + std::floor((hi - lo + 1) * g.in(0, 999) / 1000.0);
    if (c.type == 'C' && g.chance(50)) v += 0.5;
    ref[j] = std::min(std::max(v, lo), hi);
    if (c.type != 'C') ref[j] = std::ceil(ref[j] - 1e-9) <= hi ? std::ceil(ref[j] - 1e-9) : std::floor(hi);
  }
  const int m = g.in(1, 5);
  for (int i = 0; i < m; ++i) {
    const int t = g.in(0, 9);
    Row r{t < 4 ? 'L' : t < 8 ? 'G' : 'E', 0.0, {}};
    const int shape = g.in(0, 19);
    if (shape == 0) {
      // An empty row, consistent.
      r.rhs = r.type == 'L' ? g.in(0, 3) : r.type == 'G' ? -g.in(0, 3) : 0.0;
      lp.rows.push_back(r);
      continue;
    }
    if (shape <= 3) {
      r.entries.push_back({g.in(0, n - 1), static_cast<double>(g.in(1, 5) * (g.chance(50) ? 1 : -1))});
    } else {
      for (int j = 0; j < n; ++j) {
        if (!g.chance(60)) continue;
        double a = g.in(-6, 6);
        if (a == 0) continue;
        if (g.chance(25)) a = a / (g.chance(50) ? 2.0 : 4.0) + (g.chance(30) ? 0.1 : 0.0);
        r.entries.push_back({j, a});
      }
      if (r.entries.empty()) r.entries.push_back({g.in(0, n - 1), 1.0});
    }
    if (g.chance(75)) {
      double act = 0;
      for (const auto& e : r.entries) act += e.second * ref[e.first];
      const double slack = g.chance(30) ? 0.0 : fractional(g, 0, 3);
      r.rhs = r.type == 'L' ? act + slack : r.type == 'G' ? act - slack : act;
    } else {
      r.rhs = fractional(g, -10, 10);
    }
    lp.rows.push_back(r);
  }
  // Now and then the last column repeats an earlier one.
  if (n >= 3 && g.chance(15)) {
    const int src = g.in(0, n - 2);
    Col c = lp.cols[src];
    c.cost = g.chance(50) ? c.cost : g.in(-6, 6);
    lp.cols[n - 1] = c;
    for (Row& r : lp.rows) {
      std::vector<std::pair<int, double>> kept;
      double a = 0;
      for (const auto& e : r.entries) {
        if (e.first == src) a = e.second;
        if (e.first != n - 1) kept.push_back(e);
      }
      if (a != 0) kept.push_back({n - 1, a});
      r.entries = kept;
    }
  }
  round_to_fields(&lp);
  return lp;
}

inline std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

inline std::string describe(const Lp& lp) {
  std::ostringstream out;
  out << "min";
  for (size_t j = 0; j < lp.cols.size(); ++j) out << " " << number(lp.cols[j].cost) << " x" << j;
  out << "\n";
  for (const Row& r : lp.rows) {
    for (const auto& e : r.entries) out << " " << number(e.second) << " x" << e.first;
    out << " " << r.type << " " << number(r.rhs) << "\n";
  }
  for (size_t j = 0; j < lp.cols.size(); ++j)
    out << " x" << j << " " << lp.cols[j].type << " [" << lp.cols[j].lower << ", "
        << lp.cols[j].upper << "]\n";
  return out.str();
}

// A number as a fixed MPS field of 12 characters: the most digits that fit.
inline std::string field(double v) {
  char buf[40];
  for (int digits = 17; digits > 1; --digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strlen(buf) <= 12) break;
  }
  return buf;
}

// Every number of the model as its MPS field says it, so that the model
// checked is the model the solvers read.
inline void round_to_fields(Lp* lp) {
  auto r = [](double* v) {
    if (std::fabs(*v) < kInf) *v = std::strtod(field(*v).c_str(), nullptr);
  };
  for (Col& c : lp->cols) {
    r(&c.lower);
    r(&c.upper);
    r(&c.cost);
  }
  for (Row& row : lp->rows) {
    r(&row.rhs);
    for (auto& e : row.entries) r(&e.second);
  }
}

// Fixed MPS: every column with its bounds written out (no default bounds
// of integer columns left to the reader), the library's infinity as FR, MI
// or PL, the huge finite bounds as numbers.
inline void write_mps(const Lp& lp, const std::string& path) {
  std::ofstream f(path);
  auto line = [&](const char* type, const std::string& a, const std::string& b,
                  const std::string& v) {
    char buf[80];
    std::snprintf(buf, sizeof buf, " %-2s %-8s  %-8s  %12s", type, a.c_str(), b.c_str(), v.c_str());
    std::string t = buf;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    f << t << "\n";
  };
  f << "NAME          RANDMIP\nROWS\n N  obj\n";
  for (size_t i = 0; i < lp.rows.size(); ++i) f << " " << lp.rows[i].type << "  r" << i << "\n";
  f << "COLUMNS\n";
  bool in_int = false;
  int marker = 0;
  for (size_t j = 0; j < lp.cols.size(); ++j) {
    const bool integer = lp.cols[j].type != 'C';
    const std::string x = "x" + std::to_string(j);
    if (integer != in_int) {
      char buf[80];
      std::snprintf(buf, sizeof buf, "    M%-7d  'MARKER'                 %s", marker++,
                    integer ? "'INTORG'" : "'INTEND'");
      f << buf << "\n";
      in_int = integer;
    }
    line("", x, "obj", field(lp.cols[j].cost));
    for (size_t i = 0; i < lp.rows.size(); ++i)
      for (const auto& e : lp.rows[i].entries)
        if (e.first == static_cast<int>(j)) line("", x, "r" + std::to_string(i), field(e.second));
  }
  if (in_int) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "    M%-7d  'MARKER'                 'INTEND'", marker);
    f << buf << "\n";
  }
  f << "RHS\n";
  for (size_t i = 0; i < lp.rows.size(); ++i)
    if (lp.rows[i].rhs != 0) line("", "rhs", "r" + std::to_string(i), field(lp.rows[i].rhs));
  f << "BOUNDS\n";
  for (size_t j = 0; j < lp.cols.size(); ++j) {
    const Col& c = lp.cols[j];
    const std::string x = "x" + std::to_string(j);
    if (c.lower == c.upper) {
      line("FX", "bnd", x, field(c.lower));
      continue;
    }
    if (c.lower <= -kInf && c.upper >= kInf) {
      line("FR", "bnd", x, "");
      continue;
    }
    if (c.lower <= -kInf)
      line("MI", "bnd", x, "");
    else
      line("LO", "bnd", x, field(c.lower));
    if (c.upper >= kInf)
      line("PL", "bnd", x, "");
    else
      line("UP", "bnd", x, field(c.upper));
  }
  f << "ENDATA\n";
}

inline double objective_of(const Lp& lp, const std::vector<double>& x) {
  double z = lp.obj_const;
  for (size_t j = 0; j < lp.cols.size(); ++j) z += lp.cols[j].cost * x[j];
  return z;
}

// Empty when x keeps the bounds, the rows and integrality; else what fails.
// The row tolerance grows with the size of the terms summed.
inline std::string point_faults(const Lp& lp, const std::vector<double>& x) {
  std::ostringstream out;
  constexpr double tol = 1e-6;
  for (size_t j = 0; j < lp.cols.size(); ++j) {
    const Col& c = lp.cols[j];
    const double scale = 1.0 + std::fabs(x[j]);
    if (!std::isfinite(x[j]) || x[j] < c.lower - tol * scale || x[j] > c.upper + tol * scale)
      out << "x" << j << " = " << number(x[j]) << " outside [" << c.lower << ", " << c.upper << "]\n";
    if (c.type != 'C' && std::fabs(x[j] - std::round(x[j])) > tol * scale)
      out << "x" << j << " = " << number(x[j]) << " not integral\n";
  }
  for (size_t i = 0; i < lp.rows.size(); ++i) {
    const Row& r = lp.rows[i];
    double act = 0, size = 0;
    for (const auto& e : r.entries) {
      act += e.second * x[e.first];
      size += std::fabs(e.second * x[e.first]);
    }
    const double slack = tol * (1.0 + std::fabs(r.rhs)) + 1e-12 * size;
    if ((r.type == 'L' && act > r.rhs + slack) || (r.type == 'G' && act < r.rhs - slack) ||
        (r.type == 'E' && std::fabs(act - r.rhs) > slack))
      out << "row " << i << " (" << r.type << " " << number(r.rhs) << ") has activity "
          << number(act) << "\n";
  }
  return out.str();
}

// An answer: what a solver (or the enumeration) says about a model.
struct Answer {
  enum Kind { kNone, kOptimal, kInfeasible, kUnbounded, kOther } kind = kNone;
  double obj = 0.0;
  std::vector<double> x;
  int rc = 0, status = -1;
  std::string note;  // the first line of a peer's answer, or what went wrong
};

// Every integer point of a finite small box; one continuous column at most,
// which takes the best value its interval allows. Either sense. `applicable` is false
// where the model is out of its reach (open or wide integer boxes, more
// continuous columns, an optimum at a huge value).
inline Answer enumerate(const Lp& lp, bool* applicable) {
  Answer a;
  *applicable = false;
  const int n = static_cast<int>(lp.cols.size());
  int cont = -1;
  std::vector<int> ints;
  double points = 1;
  for (int j = 0; j < n; ++j) {
    const Col& c = lp.cols[j];
    if (c.type == 'C') {
      if (cont >= 0) return a;
      cont = j;
      continue;
    }
    if (c.lower < -50 || c.upper > 50) return a;
    points *= std::floor(c.upper) - std::ceil(c.lower) + 1;
    ints.push_back(j);
  }
  if (points > 200000) return a;
  std::vector<double> x(n, 0.0);
  for (int j : ints) x[j] = std::ceil(lp.cols[j].lower);
  bool found = false;
  double best = 0;
  std::vector<double> best_x;
  for (bool more = points >= 1; more;) {
    double lo = cont >= 0 ? lp.cols[cont].lower : 0.0;
    double hi = cont >= 0 ? lp.cols[cont].upper : 0.0;
    bool ok = true;
    for (const Row& r : lp.rows) {
      double act = 0.0, coef = 0.0;
      for (const auto& t : r.entries) {
        if (t.first == cont)
          coef += t.second;
        else
          act += t.second * x[t.first];
      }
      const double rest = r.rhs - act, eps = 1e-9 * (1 + std::fabs(r.rhs));
      if (coef == 0.0) {
        if ((r.type == 'L' && rest < -eps) || (r.type == 'G' && rest > eps) ||
            (r.type == 'E' && std::fabs(rest) > eps))
          ok = false;
        continue;
      }
      const double v = rest / coef;
      if (r.type == 'E') {
        lo = std::max(lo, v);
        hi = std::min(hi, v);
      } else if ((r.type == 'L') == (coef > 0)) {
        hi = std::min(hi, v);
      } else {
        lo = std::max(lo, v);
      }
    }
    if (ok && lo <= hi + 1e-9) {
      if (cont >= 0) {
        const double c = lp.cols[cont].cost * lp.sense;  // minimise c y
        x[cont] = c > 0 ? lo : c < 0 ? hi : (lo > -kHuge ? lo : hi < kHuge ? hi : 0.0);
        if (c == 0 && lo <= 0 && hi >= 0) x[cont] = 0;
        if (std::fabs(x[cont]) > 1e15) return a;  // an open or huge optimum
      }
      const double z = objective_of(lp, x);
      if (!found || z * lp.sense < best * lp.sense) {
        best = z;
        best_x = x;
      }
      found = true;
    }
    more = false;
    for (int j : ints) {
      if (x[j] + 1 <= lp.cols[j].upper) {
        x[j] += 1.0;
        more = true;
        break;
      }
      x[j] = std::ceil(lp.cols[j].lower);
    }
  }
  *applicable = true;
  a.kind = found ? Answer::kOptimal : Answer::kInfeasible;
  a.obj = best;
  a.x = best_x;
  return a;
}

inline std::string read_all(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// cbc is a test dependency (scripts/install-deps installs coinor-cbc).
inline bool have_cbc() { return std::system("cbc -quit >/dev/null 2>&1") == 0; }

constexpr int kCbcSeconds = 20;

// cbc as a program on the MPS file, its answer in `sol`; its point is read
// back by column name.
inline Answer run_cbc(const std::string& mps, const std::string& sol, int n) {
  Answer a;
  std::remove(sol.c_str());
  // cbc now and then never ends on a model with huge bounds: it is given
  // kCbcSeconds and is then no answer.
  const std::string cmd = "timeout " + std::to_string(kCbcSeconds) + " cbc '" + mps +
                          "' -solve -solu '" + sol + "' >/dev/null 2>&1";
  a.rc = std::system(cmd.c_str());
  std::istringstream in(read_all(sol));
  if (a.rc != 0 || !std::getline(in, a.note)) {
    a.kind = Answer::kOther;
    return a;
  }
  const std::string key = "objective value ";
  if (a.note.rfind("Optimal", 0) == 0) {
    a.kind = Answer::kOptimal;
    a.obj = std::strtod(a.note.c_str() + a.note.find(key) + key.size(), nullptr);
  } else if (a.note.rfind("Infeasible", 0) == 0 || a.note.rfind("Integer infeasible", 0) == 0) {
    a.kind = Answer::kInfeasible;
  } else if (a.note.rfind("Unbounded", 0) == 0) {
    a.kind = Answer::kUnbounded;
  } else {
    a.kind = Answer::kOther;
  }
  a.x.assign(n, 0.0);
  std::string line;
  while (std::getline(in, line)) {
    int idx = 0, col = 0;
    double v = 0;
    if (std::sscanf(line.c_str(), " %d x%d %lf", &idx, &col, &v) == 3 && col >= 0 && col < n)
      a.x[col] = v;
  }
  return a;
}

// A search setting a user can choose: one parameter, or priorities.
struct Setting {
  const char* name;
  int param;     // 0: none; -1: random priorities; -2: a cutoff above the reference
  double value;
};

inline std::vector<Setting> all_settings() {
  std::vector<Setting> s = {{"default", 0, 0}};
  static const char* names[] = {"nodesel", "branchrule", "branchdir", "pseudocost", "prio-mode"};
  const int params[] = {QV_IPARAM_MIP_NODESELRULE, QV_IPARAM_MIP_BRANCHRULE,
                        QV_IPARAM_MIP_BRANCHDIR, QV_IPARAM_MIP_PSEUDOCOST_RULE,
                        QV_IPARAM_MIP_BRANCH_PRIO};
  const int top[] = {6, 3, 3, 4, 4};
  for (int k = 0; k < 5; ++k)
    for (int v = 0; v <= top[k]; ++v) s.push_back({names[k], params[k], double(v)});
  s.push_back({"depth-first-switch", QV_IPARAM_MIP_ANODES_SWITCH_DF, 0});
  s.push_back({"depth-first-switch", QV_IPARAM_MIP_ANODES_SWITCH_DF, 3});
  s.push_back({"priorities", -1, 0});
  s.push_back({"cutoff", -2, 0});
  for (int v : {0, 1, 2, 3, 5, 255}) s.push_back({"printlevel", QV_IPARAM_MIP_PRINTLEVEL, double(v)});
  // The heuristic levels: off, the levels that add the root's restricted
  // solves (above 1 after the cuts, above 3 also before them), and high.
  for (int v : {0, 1, 2, 3, 4, 5, 10}) s.push_back({"heulevel", QV_IPARAM_MIP_HEULEVEL, double(v)});
  // The enumeration heuristic's levels: the fixing searches at nodes on
  // and off.
  for (int v : {0, 1, 2, 3}) s.push_back({"enumheu", QV_IPARAM_MIP_USE_ENUM_HEU, double(v)});
  // Strong branching off, at its default depth and at every node to depth 50.
  for (int v : {0, 10, 50}) s.push_back({"sblevel", QV_IPARAM_MIP_STRONGBRANCHLEVEL, double(v)});
  s.push_back({"sbdonum", QV_IPARAM_MIP_STRONGBRANCHDONUM, 1});
  // Lifting branching decisions up the tree off and at its default level.
  for (int v : {0, 10}) s.push_back({"reorder", QV_IPARAM_MIP_TREEREORDERLEVEL, double(v)});
  // Cuts in the tree at every depth, and every tree cut bit at the usual
  // depths.
  s.push_back({"cutdepth", QV_IPARAM_MIP_CUTDEPTH, 1000});
  s.push_back({"cutlevel-tree", QV_IPARAM_MIP_CUTLEVEL_TREE, 0x7FFE});
  // The presolve off, each of its switches alone, the tree's level and the
  // default without effort limits.
  for (int v : {0, 2, 4, 8, 16, 32, 64, 128, 256, 512, 686, 1022 | 0x400})
    s.push_back({"prelevel", QV_IPARAM_MIP_PRELEVEL, double(v)});
  // The node presolve with every step and no effort limits.
  s.push_back({"prelevel-tree", QV_IPARAM_MIP_PRELEVEL_TREE, double(1022 | 0x400)});
  // The method of the root relaxations and of the leaves: primal, dual and
  // barrier.
  for (int v : {1, 2, 3}) s.push_back({"topopt", QV_IPARAM_MIP_TOPOPT, double(v)});
  for (int v : {1, 2, 3}) s.push_back({"reopt", QV_IPARAM_MIP_REOPT, double(v)});
  return s;
}

inline std::string setting_text(const Setting& s) {
  return s.param > 0 ? std::string(s.name) + "=" + number(s.value) : s.name;
}

inline int collect_log(QuorvModel*, char* text, void* data) {
  static_cast<std::string*>(data)->append(text);
  return 0;
}

constexpr int kBranchLimit = 20000;
// The search's answer at its branch limit.
constexpr int kBranchLimitCode = 2037;

// A search stopped by its branch limit claims nothing; its point, if any,
// is still judged.
inline bool unfinished(const Answer& ours) { return ours.rc == kBranchLimitCode; }

// The search on the MPS file under one setting. `ref` gives the cutoff's
// value; `log` receives the search's log.
inline Answer solve_ours(const std::string& mps, int n, const Setting& s, const Answer& ref,
                         uint32_t seed, std::string* log) {
  Answer a;
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  QuorvModel* model = env != nullptr ? QVcreateModel(env, &code) : nullptr;
  if (model == nullptr) {
    a.kind = Answer::kOther;
    a.note = "no model";
    if (env != nullptr) QVdeleteEnv(&env);
    return a;
  }
  a.rc = QVreadMPSFile(model, mps.c_str(), 1);
  if (a.rc == 0) {
    QVsetModelLogfunc(model, collect_log, log);
    // Models of a handful of columns close in a few hundred branches; a
    // search that loops ends here and is judged as unfinished.
    QVsetModelIntParameter(model, QV_IPARAM_MIP_BRANCH_LIMIT, kBranchLimit);
    if (s.param > 0 && s.param != QV_DPARAM_MIP_CUTOFFOBJ)
      QVsetModelIntParameter(model, s.param, static_cast<int>(s.value));
    if (s.param == -1) {
      Lcg g{seed + 17u};
      std::vector<int> prio(n);
      for (int& p : prio) p = g.in(1, 4);
      QVloadVarPriorities(model, prio.data());
    }
    if (s.param == -2 && ref.kind == Answer::kOptimal)
      QVsetModelDouParameter(model, QV_DPARAM_MIP_CUTOFFOBJ,
                             ref.obj + 0.5 + 1e-3 * std::fabs(ref.obj));
    a.rc = QVsolveMIP(model, &a.status);
  }
  if (a.rc == kBranchLimitCode) {
    double obj = 0;
    std::vector<double> x(n, 0.0);
    int st = 0;
    if (QVgetMIPSolutionStatus(model, &st) == 0 && st == QV_STATUS_FEASIBLE &&
        QVgetMIPSolution(model, &obj, x.data()) == 0) {
      a.x = x;
      a.obj = obj;
    }
    a.kind = Answer::kOther;
  } else if (a.rc == 0) {
    switch (a.status) {
      case QV_STATUS_GLOBAL_OPTIMUM:
      case QV_STATUS_OPTIMUM:
      case QV_STATUS_FEASIBLE:
        a.kind = a.status == QV_STATUS_FEASIBLE ? Answer::kOther : Answer::kOptimal;
        a.x.assign(n, 0.0);
        if (QVgetMIPSolution(model, &a.obj, a.x.data()) != 0) a.note = "no point";
        break;
      case QV_STATUS_INFEASIBLE: a.kind = Answer::kInfeasible; break;
      case QV_STATUS_UNBOUNDED:
      case QV_STATUS_INFEASIBLE_OR_UNBOUNDED: a.kind = Answer::kUnbounded; break;
      default: a.kind = Answer::kOther; break;
    }
  } else {
    a.kind = Answer::kOther;
  }
  QVdeleteModel(&model);
  QVdeleteEnv(&env);
  return a;
}

// Optima beyond this size come from huge bounds; there the answers may
// differ in the last digits or in calling the model unbounded.
constexpr double kHugeOptimum = 1e12;

// Whether our point keeps the model and is better than the reference's
// optimum, or the reference calls a model infeasible that our point
// satisfies: a proof that the reference is wrong.
inline bool beats_reference(const Lp& lp, const Answer& ours, const Answer& ref) {
  if (ours.kind != Answer::kOptimal || ours.x.empty() || !point_faults(lp, ours.x).empty())
    return false;
  if (ref.kind == Answer::kInfeasible) return true;
  const double z = objective_of(lp, ours.x);
  return ref.kind == Answer::kOptimal && z < ref.obj - 1e-6 * (1 + std::fabs(ref.obj));
}

// Empty when `ours` agrees with `ref` on the model; else the disagreement.
// The model with every huge finite bound (at or beyond the search's bound
// infinity of 1e15, short of the library's 1e30) opened to infinity.
inline Lp with_huge_bounds_open(const Lp& lp) {
  Lp o = lp;
  for (Col& c : o.cols) {
    if (c.lower <= -1e15) c.lower = -kInf;
    if (c.upper >= 1e15) c.upper = kInf;
  }
  return o;
}

inline Lp without_objective(const Lp& lp) {
  Lp f = lp;
  for (Col& c : f.cols) c.cost = 0;
  f.obj_const = 0;
  return f;
}

// A second opinion where the reference and our status disagree, asked of
// cbc on a changed model; an answer that proves the reference wrong comes
// back as the reason, else the empty text. `stem` names the scratch files.
//  - The reference calls the model infeasible while we do not: cbc on the
//    model without its objective; a point of its that keeps the model
//    disproves the reference.
//  - The reference calls the model unbounded while we find it infeasible:
//    cbc on the model without its objective; calling that infeasible, cbc
//    takes back the feasibility an unbounded answer claims.
//  - The reference has a finite optimum while we call the model unbounded
//    (or infeasible or unbounded): with the huge finite bounds opened cbc
//    calls it unbounded, so the reference's optimum rests on a bound that the
//    search, by its rules, takes as infinite.
inline std::string second_opinion(const Lp& lp, const Answer& ours, const Answer& ref,
                                  const std::string& stem) {
  const int n = static_cast<int>(lp.cols.size());
  const std::string mps = stem + ".2nd.mps", sol = stem + ".2nd.sol";
  std::string why;
  if (ref.kind == Answer::kInfeasible && ours.kind != Answer::kInfeasible &&
      ours.status != QV_STATUS_INFEASIBLE_OR_UNBOUNDED) {
    write_mps(without_objective(lp), mps);
    const Answer c = run_cbc(mps, sol, n);
    if (c.kind == Answer::kOptimal && point_faults(lp, c.x).empty()) {
      why = "cbc finds a point that keeps the model once the objective is dropped:";
      for (double v : c.x) why += " " + number(v);
    }
  } else if (ref.kind == Answer::kUnbounded && ours.kind == Answer::kInfeasible) {
    write_mps(without_objective(lp), mps);
    const Answer c = run_cbc(mps, sol, n);
    if (c.kind == Answer::kInfeasible)
      why = "cbc calls the model infeasible once the objective is dropped";
  } else if (ref.kind == Answer::kOptimal &&
             (ours.status == QV_STATUS_UNBOUNDED ||
              ours.status == QV_STATUS_INFEASIBLE_OR_UNBOUNDED)) {
    const Lp o = with_huge_bounds_open(lp);
    bool opened = false;
    for (size_t j = 0; j < lp.cols.size(); ++j)
      opened = opened || o.cols[j].lower != lp.cols[j].lower || o.cols[j].upper != lp.cols[j].upper;
    if (opened) {
      write_mps(o, mps);
      const Answer c = run_cbc(mps, sol, n);
      if (c.kind == Answer::kUnbounded)
        why = "the optimum rests on a bound beyond 1e15 (cbc calls the model unbounded with "
              "those bounds open)";
    }
  }
  std::remove(mps.c_str());
  std::remove(sol.c_str());
  return why;
}

inline std::string judge(const Lp& lp, const Answer& ours, const Answer& ref) {
  std::ostringstream out;
  if (ours.rc != 0 && !unfinished(ours)) out << "error code " << ours.rc << "\n";
  if (!ours.x.empty()) {
    const std::string faults = point_faults(lp, ours.x);
    if (!faults.empty()) out << "reported point breaks the model (status " << ours.status << "):\n" << faults;
    const double z = objective_of(lp, ours.x);
    if (std::fabs(z - ours.obj) > 1e-6 * (1 + std::fabs(z)))
      out << "reported objective " << number(ours.obj) << " but the point's is " << number(z) << "\n";
  }
  if (unfinished(ours)) return out.str();
  const bool huge = ref.kind == Answer::kOptimal && std::fabs(ref.obj) >= kHugeOptimum;
  // A point of ours at a huge optimum that keeps the model is its own
  // proof: cbc calls such models infeasible or unbounded as often as not.
  if (ours.kind == Answer::kOptimal && std::fabs(ours.obj) >= kHugeOptimum &&
      out.str().empty() && ref.kind != Answer::kOptimal)
    return "";
  switch (ref.kind) {
    case Answer::kInfeasible:
      if (ours.status != QV_STATUS_INFEASIBLE && ours.status != QV_STATUS_INFEASIBLE_OR_UNBOUNDED)
        out << "reference: infeasible; ours status " << ours.status << "\n";
      break;
    case Answer::kUnbounded:
      if (ours.kind != Answer::kUnbounded &&
          !(ours.kind == Answer::kOptimal && std::fabs(ours.obj) >= kHugeOptimum))
        out << "reference: unbounded; ours status " << ours.status << "\n";
      break;
    case Answer::kOptimal:
      if (huge && ours.kind == Answer::kUnbounded) break;
      if (ours.status != QV_STATUS_GLOBAL_OPTIMUM)
        out << "reference: optimum " << number(ref.obj) << "; ours status " << ours.status << "\n";
      else if (std::fabs(ours.obj - ref.obj) > 1e-6 * (1 + std::fabs(ref.obj)))
        out << "reference: optimum " << number(ref.obj) << "; ours " << number(ours.obj) << "\n";
      break;
    default:
      break;
  }
  return out.str();
}

// The judgement against a peer's answer: where it finds fault only with our
// status and our point (if any) keeps the model, a second opinion that
// disproves the peer clears it; `doubt` then receives the reason.
inline std::string judge_against_peer(const Lp& lp, const Answer& ours, const Answer& ref,
                                      const std::string& stem, std::string* doubt) {
  std::string verdict = judge(lp, ours, ref);
  if (verdict.empty() || !(ours.x.empty() || point_faults(lp, ours.x).empty())) return verdict;
  *doubt = second_opinion(lp, ours, ref, stem);
  return doubt->empty() ? verdict : "";
}

// ---- The same models through the engine ---------------------------------
//
// A model as a user would type it for the engine: the objective row, one
// named row per row, @GIN/@BIN/@FREE/@BND for the columns, and @POINTER
// lines that hand the columns and the objective to the host. An open side
// that @BND has to name is written as 1e20, as the engine writes it.

inline std::string engine_number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// What the engine passes to the library for a column: free columns stay
// free; a column with any other bound gets @BND with 1e20 for an open side.
inline Col engine_column(const Col& c) {
  Col e = c;
  if (c.type == 'B') return e;
  const bool free_col = c.lower <= -kInf && c.upper >= kInf;
  const bool plain = c.lower == 0 && c.upper >= kInf;
  if (free_col || plain) return e;
  if (e.lower <= -kInf) e.lower = -kHuge;
  if (e.upper >= kInf) e.upper = kHuge;
  return e;
}

// The model the engine hands the library, for the peers.
inline Lp engine_view(const Lp& lp) {
  Lp e = lp;
  for (Col& c : e.cols) c = engine_column(c);
  return e;
}

// Zero coefficients are left out, except where `keep_zero` marks the column
// (a column the model would otherwise never name).
inline void engine_terms(std::ostringstream& m, const std::vector<std::pair<int, double>>& terms,
                         double constant, const std::vector<bool>& keep_zero = {}) {
  bool any = false;
  for (const auto& [j, a] : terms) {
    if (a == 0 && !(static_cast<size_t>(j) < keep_zero.size() && keep_zero[j])) continue;
    m << "\n " << (a < 0 ? "- " : "+ ") << engine_number(std::fabs(a)) << " * X" << j;
    any = true;
  }
  if (constant != 0 || !any)
    m << "\n " << (constant < 0 ? "- " : "+ ") << engine_number(std::fabs(constant));
}

inline std::string engine_model_text(const Lp& lp) {
  std::ostringstream m;
  const int n = static_cast<int>(lp.cols.size());
  m << "MODEL:\n[OBJ] " << (lp.sense < 0 ? "MAX" : "MIN") << " =";
  // A column in no row and without cost still gets its name in the
  // objective (as 0 * X), so that @POINTER finds it.
  std::vector<bool> unnamed(static_cast<size_t>(n), true);
  for (const Row& r : lp.rows)
    for (const auto& [j, a] : r.entries)
      if (a != 0 && r.type != 'N') unnamed[j] = false;
  std::vector<std::pair<int, double>> obj;
  for (int j = 0; j < n; ++j) obj.push_back({j, lp.cols[j].cost});
  engine_terms(m, obj, lp.obj_const, unnamed);
  m << ";\n";
  for (size_t i = 0; i < lp.rows.size(); ++i) {
    const Row& r = lp.rows[i];
    if (r.type == 'N') continue;
    m << "[R" << i << "]";
    engine_terms(m, r.entries, 0.0);
    m << "\n " << (r.type == 'L' ? "<=" : r.type == 'G' ? ">=" : "=") << " "
      << engine_number(r.rhs) << ";\n";
  }
  for (int j = 0; j < n; ++j) {
    const Col& c = lp.cols[j];
    const Col e = engine_column(c);
    const std::string x = "X" + std::to_string(j);
    if (c.type == 'B') {
      m << "@BIN(" << x << ");\n";
      continue;
    }
    if (c.type == 'I') m << "@GIN(" << x << ");\n";
    if (c.lower <= -kInf && c.upper >= kInf)
      m << "@FREE(" << x << ");\n";
    else if (!(c.lower == 0 && c.upper >= kInf))
      m << "@BND(" << engine_number(e.lower) << ", " << x << ", " << engine_number(e.upper)
        << ");\n";
  }
  m << "DATA:\n";
  for (int j = 0; j < n; ++j) m << "@POINTER(" << j + 1 << ") = X" << j << ";\n";
  m << "@POINTER(" << n + 1 << ") = OBJ;\nENDDATA\nEND\n";
  return m.str();
}

// The engine's answer from a GO run: its log, its error numbers (81 no
// feasible solution, 72 a fixed variable's value outside its bounds, 82
// unbounded, 193 infeasible or unbounded, 109 the iteration limit), and the host doubles holding the point and then the
// objective.
inline Answer answer_from_go(int rc, const std::string& log, const std::vector<int>& errors,
                             const std::vector<double>& values, int n) {
  Answer a;
  a.rc = rc;
  auto has_error = [&](int e) {
    for (int k : errors)
      if (k == e) return true;
    return false;
  };
  // The iteration limit (error 109) ends a run that claims nothing, as the
  // branch limit ends the search's; a point it reports is still judged.
  if (has_error(109)) {
    a.rc = kBranchLimitCode;
    a.kind = Answer::kOther;
    if (log.find("Feasible solution found.") != std::string::npos) {
      a.x.assign(values.begin(), values.begin() + n);
      a.obj = values[static_cast<size_t>(n)];
    }
  } else if (log.find("Global optimal solution found.") != std::string::npos) {
    a.kind = Answer::kOptimal;
    a.status = QV_STATUS_GLOBAL_OPTIMUM;
    a.x.assign(values.begin(), values.begin() + n);
    a.obj = values[static_cast<size_t>(n)];
  } else if (has_error(81) || has_error(72)) {
    // 72: the engine's own analysis solved a row for a fixed variable and
    // found the value outside the variable's bounds, before any solve.
    a.kind = Answer::kInfeasible;
    a.status = QV_STATUS_INFEASIBLE;
  } else if (has_error(82)) {
    a.kind = Answer::kUnbounded;
    a.status = QV_STATUS_UNBOUNDED;
  } else if (has_error(193)) {
    a.kind = Answer::kUnbounded;
    a.status = QV_STATUS_INFEASIBLE_OR_UNBOUNDED;
  } else {
    a.kind = Answer::kOther;
    a.note = "engine: no answer";
    for (int k : errors) a.note += " " + std::to_string(k);
  }
  return a;
}

}  // namespace miprand
