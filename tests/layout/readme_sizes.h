// The folder READMEs are short maps of their folders: each file with its
// entry routine, its callers and what it does. History and rationale belong
// in commit messages and a rule in a comment beside the code that keeps it;
// a README past the limit has taken in one or the other, and a reader who
// wants the map no longer finds it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace readme_sizes {

namespace fs = std::filesystem;

// The most characters a folder README may hold.
inline constexpr size_t kReadmeLimit = 12000;

// The characters of a UTF-8 text: a Chinese name in a map counts as one, as
// a reader sees it, not as the three bytes it takes.
size_t characters(const std::string& text);

// Every README.md below `root` (the root's own is the project's front page,
// no folder map), relative to the root and sorted. Hidden folders, build
// trees (a folder holding CMakeCache.txt) and the folders `skip` are not
// entered.
std::vector<fs::path> folder_readmes(const fs::path& root, const std::vector<fs::path>& skip);

// A README that holds more than the limit.
struct LongReadme {
  fs::path file;  // relative to the root
  size_t characters = 0;
};

// The READMEs among `readmes` (relative to `root`) longer than `limit`, in
// the order given.
std::vector<LongReadme> long_readmes(const fs::path& root, const std::vector<fs::path>& readmes,
                                     size_t limit);

// One line per README: "file: N characters, M over the limit of L".
std::string describe(const std::vector<LongReadme>& found, size_t limit);

}  // namespace readme_sizes
