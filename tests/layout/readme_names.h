// The names a folder's README gives, checked against the tree: every file
// path and every backticked routine, record or constant must exist, so that
// a map that sends a reader to a file or routine never sends them nowhere.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace readme_names {

namespace fs = std::filesystem;

// The files and identifiers of the source folders under one root.
struct SourceIndex {
  fs::path root;
  std::vector<fs::path> files;        // relative to root, sorted
  std::set<std::string> identifiers;  // every C++ word of the sources
};

// Indexes the folders `folders` (relative to `root`; missing ones skipped)
// and the root's own CMakeLists.txt.
SourceIndex index_sources(const fs::path& root, const std::vector<std::string>& folders);

// One name a README gives that the tree lacks.
struct StaleName {
  int line = 0;
  std::string name;
  std::string why;
};

// The stale names of the README text `text`, which lives in folder
// `readme_dir` (relative to the index's root). Paths resolve against the
// README's folder, then the root; a bare file name may live anywhere in the
// indexed folders. `file.cpp:N` also needs the file to have N lines.
// Backticked identifiers (`name`, `name()`, `Record::field`, `PREFIX_*`)
// must be words of the sources; other backticked text (expressions,
// commands) is not checked.
std::vector<StaleName> stale_names(const SourceIndex& index, const fs::path& readme_dir,
                                   const std::string& text);

}  // namespace readme_names
