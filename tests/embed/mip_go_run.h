// A model text run through the engine's embedding interface the way the
// planner runs it ("take", "GO", "QUIT"), with host doubles for @POINTER.
// Kept apart from the library's header: the two interfaces declare some
// names of their own.
#pragma once

#include <string>
#include <vector>

namespace mipgo {

struct GoResult {
  int rc = -1;
  std::vector<double> values;  // the host doubles, NaN where nothing was written
  std::vector<int> errors;     // the engine's error numbers, in order
  std::string log;
};

// Writes `model` to `folder`/`name`.tlv and runs it with `values` host
// doubles; `before` (commands such as SET lines) goes ahead of the take.
GoResult run_go(const std::string& model, int values, const std::string& folder,
                const std::string& name, const std::string& before = "");

}  // namespace mipgo
