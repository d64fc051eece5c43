// The text-store fixture; see textstore_fixture.h.
#include "textstore_fixture.h"

namespace enginetest {

void TextStoreTest::SetUp() {
  EngineTest::SetUp();
  resizeWork(1 << 16);
}

void TextStoreTest::TearDown() {
  // The context must not keep pointing into work_ while the base class tears down.
  ctx().work = nullptr;
  EngineTest::TearDown();
}

void TextStoreTest::resizeWork(int32_t words) {
  // The assignment may move the storage, so the context's pointer and word count are set again
  // before INTMEM runs on the array.
  work_.assign(static_cast<std::size_t>(words), 0);
  ctx().work = work_.data();
  ctx().blocks.totalWords = words;
  INTMEM(work_.data(), record());
}

std::vector<std::string> TextStoreTest::commands(const std::string &script) {
  // A new log per call keeps earlier output out of the result; it is read only after RVRTOUT.
  const std::string log = testPath("cmd" + std::to_string(++logCount_) + ".log");
  int32_t status = -1;
  DVRTOUT(record(), log.c_str(), &status);
  EXPECT_EQ(status, 0);
  fakeHost().script = script;
  fakeHost().pos = 0;
  void *handle = this;
  COMMND(nullptr, record(), &handle);
  RVRTOUT(record());
  return splitLines(readFile(log));
}

std::vector<std::string> TextStoreTest::modelText() {
  std::vector<std::string> lines;
  // Model lines count from 1, so the last one is modelLines itself.
  for (int32_t k = 1; k <= ctx().modelLines; ++k) lines.push_back(telvar::modelLine(ctx(), k));
  return lines;
}

std::vector<int32_t> TextStoreTest::errorNumbers() const {
  std::vector<int32_t> n;
  for (const ErrorCall &e : fakeHost().errors) n.push_back(e.number);
  return n;
}

}  // namespace enginetest
