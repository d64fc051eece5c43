/*
 * Indexes a source tree and checks the names a README text gives against it. index_sources gathers
 * the file paths and the words of the sources; stale_names then walks the text line by line, hands
 * backticked spans and the remaining prose to a Checker, and returns what could not be found. A
 * span is judged as a path or as an identifier, while prose and fenced blocks are searched for
 * paths alone. Paths are tried on disk during the check, so the tree must still stand under
 * index.root then.
 */
#include "readme_names.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace readme_names {

namespace {

// The cast matters: UTF-8 bytes beyond ASCII are negative where char is signed, and isalnum is
// undefined for negative values other than EOF.
bool is_word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool is_word_start(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool is_indexed_source(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".c" ||
         path.filename() == "CMakeLists.txt";
}

// Takes words by spelling, with no C++ parsing, so a word in a comment or a string counts as
// existing too.
void add_identifiers(const std::string& text, std::set<std::string>& out) {
  size_t i = 0;
  while (i < text.size()) {
    // The look back keeps the tail of a number out: in 0x80 the x could start a word, but it
    // follows the word character 0, so x80 is not added.
    if (is_word_start(text[i]) && (i == 0 || !is_word_char(text[i - 1]))) {
      size_t j = i;
      while (j < text.size() && is_word_char(text[j])) ++j;
      out.insert(text.substr(i, j - i));
      i = j;
    } else {
      ++i;
    }
  }
}

// '*' matches any run of characters, everything else itself.
bool glob_match(const std::string& pattern, const std::string& text) {
  // star is the place of the last '*' in the pattern, mark the end of the text it has taken so
  // far. On a mismatch the '*' takes one character more and matching restarts behind it. For a*b
  // against acbb, b fails on c and mark goes to 2; b matches there but text is left over, so mark
  // goes to 3, where both end.
  size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Counts a last line that lacks its newline: a text of two lines gives 2 with or without the final
// one. An empty or unreadable file gives 0.
int count_lines(const fs::path& path) {
  const std::string text = read_file(path);
  int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  if (!text.empty() && text.back() != '\n') ++lines;
  return lines;
}

bool has_source_extension(const std::string& name) {
  static const char* const kExtensions[] = {".cpp", ".h", ".hpp", ".c", ".md", ".txt", ".sh", ".*"};
  for (const char* ext : kExtensions) {
    const std::string e(ext);
    if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) return true;
  }
  return false;
}

// Splits "file.cpp:75" into the path and the line (0 when none is given).
std::string split_line_ref(const std::string& token, int* line) {
  *line = 0;
  const size_t colon = token.rfind(':');
  if (colon == std::string::npos || colon + 1 == token.size()) return token;
  for (size_t i = colon + 1; i < token.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(token[i]))) return token;
  *line = std::stoi(token.substr(colon + 1));
  return token.substr(0, colon);
}

// The colon is let in for line references, so Record::field passes too; callers also ask for a
// slash or an extension before they take a token for a path.
bool path_chars_only(const std::string& s) {
  for (char c : s)
    if (!is_word_char(c) && c != '/' && c != '.' && c != '*' && c != '-' && c != ':') return false;
  return !s.empty();
}

// The top folders a plain-text path (one without backticks) may start with;
// other words with a slash ("rows/columns") are prose.
bool starts_with_top_folder(const std::string& s) {
  static const char* const kTops[] = {"bnb/", "pnplib/", "mipbase/", "clib/", "include/", "tests/",
                                      "bench/", "scripts/", "examples/", "engine/", "embed/",
                                      "jni/", "links/", "planner/", "console/", "solve/", "../",
                                      "./"};
  for (const char* top : kTops)
    if (s.rfind(top, 0) == 0) return true;
  return false;
}

bool file_in(const fs::path& dir, const std::string& last, int line) {
  std::error_code ec;
  if (last.find('*') == std::string::npos) {
    const fs::path file = dir / last;
    if (!fs::is_regular_file(file, ec)) return false;
    return line == 0 || count_lines(file) >= line;
  }
  if (!fs::is_directory(dir, ec)) return false;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.is_regular_file() && glob_match(last, entry.path().filename().string())) return true;
  return false;
}

bool path_exists(const SourceIndex& index, const fs::path& readme_dir, const std::string& token) {
  int line = 0;
  const std::string path = split_line_ref(token, &line);
  const fs::path bases[] = {index.root / readme_dir, index.root};
  std::error_code ec;
  if (path.back() == '/') {
    for (const fs::path& base : bases)
      if (fs::is_directory(base / path, ec)) return true;
    return false;
  }
  const size_t slash = path.rfind('/');
  const std::string dir_part = slash == std::string::npos ? "" : path.substr(0, slash);
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  for (const fs::path& base : bases) {
    if (file_in((base / dir_part).lexically_normal(), last, line)) return true;
    if (line == 0 && slash != std::string::npos && fs::is_directory(base / path, ec)) return true;
  }
  // A path with a folder part is not searched for elsewhere: sub/alpha.cpp is stale though
  // pkg/alpha.cpp exists. A bare name such as gamma.h goes on to the indexed files.
  if (slash != std::string::npos) return false;
  for (const fs::path& file : index.files)
    if (glob_match(last, file.filename().string()) &&
        (line == 0 || count_lines(index.root / file) >= line))
      return true;
  return false;
}

