// The LP presolve repeats exactly: presolving the same Netlib model twice
// gives the same undo records, bit for bit, and the same reduced sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "clib/base/model.h"
#include "mps_test_reader.h"
#include "pnplib/lp/genpre.h"
#include "quorv.h"

namespace {

// Unpacks each listed model into a temporary directory, presolves it twice through separate models
// in one shared environment, and compares what the two runs left behind. Each run copies the
// record's two stacks, the status and the reduced sizes into a snapshot, so the comparison needs
// neither model alive. A model that cannot be unpacked is passed over, and the outcome depends on
// that only if none ran.
struct Snapshot {
  std::vector<int32_t> ints;
  std::vector<double> reals;
  int32_t status = -9;
  // Both stay -1 when presolve hands back no child model.
  int32_t cols = -1, rows = -1;
};

Snapshot presolve_once(QuorvEnv* env, const std::string& path) {
  Snapshot s;
  int code = -1;
  QuorvModel* m = QVcreateModel(env, &code);
  EXPECT_EQ(QVreadMPSFile(m, path.c_str(), 1), 0);
  EXPECT_EQ(model_ensure_solution(m), 0);
  PresolveRecord record{};
  QuorvModel* child = nullptr;
  GenpreArgs args{m, &child, &record, 126, 1000, 0, -1, &s.status, 0, 0, 1};
  EXPECT_EQ(genpre_presolve_lp(args), 0);
  // The stacks are copied here because the record that holds them is freed before returning.
  s.ints.assign(record.int_stack, record.int_stack + record.int_count);
  s.reals.assign(record.real_stack, record.real_stack + record.real_count);
  if (child != nullptr) {
    QVgetDimensions(child, &s.cols, &s.rows, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr);
    QVdeleteModel(&child);
  }
  mippresl_free_record(&record);
  QVdeleteModel(&m);
  return s;
}

// Models on which every later step (sdb, drp, dcp, eli) and the singleton
// merge reduce something.
TEST(PresolveRepeat, SameRecordsBitForBit) {
  const std::string dir = mpstest::test_data_dir() + "/netlib";
  const char* ci = std::getenv("CI");
  int code = -1;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  ASSERT_NE(env, nullptr);
  int ran = 0;
  for (const char* name : {"afiro", "sc105", "scorpion", "e226", "pilot4", "ganges"}) {
    SCOPED_TRACE(name);
    // mkdtemp overwrites the X's in place, so each pass needs a fresh writable array.
    char tmpl[] = "/tmp/quorv_repeat_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/" + name + ".mps";
    std::string error;
    if (!mpstest::unpack_to(dir + "/" + name + ".mps.gz", path, &error)) {
      rmdir(tmpl);
      continue;
    }
    const Snapshot a = presolve_once(env, path);
    const Snapshot b = presolve_once(env, path);
    // The file goes first, since rmdir removes only an empty directory.
    std::remove(path.c_str());
    rmdir(tmpl);
    ++ran;
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.cols, b.cols);
    EXPECT_EQ(a.rows, b.rows);
    EXPECT_EQ(a.ints, b.ints);
    // Stops on unequal lengths, which would let memcmp read past the shorter array.
    ASSERT_EQ(a.reals.size(), b.reals.size());
    // Comparing bytes tells 0.0 from -0.0, which == treats as equal.
    EXPECT_EQ(std::memcmp(a.reals.data(), b.reals.data(), a.reals.size() * sizeof(double)), 0);
  }
  // Freed before the checks below, as FAIL and GTEST_SKIP both return at once.
  QVdeleteEnv(&env);
  if (ran == 0) {
    if (ci != nullptr && std::strcmp(ci, "true") == 0) FAIL() << "no Netlib data in " << dir;
    GTEST_SKIP() << "no Netlib data in " << dir;
  }
}

}  // namespace
