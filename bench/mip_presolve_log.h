// The MIP presolve's log as the benchmarks read it: its phase rows ("name
// rows columns nonzeros integers binaries", one per phase that changed the
// model), what each named phase removed, and the time the presolve took,
// taken from the arrival of the log lines around it.
#pragma once

#include "quorv.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

struct PresolvePhaseRow {
  std::string name;
  long rows = 0, cols = 0, nonzeros = 0, ints = 0, bins = 0;
};

// The rows, columns and nonzeros one phase name removed over a presolve: per
// row of that name, the sizes of the row before it minus its own (negative
// when the phase added some). `calls` counts its rows.
struct PhaseRemoval {
  int calls = 0;
  long rows = 0, cols = 0, nonzeros = 0;
};

// The phase rows of every MIP presolve table in a log, in order. A table
// starts at its column header ("tpre ... nint nbin") and ends at the blank
// line the presolve closes it with; other lines inside it are skipped.
std::vector<PresolvePhaseRow> read_presolve_phase_rows(const std::string& log);

// Removals by phase name. The first row of each table ("ini") is the start
// and removes nothing.
std::map<std::string, PhaseRemoval> presolve_removals(const std::string& log);

// A log collector that also notes when the presolve began and ended: the
// "Ori. size" line is logged just before the presolve call, "Time Consumed
// in probing" just after it (its own figure has a resolution of 0.01 s).
struct TimedPresolveLog {
  std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
  std::string text;
  double begin_seconds = -1, end_seconds = -1;  // after t0; -1 when not seen
  // The presolve's time in seconds, or -1 when the log does not show both ends.
  double presolve_seconds() const {
    return begin_seconds >= 0 && end_seconds >= begin_seconds ? end_seconds - begin_seconds : -1;
  }
};

// A QV_LOG_FUNC; data is a TimedPresolveLog.
int collect_timed_presolve_log(QuorvModel* model, char* text, void* data);
