// See compile_fixture.h.
#include "compile_fixture.h"

#include <cstdio>
#include <cstring>

namespace enginetest {

using telvar::IntBlock;

// The work array is zeroed, and its address and word count are put in the context before INTMEM
// sets up the block store on it. The log status starts at -1, so only a DVRTOUT call that writes 0
// marks the log as open.
void CompileTest::SetUp() {
  EngineTest::SetUp();
  telvar::TlvContext &t = ctx();
  work_.assign(2'000'000, 0);
  t.work = work_.data();
  t.blocks.totalWords = static_cast<int32_t>(work_.size());
  telvar::INTMEM(t);
  logPath_ = testPath("compile.log");
  int32_t status = -1;
  DVRTOUT(record(), logPath_.c_str(), &status);
  logOpen_ = status == 0;
}

// The context only borrows the array that work_ owns, so its pointer is cleared before the base
// class tears the engine down.
void CompileTest::TearDown() {
  ctx().work = nullptr;
  EngineTest::TearDown();
}

// Joins the lines without separators; the index block alone marks where each begins, counted from
// 1. For "AB" and "CDE" it holds 1, 3 and 6: the last entry is one past the text, so a line's
// length is the next entry minus its own. An ASSERT that fails here returns from setModel only,
// and the calling test goes on.
void CompileTest::setModel(const std::vector<std::string> &lines, int32_t syntax) {
  telvar::TlvContext &t = ctx();
  std::string all;
  for (const std::string &l : lines) all += l;
  int32_t n = static_cast<int32_t>(lines.size()) + 2;
  int32_t status = 0;
  telvar::setblk(telvar::kTypeInt, n, t.work, t.blocks, t.lineIndexBlock, status);
  ASSERT_EQ(status, 0);
  // One character more than the text, so an empty model still asks for a block of size 1.
  int32_t chars = static_cast<int32_t>(all.size()) + 1;
  telvar::setblk(telvar::kTypeChar, chars, t.work, t.blocks, t.textBlock, status);
  ASSERT_EQ(status, 0);
  IntBlock index(t.work, t.blocks, t.lineIndexBlock);
  int32_t pos = 1;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    index.put(static_cast<int32_t>(k) + 1, pos);
    pos += static_cast<int32_t>(lines[k].size());
  }
  index.put(static_cast<int32_t>(lines.size()) + 1, pos);
  std::memcpy(telvar::CharBlock(t.work, t.blocks, t.textBlock).data(), all.data(), all.size());
  t.modelLines = static_cast<int32_t>(lines.size());
  t.textSize = chars;
  t.rowSyntax = syntax;
}

bool CompileTest::compile() { return telvar::COMPILE(ctx()); }

// The first call ends the log before reading it; later calls read the same file again.
std::vector<std::string> CompileTest::log() {
  if (logOpen_) {
    RVRTOUT(record());
    logOpen_ = false;
  }
  return splitLines(readFile(logPath_));
}

// The numbers come in the order reported and pile up over compilations until a test clears the
// host's list.
std::vector<int32_t> CompileTest::errors() const {
  std::vector<int32_t> v;
  for (const ErrorCall &e : fakeHost().errors) v.push_back(e.number);
  return v;
}

std::vector<std::string> CompileTest::code(int32_t expression) {
  telvar::TlvContext &t = ctx();
  telvar::ModelStore &m = t.model;
  std::vector<std::string> out;
  if (m.modelCode == 0) return out;
  int32_t first = 1, last = m.NUMINS;
  // The index entry after the expression gives its end, so the last expression needs an entry
  // behind it too.
  if (expression > 0) {
    IntBlock index(t.work, t.blocks, m.expressionIndex);
    first = index.get(expression);
    last = index.get(expression + 1) - 1;
  }
  IntBlock c(t.work, t.blocks, m.modelCode);
  // The loop has no step of its own: each instruction moves p past its operands, and a wrong
  // operand count would make the following words decode as instructions.
  for (int32_t p = first; p <= last;) {
    const int32_t w = c.get(p++);
    const char *name = telvar::listingName(w);
    std::string line = name != nullptr ? name : "?" + std::to_string(w);
    auto ints = [&](int32_t n) {
      for (int32_t k = 0; k < n; ++k) line += " " + std::to_string(c.get(p++));
    };
    switch (w) {
      case 1: {
        int32_t words[2] = {c.get(p), c.get(p + 1)};
        p += 2;
        char b[40];
        std::snprintf(b, sizeof b, " %g", telvar::INT2DP(words));
        line += b;
        break;
      }
      // The character count comes first, then the text at four characters a word. For 6 characters
      // two words are read, and the second yields min(4, 6 - 4) = 2.
      case 13: {
        const int32_t n = c.get(p++);
        std::string text(static_cast<std::size_t>(n), ' ');
        for (int32_t k = 0; k < (n + 3) / 4; ++k) {
          const int32_t word = c.get(p++);
          telvar::CUNPACK(std::min(4, n - 4 * k), &word, text.data() + 4 * k);
        }
        line += " '" + text + "'";
        break;
      }
      case 3: ints(2); break;
      // The count is read without moving p, so that ints(1 + n) prints it together with the n
      // values behind it.
      case 16: {
        ints(1);
        const int32_t n = c.get(p);
        ints(1 + n);
        break;
      }
      case 17: case 151: case 153: {
        const int32_t n = c.get(p);
        ints(1 + n);
        break;
      }
      case -16: case -15: case -7: case 0: case 2: case 4: case 5: case 6: case 7: case 8:
      case 9: case 12: case 14: case 15: case 75: case 76: case 78: case 79: case 94: case 95:
      case 100: case 101: case 102: case 103: case 104: case 106:
        ints(1);
        break;
      default: break;
    }
    out.push_back(line);
  }
  return out;
}

// Jump operands stay as compiled and still count the words of the marks left out here.
std::vector<std::string> CompileTest::codeNoMarks(int32_t expression) {
  std::vector<std::string> out;
  for (const std::string &s : code(expression))
    if (s.rfind("LINEMARK", 0) != 0) out.push_back(s);
  return out;
}

// Pads the name with blanks to 31 characters. A name of another kind fails the test, but the index
// found is still returned.
int32_t CompileTest::var(const char *name) {
  int32_t kind = 0, index = 0;
  char padded[32];
  std::snprintf(padded, sizeof padded, "%-31s", name);
  telvar::FNDNMM(ctx(), padded, kind, index);
  EXPECT_EQ(kind, 5) << name;
  return index;
}

double CompileTest::value(const char *name) {
  return telvar::RealBlock(ctx().work, ctx().blocks, model().varValue).get(var(name));
}

int32_t CompileTest::status(const char *name) {
  return telvar::IntBlock(ctx().work, ctx().blocks, model().varState).get(var(name));
}

}  // namespace enginetest
