// A derived set over 1000 x 1000 members with a condition on an attribute,
// Q(P, P) | C(&1) #LT# C(&2), built through GO: the model text is compiled,
// C is read from the host's memory with @POINTER, and the set allocator
// runs the condition through the model-code interpreter once per candidate.
// Side by side with glpsol --math --check on the same setof in MathProg.
// The member count comes back through the host's status service: the
// variable count the compiler reports holds one attribute variable per
// member of Q.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/shell/telvfd10.h"
#include "engine/shell/tlvhost.h"

namespace {

constexpr int32_t kMembers = 1000;

double attributeValue(int32_t i) { return double((i * 7919) % 1009); }

struct Host {
  std::string script;
  std::size_t pos = 0;
  std::vector<double> c;
  int32_t lastVarCount = -1;
} gHost;

int32_t getCallInput(void **, char *buf, int32_t *, int32_t *count) {
  Host &h = gHost;
  while (h.pos < h.script.size() && h.script[h.pos] == '\n') ++h.pos;
  int32_t n = 0;
  while (h.pos < h.script.size() && n < *count && h.script[h.pos] != '\n') buf[n++] = h.script[h.pos++];
  *count = n;
  return h.pos < h.script.size() ? h.script[h.pos] : 0;
}

int32_t getPtrVals(void **, int32_t *n, int32_t *count, double *values) {
  if (*n != 1 || *count < 0 || static_cast<std::size_t>(*count) > gHost.c.size()) return 1;
  std::memcpy(values, gHost.c.data(), sizeof(double) * static_cast<std::size_t>(*count));
  return 0;
}

int32_t statUpd(void **, int32_t *code, int32_t *value) {
  if (*code == -1) gHost.lastVarCount = *value;
  return 0;
}

void sigError(void **, int32_t *number, const char *text, int32_t *) {
  if (*number != 152) std::fprintf(stderr, "engine error %d: %s\n", *number, text);
}

// Seconds of GO; the member count of Q through `members`.
double engineRun(int32_t &members) {
  gHost.c.resize(kMembers);
  for (int32_t i = 1; i <= kMembers; ++i) gHost.c[static_cast<std::size_t>(i - 1)] = attributeValue(i);
  TlvHostServices s{};
  s.GETCALLINPUT = getCallInput;
  s.GETPTRVALS = getPtrVals;
  s.STATUPD = statUpd;
  s.SIGERROR = sigError;
  TLVSETHOSTSERVICES(&s);
  TLVTYPE *record = static_cast<TLVTYPE *>(std::calloc(1, static_cast<std::size_t>(SIZEOFTLVTYPE())));
  INIT(record);
  void *handle = nullptr;
  // The work array is sized when a run starts: the first run sets it.
  gHost.script = "SET TERSEO 3\nSET MXMEMB 256\nQUIT\n";
  gHost.pos = 0;
  TELVAR(record, &handle);
  gHost.script =
      "MODEL:\nSETS:\n P /1.." + std::to_string(kMembers) +
      "/: C;\n Q(P,P) | C(&1) #LT# C(&2): W;\nENDSETS\nDATA:\n C = @POINTER(1);\nENDDATA\n"
      "MAX = @SUM(Q(I,J): W(I,J));\nEND\nGO\nQUIT\n";
  gHost.pos = 0;
  const auto start = std::chrono::steady_clock::now();
  TELVAR(record, &handle);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // C's variables and one W per member.
  members = gHost.lastVarCount >= 0 ? gHost.lastVarCount - kMembers : -1;
  DELETEQUORV(record);
  std::free(record);
  TLVSETHOSTSERVICES(nullptr);
  return seconds;
}

double glpsolRun(int32_t &members) {
  const std::string model = "engine_sets_bench.mod";
  {
    std::ofstream out(model);
    out << "set P := 1.." << kMembers << ";\n";
    out << "param C{i in P} := (i * 7919) mod 1009;\n";
    out << "set Q := setof{i in P, j in P: C[i] < C[j]} (i, j);\n";
    out << "var x >= 0;\nminimize z: x + card(Q);\ns.t. r: x >= 0;\n";
    out << "printf \"MEMBERS %d\\n\", card(Q);\nend;\n";
  }
  const auto start = std::chrono::steady_clock::now();
  const std::string cmd = "glpsol --math --check " + model + " > engine_sets_bench.out 2>&1";
  const int rc = std::system(cmd.c_str());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  members = -1;
  if (rc == 0) {
    std::ifstream in("engine_sets_bench.out");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("MEMBERS ", 0) == 0) members = std::atoi(line.c_str() + 8);
  }
  return rc == 0 ? seconds : -1.0;
}

}  // namespace

int main() {
  int32_t ours = 0, theirs = 0;
  const double a = engineRun(ours);
  const double b = glpsolRun(theirs);
  std::printf("%-34s %10s %10s %10s %10s %8s\n", "model", "members", "GO s", "glpsol mem",
              "glpsol s", "ratio");
  std::printf("%-34s %10d %10.3f %10d %10.3f %8.2f\n", "Q(P,P)|C(&1)<C(&2), |P|=1000", ours, a,
              theirs, b, b > 0 ? a / b : 0.0);
  return ours == theirs ? 0 : 1;
}
