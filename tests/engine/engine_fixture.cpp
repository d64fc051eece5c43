// The fake host and the engine fixture; see engine_fixture.h.
#include "engine_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace enginetest {
namespace {

// Stands in for the host through four callbacks that all work on the one state returned by
// fakeHost(). getCallInput hands out the script in pieces, resuming where the previous call
// stopped, while errors and message boxes are appended for the tests to read afterwards. SetUp
// must reset that state and register the callbacks before it creates the engine record; run() then
// diverts output to a log, feeds the script through TELVAR and ends the diversion before reading
// the log back.
int32_t getCallInput(void **, char *buf, int32_t *, int32_t *count) {
  FakeHost &h = fakeHost();
  while (h.pos < h.script.size() && (h.script[h.pos] == '\r' || h.script[h.pos] == '\n')) ++h.pos;
  int32_t n = 0;
  while (h.pos < h.script.size() && n < *count) {
    const char c = h.script[h.pos];
    if (c == '\r' || c == '\n' || c == 0) break;
    buf[n++] = c;
    ++h.pos;
  }
  *count = n;
  // A line longer than *count comes out in pieces: the value returned is then the next unread
  // character instead of a line break. At the end of the script it is 0.
  return h.pos < h.script.size() ? h.script[h.pos] : 0;
}

void sigError(void **, int32_t *number, const char *text, int32_t *) {
  fakeHost().errors.push_back({*number, text});
}

int32_t getPtrVals(void **, int32_t *n, int32_t *count, double *values) {
  FakeHost &h = fakeHost();
  // Pointer numbers start at 1, so 0 and negative numbers are refused like unregistered ones.
  if (*n < 1 || static_cast<std::size_t>(*n) > h.pointers.size()) return 1;
  const std::vector<double> &p = h.pointers[static_cast<std::size_t>(*n) - 1];
  if (*count < 0 || static_cast<std::size_t>(*count) > p.size()) return 1;
  std::memcpy(values, p.data(), sizeof(double) * static_cast<std::size_t>(*count));
  return 0;
}

int32_t sigBox(const char *text, int32_t *) {
  fakeHost().boxes.push_back(text);
  return 0;
}

}  // namespace

FakeHost &fakeHost() {
  static FakeHost host;
  return host;
}

void useFakeHost() {
  TlvHostServices s{};
  s.GETCALLINPUT = getCallInput;
  s.SIGERROR = sigError;
  s.SIGBOXF = sigBox;
  s.GETPTRVALS = getPtrVals;
  TLVSETHOSTSERVICES(&s);
}

std::vector<int32_t> errorNumbers() {
  std::vector<int32_t> n;
  for (const ErrorCall &e : fakeHost().errors) n.push_back(e.number);
  return n;
}

std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string testPath(const std::string &name) {
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string base = std::string(info->test_suite_name()) + "." + info->name();
  // Names of parameterised tests contain slashes, which would otherwise be taken as folders in the
  // path.
  for (char &c : base) {
    if (c == '/') c = '_';
  }
  return base + "." + name;
}

void EngineTest::SetUp() {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  oldDir_ = cwd;
  // The results of both mkdir calls are ignored because the folders may remain from an earlier
  // run; a real failure shows up at chdir.
  mkdir(ENGINE_TEST_DIR, 0755);
  const std::string dir = std::string(ENGINE_TEST_DIR) + "/" + testPath("d");
  mkdir(dir.c_str(), 0755);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  fakeHost() = FakeHost{};
  useFakeHost();
  record_ = static_cast<TLVTYPE *>(std::calloc(1, static_cast<std::size_t>(SIZEOFTLVTYPE())));
  INIT(record_);
  ASSERT_NE(telvar::contextOf(record_), nullptr);
}

void EngineTest::TearDown() {
  RVRTOUT(record_);
  DELETEQUORV(record_);
  std::free(record_);
  TLVSETHOSTSERVICES(nullptr);
  if (!oldDir_.empty()) {
    EXPECT_EQ(chdir(oldDir_.c_str()), 0);
  }
}

std::vector<std::string> EngineTest::run(const std::string &script, int32_t *result) {
  const std::string log = testPath("run" + std::to_string(++runCount_) + ".log");
  int32_t status = -1;
  DVRTOUT(record_, log.c_str(), &status);
  EXPECT_EQ(status, 0);
  // Only the script and its position are replaced, so errors from earlier runs in the same test
  // stay recorded.
  fakeHost().script = script;
  fakeHost().pos = 0;
  void *handle = this;
  const int32_t r = TELVAR(record_, &handle);
  if (result != nullptr) *result = r;
  RVRTOUT(record_);
  return splitLines(readFile(log));
}

bool hasLine(const std::vector<std::string> &lines, const std::string &want) {
  return findLine(lines, want) >= 0;
}

int findLine(const std::vector<std::string> &lines, const std::string &want, int from) {
  for (int k = from; k < static_cast<int>(lines.size()); ++k) {
    if (lines[static_cast<std::size_t>(k)] == want) return k;
  }
  return -1;
}

}  // namespace enginetest
