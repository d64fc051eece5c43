// The layers of the tree, checked through the include lines of its sources: a
// file of a lower folder must not include a header of a folder above it (the
// ground, clib/base, includes nothing of the solvers or of the solve frame),
// so that what it calls above itself goes through the routines the upper
// layers install and no header of a solver shapes it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace layer_includes {

namespace fs = std::filesystem;

// One include line of a lower folder that reaches a folder above it.
struct UpwardInclude {
  fs::path file;       // relative to the root
  int line = 0;
  std::string target;  // the header as the line names it
};

// The header an include line names (`#include "x"` or `#include <x>`, spaces
// allowed around the '#'), or "" when the line is no include.
std::string included_header(const std::string& line);

// The include lines of the sources (.h, .hpp, .cpp, .c) under `folder`
// (relative to `root`) whose header lies in one of the folders `above`
// (relative to the root): a quoted header is looked for beside the including
// file first, then from the root, an angled one from the root. In file and
// line order.
std::vector<UpwardInclude> upward_includes(const fs::path& root, const std::string& folder,
                                           const std::vector<std::string>& above);

// One line per include: "file:line: includes header".
std::string describe(const std::vector<UpwardInclude>& found);

}  // namespace layer_includes
