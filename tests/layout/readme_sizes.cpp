/*
 * Finds the folder READMEs of a tree and picks out those with too many characters. folder_readmes
 * walks the tree for the paths, long_readmes reads and measures the files, and describe words the
 * result.
 */
#include "readme_sizes.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace readme_sizes {

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool is_skipped(const fs::path& dir, const std::vector<fs::path>& skip) {
  std::error_code ec;
  if (dir.filename().string().rfind('.', 0) == 0) return true;
  if (fs::exists(dir / "CMakeCache.txt", ec)) return true;
  // Compares by file identity, not spelling, so skip may give a folder as a relative or an
  // absolute path; one that does not exist matches nothing.
  for (const fs::path& s : skip)
    if (fs::equivalent(dir, s, ec)) return true;
  return false;
}

}  // namespace

size_t characters(const std::string& text) {
  // A UTF-8 continuation byte is 10xxxxxx; every other byte starts a character.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // The bytes E4 B8 AD of one Chinese character count as 1: E4 masks to C0, the other two to 80.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::vector<fs::path> folder_readmes(const fs::path& root, const std::vector<fs::path>& skip) {
  std::vector<fs::path> readmes;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, ec), end;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    if (it->is_directory(ec)) {
      if (is_skipped(it->path(), skip)) it.disable_recursion_pending();
      continue;
    }
    // Entries directly in root have depth 0, which leaves out root's own README.
    if (it.depth() > 0 && it->path().filename() == "README.md" && it->is_regular_file(ec))
      readmes.push_back(fs::relative(it->path(), root));
  }
  std::sort(readmes.begin(), readmes.end());
  return readmes;
}

std::vector<LongReadme> long_readmes(const fs::path& root, const std::vector<fs::path>& readmes,
                                     size_t limit) {
  std::vector<LongReadme> found;
  for (const fs::path& readme : readmes) {
    const size_t n = characters(read_file(root / readme));
    if (n > limit) found.push_back({readme, n});
  }
  return found;
}

std::string describe(const std::vector<LongReadme>& found, size_t limit) {
  std::string out;
  // The subtraction is unsigned and needs r.characters above limit, which holds when long_readmes
  // was given the same limit: 12001 gives 1 over 12000.
  for (const LongReadme& r : found)
    out += r.file.string() + ": " + std::to_string(r.characters) + " characters, " +
           std::to_string(r.characters - limit) + " over the limit of " + std::to_string(limit) +
           "\n";
  return out;
}

}  // namespace readme_sizes
