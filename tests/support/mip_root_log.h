// The root bound of a MIP solve, read from its log at MIP print level 2: the
// best bound of the " CUT PASS=" lines before the first row of the branch
// table with an active node (the branch count of a row may grow at the root
// already, with the heuristics' inner searches); without such lines, the
// initial relaxation's objective. NAN when the log shows neither.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace mpstest {

// The first relaxation's objective of the log (after presolve), NAN if none.
inline double mip_initial_bound(const std::string& log) {
  const std::string lp_key = "Initial continuous objective:";
  const size_t lp = log.find(lp_key);
  return lp == std::string::npos ? NAN : std::atof(log.c_str() + lp + lp_key.size());
}

inline double mip_root_bound(const std::string& log) {
  double bound = mip_initial_bound(log);
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    at = end + 1;
    unsigned branches = 0, nodes = 0, lps = 0;
    double b = 0;
    if (std::sscanf(line.c_str(), " %u %u %u %lf", &branches, &nodes, &lps, &b) == 4 &&
        nodes > 0)
      break;
    const size_t pass = line.find(" CUT PASS=");
    const size_t best = line.find("BEST BOUND=");
    if (pass != std::string::npos && best != std::string::npos) {
      const double v = std::atof(line.c_str() + best + 11);
      if (std::isnan(bound) || v > bound) bound = v;
    }
  }
  return bound;
}

}  // namespace mpstest
