// A cut audit of a whole MIP solve: every cut filed and every bound the cut
// code derives is checked, before it takes effect, against a known optimal
// point of the model (a cbc solution file), and the cuts are counted per
// tag. Not a timing: it shows which family removes a point that it must keep.
//
//   mip_cut_audit MODEL.mps[.gz] POINT.sol [options]
//     --free            the model file is free MPS (default fixed)
//     --seconds S       the search's time limit (default 60)
//     --heu-level H     QV_IPARAM_MIP_HEULEVEL (default: the library's)
//     --presolve P      QV_IPARAM_MIP_PRELEVEL (default 0: the cuts' columns
//                       are then the file's columns)
//     --cutoff C        QV_DPARAM_MIP_CUTOFFOBJ
//     --iparam ID=V     any integer parameter (repeatable)
//     --abort           abort at the first fault (run under gdb to see the
//                       separator that filed it)
//     --log             print the search's log
//     --show N          print at most N faults and marginal cases in full
//                       (default 10)
//     --write-working F write the search's working model (after the MIP
//                       presolve) as fixed MPS to F when its first cut is
//                       filed, and stop; no point file is read (give "-").
//                       cbc's point of that file then audits a solve of it
//                       (read with --free) with the presolve off, so that
//                       the cuts are judged on presolved rows as well.
//
// The point file holds cbc's "solu" output: a status line, then lines
// "index name value reduced-cost" for the nonzero columns (a leading "**"
// marks an entry that breaks a row). Columns are matched by name.
//
// Judging. cbc's points break some rows a little; the point's own accuracy is
// its worst violation of a row (relative to the row's size at the point:
// max(1, |rhs|, max |a_j x_j|)) or a bound. A cut whose violation at the
// point, relative to the cut's size, is above max(1e-6, 10 x that accuracy)
// is a fault; one above 1e-6 but within it is marginal. A row or bound that
// removes the point while the filing search's cutoff is not above the
// point's objective (an optimality cut) is counted as such; one whose cutoff
// is above the point's objective by no more than the relative optimality
// tolerance is counted as "near" (the search may stop at such an incumbent).
// "WH" rows may remove any point that is not optimal and "BRANCH" rows hold
// in one child's subtree only: neither is judged. Rows with an entry past the
// model's columns (slacks) are counted, not judged. The inner searches of the
// heuristics keep the hook off (their rows hold under their restriction only).
#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/cutpool.h"
#include "quorv.h"
#include "tests/support/mps_test_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unistd.h>
#include <vector>