// A name ending in '_' is a routine prefix (`genpre_`): some word must
// start with it.
bool identifier_exists(const SourceIndex& index, const std::string& part) {
  // alpha_ becomes alpha_*, and since '*' also matches an empty run, a word spelled alpha_ itself
  // would do.
  const std::string pattern = part.back() == '_' ? part + "*" : part;
  if (pattern.find('*') == std::string::npos) return index.identifiers.count(pattern) != 0;
  for (const std::string& id : index.identifiers)
    if (glob_match(pattern, id)) return true;
  return false;
}

// `name`, `name()`, `name(args)`, `Record::field`, `PREFIX_*`: the words to
// look up, or nothing when the span is no such name.
std::vector<std::string> identifier_parts(std::string span) {
  const size_t paren = span.find('(');
  if (paren != std::string::npos && span.back() == ')') span.resize(paren);
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t sep = span.find("::", start);
    parts.push_back(span.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
    if (sep == std::string::npos) break;
    start = sep + 2;
  }
  // One odd part drops the whole span: level & 0x80 has a space, so nothing is looked up and
  // nothing reported.
  for (const std::string& part : parts) {
    if (part.empty() || !(is_word_start(part[0]) || part[0] == '*')) return {};
    for (char c : part)
      if (!is_word_char(c) && c != '*') return {};
  }
  return parts;
}

// Collects the stale names of one README. It holds the index by reference, so the index must
// outlive it.
class Checker {
 public:
  Checker(const SourceIndex& index, const fs::path& readme_dir) : index_(index), dir_(readme_dir) {}

  void code_span(int line, const std::string& raw) {
    std::string span = raw;
    while (!span.empty() && span.front() == ' ') span.erase(span.begin());
    while (!span.empty() && span.back() == ' ') span.pop_back();
    if (span.empty()) return;
    int line_ref = 0;
    const std::string path = split_line_ref(span, &line_ref);
    // Within backticks a slash among path characters is enough to make a path, so pkg/sub is
    // sought as a folder; a command with spaces falls through to the identifier test.
    if (path_chars_only(span) && (path.find('/') != std::string::npos || has_source_extension(path))) {
      if (!path_exists(index_, dir_, span)) stale_.push_back({line, span, "no such file or folder"});
      return;
    }
    const std::vector<std::string> parts = identifier_parts(span);
    // The parts are looked up one by one, so a field is not tied to its record. The first missing
    // part reports the whole span, once.
    for (const std::string& part : parts)
      if (!identifier_exists(index_, part)) {
        stale_.push_back({line, span, "no such name in the sources"});
        return;
      }
  }

  void plain_text(int line, const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
      if (!path_chars_only(std::string(1, text[i]))) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < text.size() && path_chars_only(std::string(1, text[j]))) ++j;
      std::string token = text.substr(i, j - i);
      i = j;
      while (!token.empty() && (token.back() == '.' || token.back() == ':')) token.pop_back();
      if (token.empty() || token.front() == '*' || token.front() == '-') continue;
      // In prose a slash alone is not enough: rows/columns is left as words, while other/ counts
      // because of its final slash.
      const bool slashed = token.find('/') != std::string::npos;
      const bool is_path = has_source_extension(token) ||
                           (slashed && (starts_with_top_folder(token) || token.back() == '/'));
      if (is_path && !path_exists(index_, dir_, token))
        stale_.push_back({line, token, "no such file or folder"});
    }
  }

  std::vector<StaleName> take() { return std::move(stale_); }

 private:
  const SourceIndex& index_;
  fs::path dir_;
  std::vector<StaleName> stale_;
};

}  // namespace

SourceIndex index_sources(const fs::path& root, const std::vector<std::string>& folders) {
  SourceIndex index;
  index.root = root;
  std::error_code ec;
  for (const std::string& folder : folders) {
    if (!fs::is_directory(root / folder, ec)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder, ec)) {
      if (!entry.is_regular_file()) continue;
      index.files.push_back(fs::relative(entry.path(), root));
      if (is_indexed_source(entry.path())) add_identifiers(read_file(entry.path()), index.identifiers);
    }
  }
  if (fs::is_regular_file(root / "CMakeLists.txt", ec))
    add_identifiers(read_file(root / "CMakeLists.txt"), index.identifiers);
  std::sort(index.files.begin(), index.files.end());
  return index;
}

std::vector<StaleName> stale_names(const SourceIndex& index, const fs::path& readme_dir,
                                   const std::string& text) {
  Checker checker(index, readme_dir);
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  bool fenced = false;
  while (std::getline(lines, line)) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      fenced = !fenced;
      continue;
    }
    if (fenced) {
      checker.plain_text(number, line);
      continue;
    }
    // Backticks pair up within a line; an odd one out is left as text.
    std::string prose;
    size_t i = 0;
    while (i < line.size()) {
      const size_t open = line.find('`', i);
      const size_t close = open == std::string::npos ? open : line.find('`', open + 1);
      if (close == std::string::npos) {
        prose += line.substr(i);
        break;
      }
      // The space stands in for the span, so that the text on both sides of it does not run
      // together into one token.
      prose += line.substr(i, open - i) + ' ';
      checker.code_span(number, line.substr(open + 1, close - open - 1));
      i = close + 1;
    }
    // Prose goes last, so on one line stale spans are reported before stale plain paths, whatever
    // their order in the text.
    checker.plain_text(number, prose);
  }
  return checker.take();
}

}  // namespace readme_names
