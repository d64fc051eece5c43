// Seeded random small MIPs solved by QVsolveMIP and by cbc (and by
// exhaustive enumeration where the integer boxes are finite and small),
// each answer checked against the model. Prints every disagreement with its
// MPS file (kept in the folder), then one summary line.
//   mip_check [--from S] [--count N] [--setting all|default|NAME=V] [--dir D] [--show 1]
//             [--via library|go]
// --setting all (the default) takes the search settings in turn, one per
// seed; NAME=V sets one integer MIP parameter by its name in the list below.
// --show 1 prints the search's log and point of every disagreement.
// --record FILE writes our answer for every seed (return code, status,
// objective and point, numbers in hexadecimal floating point), so that two
// builds can be compared bit for bit.
// --via go writes each model as engine model text with the bounds the
// engine writes (@BND with 1e20 for an open side, @FREE, @GIN, @BIN) and
// solves it with GO through the embedding interface, at the engine's own
// settings; the peers get the model the engine hands the library.
#include "../tests/bnb/mip_random.h"
#include "../tests/embed/mip_go_run.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>

using namespace miprand;

// GO has no branch limit of its own to set; the iteration limit ends a
// search that never closes (free duplicate integer columns), as the branch
// limit does for QVsolveMIP.
const char* const kGoLimit = "SET ITRLIM 100000\n";

// Whole number v * 10^k for the first k <= 9 that makes every value of
// `vals` whole (within rounding of the decimal digits they were written
// with); false when none does or the numbers leave the range of a long long.
bool as_whole_numbers(const std::vector<double>& vals, std::vector<long long>* out) {
  double scale = 1.0;
  for (int k = 0; k <= 9; ++k, scale *= 10.0) {
    out->clear();
    bool whole = true;
    for (double v : vals) {
      const double t = v * scale;
      const double r = std::round(t);
      if (std::fabs(r) > 1e15 || std::fabs(t - r) > 1e-9 * (1.0 + std::fabs(t))) {
        whole = false;
        break;
      }
      out->push_back(static_cast<long long>(r));
    }
    if (whole) return true;
  }
  return false;
}

// A point of our search on the model without its objective that keeps the
// model, as the reason a reference calling it infeasible is wrong; else the
// empty text. `stem` names the scratch file.
std::string our_point_without_objective(const Lp& lp, const std::string& stem) {
  const std::string mps = stem + ".feas.mps";
  write_mps(without_objective(lp), mps);
  std::string log;
  const Answer f = solve_ours(mps, static_cast<int>(lp.cols.size()), Setting{"default", 0, 0},
                              Answer{}, 0, &log);
  std::remove(mps.c_str());
  if (f.kind != Answer::kOptimal || f.x.empty() || !point_faults(lp, f.x).empty()) return "";
  std::string why = "our search finds a point that keeps the model once the objective is dropped:";
  for (double v : f.x) why += " " + number(v);
  return why;
}

// A proof that the model has no integer point, or the empty text: an
// equality row over integer columns (fixed columns count as constants) whose
// numbers, made whole by one power of ten, have coefficients whose greatest
// common divisor does not divide the right-hand side. An LP relaxation that
// is unbounded does not make such a model unbounded.
std::string row_without_integer_point(const Lp& lp) {
  for (size_t i = 0; i < lp.rows.size(); ++i) {
    const Row& row = lp.rows[i];
    if (row.type != 'E') continue;
    std::vector<double> vals;
    double rhs = row.rhs;
    bool integral = true;
    for (const auto& [j, a] : row.entries) {
      const Col& c = lp.cols[static_cast<size_t>(j)];
      if (a == 0) continue;
      if (c.lower == c.upper) {
        rhs -= a * c.lower;
      } else if (c.type == 'I' || c.type == 'B') {
        vals.push_back(a);
      } else {
        integral = false;
        break;
      }
    }
    if (!integral || vals.empty()) continue;
    vals.push_back(rhs);
    std::vector<long long> whole;
    if (!as_whole_numbers(vals, &whole)) continue;
    long long g = 0;
    for (size_t k = 0; k + 1 < whole.size(); ++k) g = std::gcd(g, whole[k]);
    if (g != 0 && whole.back() % g != 0)
      return "row " + std::to_string(i) + " has no integer point: made whole, its coefficients' "
             "common divisor " + std::to_string(g) + " does not divide its right-hand side " +
             std::to_string(whole.back());
  }
  return "";
}