namespace {

struct TagCount {
  int filed = 0;
  int unjudged = 0;  // an entry past the point's columns, or a row not judged
  int optimality = 0;
  int near = 0;
  int marginal = 0;
  int faults = 0;
  double worst = 0.0;  // the largest relative violation of a fault
};

struct Audit {
  std::vector<double> point;
  std::vector<std::string> names;
  double objective = 0.0;  // the point's, minimisation form
  double accuracy = 0.0;   // the point's own worst relative violation
  double tol = 1e-6;       // a fault above this
  double rel_opt_tol = 1e-6;
  int show = 10;
  bool abort_at_fault = false;
  std::map<std::string, TagCount> tags;
  TagCount bounds;
  int shown = 0;
  // The pool scan (see scan_pool).
  const CutAuditHook* hook = nullptr;
  QuorvModel* model = nullptr;
  int64_t progress_calls = 0;
  int64_t scans = 0;
  std::set<std::string> pool_seen;  // faulty pool rows already counted
  TagCount pool;
  uint8_t wh_code = 0, branch_code = 0;
  const char* write_working = nullptr;
};

Audit g;

constexpr double kStrictTol = 1e-6;

const char* sense_text(int32_t sense) { return sense > 0 ? "<=" : (sense < 0 ? ">=" : "=="); }

// How a removal of the point is classed by the cutoff in force: 0 a fault
// (the point is better than the cutoff), 1 optimality, 2 near.
int cutoff_class(double cutoff) {
  if (!(cutoff < HUGE_VAL)) return 0;
  if (g.objective >= cutoff - 1e-6 * (1.0 + std::fabs(cutoff))) return 1;
  if (cutoff - g.objective <= g.rel_opt_tol * std::max(1.0, std::fabs(g.objective))) return 2;
  return 0;
}

// The working model of the search filing a cut, as MPS with names of at
// most eight characters (C0.., R0..) in the fixed layout's name fields, so
// that cbc (which takes it as fixed) and our free reader (--free: the
// numbers at full precision are longer than the fixed layout's fields) read
// the same model; minimisation, integer columns between markers.
int write_free_mps(QuorvModel* m, const char* path) {
  int nrows = 0, ncols = 0, nnz = 0;
  QVgetInfo(m, QV_IINFO_NUM_CONS, &nrows);
  QVgetInfo(m, QV_IINFO_NUM_VARS, &ncols);
  QVgetInfo(m, QV_IINFO_NUM_NONZ, &nnz);
  int sense = 1;
  double obj_const = 0.0;
  std::vector<double> c(ncols), b(nrows), lo(ncols), up(ncols), a(nnz);
  std::vector<char> type(nrows + 1), vtype(ncols + 1, 'C');
  std::vector<int> beg(ncols + 1), cnt(ncols), row(nnz);
  if (QVgetLPData(m, &sense, &obj_const, c.data(), b.data(), type.data(), beg.data(), cnt.data(),
                  a.data(), row.data(), lo.data(), up.data()) != 0)
    return 1;
  QVgetVarType(m, vtype.data());
  FILE* f = std::fopen(path, "w");
  if (f == nullptr) return 1;
  const double sg = sense < 0 ? -1.0 : 1.0;
  std::fprintf(f, "NAME          WORKING\nROWS\n N  OBJ\n");
  for (int i = 0; i < nrows; ++i) std::fprintf(f, " %c  R%d\n", type[i], i);
  std::fprintf(f, "COLUMNS\n");
  bool in_int = false;
  int markers = 0;
  for (int j = 0; j < ncols; ++j) {
    const bool is_int = vtype[j] == 'I' || vtype[j] == 'B';
    if (is_int != in_int) {
      std::fprintf(f, "    M%-7d  'MARKER'                 '%s'\n", markers++,
                   is_int ? "INTORG" : "INTEND");
      in_int = is_int;
    }
    char col[16];
    std::snprintf(col, sizeof col, "C%d", j);
    if (c[j] != 0.0 || cnt[j] == 0) std::fprintf(f, "    %-8s  OBJ       %.17g\n", col, sg * c[j]);
    for (int e = beg[j]; e < beg[j] + cnt[j]; ++e) {
      if (a[e] == 0.0) continue;
      char r[16];
      std::snprintf(r, sizeof r, "R%d", row[e]);
      std::fprintf(f, "    %-8s  %-8s  %.17g\n", col, r, a[e]);
    }
  }
  if (in_int) std::fprintf(f, "    M%-7d  'MARKER'                 'INTEND'\n", markers++);
  std::fprintf(f, "RHS\n");
  for (int i = 0; i < nrows; ++i) {
    if (b[i] == 0.0) continue;
    char r[16];
    std::snprintf(r, sizeof r, "R%d", i);
    std::fprintf(f, "    RHS       %-8s  %.17g\n", r, b[i]);
  }
  if (obj_const != 0.0) std::fprintf(f, "    RHS       OBJ       %.17g\n", -sg * obj_const);
  std::fprintf(f, "BOUNDS\n");
  for (int j = 0; j < ncols; ++j) {
    char col[16];
    std::snprintf(col, sizeof col, "C%d", j);
    const bool lo_inf = lo[j] <= -1e29, up_inf = up[j] >= 1e29;
    if (lo_inf && up_inf) {
      std::fprintf(f, " FR BND       %s\n", col);
      continue;
    }
    if (lo_inf)
      std::fprintf(f, " MI BND       %s\n", col);
    else if (lo[j] != 0.0 || up_inf)
      std::fprintf(f, " LO BND       %-8s  %.17g\n", col, lo[j]);
    // An integer column without an upper bound is written with one, so that
    // no reader takes it as binary.
    if (!up_inf || vtype[j] != 'C')
      std::fprintf(f, " UP BND       %-8s  %.17g\n", col, up_inf ? 1e30 : up[j]);
  }
  std::fprintf(f, "ENDATA\n");
  std::fclose(f);
  std::printf("working model: %d rows, %d columns, %d nonzeros written to %s\n", nrows, ncols,
              nnz, path);
  return 0;
}

// A row's activity at the point and its violation relative to the row's
// size (its right-hand side and largest term, at least 1); false when the
// row reaches past the point's columns. sense: >0 at most, <0 at least,
// 0 equality.
bool relative_violation(int32_t sense, double rhs, int32_t nnz, const int32_t* index,
                        const double* value, double* act, double* rel) {
  const int32_t n = static_cast<int32_t>(g.point.size());
  double sum = 0.0, size = std::max(1.0, std::fabs(rhs));
  for (int32_t k = 0; k < nnz; ++k) {
    if (index[k] < 0 || index[k] >= n) return false;
    const double term = value[k] * g.point[index[k]];
    sum += term;
    size = std::max(size, std::fabs(term));
  }
  const double viol = sense > 0 ? sum - rhs : (sense < 0 ? rhs - sum : std::fabs(sum - rhs));
  *act = sum;
  *rel = viol / size;
  return true;
}

// Counts a removal of the point by a filed row or bound: under a cutoff
// that allows it (false: nothing more to say), else as marginal or a fault
// (*marginal tells which); a fault stops the run when asked after the
// caller printed it.
bool tally_removal(TagCount& c, double rel, double cutoff, bool* marginal) {
  const int cls = cutoff_class(cutoff);
  if (cls == 1) {
    ++c.optimality;
    return false;
  }
  if (cls == 2) {
    ++c.near;
    return false;
  }
  *marginal = rel <= g.tol;
  if (*marginal) {
    ++c.marginal;
  } else {
    ++c.faults;
    c.worst = std::max(c.worst, rel);
  }
  return true;
}

void on_cut(void*, const char* tag, int32_t sense, double rhs, int32_t nnz, const int32_t* index,
            const double* value) {
  if (g.write_working != nullptr) {
    // The search filing this cut: its model is the working model.
    const BnbState* st = divbandb_set_audit_search(nullptr);
    divbandb_set_audit_search(st);
    const int rc = st != nullptr ? write_free_mps(st->model, g.write_working) : 1;
    if (rc != 0) std::printf("the working model could not be written\n");
    std::fflush(stdout);
    std::_Exit(rc);
  }
  const std::string t = tag != nullptr && tag[0] != '\0' ? tag : "?";
  TagCount& c = g.tags[t];
  ++c.filed;
  if (t == "BRANCH" || t == "WH") {
    ++c.unjudged;
    return;
  }
  double act = 0.0, rel = 0.0;
  if (!relative_violation(sense, rhs, nnz, index, value, &act, &rel)) {
    ++c.unjudged;
    return;
  }
  if (!(rel > kStrictTol)) return;
  const double cutoff = divbandb_audit_cutoff();
  bool marginal = false;
  if (!tally_removal(c, rel, cutoff, &marginal)) return;
  if (g.shown < g.show) {
    ++g.shown;
    std::printf("%s tag %s sense %s rhs %.12g activity %.12g relative %.3g cutoff %.12g nnz %d\n",
                marginal ? "MARGINAL" : "FAULT", t.c_str(), sense_text(sense), rhs, act, rel,
                cutoff, nnz);
    for (int32_t k = 0; k < nnz; ++k) {
      if (value[k] == 0.0) continue;
      std::printf("   %d %s: %.10g * %.10g\n", index[k], g.names[index[k]].c_str(), value[k],
                  g.point[index[k]]);
    }
  }
  if (!marginal && g.abort_at_fault) std::abort();
}

void on_bound(void*, int32_t column, int32_t is_upper, double bound) {
  TagCount& c = g.bounds;
  ++c.filed;
  if (column < 0 || column >= static_cast<int32_t>(g.point.size())) {
    ++c.unjudged;
    return;
  }
  const double x = g.point[column];
  const double viol = is_upper != 0 ? x - bound : bound - x;
  const double rel = viol / std::max(1.0, std::fabs(bound));
  if (!(rel > kStrictTol)) return;
  const double cutoff = divbandb_audit_cutoff();
  bool marginal = false;
  if (!tally_removal(c, rel, cutoff, &marginal)) return;
  if (g.shown < g.show) {
    ++g.shown;
    std::printf("%s column %d %s %s %.12g point %.12g cutoff %.12g\n",
                marginal ? "BOUND MARGINAL" : "BOUND FAULT", column, g.names[column].c_str(),
                is_upper != 0 ? "<=" : ">=", bound, x, cutoff);
  }
  if (!marginal && g.abort_at_fault) std::abort();
}

// The filing door does not see a cut that changes in the pool (the pool
// propagation's stronger coefficients, the cardinality pass's strengthening,
// an objective cut's moving right-hand side): at the search's check points
// every active row of the model's pool is judged as well, by the incumbent
// in force (the cutoff the rows may rest on is not known here, so a row that
// removes the point only when it is no better than the incumbent passes).
// Inner searches switch the hook off, and their pools are not scanned.
void scan_pool(QuorvModel* m, int location) {
  if (divbandb_audit_hook() != g.hook) return;
  int32_t count = 0;
  if (cutpool_get_count(m, &count, nullptr) != 0 || count <= 0) return;
  ++g.progress_calls;
  // Every call at first, then ever more rarely: a long search has many nodes.
  const int64_t c = g.progress_calls;
  if (c > 256 && (c & (c - 1)) != 0 && c % 256 != 0) return;
  ++g.scans;
  double incumbent = HUGE_VAL;
  double v = 0.0;
  if (QVgetCallbackInfo(m, location, QV_DINFO_MIP_OBJ, &v) == 0 && std::isfinite(v) &&
      std::fabs(v) < 1e29)
    incumbent = v;
  for (int32_t k = 0; k < count; ++k) {
    int8_t active = 0;
    char sense = 0;
    uint8_t type = 0;
    int32_t nnz = 0;
    const int32_t* cols = nullptr;
    const double* coef = nullptr;
    double rhs = 0.0;
    if (cutpool_get_cut_row(m, k, &active, &sense, &type, &nnz, &cols, &coef, &rhs) != 0) continue;
    if (active == 0 || nnz <= 0) continue;
    if (type != 0 && (type == g.wh_code || type == g.branch_code)) continue;
    const int32_t row_sense = sense == 'L' ? 1 : (sense == 'G' ? -1 : 0);
    double act = 0.0, rel = 0.0;
    if (!relative_violation(row_sense, rhs, nnz, cols, coef, &act, &rel)) continue;
    if (!(rel > g.tol)) continue;
    if (cutoff_class(incumbent) != 0) continue;
    std::string key = std::to_string(k) + sense;
    char num[64];
    std::snprintf(num, sizeof num, " %.17g %d", rhs, nnz);
    key += num;
    for (int32_t e = 0; e < nnz; ++e) {
      std::snprintf(num, sizeof num, " %d:%.17g", cols[e], coef[e]);
      key += num;
    }
    if (!g.pool_seen.insert(key).second) continue;
    ++g.pool.faults;
    g.pool.worst = std::max(g.pool.worst, rel);
    if (g.shown < g.show) {
      ++g.shown;
      std::printf("POOL FAULT cut %d type %d sense %c rhs %.12g activity %.12g relative %.3g "
                  "incumbent %.12g nnz %d\n",
                  k, type, sense, rhs, act, rel, incumbent, nnz);
      for (int32_t e = 0; e < nnz; ++e)
        std::printf("   %d %s: %.10g * %.10g\n", cols[e], g.names[cols[e]].c_str(), coef[e],
                    g.point[cols[e]]);
    }
    if (g.abort_at_fault) std::abort();
  }
}

int on_progress(QuorvModel* m, int location, void*) {
  scan_pool(m, location);
  return 0;
}

int print_log(QuorvModel*, char* text, void*) {
  std::fputs(text, stdout);
  return 0;
}

// The point's own worst relative violation of the model's rows and bounds,
// and its objective (minimisation form).
void measure_point(QuorvModel* m, int32_t nrows, int32_t ncols, int32_t nnz) {
  int sense = 1;
  double obj_const = 0.0;
  std::vector<double> c(ncols), b(nrows), lo(ncols), up(ncols), a(nnz);
  std::vector<char> type(nrows + 1);
  std::vector<int> beg(ncols + 1), cnt(ncols), row(nnz);
  if (QVgetLPData(m, &sense, &obj_const, c.data(), b.data(), type.data(), beg.data(), cnt.data(),
                  a.data(), row.data(), lo.data(), up.data()) != 0) {
    std::printf("the model's data could not be read\n");
    std::exit(1);
  }
  // A ranged row was read as an equality with a slack column of its own
  // ("slk" and a number, after the file's columns), which the point does not
  // name: its value is what its row leaves.
  std::vector<double> act(nrows, 0.0);
  for (int32_t j = 0; j < ncols; ++j)
    for (int e = beg[j]; e < beg[j] + cnt[j]; ++e) act[row[e]] += a[e] * g.point[j];
  int slacks = 0;
  for (int32_t j = 0; j < ncols; ++j) {
    if (g.names[j].compare(0, 3, "slk") != 0 || cnt[j] != 1 || g.point[j] != 0.0) continue;
    const int e = beg[j];
    if (type[row[e]] != 'E' || a[e] == 0.0) continue;
    const double v = std::clamp((b[row[e]] - act[row[e]]) / a[e], lo[j], up[j]);
    act[row[e]] += a[e] * v;
    g.point[j] = v;
    ++slacks;
  }
  if (slacks > 0) std::printf("point: %d slack columns of ranged rows filled in\n", slacks);
  std::fill(act.begin(), act.end(), 0.0);
  std::vector<double> size(nrows, 1.0);
  double obj = obj_const;
  double worst = 0.0;
  for (int32_t j = 0; j < ncols; ++j) {
    const double x = g.point[j];
    obj += c[j] * x;
    worst = std::max(worst, (lo[j] - x) / std::max(1.0, std::fabs(lo[j])));
    worst = std::max(worst, (x - up[j]) / std::max(1.0, std::fabs(up[j])));
    for (int e = beg[j]; e < beg[j] + cnt[j]; ++e) {
      act[row[e]] += a[e] * x;
      size[row[e]] = std::max(size[row[e]], std::fabs(a[e] * x));
    }
  }
  int32_t worst_row = -1;
  for (int32_t i = 0; i < nrows; ++i) {
    const double s = std::max(size[i], std::fabs(b[i]));
    double v = 0.0;
    if (type[i] == 'L') v = act[i] - b[i];
    if (type[i] == 'G') v = b[i] - act[i];
    if (type[i] == 'E') v = std::fabs(act[i] - b[i]);
    if (v / s > worst) {
      worst = v / s;
      worst_row = i;
    }
  }
  g.objective = sense < 0 ? -obj : obj;
  g.accuracy = std::max(0.0, worst);
  g.tol = std::max(kStrictTol, 10.0 * g.accuracy);
  std::printf("point: objective %.12g, worst relative violation %.3g", obj, g.accuracy);
  if (worst_row >= 0) std::printf(" at row %d", worst_row);
  std::printf(", fault above %.3g\n", g.tol);
}

void usage() {
  std::fprintf(stderr,
               "usage: mip_cut_audit MODEL.mps[.gz] POINT.sol [--free] [--seconds S] "
               "[--heu-level H] [--presolve P] [--cutoff C] [--iparam ID=V]... [--abort] "
               "[--log] [--show N] [--write-working FILE]\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    usage();
    return 2;
  }
  const char* model_path = argv[1];
  const char* point_path = argv[2];
  int format = 1, seconds = 60, presolve = 0;
  bool set_heu = false, set_cutoff = false, log = false;
  int heu = 0;
  double cutoff = 0.0;
  std::vector<std::pair<int, int>> iparams;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--free") {
      format = 0;
    } else if (a == "--seconds" && has_value) {
      seconds = std::atoi(argv[++i]);
    } else if (a == "--heu-level" && has_value) {
      set_heu = true;
      heu = std::atoi(argv[++i]);
    } else if (a == "--presolve" && has_value) {
      presolve = std::atoi(argv[++i]);
    } else if (a == "--cutoff" && has_value) {
      set_cutoff = true;
      cutoff = std::strtod(argv[++i], nullptr);
    } else if (a == "--iparam" && has_value) {
      int id = 0, v = 0;
      if (std::sscanf(argv[++i], "%d=%d", &id, &v) != 2) {
        usage();
        return 2;
      }
      iparams.emplace_back(id, v);
    } else if (a == "--abort") {
      g.abort_at_fault = true;
    } else if (a == "--log") {
      log = true;
    } else if (a == "--show" && has_value) {
      g.show = std::atoi(argv[++i]);
    } else if (a == "--write-working" && has_value) {
      g.write_working = argv[++i];
    } else {
      usage();
      return 2;
    }
  }

  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  QuorvModel* m = env != nullptr ? QVcreateModel(env, &code) : nullptr;
  // The library reads plain files: a gzipped model is unpacked first.
  std::string file = model_path;
  if (file.size() > 3 && file.compare(file.size() - 3, 3, ".gz") == 0) {
    char dir[] = "/tmp/mip_cut_audit.XXXXXX";
    if (mkdtemp(dir) == nullptr) {
      std::printf("no scratch folder\n");
      return 1;
    }
    file = std::string(dir) + "/model.mps";
    std::string error;
    if (!mpstest::unpack_to(model_path, file, &error)) {
      std::printf("%s: %s\n", model_path, error.c_str());
      return 1;
    }
  }
  const int read_rc = m != nullptr ? QVreadMPSFile(m, file.c_str(), format) : code;
  if (file != model_path) {
    std::remove(file.c_str());
    rmdir(file.substr(0, file.size() - 10).c_str());
  }
  if (read_rc != 0) {
    int line_no = 0;
    char text[1024] = {};
    if (m != nullptr) QVgetFileError(m, &line_no, text);
    std::printf("%s: read failed (%d) at line %d: %s\n", model_path, read_rc, line_no, text);
    return 1;
  }
  int nrows = 0, ncols = 0, nnz = 0;
  QVgetInfo(m, QV_IINFO_NUM_CONS, &nrows);
  QVgetInfo(m, QV_IINFO_NUM_VARS, &ncols);
  QVgetInfo(m, QV_IINFO_NUM_NONZ, &nnz);
  g.point.assign(ncols, 0.0);
  g.names.resize(ncols);
  std::unordered_map<std::string, int> by_name;
  for (int j = 0; j < ncols; ++j) {
    char name[256] = {};
    QVgetVariableNamej(m, j, name);
    // Fixed-layout names keep their padding; cbc writes them trimmed.
    std::string trimmed = name;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    g.names[j] = trimmed;
    by_name.emplace(g.names[j], j);
  }

  std::ifstream f(point_path);
  std::string line;
  if (g.write_working != nullptr) {
    // No point: the solve runs until its first cut, with the presolve asked for.
  } else if (!std::getline(f, line)) {
    std::printf("%s: no point\n", point_path);
    return 1;
  }
  if (g.write_working == nullptr) std::printf("point status: %s\n", line.c_str());
  int unmatched = 0;
  while (g.write_working == nullptr && std::getline(f, line)) {
    std::istringstream is(line);
    std::string first;
    if (!(is >> first)) continue;
    if (first == "**" && !(is >> first)) continue;
    std::string name;
    double v = 0.0;
    if (!(is >> name >> v)) continue;
    const auto it = by_name.find(name);
    if (it == by_name.end()) {
      if (unmatched == 0) std::printf("not in the model: '%s' (the model's first: '%s')\n", name.c_str(), ncols > 0 ? g.names[0].c_str() : "");
      ++unmatched;
      continue;
    }
    g.point[it->second] = v;
  }
  if (unmatched > 0) {
    std::printf("%d columns of the point are not in the model\n", unmatched);
    return 1;
  }
  QVgetModelDouParameter(m, QV_DPARAM_MIP_RELOPTTOL, &g.rel_opt_tol);
  if (g.write_working == nullptr) measure_point(m, nrows, ncols, nnz);

  QVsetModelIntParameter(m, QV_IPARAM_MIP_PRELEVEL, presolve);
  QVsetModelIntParameter(m, QV_IPARAM_MIP_TIMLIM, seconds);
  if (set_heu) QVsetModelIntParameter(m, QV_IPARAM_MIP_HEULEVEL, heu);
  if (set_cutoff) QVsetModelDouParameter(m, QV_DPARAM_MIP_CUTOFFOBJ, cutoff);
  for (const auto& p : iparams) {
    if (QVsetModelIntParameter(m, p.first, p.second) != 0) {
      std::printf("parameter %d refused %d\n", p.first, p.second);
      return 1;
    }
  }
  if (log) QVsetModelLogfunc(m, print_log, nullptr);

  const CutAuditHook hook{on_cut, on_bound, nullptr};
  g.hook = &hook;
  g.wh_code = divbandb_cut_type_code("WH");
  g.branch_code = divbandb_cut_type_code("BRANCH");
  QVsetCallback(m, on_progress, nullptr);
  divbandb_set_audit_hook(&hook);
  int status = 0;
  const int rc = QVsolveMIP(m, &status);
  divbandb_set_audit_hook(nullptr);
  double obj = NAN, bound = NAN;
  QVgetInfo(m, QV_DINFO_MIP_OBJ, &obj);
  QVgetInfo(m, QV_DINFO_MIP_BESTBOUND, &bound);

  std::printf("solve: rc %d status %d objective %.12g bound %.12g (point %.12g)\n", rc, status,
              obj, bound, g.objective);
  std::printf("%-8s %8s %8s %8s %6s %8s %7s %10s\n", "tag", "filed", "unjudged", "optimal",
              "near", "marginal", "faults", "worst");
  int faults = 0, filed = 0, marginal = 0;
  auto row = [&](std::string t, const TagCount& c) {
    std::replace(t.begin(), t.end(), ' ', '_');
    std::printf("%-8s %8d %8d %8d %6d %8d %7d %10.3g\n", t.c_str(), c.filed, c.unjudged,
                c.optimality, c.near, c.marginal, c.faults, c.worst);
    faults += c.faults;
    filed += c.filed;
    marginal += c.marginal;
  };
  for (const auto& kv : g.tags) row(kv.first, kv.second);
  row("(bound)", g.bounds);
  std::printf("pool scans %lld (of %lld check points with cuts in the pool): %d faulty rows\n",
              static_cast<long long>(g.scans), static_cast<long long>(g.progress_calls),
              g.pool.faults);
  faults += g.pool.faults;
  std::string per_tag;
  for (const auto& kv : g.tags) {
    // One word per tag ("GMRY RU" has a space).
    std::string word = kv.first;
    std::replace(word.begin(), word.end(), ' ', '_');
    per_tag += " " + word + ":" + std::to_string(kv.second.filed);
    if (kv.second.faults > 0) per_tag += "!" + std::to_string(kv.second.faults);
  }
  per_tag += " bound:" + std::to_string(g.bounds.filed);
  if (g.bounds.faults > 0) per_tag += "!" + std::to_string(g.bounds.faults);
  per_tag += " poolscans:" + std::to_string(g.scans);
  if (g.pool.faults > 0) per_tag += "!" + std::to_string(g.pool.faults);
  std::printf("SUMMARY status %d obj %.12g filed %d faults %d marginal %d |%s\n", status, obj,
              filed, faults, marginal, per_tag.c_str());
  QVdeleteModel(&m);
  QVdeleteEnv(&env);
  return 0;
}
