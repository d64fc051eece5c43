// The known optima of the MIPLIB 3 models, read from the shared folder's
// optima.csv: a header line, then "name,objective,kind" per model.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

inline std::vector<std::pair<std::string, double>> read_optima(const std::string& path) {
  std::vector<std::pair<std::string, double>> out;
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return out;
  char line[512];
  bool header = true;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (header) {
      header = false;
      continue;
    }
    const std::string s = line;
    const size_t comma = s.find(',');
    if (comma == std::string::npos) continue;
    out.emplace_back(s.substr(0, comma), std::strtod(s.c_str() + comma + 1, nullptr));
  }
  std::fclose(f);
  return out;
}
