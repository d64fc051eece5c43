// Replays inputs through a fuzz target's entry point without libFuzzer, so
// that the seed corpora run as tests in any build, under gcc's sanitizers
// too. Each argument is an input file or a folder whose regular files are
// all inputs (in name order, so that a run is repeatable). Every input is
// read into a buffer of exactly its size, as libFuzzer hands it over, so
// that a read past the end is caught by AddressSanitizer. The name of each
// input is printed before it runs: a sanitizer report that ends the program
// then follows the name of the input that caused it. libFuzzer's options
// (-name=value) are passed over, so that one runner serves a libFuzzer build
// and a replay program; the leak check is the sanitizer's at exit, and a
// replay's time limit the test's.
// Exit code 0 when every input ran; 1 when an argument cannot be read or
// names no input at all, which would otherwise pass as a replay of nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

namespace fs = std::filesystem;

bool collect(const fs::path &arg, std::vector<fs::path> &inputs) {
  std::error_code ec;
  if (fs::is_directory(arg, ec)) {
    std::vector<fs::path> files;
    for (const fs::directory_entry &e : fs::directory_iterator(arg, ec)) {
      if (e.is_regular_file(ec)) files.push_back(e.path());
    }
    if (ec) return false;
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
    return !files.empty();
  }
  if (!fs::is_regular_file(arg, ec)) return false;
  inputs.push_back(arg);
  return true;
}

bool run(const fs::path &input) {
  std::ifstream in(input, std::ios::binary);
  if (!in) return false;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  const std::size_t size = bytes.size();
  // A buffer of its own of the exact size; an empty input still gets a
  // valid pointer, as libFuzzer gives one.
  std::unique_ptr<uint8_t[]> data(new uint8_t[size == 0 ? 1 : size]);
  std::copy(bytes.begin(), bytes.end(), data.get());
  bytes = std::vector<char>();
  LLVMFuzzerTestOneInput(data.get(), size);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() > 1 && arg[0] == '-' && arg.find('=') != std::string::npos) continue;
    if (!collect(argv[i], inputs)) {
      std::fprintf(stderr, "%s: no input file\n", argv[i]);
      return 1;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "usage: %s input-file-or-folder...\n", argv[0]);
    return 1;
  }
  for (const fs::path &input : inputs) {
    std::fprintf(stderr, "Running: %s\n", input.c_str());
    std::fflush(stderr);
    if (!run(input)) {
      std::fprintf(stderr, "%s: cannot be read\n", input.c_str());
      return 1;
    }
  }
  std::fprintf(stderr, "Executed %zu inputs\n", inputs.size());
  return 0;
}
