// A derived set over 1000 x 1000 members with a condition on an attribute,
// Q(P, P) | C(&1) #LT# C(&2), built by the engine's set allocator (the
// condition runs through the model-code interpreter once per candidate),
// side by side with glpsol --math --check on the same setof in MathProg.
// The set records are laid out here as the compiler lays them out.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/blkgrow.h"
#include "engine/engine.h"
#include "engine/sets.h"
#include "engine/telvfd10.h"
#include "engine/xecute.h"

namespace {

using namespace telvar;

constexpr int32_t kMembers = 1000;

double attributeValue(int32_t i) { return double((i * 7919) % 1009); }

int32_t ints(TlvContext &t, const std::vector<int32_t> &v) {
  int32_t h = 0, n = static_cast<int32_t>(v.size()), st = 0;
  setblk(kTypeInt, n, t.work, t.blocks, h, st);
  if (st != 0) {
    std::fprintf(stderr, "work array too small\n");
    std::exit(1);
  }
  for (std::size_t i = 0; i < v.size(); ++i) IntBlock(t.work, t.blocks, h).put(int32_t(i) + 1, v[i]);
  return h;
}

// Seconds to build the set; the member count through `members`.
double engineRun(int32_t &members) {
  TLVTYPE *record = static_cast<TLVTYPE *>(std::calloc(1, static_cast<std::size_t>(SIZEOFTLVTYPE())));
  INIT(record);
  TlvContext &t = *contextOf(record);
  std::vector<int32_t> work(std::size_t(1) << 26);
  t.work = work.data();
  t.blocks.totalWords = static_cast<int32_t>(work.size());
  INTMEM(t);
  ModelStore &m = t.model;
  m.setCount = 2;
  m.setCompStart = ints(t, {1, 1, 3});
  m.setCompList = ints(t, {1, 1});
  m.setParentStart = ints(t, {1, 1, 3});
  m.setParentList = ints(t, {1, 1});
  m.setAttrStart = ints(t, {1, 2, 2});
  // C(&1) #LT# C(&2)
  m.setCondCode = ints(t, {kCodePushAtx, 1, kCodePushs, 1, 1, kCodePushAtx, 2, kCodePushs, 1, 1,
                           kCodeCmplt});
  m.setCondStart = ints(t, {1, 1, 12});
  m.setMemberCount = ints(t, {kMembers, 0});
  m.setMemberStart = ints(t, {1, 0});
  m.setSortIndex = ints(t, {-1, -1});
  m.setAllocated = ints(t, {0, 0});
  m.setFirstVar = ints(t, {1, 0});
  int32_t st = 0;
  SETVARBLOCKS(t, kMembers + 16, st);
  m.varCapacity = kMembers + 16;
  m.scalarVarCount = kMembers;
  for (int32_t i = 1; i <= kMembers; ++i) {
    RealBlock(t.work, t.blocks, m.varValue).put(i, attributeValue(i));
    IntBlock(t.work, t.blocks, m.varState).put(i, 4);
  }
  const auto start = std::chrono::steady_clock::now();
  ALLOCSET(t.work, t, 2, st);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  members = st == 0 ? IntBlock(t.work, t.blocks, m.setMemberCount).get(2) : -1;
  t.work = nullptr;
  DELETEQUORV(record);
  std::free(record);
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
  std::printf("%-34s %10s %10s %10s %10s %8s\n", "model", "members", "ours s", "glpsol mem",
              "glpsol s", "ratio");
  std::printf("%-34s %10d %10.3f %10d %10.3f %8.2f\n", "Q(P,P)|C(&1)<C(&2), |P|=1000", ours, a,
              theirs, b, b > 0 ? a / b : 0.0);
  return ours == theirs ? 0 : 1;
}
