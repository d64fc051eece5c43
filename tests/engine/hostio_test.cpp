// Host input and output: the lengths of lines from the host and from TAKE
// files, TAB and CR handling, the echo, output lines cut to the line width,
// the log file, and the host's copy of the model text.
#include "engine_fixture.h"

#include <cstring>
#include <fstream>

namespace enginetest {
namespace {

class HostIo : public EngineTest {
 protected:
  // Zeroes the length and the read position first, so the result belongs to this call alone; the
  // text stays in t.inputLine. An empty line and the end of input both give 0, and only endOfInput
  // tells them apart.
  int32_t nextLine() {
    telvar::TlvContext &t = ctx();
    t.lineLength = 0;
    t.readPos = 0;
    telvar::GETTXT(t, ": ", 1, t.inputLine, t.lineCapacity, t.readPos, t.lineLength, 1);
    return t.lineLength;
  }
};

TEST_F(HostIo, LongHostLineIsRefusedWholeAndTheNextOneRead) {
  fakeHost().script = std::string(202, 'F') + "\n" + std::string(250, 'A') + "\nB\n";
  EXPECT_EQ(nextLine(), 202);
  EXPECT_TRUE(fakeHost().errors.empty());
  // The 250 characters raise message 3 and the same call reads on to B, hence length 1.
  EXPECT_EQ(nextLine(), 1);
  ASSERT_EQ(fakeHost().errors.size(), 1u);
  EXPECT_EQ(fakeHost().errors[0].number, 3);
  EXPECT_FALSE(ctx().endOfInput);
  EXPECT_EQ(nextLine(), 0);
  EXPECT_TRUE(ctx().endOfInput);
}

TEST_F(HostIo, LongTakeLineIsRefusedWholeAndA200CharacterOneKeptWithoutItsCr) {
  {
    std::ofstream f("long.txt", std::ios::binary);
    // The letters cycle, so a lost or shifted character shows: the 200th is 'A' + 18, an S.
    for (int k = 1; k <= 200; ++k) f << static_cast<char>('A' + k % 26);
    f << "\r\n";
    for (int k = 1; k <= 250; ++k) f << static_cast<char>('A' + k % 26);
    f << "\r\nB\tC\r\n";
  }
  telvar::TlvContext &t = ctx();
  std::FILE *f = std::fopen("long.txt", "r");
  ASSERT_NE(f, nullptr);
  const int32_t s = telvar::streamAdd(t, f);
  t.takeCount = 1;
  // takeFiles is filled from index 1, in step with takeCount; currentInput makes the next read
  // come from the file.
  t.takeFiles[1] = s;
  t.currentInput = s;
  EXPECT_EQ(nextLine(), 200);
  EXPECT_EQ(t.inputLine[199], static_cast<char>('A' + 200 % 26));
  EXPECT_TRUE(fakeHost().errors.empty());
  EXPECT_EQ(nextLine(), 3);  // the 250 characters are refused, B C follows
  ASSERT_EQ(fakeHost().errors.size(), 1u);
  EXPECT_EQ(fakeHost().errors[0].number, 3);
  // The TAB has become a blank and the CR is gone, leaving three characters.
  EXPECT_EQ(std::string(t.inputLine, 3), "B C");
  fakeHost().script = "QUIT";
  EXPECT_EQ(nextLine(), 0);  // the file ended: an empty line, input is the host's again
  EXPECT_EQ(t.takeCount, 0);
  EXPECT_EQ(t.currentInput, t.baseInput);
  EXPECT_FALSE(t.endOfInput);
  EXPECT_EQ(nextLine(), 4);
}

TEST_F(HostIo, EchoShowsThePromptAndAtMost198Characters) {
  ctx().opt.ECHOIN = 1;
  ctx().opt.LINLEN = 200;
  const auto lines = run("GO\n" + std::string(202, 'Q') + "\nQUIT\n");
  EXPECT_TRUE(hasLine(lines, ": GO"));
  // The prompt takes 2 of the 200 columns, so 198 of the 202 characters remain.
  EXPECT_TRUE(hasLine(lines, ": " + std::string(198, 'Q')));
}

TEST_F(HostIo, LinesAreCutToTheLineWidthAndTheirTrailingBlanks) {
  const std::string log = testPath("cut.log");
  int32_t status = -1;
  DVRTOUT(record(), log.c_str(), &status);
  ASSERT_EQ(status, 0);
  // A second log while one is current is refused.
  DVRTOUT(record(), "other.log", &status);
  EXPECT_EQ(status, 1);
  ctx().opt.LINLEN = 10;
  telvar::LPRINT(ctx(), ctx().screenOutput, "ABCDEFGHIJKLMNOP");
  telvar::LPRINT(ctx(), ctx().screenOutput, "AB        ");
  // The explicit length keeps the NUL and CD in the string; the log line still ends at the NUL.
  telvar::LPRINT(ctx(), ctx().screenOutput, std::string("AB\0CD", 5));
  telvar::BLANKL(ctx(), ctx().screenOutput, 1);
  RVRTOUT(record());
  EXPECT_EQ(readFile(log), "ABCDEFGHIJ\nAB\nAB\n\n");
  EXPECT_EQ(ctx().currentOutput, 0);
}

TEST_F(HostIo, ModelTextSizeWithoutAModel) {
  int32_t size = -1;
  GETMODELSIZE(nullptr, record(), &size);
  // The size counts the closing NUL, so no text at all still needs one byte.
  EXPECT_EQ(size, 1);
  char buffer[4] = {'x', 'x', 'x', 'x'};
  GETMODEL(nullptr, record(), buffer);
  EXPECT_EQ(buffer[0], 0);
}

TEST_F(HostIo, ModelTextOfThreeEmptyLines) {
  std::vector<int32_t> work(1024);
  telvar::TlvContext &t = ctx();
  t.work = work.data();
  t.blocks.totalWords = 1024;
  INTMEM(work.data(), record());
  int32_t count = 4, status = -1;
  telvar::setblk(telvar::kTypeInt, count, work.data(), t.blocks, t.lineIndexBlock, status);
  ASSERT_EQ(status, 0);
  // Line k runs from start k up to start k + 1, so three lines need four starts, and equal starts
  // mean empty lines. The size is then 3 * 2 + 1 = 7.
  for (int32_t k = 1; k <= 4; ++k) telvar::IntBlock(work.data(), t.blocks, t.lineIndexBlock).put(k, 1);
  t.modelLines = 3;
  int32_t size = 0;
  GETMODELSIZE(work.data(), record(), &size);
  EXPECT_EQ(size, 7);
  char buffer[8];
  GETMODEL(work.data(), record(), buffer);
  EXPECT_EQ(std::string(buffer, 7), std::string("\r\n\r\n\r\n") + '\0');
  t.work = nullptr;
}

TEST_F(HostIo, ErrorCaptureIsCutAtTheBuffersEnd) {
  telvar::TlvContext &t = ctx();
  telvar::RECORD(t, 1);
  const std::string line(300, 'Z');
  t.opt.LINLEN = 200;
  // Thirty lines of 200 characters make 6000, more than the 4096 limit checked below, so the cut
  // must happen.
  for (int k = 0; k < 30; ++k) telvar::LPRINT(t, t.screenOutput, line);
  EXPECT_LE(t.captureUsed, t.captureCapacity - 1);
  t.errorNumber = 42;
  telvar::RECORD(t, 0);
  ASSERT_EQ(fakeHost().errors.size(), 1u);
  EXPECT_EQ(fakeHost().errors[0].number, 42);
  EXPECT_LT(fakeHost().errors[0].text.size(), 4096u);
  EXPECT_EQ(t.captureOn, 0);
}

}  // namespace
}  // namespace enginetest
