// The MIP search side by side with cbc (default, and with cuts, preprocessing
// and heuristics off, which is nearest to our plain search) and glpsol, all
// run in one go:
//   1. the public MIP samples p0033, p0201, p0548 and lseu (tests/data);
//   2. the planner's coal-blend model for every ratio total T = 2 .. 1000
//      with the sample coals: 999 solves in one process, each loaded afresh
//      (the planner's pattern), beside the peers on the same model written
//      as an LP file.
// Our figures: time, branches and LPs of QVsolveMIP; the peers' time is the
// whole program run (start-up included), their node count where they print it.
// Beside them, our MIP presolve: the sizes before and after it, its time, the
// search's root bound and the whole time with it on and off, and the size of
// cbc's preprocessed model.
// For the samples a second table shows the root cuts: our LP bound, the bound
// after the root's cut passes, the share of the root gap they closed
// ((root - LP) / (opt - LP)), the cuts per family and the cut time, beside
// cbc's root bounds by default and with preprocessing and heuristics off (cuts
// only).
// Then the search's features on the samples: strong branching off and on
// (and its cost per solve over the blend loop), the first incumbent with its
// tag beside cbc's first integer solution, the root gap each cut group closes
// alone beside cbc with only Gomory cuts (with the root cut loop's time with
// every family and with the tableau cuts alone, and the simplex iterations
// the cut re-solves take), and the coefficient tightening of
// our presolve beside the rows cbc's preprocessing strengthens.
// The presolve passes on the samples: the rows and columns removed by the
// duplicate-column, duplicate-row, dual, elimination and probing passes
// (from their phase rows in the presolve log), beside cbc by default and with
// its preprocessing off; then a generated assignment-like model with ten
// identical columns per pattern, at 10^3 and 10^4 columns (10^5 with
// --large), to show that grouping duplicates keeps the presolve near linear.
// The GUB passes on the samples: the rows, nonzeros and columns (binaries
// fixed) removed by "spg", "sgc", "sg2" and "sg3", beside the same cbc runs;
// then generated set-partitioning and facility-location models at 10^3 and
// 10^4 rows (10^5 with --large), at the default level and with the GUB bit
// off, to show that these passes scale.
// The root method: each sample and generated wide knapsacks (128 columns per
// row and one) at TOPOPT 1 (the primal simplex) and at TOPOPT 0 (the search's
// choice, which gives wide roots to the barrier), with the time ratio.
//   mip_bench [--quick] [--large]   (--quick: T = 2 .. 100, wide knapsacks
//   up to 4 rows)
#include "blend_lp.h"
#include "mip_assign_model.h"
#include "mip_presolve_log.h"

#include "../examples/tolk_blend_scenario.h"
#include "planner/blend/blendmodel.h"
#include "planner/core/gpublic.h"
#include "quorv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace tolk;

