/*
 * Turns presolve log text into phase rows and per-phase removals, and gathers that text while a
 * solve runs. The log callback appends each piece to one string and stamps two marker lines; the
 * parser later scans the whole string, and the removals are differences between neighbouring
 * parsed rows.
 */
#include "mip_presolve_log.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

bool is_table_header(const std::string& line) {
  return line.compare(0, 4, "tpre") == 0 && line.find("nint") != std::string::npos;
}

// " dcp          15         24           76        24       16 ": a name of
// lower-case letters and digits, then five counts and nothing else.
bool read_phase_row(const std::string& line, PresolvePhaseRow* row) {
  char name[16] = "";
  int used = 0;
  // %n is not counted in sscanf's result, so a full row gives 6. A failed match may leave row
  // partly filled; the caller then drops it.
  if (std::sscanf(line.c_str(), " %15s %ld %ld %ld %ld %ld%n", name, &row->rows, &row->cols,
                  &row->nonzeros, &row->ints, &row->bins, &used) != 6)
    return false;
  // Rejects rows with more after the fifth count: a last field of 16.5 reads as 16 and leaves
  // ".5".
  if (line.find_first_not_of(' ', static_cast<size_t>(used)) != std::string::npos) return false;
  if (!std::islower(static_cast<unsigned char>(name[0]))) return false;
  for (const char* p = name; *p != '\0'; ++p)
    if (!std::islower(static_cast<unsigned char>(*p)) && !std::isdigit(static_cast<unsigned char>(*p)))
      return false;
  row->name = name;
  return true;
}

double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

std::vector<PresolvePhaseRow> read_presolve_phase_rows(const std::string& log) {
  std::vector<PresolvePhaseRow> rows;
  std::istringstream in(log);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (is_table_header(line)) {
      inside = true;
      continue;
    }
    if (!inside) continue;
    // Every row starts on a line of its own right after the header, so the
    // first blank line is the presolve's closing one.
    if (line.find_first_not_of(' ') == std::string::npos) {
      inside = false;
      continue;
    }
    PresolvePhaseRow row;
    if (read_phase_row(line, &row)) rows.push_back(row);
  }
  return rows;
}

std::map<std::string, PhaseRemoval> presolve_removals(const std::string& log) {
  std::map<std::string, PhaseRemoval> out;
  const std::vector<PresolvePhaseRow> rows = read_presolve_phase_rows(log);
  // Skipping "ini" also keeps a table's first sizes from being subtracted from the previous
  // table's last. Repeated names add up: 15 rows, then dcp at 13 and later dcp going from 13 to
  // 12, gives 2 calls and 3 rows.
  for (size_t k = 0; k < rows.size(); ++k) {
    // Each table starts with its "ini" row, the sizes the presolve began with.
    if (k == 0 || rows[k].name == "ini") continue;
    PhaseRemoval& r = out[rows[k].name];
    ++r.calls;
    r.rows += rows[k - 1].rows - rows[k].rows;
    r.cols += rows[k - 1].cols - rows[k].cols;
    r.nonzeros += rows[k - 1].nonzeros - rows[k].nonzeros;
  }
  return out;
}

int collect_timed_presolve_log(QuorvModel*, char* text, void* data) {
  TimedPresolveLog* log = static_cast<TimedPresolveLog*>(data);
  log->text.append(text);
  // The negative test keeps the first arrival when later presolves log the same marker. A marker
  // is found only if it lies whole within one call's text.
  if (log->begin_seconds < 0 && std::strstr(text, "Ori. size") != nullptr)
    log->begin_seconds = since(log->t0);
  if (log->end_seconds < 0 && std::strstr(text, "Time Consumed in probing") != nullptr)
    log->end_seconds = since(log->t0);
  return 0;
}