int main(int argc, char** argv) {
  uint32_t from = 1, count = 1000;
  std::string setting = "all", dir = "mip_check_out";
  bool show = false, via_go = false;
  std::string record;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--from") from = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    else if (k == "--count") count = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    else if (k == "--setting") setting = v;
    else if (k == "--dir") dir = v;
    else if (k == "--show") show = v == "1";
    else if (k == "--record") record = v;
    else if (k == "--via" && (v == "go" || v == "library")) via_go = v == "go";
    else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  mkdir(dir.c_str(), 0755);
  const std::vector<Setting> settings = all_settings();
  std::vector<Setting> chosen;
  for (const Setting& s : settings)
    if (setting == "all" || setting == setting_text(s) || setting == s.name) chosen.push_back(s);
  if (chosen.empty()) {
    std::fprintf(stderr, "unknown setting %s; one of:", setting.c_str());
    for (const Setting& s : settings) std::fprintf(stderr, " %s", (via_go ? std::string("GO") : setting_text(s)).c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  FILE* rec = record.empty() ? nullptr : std::fopen(record.c_str(), "w");
  if (!record.empty() && rec == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", record.c_str());
    return 2;
  }
  const bool cbc = have_cbc();
  if (!cbc) std::printf("cbc is not installed (scripts/install-deps installs coinor-cbc): enumeration only\n");
  long models = 0, disagreements = 0, peer_doubts = 0, unjudged = 0, enumerated = 0;
  long stopped = 0, refused = 0;
  for (uint32_t seed = from; seed < from + count; ++seed) {
    const Lp lp = via_go ? engine_view(generate(seed)) : generate(seed);
    const int n = static_cast<int>(lp.cols.size());
    const Setting& s = chosen[seed % chosen.size()];
    const std::string file = dir + "/mip" + std::to_string(seed) + ".mps";
    write_mps(lp, file);
    bool can_enum = false;
    const Answer e = enumerate(lp, &can_enum);
    Answer ref = e;
    std::string doubt;
    if (cbc) {
      const std::string sol = file + ".sol";
      const Answer c = run_cbc(file, sol, n);
      std::remove(sol.c_str());
      if (can_enum) {
        // cbc answers with status codes of its own; judge it only by kind.
        if (c.kind != e.kind ||
            (e.kind == Answer::kOptimal && std::fabs(c.obj - e.obj) > 1e-6 * (1 + std::fabs(e.obj))))
          doubt = "cbc (" + c.note + ") differs from the enumeration";
      } else {
        ref = c;
        if (c.kind == Answer::kOptimal && !point_faults(lp, c.x).empty())
          doubt = "cbc's point breaks the model: " + point_faults(lp, c.x);
      }
      if (ref.kind == Answer::kOther) doubt = "cbc gave no answer: " + c.note;
    } else if (!can_enum) {
      ++unjudged;
      std::remove(file.c_str());
      continue;
    }
    if (can_enum) ++enumerated;
    ++models;
    std::string log;
    Answer ours;
    if (via_go) {
      const mipgo::GoResult g =
          mipgo::run_go(engine_model_text(lp), n + 1, dir, "go" + std::to_string(seed), kGoLimit);
      ours = answer_from_go(g.rc, g.log, g.errors, g.values, n);
      log = g.log;
    } else {
      ours = solve_ours(file, n, s, ref, seed, &log);
    }
    if (rec != nullptr) {
      std::fprintf(rec, "%u %d %d %a", seed, ours.rc, ours.status, ours.obj);
      for (double v : ours.x) std::fprintf(rec, " %a", v);
      std::fprintf(rec, "\n");
    }
    if (doubt.empty() && beats_reference(lp, ours, ref))
      doubt = "our point keeps the model and beats the reference (" + ref.note + ")";
    std::string verdict;
    if (doubt.empty())
      verdict = cbc && !can_enum ? judge_against_peer(lp, ours, ref, file, &doubt)
                                 : judge(lp, ours, ref);
    // cbc calls a model unbounded from its relaxation, integer points or not.
    if (!verdict.empty() && doubt.empty() && ref.kind == Answer::kUnbounded &&
        ours.kind == Answer::kInfeasible)
      doubt = row_without_integer_point(lp);
    // cbc calls a model infeasible that we call unbounded and cbc finds no
    // point of it without its objective either: a point of our search on
    // that model which keeps the model disproves the reference.
    if (!verdict.empty() && doubt.empty() && ref.kind == Answer::kInfeasible &&
        ours.status == QV_STATUS_UNBOUNDED)
      doubt = our_point_without_objective(lp, file);
    if (unfinished(ours)) {
      ++stopped;
      std::printf("seed %u (%s) %s: stopped at the branch limit\n", seed, (via_go ? std::string("GO") : setting_text(s)).c_str(),
                  file.c_str());
    }
    // Refusals are written to the log at print level 2 and up.
    for (size_t p = log.find("point refused"); p != std::string::npos; p = log.find("point refused", p + 1))
      ++refused;
    if (!doubt.empty()) {
      ++peer_doubts;
      std::printf("seed %u (%s) %s: reference in doubt: %s\n", seed, (via_go ? std::string("GO") : setting_text(s)).c_str(),
                  file.c_str(), doubt.c_str());
    } else if (!verdict.empty()) {
      ++disagreements;
      std::printf("seed %u (%s) %s:\n%s%s", seed, (via_go ? std::string("GO") : setting_text(s)).c_str(), file.c_str(),
                  verdict.c_str(), describe(lp).c_str());
      if (show) {
        std::printf("%s\nnote: %s\npoint:", log.c_str(), ours.note.c_str());
        for (double v : ours.x) std::printf(" %s", number(v).c_str());
        std::printf("\n");
      }
    } else if (!unfinished(ours)) {
      std::remove(file.c_str());
    }
    std::fflush(stdout);
  }
  if (rec != nullptr) std::fclose(rec);
  std::printf("seeds %u..%u: %ld models judged (%ld also enumerated), %ld disagreements, %ld "
              "with the reference in doubt, %ld not judged, %ld stopped at the branch limit, "
              "%ld points refused (logged runs)\n",
              from, from + count - 1, models, enumerated, disagreements, peer_doubts, unjudged,
              stopped, refused);
  return disagreements == 0 ? 0 : 1;
}