namespace {

using Clock = std::chrono::steady_clock;

// Our time limit on a sample, in seconds.
constexpr int kSampleSeconds = 120;
// The MIP presolve's default level.
constexpr int kPresolveDefault = 1022;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string read_all(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct Result {
  bool ran = false;
  bool solved = false;  // an optimal integer point
  double objective = 0;
  double seconds = 0;
  long nodes = -1;      // branches (ours) or enumerated nodes (cbc); -1 unknown
  long lps = -1;
  long sim_iters = -1;  // ours: QV_IINFO_MIP_SIM_ITER
  int status = -1;
  int processed_rows = -1, processed_cols = -1;  // cbc's preprocessed model
  // Root figures (NaN when not known): the LP bound and the bound after the
  // root's cuts; ours also the cut time and the cuts per family.
  double lp_bound = std::nan("");
  double root_bound = std::nan("");
  double cut_seconds = 0;
  std::vector<std::pair<std::string, int>> cuts;
  // The first integer point: seconds after the start (ours: the log line's
  // arrival; cbc: its own clock), who found it ("(*AH)" tags for ours, the
  // heuristic's name for cbc), its objective and our branches by then.
  double first_seconds = std::nan("");
  std::string first_by;
  double first_value = std::nan("");
  long first_branches = -1;
  double heuristic_seconds = 0;  // ours: QV_DINFO_MIP_HEU_TIME
  int strengthened_rows = -1;    // cbc's preprocessing
};

int collect_log(QuorvModel*, char* text, void* data) {
  static_cast<std::string*>(data)->append(text);
  return 0;
}

// Our log with the time its first incumbent line arrived: an incumbent line
// of the progress table ends in its source tag, "(*AH)", "(*SB)" ...
struct TimedLog {
  Clock::time_point t0 = Clock::now();
  std::string text;
  double first_seconds = std::nan("");
  std::string first_line;
};

int collect_timed_log(QuorvModel*, char* text, void* data) {
  TimedLog* log = static_cast<TimedLog*>(data);
  log->text.append(text);
  if (std::isnan(log->first_seconds) && std::strstr(text, "(*") != nullptr) {
    log->first_seconds = seconds_since(log->t0);
    log->first_line = text;
  }
  return 0;
}

// Reads "branches nodes LPs bound incumbent gap (*TAG)" of an incumbent line.
void read_incumbent_line(const std::string& line, Result* r) {
  long b = 0, nodes = 0, lps = 0;
  double bound = 0, value = 0;
  const size_t at = line.find_first_not_of("\n ");
  if (at == std::string::npos ||
      std::sscanf(line.c_str() + at, "%ld %ld %ld %lf %lf", &b, &nodes, &lps, &bound, &value) != 5)
    return;
  r->first_branches = b;
  r->first_value = value;
  const size_t tag = line.find("(*");
  const size_t end = line.find(')', tag);
  if (tag != std::string::npos && end != std::string::npos)
    r->first_by = line.substr(tag, end - tag + 1);
}

// The cut counts the MIP information items report, by family.
const std::pair<const char*, int> kCutInfos[] = {
    {"gub", QV_IINFO_MIP_GUB_COVER_CUTS},  {"flow", QV_IINFO_MIP_FLOW_COVER_CUTS},
    {"lift", QV_IINFO_MIP_LIFT_CUTS},      {"planloc", QV_IINFO_MIP_PLAN_LOC_CUTS},
    {"disagg", QV_IINFO_MIP_DISAGG_CUTS},  {"knapsur", QV_IINFO_MIP_KNAPSUR_COVER_CUTS},
    {"lattice", QV_IINFO_MIP_LATTICE_CUTS}, {"gomory", QV_IINFO_MIP_GOMORY_CUTS},
    {"coefred", QV_IINFO_MIP_COEF_REDC_CUTS}, {"gcd", QV_IINFO_MIP_GCD_CUTS},
    {"obj", QV_IINFO_MIP_OBJ_CUT},         {"basis", QV_IINFO_MIP_BASIS_CUTS},
    {"cardgub", QV_IINFO_MIP_CARDGUB_CUTS}, {"clique", QV_IINFO_MIP_CLIQUE_CUTS},
    {"contra", QV_IINFO_MIP_CONTRA_CUTS},
};


// Our MIP presolve on one model, read from the solve's log: the sizes before
// and after ("Ori. size" and "New  size" lines; no new line means nothing
// went), the time up to the end of presolve, the first bound of the search
// (its root) and the whole solve.
struct PresolveFigures {
  int rows = -1, cols = -1, new_rows = -1, new_cols = -1;
  double presolve_seconds = 0, root_bound = 0;
  bool has_root = false;
  // The rows and columns each phase removed, from its phase rows, and the
  // presolve's time taken from the arrival of the log lines around it.
  std::map<std::string, PhaseRemoval> passes;
  double timed_presolve_seconds = -1;
  // The "coe" rows of the presolve log: how many calls changed the model and
  // the nonzeros they removed.
  int coe_rows = 0, coe_nonzeros = 0;
  // The "eli" rows: calls that changed the model, and the rows and columns
  // they removed.
  int eli_calls = 0, eli_rows = 0, eli_cols = 0;
  Result solve;
};

// ---------------------------------------------------------------------------
// Ours.

// With root = true the search logs at print level 2, and the LP bound, the
// bound and time of the last cut pass line and the cut counts are read.
Result solve_ours(QuorvModel* model, bool root = false) {
  Result r;
  std::string log;
  if (root) {
    QVsetModelLogfunc(model, collect_log, &log);
    QVsetModelIntParameter(model, QV_IPARAM_MIP_PRINTLEVEL, 2);
  }
  const auto t0 = Clock::now();
  const int rc = QVsolveMIP(model, &r.status);
  if (root) {
    double v = 0;
    const size_t lp = log.find("Initial continuous objective:");
    if (lp != std::string::npos && std::sscanf(log.c_str() + lp, "Initial continuous objective: %lf", &v) == 1)
      r.lp_bound = r.root_bound = v;
    const size_t pass = log.rfind(" CUT PASS=");
    double secs = 0;
    if (pass != std::string::npos) {
      const char* at = log.c_str() + pass;
      const char* t = std::strstr(at, "CTIME=");
      const char* b = std::strstr(at, "BEST BOUND=");
      if (t != nullptr && std::sscanf(t, "CTIME=%lf", &secs) == 1) r.cut_seconds = secs;
      if (b != nullptr && std::sscanf(b, "BEST BOUND=%lf", &v) == 1) r.root_bound = v;
    }
    for (const auto& info : kCutInfos) {
      int count = 0;
      if (QVgetInfo(model, info.second, &count) == 0 && count > 0) r.cuts.push_back({info.first, count});
    }
    QVsetModelLogfunc(model, nullptr, nullptr);
  }
  r.seconds = seconds_since(t0);
  r.ran = true;
  // A stopped search (time limit) shows its code as a negative status.
  if (rc != 0) r.status = -rc;
  int branches = 0, lps = 0, iters = 0;
  QVgetInfo(model, QV_IINFO_MIP_BRANCHCOUNT, &branches);
  QVgetInfo(model, QV_IINFO_MIP_LPCOUNT, &lps);
  if (QVgetInfo(model, QV_IINFO_MIP_SIM_ITER, &iters) == 0) r.sim_iters = iters;
  r.nodes = branches;
  r.lps = lps;
  if (rc == 0 && r.status == QV_STATUS_GLOBAL_OPTIMUM) {
    r.solved = true;
    QVgetInfo(model, QV_DINFO_MIP_OBJ, &r.objective);
  }
  return r;
}

// ---------------------------------------------------------------------------
// The peers, as programs.

// plain: cuts, preprocessing and heuristics off; cuts_only: preprocessing
// and heuristics off.
// options: other cbc options in place of those.
Result run_cbc(const std::string& file, const std::string& dir, bool plain,
               bool cuts_only = false, const std::string& options = "") {
  Result r;
  const std::string sol = dir + "/cbc.sol", out = dir + "/cbc.out";
  std::remove(sol.c_str());
  const std::string opts = !options.empty() ? " " + options
                           : plain          ? " -cuts off -preprocess off -heuristics off"
                           : cuts_only      ? " -preprocess off -heuristics off"
                                            : "";
  const auto t0 = Clock::now();
  const int rc = std::system(("cbc '" + file + "'" + opts + " -solve -solu '" + sol + "' >'" +
                              out + "' 2>&1")
                                 .c_str());
  r.seconds = seconds_since(t0);
  if (rc != 0) return r;
  r.ran = true;
  double obj = 0;
  if (std::sscanf(read_all(sol).c_str(), "Optimal - objective value %lf", &obj) == 1) {
    r.solved = true;
    r.objective = obj;
  }
  std::istringstream log(read_all(out));
  std::string line;
  while (std::getline(log, line)) {
    long v = 0;
    if (std::sscanf(line.c_str(), "Enumerated nodes: %ld", &v) == 1) r.nodes = v;
    const size_t at = line.find("processed model has ");
    if (at != std::string::npos)
      std::sscanf(line.c_str() + at, "processed model has %d rows, %d columns", &r.processed_rows,
                  &r.processed_cols);
    double a = 0, b = 0;
    const size_t c = line.find("Continuous objective value is ");
    if (c != std::string::npos && std::sscanf(line.c_str() + c, "Continuous objective value is %lf", &a) == 1)
      r.lp_bound = a;
    // "Integer solution of 3089 found by DiveCoefficient after 0 iterations
    // and 0 nodes (0.01 seconds)"; the search's own finds say "found after".
    const size_t is = line.find("Integer solution of ");
    if (is != std::string::npos && std::isnan(r.first_seconds)) {
      const char* at = line.c_str() + is;
      char by[64] = "search";
      if (std::sscanf(at, "Integer solution of %lf found by %63s", &a, by) >= 1) {
        r.first_value = a;
        r.first_by = by;
        const char* open = std::strrchr(at, '(');
        if (open != nullptr && std::sscanf(open, "(%lf seconds)", &b) == 1) r.first_seconds = b;
      }
    }
    const size_t sr = line.find(" strengthened rows");
    if (sr != std::string::npos) {
      // "... tightened bounds, 3 strengthened rows, 0 substitutions"
      size_t k2 = line.rfind(',', sr);
      int n = 0;
      if (k2 != std::string::npos && std::sscanf(line.c_str() + k2 + 1, "%d", &n) == 1)
        r.strengthened_rows = n;
    }
    const size_t k = line.find("changed objective from ");
    if (k != std::string::npos &&
        std::sscanf(line.c_str() + k, "changed objective from %lf to %lf", &a, &b) == 2)
      r.root_bound = b;
  }
  if (std::isnan(r.root_bound)) r.root_bound = r.lp_bound;
  return r;
}

// Solves with the MIP presolve at `level` (0: off) and reads its figures
// from the log.
PresolveFigures presolve_figures(QuorvModel* model, int level) {
  PresolveFigures f;
  TimedPresolveLog timed;
  QVsetModelLogfunc(model, collect_timed_presolve_log, &timed);
  QVsetModelIntParameter(model, QV_IPARAM_MIP_PRINTLEVEL, 1);
  QVsetModelIntParameter(model, QV_IPARAM_MIP_PREPRINTLEVEL, 1);
  QVsetModelIntParameter(model, QV_IPARAM_MIP_PRELEVEL, level);
  timed.t0 = Clock::now();
  f.solve = solve_ours(model);
  QVsetModelLogfunc(model, nullptr, nullptr);
  const std::string& log = timed.text;
  f.passes = presolve_removals(log);
  f.timed_presolve_seconds = timed.presolve_seconds();
  std::istringstream in(log);
  std::string line;
  bool table = false;
  int last_nonzeros = -1, last_rows = -1, last_cols = -1;
  while (std::getline(in, line)) {
    int m = 0, n = 0;
    char phase[8] = "";
    int pr = 0, pc = 0, pnz = 0;
    if (std::sscanf(line.c_str(), " %7s %d %d %d", phase, &pr, &pc, &pnz) == 4) {
      if (std::strcmp(phase, "coe") == 0 && last_nonzeros >= 0) {
        ++f.coe_rows;
        f.coe_nonzeros += last_nonzeros - pnz;
      }
      if (std::strcmp(phase, "eli") == 0 && last_rows >= 0) {
        ++f.eli_calls;
        f.eli_rows += last_rows - pr;
        f.eli_cols += last_cols - pc;
      }
      last_nonzeros = pnz;
      last_rows = pr;
      last_cols = pc;
    }
    if (std::sscanf(line.c_str(), "Ori. size (m, n, nz,  nip): %d, %d", &m, &n) == 2) {
      f.rows = f.new_rows = m;
      f.cols = f.new_cols = n;
    } else if (std::sscanf(line.c_str(), "New  size (m, n, nz,  nip): %d, %d", &m, &n) == 2) {
      f.new_rows = m;
      f.new_cols = n;
    } else if (line.find("solved to optimality in MIP presolve") != std::string::npos) {
      f.new_rows = f.new_cols = 0;
    }
    double t = 0;
    if (std::sscanf(line.c_str(), "Time Consumed in probing: %lf", &t) == 1) f.presolve_seconds = t;
    if (line.find("#BRANCHs") != std::string::npos) {
      table = true;
      continue;
    }
    long b = 0, nodes = 0, lps = 0;
    double bound = 0;
    if (table && !f.has_root &&
        std::sscanf(line.c_str(), " %ld %ld %ld %lf", &b, &nodes, &lps, &bound) == 4) {
      f.root_bound = bound;
      f.has_root = true;
    }
  }
  return f;
}

double ratio(double ours, double theirs);

std::string size_text(int rows, int cols) {
  return rows < 0 ? "-" : std::to_string(rows) + "x" + std::to_string(cols);
}

void print_presolve_header() {
  std::printf("%-8s | %10s %10s %8s %14s %9s | %14s %9s | %10s | %s\n", "model", "ori size",
              "new size", "pre s", "root bound", "total s", "root (off)", "total s",
              "cbc prep", "on/off");
}

void print_presolve_row(const std::string& name, const PresolveFigures& on,
                        const PresolveFigures& off, const Result& cbc) {
  char root_on[32] = "-", root_off[32] = "-";
  if (on.has_root) std::snprintf(root_on, sizeof root_on, "%.6g", on.root_bound);
  if (off.has_root) std::snprintf(root_off, sizeof root_off, "%.6g", off.root_bound);
  std::printf("%-8s | %10s %10s %8.3f %14s %9.3f | %14s %9.3f | %10s | %.2f\n", name.c_str(),
              size_text(on.rows, on.cols).c_str(), size_text(on.new_rows, on.new_cols).c_str(),
              on.presolve_seconds, root_on, on.solve.seconds, root_off, off.solve.seconds,
              size_text(cbc.processed_rows, cbc.processed_cols).c_str(),
              ratio(on.solve.seconds, off.solve.seconds));
}

Result run_glpsol(const std::string& file, const std::string& dir, bool mps) {
  Result r;
  const std::string sol = dir + "/glpsol.sol";
  std::remove(sol.c_str());
  const std::string format = mps ? " --mps '" : " --lp '";
  const auto t0 = Clock::now();
  const int rc =
      std::system(("glpsol" + format + file + "' -w '" + sol + "' >/dev/null 2>&1").c_str());
  r.seconds = seconds_since(t0);
  if (rc != 0) return r;
  r.ran = true;
  std::istringstream in(read_all(sol));
  std::string line;
  while (std::getline(in, line)) {
    int rows, cols;
    char status;
    double obj;
    if (std::sscanf(line.c_str(), "s mip %d %d %c %lf", &rows, &cols, &status, &obj) == 4) {
      r.solved = status == 'o';
      r.objective = obj;
    }
  }
  return r;
}

bool same(const Result& a, const Result& b) {
  return a.solved == b.solved &&
         (!a.solved || std::fabs(a.objective - b.objective) <=
                           1e-6 * std::max(1.0, std::fabs(a.objective)));
}

std::string objective_text(const Result& r) {
  char buf[48];
  if (r.solved)
    std::snprintf(buf, sizeof buf, "%.2f", r.objective);
  else if (!r.ran)
    std::snprintf(buf, sizeof buf, "error");
  else
    std::snprintf(buf, sizeof buf, "st %d", r.status);
  return buf;
}

std::string count_text(long v) { return v < 0 ? "-" : std::to_string(v); }

double ratio(double ours, double theirs) { return theirs > 0 ? ours / theirs : 0.0; }

// ---------------------------------------------------------------------------
// The blend model: the planner's text loaded into a library model.

struct Parsed {
  std::vector<std::string> names;
  std::map<std::string, int> index;
  std::vector<double> cost;
  std::vector<std::vector<std::pair<int, double>>> rows;
  std::vector<char> types;
  std::vector<double> rhs;
  std::vector<char> integer;
};

int column_of(Parsed* p, const std::string& name) {
  auto it = p->index.find(name);
  if (it != p->index.end()) return it->second;
  const int j = static_cast<int>(p->names.size());
  p->index[name] = j;
  p->names.push_back(name);
  p->cost.push_back(0.0);
  p->integer.push_back(0);
  return j;
}

// The same statements blendlp::ToLp reads; false when a line is not understood.
bool parse_blend(const std::string& model, Parsed* p) {
  std::vector<std::string> statements;
  std::string pending, line;
  std::stringstream in(model);
  while (std::getline(in, line)) {
    line = blendlp::Trim(line);
    if (line.empty()) continue;
    pending += line;
    if (pending.back() == '+') continue;
    statements.push_back(pending);
    pending.clear();
  }
  bool in_data = false;
  for (std::string s : statements) {
    if (s == "model:" || s == "end") continue;
    if (s == "data:") { in_data = true; continue; }
    if (s == "enddata") { in_data = false; continue; }
    if (in_data) continue;
    if (s.back() == ';') s.pop_back();
    if (s.rfind("@gin(", 0) == 0) {
      p->integer[column_of(p, s.substr(5, s.size() - 6))] = 1;
      continue;
    }
    if (s.rfind("[rObj] min=", 0) == 0) {
      for (const blendlp::Term& t : blendlp::Sum(s.substr(11)))
        if (!t.var.empty()) p->cost[column_of(p, t.var)] += t.coef;
      continue;
    }
    const size_t op = s.find_first_of("<>=");
    if (op == std::string::npos) return false;
    std::vector<std::pair<int, double>> row;
    for (const blendlp::Term& t : blendlp::Sum(s.substr(0, op))) {
      if (t.var.empty()) return false;
      row.push_back({column_of(p, t.var), t.coef});
    }
    p->rows.push_back(row);
    p->types.push_back(s[op] == '<' ? 'L' : s[op] == '>' ? 'G' : 'E');
    p->rhs.push_back(blendlp::Product(s.substr(op + 1)).coef);
  }
  return true;
}

int load_parsed(QuorvModel* model, const Parsed& p) {
  const int n = static_cast<int>(p.names.size()), m = static_cast<int>(p.rows.size());
  std::vector<std::vector<std::pair<int, double>>> bycol(n);
  for (int i = 0; i < m; ++i)
    for (const auto& e : p.rows[i]) bycol[e.first].push_back({i, e.second});
  std::vector<int> start(n + 1), len(n), idx;
  std::vector<double> val, lo(n, 0.0), up(n, 1e30);
  for (int j = 0; j < n; ++j) {
    start[j] = static_cast<int>(idx.size());
    for (const auto& e : bycol[j]) {
      idx.push_back(e.first);
      val.push_back(e.second);
    }
    len[j] = static_cast<int>(bycol[j].size());
  }
  start[n] = static_cast<int>(idx.size());
  std::vector<double> cost = p.cost, rhs = p.rhs;
  std::vector<char> types = p.types;
  int rc = QVloadLPData(model, m, n, 1, 0.0, cost.data(), rhs.data(), types.data(), start[n],
                        start.data(), len.data(), val.data(), idx.data(), lo.data(), up.data());
  if (rc != 0) return rc;
  std::vector<char> vt(n);
  for (int j = 0; j < n; ++j) vt[j] = p.integer[j] ? 'I' : 'C';
  return QVloadVarType(model, vt.data());
}

void print_row_header() {
  std::printf("%-8s | %12s %9s %7s %7s | %12s %9s %7s | %12s %9s %7s | %12s %9s | %s\n", "model",
              "ours obj", "ours s", "branch", "LPs", "cbc obj", "cbc s", "nodes", "cbc-plain",
              "plain s", "nodes", "glpsol obj", "glpsol s", "agree");
}

void print_row(const std::string& name, const Result& o, const Result& c, const Result& cp,
               const Result& g, bool agree) {
  std::printf("%-8s | %12s %9.4f %7s %7s | %12s %9.4f %7s | %12s %9.4f %7s | %12s %9.4f | %s\n",
              name.c_str(), objective_text(o).c_str(), o.seconds, count_text(o.nodes).c_str(),
              count_text(o.lps).c_str(), objective_text(c).c_str(), c.seconds,
              count_text(c.nodes).c_str(), objective_text(cp).c_str(), cp.seconds,
              count_text(cp.nodes).c_str(), objective_text(g).c_str(), g.seconds,
              agree ? "yes" : "NO");
}

std::string bound_text(double v) {
  char buf[32];
  if (std::isnan(v)) return "-";
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// (root - LP) / (opt - LP) in percent.
std::string closed_text(double lp, double root, double opt) {
  char buf[32];
  if (std::isnan(lp) || std::isnan(root) || std::fabs(opt - lp) < 1e-9) return "-";
  std::snprintf(buf, sizeof buf, "%.1f%%", 100.0 * (root - lp) / (opt - lp));
  return buf;
}

void print_root_header() {
  std::printf("%-8s | %11s %11s %7s %6s %8s %7s | %11s %7s %8s | %11s %7s %8s | %s\n", "model",
              "LP bound", "root", "closed", "cut s", "ours s", "branch", "cbc root", "closed",
              "cbc s", "cuts-only", "closed", "c-o s", "our cuts by family");
}

void print_root_row(const std::string& name, const Result& o, const Result& c,
                    const Result& co) {
  const double opt = c.solved ? c.objective : o.objective;
  std::string fam;
  for (const auto& f : o.cuts) fam += (fam.empty() ? "" : " ") + f.first + "=" + std::to_string(f.second);
  std::printf("%-8s | %11s %11s %7s %6.2f %8.3f %7s | %11s %7s %8.3f | %11s %7s %8.3f | %s\n",
              name.c_str(), bound_text(o.lp_bound).c_str(), bound_text(o.root_bound).c_str(),
              closed_text(o.lp_bound, o.root_bound, opt).c_str(), o.cut_seconds, o.seconds,
              count_text(o.nodes).c_str(), bound_text(c.root_bound).c_str(),
              closed_text(c.lp_bound, c.root_bound, opt).c_str(), c.seconds,
              bound_text(co.root_bound).c_str(),
              closed_text(co.lp_bound, co.root_bound, opt).c_str(), co.seconds,
              fam.empty() ? "-" : fam.c_str());
}

// Cuts per family as "name=count", each count taken less the same family's
// count in `less` (none when not positive).
std::string family_text(const Result& r, const Result* less = nullptr) {
  std::string fam;
  for (const auto& f : r.cuts) {
    int v = f.second;
    if (less != nullptr)
      for (const auto& g : less->cuts)
        if (g.first == f.first) v -= g.second;
    if (v > 0) fam += (fam.empty() ? "" : " ") + f.first + "=" + std::to_string(v);
  }
  return fam.empty() ? "-" : fam;
}

// One of our solves of a sample with parameters set: time, branches, LPs,
// the first incumbent and the heuristics' time; with root = true the root
// figures of solve_ours instead of the first incumbent.
Result solve_sample(QuorvEnv* env, const std::string& path,
                    const std::vector<std::pair<int, int>>& params, bool root = false) {
  int code = 0;
  Result r;
  QuorvModel* model = QVcreateModel(env, &code);
  QVsetModelIntParameter(model, QV_IPARAM_MIP_TIMLIM, kSampleSeconds);
  if (QVreadMPSFile(model, path.c_str(), 1) == 0) {
    for (const auto& p : params) QVsetModelIntParameter(model, p.first, p.second);
    if (root) {
      r = solve_ours(model, true);
    } else {
      TimedLog log;
      QVsetModelLogfunc(model, collect_timed_log, &log);
      QVsetModelIntParameter(model, QV_IPARAM_MIP_PRINTLEVEL, 1);
      log.t0 = Clock::now();
      r = solve_ours(model);
      QVsetModelLogfunc(model, nullptr, nullptr);
      r.first_seconds = log.first_seconds;
      if (!log.first_line.empty()) read_incumbent_line(log.first_line, &r);
      QVgetInfo(model, QV_DINFO_MIP_HEU_TIME, &r.heuristic_seconds);
    }
  }
  QVdeleteModel(&model);
  return r;
}

std::string seconds_text(double v) {
  char buf[32];
  if (std::isnan(v)) return "-";
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

std::string value_text(double v) {
  char buf[32];
  if (std::isnan(v)) return "-";
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

struct Totals {
  double ours = 0, cbc = 0, plain = 0, glpsol = 0;
  long branches = 0, lps = 0;
  int disagree = 0, unsolved = 0;
  void add(const Result& o, const Result& c, const Result& cp, const Result& g, bool agree) {
    ours += o.seconds;
    cbc += c.seconds;
    plain += cp.seconds;
    glpsol += g.seconds;
    branches += std::max(o.nodes, 0L);
    lps += std::max(o.lps, 0L);
    disagree += agree ? 0 : 1;
    unsolved += o.solved ? 0 : 1;
  }
  void print(const char* what) const {
    std::printf("%s: ours %.3f s (%ld branches, %ld LPs), cbc %.3f s, cbc-plain %.3f s, glpsol "
                "%.3f s; ratios ours/cbc %.2f, ours/cbc-plain %.2f, ours/glpsol %.2f; %d "
                "disagree, %d not solved by us\n",
                what, ours, branches, lps, cbc, plain, glpsol, ratio(ours, cbc), ratio(ours, plain),
                ratio(ours, glpsol), disagree, unsolved);
  }
};

// ---------------------------------------------------------------------------
// The presolve passes, read from their phase rows in the presolve log.

// The level bit of the duplicate-column, duplicate-row and dual passes.
constexpr int kPresolveDuplicates = 0x20;
// The passes shown, by their phase names.
const char* const kPassNames[] = {"dcp", "drp", "spd", "eli", "pro"};
// Cbc with only its preprocessing off.
const char* const kCbcNoPreprocess = "-preprocess off";

// "rows/columns" a pass removed; 0/0 when it has no phase row (it never
// changed the model, or is not part of the presolve yet).
std::string removal_text(const PresolveFigures& f, const char* pass) {
  const auto it = f.passes.find(pass);
  if (it == f.passes.end()) return "0/0";
  return std::to_string(it->second.rows) + "/" + std::to_string(it->second.cols);
}

std::string millis_text(double seconds) {
  char buf[32];
  if (seconds < 0) return "-";
  std::snprintf(buf, sizeof buf, "%.1f", 1000.0 * seconds);
  return buf;
}

void print_pass_header() {
  std::printf("%-8s | %9s | %9s %9s %9s %9s %9s | %8s %8s | %10s %8s | %8s | %s\n", "model",
              "size", "dcp r/c", "drp r/c", "spd r/c", "eli r/c", "pro r/c", "pre ms",
              "total s", "cbc prep", "cbc s", "no-prep s", "agree");
}

// One row of a pass table: the cells of the passes' removals (each `width`
// wide), then the presolve time, the totals and cbc's runs.
template <typename Cell, size_t N>
void print_removal_row(const std::string& name, const PresolveFigures& on, const Result& cbc,
                       const Result& no_prep, const char* const (&passes)[N], int width,
                       Cell cell) {
  const bool agree = same(on.solve, cbc) && same(cbc, no_prep);
  std::printf("%-8s | %9s |", name.c_str(), size_text(on.rows, on.cols).c_str());
  for (const char* pass : passes) std::printf(" %*s", width, cell(on, pass).c_str());
  std::printf(" | %8s %8.3f | %10s %8.3f | %8.3f | %s\n",
              millis_text(on.timed_presolve_seconds).c_str(), on.solve.seconds,
              size_text(cbc.processed_rows, cbc.processed_cols).c_str(), cbc.seconds,
              no_prep.seconds, agree ? "yes" : "NO");
}

void print_pass_row(const std::string& name, const PresolveFigures& on, const Result& cbc,
                    const Result& no_prep) {
  print_removal_row(name, on, cbc, no_prep, kPassNames, 9, removal_text);
}

// The GUB passes, by their phase names, and their level bit.
const char* const kGubPassNames[] = {"spg", "sgc", "sg2", "sg3"};
constexpr int kPresolveGub = 0x80;
// Our time limit, and cbc's, on a generated GUB model.
constexpr int kGeneratedSeconds = 10;

// "rows/nonzeros/columns" a pass removed; 0/0/0 without a phase row.
std::string gub_removal_text(const PresolveFigures& f, const char* pass) {
  const auto it = f.passes.find(pass);
  if (it == f.passes.end()) return "0/0/0";
  return std::to_string(it->second.rows) + "/" + std::to_string(it->second.nonzeros) + "/" +
         std::to_string(it->second.cols);
}

void print_gub_pass_header() {
  std::printf("%-8s | %9s | %13s %13s %13s %13s | %8s %8s | %10s %8s | %8s | %s\n", "model",
              "size", "spg r/nz/c", "sgc r/nz/c", "sg2 r/nz/c", "sg3 r/nz/c", "pre ms",
              "total s", "cbc prep", "cbc s", "no-prep s", "agree");
}

void print_gub_pass_row(const std::string& name, const PresolveFigures& on, const Result& cbc,
                        const Result& no_prep) {
  print_removal_row(name, on, cbc, no_prep, kGubPassNames, 13, gub_removal_text);
}

// A result stopped at the time limit shows "stop" in place of agreement.
std::string agree_text(const Result& a, const Result& b) {
  if (!a.solved || !b.solved) return "stop";
  return same(a, b) ? "yes" : "NO";
}

// Solves a generated model with the presolve at the default level and
// without the bits `off_bits`, each with a time limit of `seconds`; writes it
// to `mps` on the way and says whether that went.
bool solve_generated(QuorvEnv* env, const AssignModel& a, const std::string& mps, int off_bits,
                     int seconds, PresolveFigures* on, PresolveFigures* off) {
  bool written = false;
  for (int level : {kPresolveDefault, kPresolveDefault & ~off_bits}) {
    int code = 0;
    QuorvModel* model = QVcreateModel(env, &code);
    QVsetModelIntParameter(model, QV_IPARAM_MIP_TIMLIM, seconds);
    if (model != nullptr && load_assign_model(model, a) == 0) {
      if (!written) written = QVwriteMPSFile(model, mps.c_str(), 1) == 0;
      *(level == kPresolveDefault ? on : off) = presolve_figures(model, level);
    }
    QVdeleteModel(&model);
  }
  return written;
}

// A generated GUB model: ours at the default level and without the GUB bit,
// cbc by default and with its preprocessing off on the same model written as
// an MPS file, each with a time limit of kGeneratedSeconds.
void run_gub_model(QuorvEnv* env, const std::string& dir, const char* kind, const AssignModel& a) {
  PresolveFigures on, no_gub;
  const std::string mps = dir + "/gub.mps";
  const bool written =
      solve_generated(env, a, mps, kPresolveGub, kGeneratedSeconds, &on, &no_gub);
  Result cbc, no_prep;
  const std::string limit = "-sec " + std::to_string(kGeneratedSeconds);
  if (written) {
    cbc = run_cbc(mps, dir, false, false, limit);
    no_prep = run_cbc(mps, dir, false, false, std::string(kCbcNoPreprocess) + " " + limit);
  }
  std::string removed;
  for (const char* pass : kGubPassNames) {
    char cell[32];
    std::snprintf(cell, sizeof cell, " %13s", gub_removal_text(on, pass).c_str());
    removed += cell;
  }
  std::printf("%-8s %7d %7d |%s | %10s | %8s %8s | %8.3f %8.3f | %10s %8.3f %9.3f | %s %s\n", kind,
              a.rows, a.cols, removed.c_str(), size_text(on.new_rows, on.new_cols).c_str(),
              millis_text(on.timed_presolve_seconds).c_str(),
              millis_text(no_gub.timed_presolve_seconds).c_str(), on.solve.seconds,
              no_gub.solve.seconds, size_text(cbc.processed_rows, cbc.processed_cols).c_str(),
              cbc.seconds, no_prep.seconds, agree_text(on.solve, cbc).c_str(),
              agree_text(no_gub.solve, no_prep).c_str());
}

// The generated assignment model with about `columns` columns: ours at the
// default level and with the duplicate and dual passes off, cbc by default
// and with its preprocessing off on the same model written as an MPS file.
void run_assign_model(QuorvEnv* env, const std::string& dir, int columns) {
  const AssignModel a = make_assign_model(columns);
  PresolveFigures on, no_dup;
  const std::string mps = dir + "/assign.mps";
  const bool written =
      solve_generated(env, a, mps, kPresolveDuplicates, kSampleSeconds, &on, &no_dup);
  Result cbc, no_prep;
  if (written) {
    cbc = run_cbc(mps, dir, false);
    no_prep = run_cbc(mps, dir, false, false, kCbcNoPreprocess);
  }
  const auto dcp = on.passes.find("dcp");
  const std::string dcp_cols = dcp == on.passes.end() ? "0" : std::to_string(dcp->second.cols);
  char per_column[32] = "-";
  if (on.timed_presolve_seconds >= 0 && a.cols > 0)
    std::snprintf(per_column, sizeof per_column, "%.2f", 1e6 * on.timed_presolve_seconds / a.cols);
  const bool agree = written && same(on.solve, cbc) && same(cbc, no_prep) && same(on.solve, no_dup.solve);
  std::printf("%7d %6d | %8s %10s | %8s %8s %9s | %8.3f %8.3f | %10s %8.3f %9.3f | %s\n", a.cols,
              a.rows, dcp_cols.c_str(), size_text(on.new_rows, on.new_cols).c_str(),
              millis_text(on.timed_presolve_seconds).c_str(),
              millis_text(no_dup.timed_presolve_seconds).c_str(), per_column, on.solve.seconds,
              no_dup.solve.seconds, size_text(cbc.processed_rows, cbc.processed_cols).c_str(),
              cbc.seconds, no_prep.seconds, agree ? "yes" : "NO");
}

}  // namespace

// The root method: TOPOPT 1 (the primal simplex) against TOPOPT 0 (the
// search's own choice, which sends wide roots to the barrier), one row per
// model; `load` puts the model into an empty one. The seconds are added to
// `t1` and `t0` when both runs end optimal.
constexpr int kRootMethodSeconds = 60;

struct RootMethodTotals {
  double t1 = 0, t0 = 0;
  int rows = 0, disagree = 0, stopped = 0;
};

template <class Load>
void run_root_method(QuorvEnv* env, const std::string& name, int rows, int cols, Load load,
                     RootMethodTotals* totals) {
  Result r[2];
  int ipm[2] = {0, 0};
  for (int top : {1, 0}) {
    int code = 0;
    QuorvModel* model = QVcreateModel(env, &code);
    if (model != nullptr && load(model) == 0) {
      QVsetModelIntParameter(model, QV_IPARAM_MIP_TIMLIM, kRootMethodSeconds);
      QVsetModelIntParameter(model, QV_IPARAM_MIP_TOPOPT, top);
      r[top] = solve_ours(model);
      QVgetInfo(model, QV_IINFO_MIP_BAR_ITER, &ipm[top]);
    }
    if (model != nullptr) QVdeleteModel(&model);
  }
  const bool both = r[0].solved && r[1].solved;
  const char* agree = !both ? "stop" : same(r[0], r[1]) ? "yes" : "NO";
  ++totals->rows;
  if (both) {
    totals->t1 += r[1].seconds;
    totals->t0 += r[0].seconds;
    if (!same(r[0], r[1])) ++totals->disagree;
  } else {
    ++totals->stopped;
  }
  std::printf("%-10s %5d %6d | %12s %8.3f %8s %7s %6d | %12s %8.3f %8s %7s %6d | %5.2f | %s\n",
              name.c_str(), rows, cols, objective_text(r[1]).c_str(), r[1].seconds,
              count_text(r[1].nodes).c_str(), count_text(r[1].lps).c_str(), ipm[1],
              objective_text(r[0]).c_str(), r[0].seconds, count_text(r[0].nodes).c_str(),
              count_text(r[0].lps).c_str(), ipm[0], ratio(r[0].seconds, r[1].seconds), agree);
}

void print_root_method_header() {
  std::printf("%-10s %5s %6s | %12s %8s %8s %7s %6s | %12s %8s %8s %7s %6s | %5s | %s\n",
              "model", "rows", "cols", "top1 obj", "top1 s", "branch", "LPs", "ipm", "top0 obj",
              "top0 s", "branch", "LPs", "ipm", "0/1", "agree");
}

void print_root_method_totals(const char* what, const RootMethodTotals& t) {
  std::printf("%s: TOPOPT 0 %.3f s, TOPOPT 1 %.3f s over the models both solved, ratio %.2f; "
              "%d disagree, %d stopped\n",
              what, t.t0, t.t1, ratio(t.t0, t.t1), t.disagree, t.stopped);
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  bool quick = false, large = false;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--quick") quick = true;
    if (arg == "--large") large = true;
  }
  QTemporaryDir work;
  const std::string dir = work.path().toStdString();
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  if (env == nullptr) {
    std::printf("no environment (%d)\n", code);
    return 1;
  }

  // 1. The public samples.
  std::printf("== public MIP samples\n");
  print_row_header();
  Totals samples;
  struct PresolveRow {
    std::string name;
    PresolveFigures on, off;
    Result cbc;
  };
  std::vector<PresolveRow> presolve_rows;
  struct RootRow {
    std::string name;
    Result ours, cbc, cuts_only;
  };
  std::vector<RootRow> roots;
  for (const char* name : {"p0033", "p0201", "p0548", "lseu"}) {
    const std::string path = std::string(MIP_BENCH_DATA) + "/" + name + ".mps";
    PresolveFigures on, off;
    for (int level : {kPresolveDefault, 0}) {
      QuorvModel* model = QVcreateModel(env, &code);
      // A search that cannot close its gap stops at the time limit.
      QVsetModelIntParameter(model, QV_IPARAM_MIP_TIMLIM, kSampleSeconds);
      if (QVreadMPSFile(model, path.c_str(), 1) == 0)
        (level == 0 ? off : on) = presolve_figures(model, level);
      QVdeleteModel(&model);
    }
    const Result& o = on.solve;
    // The root figures come from a solve of their own at print level 2.
    Result root;
    {
      QuorvModel* model = QVcreateModel(env, &code);
      QVsetModelIntParameter(model, QV_IPARAM_MIP_TIMLIM, kSampleSeconds);
      if (QVreadMPSFile(model, path.c_str(), 1) == 0) root = solve_ours(model, true);
      QVdeleteModel(&model);
    }
    const Result c = run_cbc(path, dir, false);
    const Result cp = run_cbc(path, dir, true);
    const Result co = run_cbc(path, dir, false, true);
    const Result g = run_glpsol(path, dir, true);
    const bool agree = same(o, c) && same(c, cp) && same(c, g) && same(c, co) &&
                       same(o, off.solve) && same(o, root);
    samples.add(o, c, cp, g, agree);
    print_row(name, o, c, cp, g, agree);
    presolve_rows.push_back({name, on, off, c});
    roots.push_back({name, root, c, co});
  }
  samples.print("samples");
  std::printf("\n== MIP presolve on the samples (on: level %d, off: 0; cbc prep: its "
              "processed model)\n",
              kPresolveDefault);
  print_presolve_header();
  for (const PresolveRow& r : presolve_rows) print_presolve_row(r.name, r.on, r.off, r.cbc);
  std::printf("\n== presolve passes on the samples (r/c: rows/columns each removed, from its "
              "phase rows; pre ms: the presolve call; cbc prep: its processed model; no-prep: "
              "cbc %s)\n",
              kCbcNoPreprocess);
  print_pass_header();
  std::vector<Result> no_preps;
  for (const PresolveRow& r : presolve_rows) {
    const std::string path = std::string(MIP_BENCH_DATA) + "/" + r.name + ".mps";
    no_preps.push_back(run_cbc(path, dir, false, false, kCbcNoPreprocess));
    print_pass_row(r.name, r.on, r.cbc, no_preps.back());
  }
  std::printf("\n== GUB passes on the samples (r/nz/c: rows, nonzeros and columns (binaries "
              "fixed) each removed, from its phase rows; pre ms: the presolve call; cbc runs as "
              "above)\n");
  print_gub_pass_header();
  for (size_t k = 0; k < presolve_rows.size(); ++k)
    print_gub_pass_row(presolve_rows[k].name, presolve_rows[k].on, presolve_rows[k].cbc,
                       no_preps[k]);
  std::printf("\n== generated assignment model, 10 identical columns per pattern (pre ms: the "
              "presolve call at level %d, and no-dup without bit 0x%x: no dcp, drp, spd; cbc by "
              "default and %s)\n",
              kPresolveDefault, kPresolveDuplicates, kCbcNoPreprocess);
  std::printf("%7s %6s | %8s %10s | %8s %8s %9s | %8s %8s | %10s %8s %9s | %s\n", "columns",
              "rows", "dcp cols", "new size", "pre ms", "no-dup ms", "us/col", "total s",
              "no-dup s", "cbc prep", "cbc s", "no-prep s", "agree");
  for (int columns : {1000, 10000, 100000})
    if (columns < 100000 || large) run_assign_model(env, dir, columns);
  std::printf("\n== generated GUB models (r/nz/c per pass at level %d; pre ms: the presolve "
              "call, and no-gub without bit 0x%x; cbc by default and %s; %d s limit on each, "
              "agree: ours/cbc and no-gub/no-prep, stop when one was stopped)\n",
              kPresolveDefault, kPresolveGub, kCbcNoPreprocess, kGeneratedSeconds);
  std::printf("%-8s %7s %7s | %13s %13s %13s %13s | %10s | %8s %8s | %8s %8s | %10s %8s %9s | %s\n",
              "model", "rows", "columns", "spg r/nz/c", "sgc r/nz/c", "sg2 r/nz/c", "sg3 r/nz/c",
              "new size", "pre ms", "no-gub ms", "total s", "no-gub s", "cbc prep", "cbc s",
              "no-prep s", "agree");
  for (int rows : {1000, 10000, 100000})
    if (rows < 100000 || large) {
      run_gub_model(env, dir, "setpart", make_set_partition_model(rows));
      run_gub_model(env, dir, "facility", make_facility_model(rows));
    }
  std::printf("\n== root method (top1: TOPOPT 1, the primal simplex; top0: TOPOPT 0, the "
              "search's choice, the barrier for wide roots; ipm: barrier iterations; %d s limit; "
              "0/1: time ratio)\n",
              kRootMethodSeconds);
  print_root_method_header();
  RootMethodTotals sample_methods, wide_methods;
  for (const PresolveRow& r : presolve_rows) {
    const std::string path = std::string(MIP_BENCH_DATA) + "/" + r.name + ".mps";
    int n = 0, m = 0;
    {
      QuorvModel* model = QVcreateModel(env, &code);
      if (QVreadMPSFile(model, path.c_str(), 1) == 0)
        QVgetDimensions(model, &n, &m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr);
      QVdeleteModel(&model);
    }
    run_root_method(env, r.name, m, n,
                    [&](QuorvModel* model) { return QVreadMPSFile(model, path.c_str(), 1); },
                    &sample_methods);
  }
  // Wide knapsacks: 128 columns per row and one (the two largest take some
  // 20 s a run).
  for (int rows : {2, 3, 4, 5, 6})
    if (rows <= 4 || !quick) {
      const AssignModel a = make_wide_knapsack_model(rows, 128);
      run_root_method(env, "wide", a.rows, a.cols,
                      [&](QuorvModel* model) { return load_assign_model(model, a); },
                      &wide_methods);
    }
  print_root_method_totals("samples", sample_methods);
  print_root_method_totals("wide", wide_methods);
  std::printf("\n== root cuts on the samples (closed: share of the root gap, opt from cbc)\n");
  print_root_header();
  for (const RootRow& r : roots) print_root_row(r.name, r.ours, r.cbc, r.cuts_only);

  // Cuts in the tree: the default beside the tree's cut level 0. The root
  // is the same in both, so the off run's counts are the root's and the
  // difference is what the tree filed.
  std::printf("\n== cuts in the tree on the samples (off: tree cut level 0; root cuts: the off "
              "run's; tree cuts: on less off)\n");
  std::printf("%-8s | %8s %7s %7s | %8s %7s %7s | %7s | %8s %8s | %s / %s\n", "model", "on s",
              "branch", "LPs", "off s", "branch", "LPs", "closed", "cbc s", "c-o s",
              "root cuts by family", "tree cuts by family");
  // The "/h0" rows run without heuristics, whose inner searches (not the
  // main tree) settle some samples; the tree's cut passes skip inner
  // searches.
  for (const RootRow& r : roots) {
    for (const int heu : {-1, 0}) {
      const std::string path = std::string(MIP_BENCH_DATA) + "/" + r.name + ".mps";
      std::vector<std::pair<int, int>> params;
      if (heu == 0) params.push_back({QV_IPARAM_MIP_HEULEVEL, 0});
      const Result on = solve_sample(env, path, params, true);
      params.push_back({QV_IPARAM_MIP_CUTLEVEL_TREE, 0});
      const Result off = solve_sample(env, path, params, true);
      const double opt = r.cbc.solved ? r.cbc.objective : on.objective;
      const std::string label = r.name + (heu == 0 ? "/h0" : "");
      std::printf("%-8s | %8.3f %7s %7s | %8.3f %7s %7s | %7s | %8.3f %8.3f | %s / %s\n",
                  label.c_str(), on.seconds, count_text(on.nodes).c_str(),
                  count_text(on.lps).c_str(), off.seconds, count_text(off.nodes).c_str(),
                  count_text(off.lps).c_str(),
                  closed_text(on.lp_bound, on.root_bound, opt).c_str(), r.cbc.seconds,
                  r.cuts_only.seconds, family_text(off).c_str(), family_text(on, &off).c_str());
    }
  }

  // 3. Search features on the samples.
  // Strong branching: off (level 0) beside the default.
  std::printf("\n== strong branching on the samples (off: level 0; on: the default)\n");
  std::printf("%-8s | %12s %9s %7s %7s | %12s %9s %7s %7s | %9s %7s\n", "model", "off obj",
              "off s", "branch", "LPs", "on obj", "on s", "branch", "LPs", "cbc s", "nodes");
  // Heuristics: the first incumbent, ours beside cbc's first "Integer
  // solution" line, by default and with preprocessing, heuristics and cuts off.
  struct FirstRow {
    std::string name;
    Result ours, cbc, plain;
  };
  std::vector<FirstRow> firsts;
  // Cut groups alone at the root: the share of the root gap each closes.
  struct GroupRow {
    std::string name;
    std::vector<Result> groups;
    Result cbc_gomory;
    double lp = std::nan(""), opt = 0;
    // Simplex iterations of a search stopped after its first branch, with
    // the heuristics and strong branching off: no cuts, every family, the
    // tableau cuts alone. The difference to no cuts is the cut re-solves'.
    long iters_none = -1, iters_all = -1, iters_tableau = -1;
  };
  const std::pair<const char*, int> kGroups[] = {
      {"all", 22526}, {"GMRY/MIGC", 0x100 | 0x4000}, {"tableau", 0x1000},
      {"flow", 0x4 | 0x40}, {"GUB", 0x2}};
  std::vector<GroupRow> group_rows;
  for (size_t k = 0; k < roots.size(); ++k) {
    const std::string& name = roots[k].name;
    const std::string path = std::string(MIP_BENCH_DATA) + "/" + name + ".mps";
    const Result off = solve_sample(env, path, {{QV_IPARAM_MIP_STRONGBRANCHLEVEL, 0}});
    const Result on = solve_sample(env, path, {});
    const Result& c = presolve_rows[k].cbc;
    std::printf("%-8s | %12s %9.3f %7s %7s | %12s %9.3f %7s %7s | %9.3f %7s\n", name.c_str(),
                objective_text(off).c_str(), off.seconds, count_text(off.nodes).c_str(),
                count_text(off.lps).c_str(), objective_text(on).c_str(), on.seconds,
                count_text(on.nodes).c_str(), count_text(on.lps).c_str(), c.seconds,
                count_text(c.nodes).c_str());
    firsts.push_back({name, on, c, run_cbc(path, dir, true)});
    GroupRow g;
    g.name = name;
    g.opt = c.solved ? c.objective : on.objective;
    for (const auto& group : kGroups) {
      Result r = solve_sample(env, path, {{QV_IPARAM_MIP_CUTLEVEL_TOP, group.second}}, true);
      if (std::isnan(g.lp)) g.lp = r.lp_bound;
      g.groups.push_back(r);
    }
    g.cbc_gomory = run_cbc(path, dir, false, false,
                           "-preprocess off -heuristics off -cuts off -gomoryCuts root");
    auto first_branch_iters = [&](int level) {
      return solve_sample(env, path,
                          {{QV_IPARAM_MIP_CUTLEVEL_TOP, level},
                           {QV_IPARAM_MIP_BRANCH_LIMIT, 1},
                           {QV_IPARAM_MIP_HEULEVEL, 0},
                           {QV_IPARAM_MIP_STRONGBRANCHLEVEL, 0}})
          .sim_iters;
    };
    g.iters_none = first_branch_iters(0);
    g.iters_all = first_branch_iters(kGroups[0].second);
    g.iters_tableau = first_branch_iters(0x1000);
    group_rows.push_back(g);
  }
  std::printf("\n== first incumbent on the samples (ours: tag, branches by then; heur s: "
              "QV_DINFO_MIP_HEU_TIME)\n");
  std::printf("%-8s | %8s %7s %12s %6s %7s %8s %7s | %8s %-18s %12s | %8s %12s\n", "model",
              "first s", "tag", "value", "branch", "heur s", "opt s", "branch", "cbc 1st",
              "found by", "value", "plain 1st", "value");
  for (const FirstRow& f : firsts)
    std::printf("%-8s | %8s %7s %12s %6s %7.3f %8.3f %7s | %8s %-18s %12s | %8s %12s\n",
                f.name.c_str(), seconds_text(f.ours.first_seconds).c_str(),
                f.ours.first_by.empty() ? "-" : f.ours.first_by.c_str(),
                value_text(f.ours.first_value).c_str(), count_text(f.ours.first_branches).c_str(),
                f.ours.heuristic_seconds, f.ours.seconds, count_text(f.ours.nodes).c_str(),
                seconds_text(f.cbc.first_seconds).c_str(),
                f.cbc.first_by.empty() ? "-" : f.cbc.first_by.c_str(),
                value_text(f.cbc.first_value).c_str(), seconds_text(f.plain.first_seconds).c_str(),
                value_text(f.plain.first_value).c_str());
  std::printf("\n== root gap closed by each cut group alone (root cut level; cbc cuts-only and "
              "cbc with only Gomory cuts at the root; cut s: the root cut loop's time with every "
              "family and with the tableau cuts alone; re-it: simplex iterations of the cut "
              "re-solves, a search stopped after one branch with heuristics and strong branching "
              "off less the same without cuts)\n");
  std::printf("%-8s |", "model");
  for (const auto& group : kGroups) std::printf(" %10s", group.first);
  std::printf(" | %10s %10s | %11s %9s | %9s %9s\n", "cbc cuts", "cbc gomory", "cut s (all)",
              "tab cut s", "re-it all", "re-it tab");
  for (size_t k = 0; k < group_rows.size(); ++k) {
    const GroupRow& g = group_rows[k];
    std::printf("%-8s |", g.name.c_str());
    for (const Result& r : g.groups)
      std::printf(" %10s", closed_text(g.lp, r.root_bound, g.opt).c_str());
    auto extra = [&](long with) {
      return with >= 0 && g.iters_none >= 0 ? std::to_string(with - g.iters_none) : std::string("-");
    };
    std::printf(" | %10s %10s | %11.3f %9.3f | %9s %9s\n",
                closed_text(roots[k].cuts_only.lp_bound, roots[k].cuts_only.root_bound, g.opt).c_str(),
                closed_text(g.cbc_gomory.lp_bound, g.cbc_gomory.root_bound, g.opt).c_str(),
                g.groups[0].cut_seconds, g.groups[2].cut_seconds, extra(g.iters_all).c_str(),
                extra(g.iters_tableau).c_str());
  }
  std::printf("\n== coefficient tightening (\"coe\") on the samples\n");
  std::printf("%-8s | %9s %11s | %14s %14s | %s\n", "model", "coe calls", "nz removed",
              "root (pre on)", "root (off)", "cbc strengthened rows");
  for (const PresolveRow& r : presolve_rows) {
    char root_on[32] = "-", root_off[32] = "-";
    if (r.on.has_root) std::snprintf(root_on, sizeof root_on, "%.6g", r.on.root_bound);
    if (r.off.has_root) std::snprintf(root_off, sizeof root_off, "%.6g", r.off.root_bound);
    std::printf("%-8s | %9d %11d | %14s %14s | %s\n", r.name.c_str(), r.on.coe_rows,
                r.on.coe_nonzeros, root_on, root_off, count_text(r.cbc.strengthened_rows).c_str());
  }

  std::printf("\n== elimination (\"eli\") on the samples\n");
  std::printf("%-8s | %9s %12s %12s | %11s %11s\n", "model", "eli calls", "rows removed",
              "cols removed", "ours (s)", "pre off (s)");
  for (const PresolveRow& r : presolve_rows)
    std::printf("%-8s | %9d %12d %12d | %11.3f %11.3f\n", r.name.c_str(), r.on.eli_calls,
                r.on.eli_rows, r.on.eli_cols, r.on.solve.seconds, r.off.solve.seconds);

  // 2. The coal-blend loop.
  const QString programFolder = QCoreApplication::applicationDirPath();
  const QString db = work.filePath("coal.dat");
  QFile::copy(QDir(programFolder).filePath("coal.dat"), db);
  gPublic::SetDatabasePath(db);
  PlanTable input;
  std::vector<Mei> coals;
  if (!Example::LoadSampleCoals(input, &coals)) {
    std::printf("no sample coals (coal.dat beside the program)\n");
    QVdeleteEnv(&env);
    return 1;
  }
  Example::SetSampleTargets(input, "20");
  const int last = quick ? 100 : 1000;
  std::printf("\n== coal blend, sample coals, T = 2 .. %d (%d solves)\n", last, last - 1);
  print_row_header();
  Totals blend;
  // The presolve over the loop: rows and columns removed by ours and by
  // cbc's preprocessing, and our time with the presolve on and off.
  long ori_rows = 0, ori_cols = 0, gone_rows = 0, gone_cols = 0, cbc_rows = 0, cbc_cols = 0;
  double time_on = 0, time_off = 0, pre_time = 0;
  // Strong branching over the loop: our solves with it off (level 0).
  double time_sb_off = 0;
  long branches_sb_off = 0, branches_sb_on = 0;
  // Cuts over the loop: our solves with no cuts at the root or in the tree.
  double time_cuts_off = 0;
  long branches_cuts_off = 0;
  bool cuts_off_agree = true;
  int solves = 0;
  std::vector<PresolveRow> blend_rows;
  const std::string lp_path = dir + "/blend.lp";
  for (int total = 2; total <= last; ++total) {
    const std::string text =
        BlendModel::BreakLongLines(BlendModel::BuildModelText(coals, total, input)).toStdString();
    Parsed parsed;
    PresolveFigures on, off;
    if (parse_blend(text, &parsed)) {
      for (int level : {kPresolveDefault, 0}) {
        QuorvModel* model = QVcreateModel(env, &code);
        if (load_parsed(model, parsed) == 0)
          (level == 0 ? off : on) = presolve_figures(model, level);
        QVdeleteModel(&model);
      }
      QuorvModel* model = QVcreateModel(env, &code);
      if (load_parsed(model, parsed) == 0) {
        QVsetModelIntParameter(model, QV_IPARAM_MIP_STRONGBRANCHLEVEL, 0);
        const Result sb = solve_ours(model);
        time_sb_off += sb.seconds;
        branches_sb_off += std::max(sb.nodes, 0L);
      }
      QVdeleteModel(&model);
      // Without cuts, at the root and in the tree.
      model = QVcreateModel(env, &code);
      if (load_parsed(model, parsed) == 0) {
        QVsetModelIntParameter(model, QV_IPARAM_MIP_CUTLEVEL_TOP, 0);
        QVsetModelIntParameter(model, QV_IPARAM_MIP_CUTLEVEL_TREE, 0);
        const Result nc = solve_ours(model);
        time_cuts_off += nc.seconds;
        branches_cuts_off += std::max(nc.nodes, 0L);
        cuts_off_agree = cuts_off_agree && same(nc, on.solve);
      }
      QVdeleteModel(&model);
    }
    ++solves;
    branches_sb_on += std::max(on.solve.nodes, 0L);
    const Result& o = on.solve;
    std::ofstream(lp_path) << blendlp::ToLp(text);
    const Result c = run_cbc(lp_path, dir, false);
    const Result cp = run_cbc(lp_path, dir, true);
    const Result g = run_glpsol(lp_path, dir, false);
    const bool agree = same(o, c) && same(c, cp) && same(c, g) && same(o, off.solve);
    blend.add(o, c, cp, g, agree);
    if (on.rows >= 0) {
      ori_rows += on.rows;
      ori_cols += on.cols;
      gone_rows += on.rows - on.new_rows;
      gone_cols += on.cols - on.new_cols;
      if (c.processed_rows >= 0) {
        cbc_rows += on.rows - c.processed_rows;
        cbc_cols += on.cols - c.processed_cols;
      }
    }
    time_on += on.solve.seconds;
    time_off += off.solve.seconds;
    pre_time += on.presolve_seconds;
    if (total <= 5 || total % 100 == 0 || !agree) {
      print_row("T=" + std::to_string(total), o, c, cp, g, agree);
      blend_rows.push_back({"T=" + std::to_string(total), on, off, c});
    }
  }
  blend.print("blend loop");
  std::printf("blend loop strong branching: per solve %.2f ms with it (default, %ld branches), "
              "%.2f ms without (level 0, %ld branches)\n",
              solves > 0 ? 1000.0 * time_on / solves : 0.0, branches_sb_on,
              solves > 0 ? 1000.0 * time_sb_off / solves : 0.0, branches_sb_off);
  std::printf("blend loop cuts: per solve %.2f ms with them (default, %ld branches), %.2f ms "
              "without (root and tree cut levels 0, %ld branches); optima %s\n",
              solves > 0 ? 1000.0 * time_on / solves : 0.0, branches_sb_on,
              solves > 0 ? 1000.0 * time_cuts_off / solves : 0.0, branches_cuts_off,
              cuts_off_agree ? "agree" : "DIFFER");
  std::printf("\n== MIP presolve over the blend loop\n");
  print_presolve_header();
  for (const PresolveRow& r : blend_rows) print_presolve_row(r.name, r.on, r.off, r.cbc);
  std::printf("blend loop presolve: %ld of %ld rows and %ld of %ld columns removed by ours, "
              "%ld and %ld by cbc's preprocessing; ours %.3f s with presolve (%.3f s in it), "
              "%.3f s without, ratio %.2f\n",
              gone_rows, ori_rows, gone_cols, ori_cols, cbc_rows, cbc_cols, time_on, pre_time,
              time_off, ratio(time_on, time_off));
  QVdeleteEnv(&env);
  return 0;
}
