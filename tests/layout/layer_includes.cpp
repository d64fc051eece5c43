/*
 * Finds include lines that reach from a lower folder into a folder above it. The source files
 * under the folder are listed and sorted, then read line by line; the header named on a line is
 * resolved to a path relative to the root and compared with the upper folders. The search works on
 * text alone and runs no preprocessor, so an include inside an inactive #if block counts as well.
 */
#include "layer_includes.h"

#include <algorithm>
#include <fstream>

namespace layer_includes {

namespace {

bool is_source(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".c";
}

// May return s.size(), so callers test the index before they read a character there.
size_t skip_spaces(const std::string& s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

// Whether `path` (relative to the root, normalised) lies in folder `top`.
bool lies_in(const fs::path& path, const std::string& top) {
  const fs::path folder = fs::path(top).lexically_normal();
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;
    // Whole path components are compared, so "clib/base" does not match "clib/base2/x.h" as a
    // plain string prefix would.
    if (p == path.end() || *p != *f) return false;
  }
  return p != path.end();
}

}  // namespace

std::string included_header(const std::string& line) {
  size_t i = skip_spaces(line, 0);
  if (i >= line.size() || line[i] != '#') return "";
  i = skip_spaces(line, i + 1);
  static const std::string kWord = "include";
  // The index is at most line.size() here, which compare accepts; a lone '#' therefore just fails
  // to match.
  if (line.compare(i, kWord.size(), kWord) != 0) return "";
  i = skip_spaces(line, i + kWord.size());
  if (i >= line.size() || (line[i] != '"' && line[i] != '<')) return "";
  const char close = line[i] == '"' ? '"' : '>';
  const size_t end = line.find(close, i + 1);
  if (end == std::string::npos) return "";
  // The delimiters stay on, as upward_includes tells a quoted header from an angled one by the
  // first character.
  return line.substr(i, end - i + 1);
}

std::vector<UpwardInclude> upward_includes(const fs::path& root, const std::string& folder,
                                           const std::vector<std::string>& above) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(root / folder, ec))
    if (entry.is_regular_file() && is_source(entry.path()))
      files.push_back(fs::relative(entry.path(), root));
  // Directory iteration has no specified order; sorting makes the report repeatable.
  std::sort(files.begin(), files.end());

  std::vector<UpwardInclude> found;
  for (const fs::path& file : files) {
    std::ifstream in(root / file);
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
      ++number;
      const std::string header = included_header(text);
      if (header.empty()) continue;
      const std::string name = header.substr(1, header.size() - 2);
      fs::path resolved = fs::path(name).lexically_normal();
      if (header.front() == '"') {
        // From clib/base/a.cpp, "../solver/b.h" becomes clib/solver/b.h. If no such file exists,
        // the name keeps its reading from the root.
        const fs::path beside = (file.parent_path() / name).lexically_normal();
        if (fs::is_regular_file(root / beside, ec)) resolved = beside;
      }
      for (const std::string& top : above)
        if (lies_in(resolved, top)) {
          found.push_back({file, number, header});
          // One include line is reported once, even when the folders in `above` overlap.
          break;
        }
    }
  }
  return found;
}

std::string describe(const std::vector<UpwardInclude>& found) {
  std::string out;
  for (const UpwardInclude& u : found)
    out += u.file.string() + ":" + std::to_string(u.line) + ": includes " + u.target + "\n";
  return out;
}

}  // namespace layer_includes
