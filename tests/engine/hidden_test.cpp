// Hidden models: the scrambler and its inverse, HIDE and the commands it
// refuses, the scrambled SAVE file and reading it back with TAKE.
#include <cstring>
#include <fstream>

#include "clib/base/rng.h"
#include "textstore_fixture.h"

namespace enginetest {
namespace {

using V = std::vector<std::string>;

// A character that a listing line can hold: blank to '~', or 128 to 255.
char randomPlainChar() {
  // The 223 values cover both ranges without a gap: 0 to 94 give 32 to 126, and 95 to 222 give 128
  // to 255. Code 127 and the control characters are left out because they are saved as blanks and
  // would not come back unchanged.
  const int i = qv_rand() % 223;
  return static_cast<char>(i < 95 ? 32 + i : 128 + (i - 95));
}

TEST(Scrambler, RoundTripsRandomLinesAndPasswords) {
  // The fixed seed starts the sequence of lines, passwords and scrambling numbers at the same
  // place on each run.
  qv_srand(7);
  for (int listing = 0; listing < 200; ++listing) {
    char password[8];
    for (char &c : password) c = randomPlainChar();
    const int count = 1 + qv_rand() % 15;
    std::vector<std::string> plain, scrambled;
    char chain = 0;
    for (int j = 1; j <= count; ++j) {
      std::string line(static_cast<std::size_t>(qv_rand() % 120), ' ');
      for (char &c : line) c = randomPlainChar();
      while (!line.empty() && line.back() == ' ') line.pop_back();
      // LKRYPT is given no length, so the text has to end where the blank fill begins; that is why
      // trailing blanks were stripped above. The longest line, 119 characters, grows to 121 and
      // fits.
      char buf[201];
      std::memset(buf, ' ', sizeof buf);
      std::memcpy(buf, line.data(), line.size());
      const char key = j == 1 ? 'K' : password[(j - 2) % 8];
      const int32_t n = telvar::LKRYPT(buf, key, chain, j, qv_rand());
      ASSERT_EQ(n, static_cast<int32_t>(line.size()) + 2);
      for (int32_t k = 0; k < n; ++k) ASSERT_GT(static_cast<unsigned char>(buf[k]), ' ');
      plain.push_back(line);
      scrambled.emplace_back(buf, static_cast<std::size_t>(n));
    }
    // Reading back starts from the same chain value as scrambling did and takes the lines in the
    // same order.
    chain = 0;
    for (int j = 1; j <= count; ++j) {
      char buf[241];
      std::memset(buf, ' ', sizeof buf);
      const std::string &s = scrambled[static_cast<std::size_t>(j - 1)];
      std::memcpy(buf, s.data(), s.size());
      // The length goes in as that of the scrambled line and comes out as that of the plain one,
      // two less.
      int32_t length = static_cast<int32_t>(s.size());
      char key = 0;
      telvar::LDKRYP(buf, length, chain, key, j);
      ASSERT_EQ(std::string(buf, static_cast<std::size_t>(length)), plain[static_cast<std::size_t>(j - 1)]);
      ASSERT_EQ(key, j == 1 ? 'K' : password[(j - 2) % 8]);
    }
  }
}

TEST(Scrambler, ControlCharactersAreSavedAsBlanks) {
  char buf[201];
  std::memset(buf, ' ', sizeof buf);
  // The literal is split because a hex escape takes in every hex digit that follows, and C is one.
  std::memcpy(buf, "A\tB\x7f" "C", 5);
  char chain = 0;
  const int32_t n = telvar::LKRYPT(buf, 'p', chain, 3, 0);
  chain = 0;
  int32_t length = n;
  char key = 0;
  telvar::LDKRYP(buf, length, chain, key, 3);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(length)), "A B C");
  EXPECT_EQ(key, 'p');
}

using HiddenModel = TextStoreTest;

TEST_F(HiddenModel, HideRefusesLookAndNeedsTheSamePasswordToShow) {
  // The password is entered twice to hide the model. LOOK and GEN are then refused with 111 each,
  // and the password in the wrong case with 112, which leaves the model hidden.
  commands("MODEL\nX = 1;\nEND\nHIDE pw1\npw1\nLOOK ALL\nGEN\nHIDE PW1\nQUIT\n");
  EXPECT_EQ(errorNumbers(), (std::vector<int32_t>{111, 111, 112}));
  EXPECT_EQ(ctx().hiddenModel, 1);
  fakeHost().errors.clear();
  const auto lines = commands("HIDE pw1\nLOOK ALL\nQUIT\n");
  EXPECT_TRUE(errorNumbers().empty());
  EXPECT_EQ(ctx().hiddenModel, 0);
  EXPECT_TRUE(hasLine(lines, "   1]X = 1;"));
}

TEST_F(HiddenModel, SavedHiddenModelReadsBackWithItsPassword) {
  const std::string file = testPath("h.tlv");
  commands("MODEL\nMAX = 2*X + 3*Y;\nX + Y <= 4;\n3]\nEND\nHIDE pw1\npw1\nSAVE " + file + "\nQUIT\n");
  const auto saved = splitLines(readFile(file));
  // Three model lines, the last one empty, become nine scrambled lines between header and END: one
  // for the fixed key and eight to carry the whole password. The padding does not return as model
  // text below.
  ASSERT_EQ(saved.size(), 11u);
  EXPECT_EQ(saved.front(), "  HMODEL:");
  EXPECT_EQ(saved.back(), "  END");
  for (std::size_t k = 1; k <= 9; ++k) {
    for (char c : saved[k]) ASSERT_GT(static_cast<unsigned char>(c), ' ');
    EXPECT_EQ(saved[k].find("X + Y"), std::string::npos);
  }
  // A new model clears everything; TAKE restores text, flag and password.
  commands("MODEL\nY = 2;\nEND\nQUIT\n");
  EXPECT_EQ(ctx().hiddenModel, 0);
  fakeHost().errors.clear();
  commands("TAKE " + file + "\nLOOK ALL\nQUIT\n");
  EXPECT_EQ(modelText(), (V{"MAX = 2*X + 3*Y;", "X + Y <= 4;", ""}));
  EXPECT_EQ(ctx().hiddenModel, 1);
  EXPECT_EQ(std::string(ctx().hidePassword, 8), "pw1     ");
  // The only error is the refused LOOK ALL, which shows that TAKE restored the flag; the text
  // itself is checked through modelText instead.
  EXPECT_EQ(errorNumbers(), (std::vector<int32_t>{111}));
}

TEST_F(HiddenModel, TwoSavesDifferAndBothReadBack) {
  std::string script = "MODEL\n";
  for (int k = 1; k <= 12; ++k) script += "R" + std::to_string(k) + ": X >= " + std::to_string(k) + ";\n";
  const std::string a = testPath("a.tlv"), b = testPath("b.tlv");
  commands(script + "END\nHIDE secret8\nsecret8\nSAVE " + a + "\nSAVE " + b + "\nQUIT\n");
  const std::string first = readFile(a), second = readFile(b);
  EXPECT_NE(first, second);
  // Twelve model lines are more than the nine the password needs, so nothing is padded: 12 plus
  // header and END.
  EXPECT_EQ(splitLines(first).size(), 14u);
  const auto original = modelText();
  for (const std::string &file : {a, b}) {
    // The short model replaces the text first, so a TAKE that read nothing could not pass on what
    // was left from before.
    commands("MODEL\nZ;\nEND\nTAKE " + file + "\nQUIT\n");
    EXPECT_EQ(modelText(), original);
    EXPECT_EQ(std::string(ctx().hidePassword, 8), "secret8 ");
  }
  // The password read back makes the model visible again.
  commands("HIDE secret8\nQUIT\n");
  EXPECT_EQ(ctx().hiddenModel, 0);
}

TEST_F(HiddenModel, OnlyModelClearsTheHiddenFlag) {
  commands("MODEL\nX;\nEND\nHIDE k\nk\nMAX X\nEND\nQUIT\n");
  EXPECT_EQ(ctx().hiddenModel, 1);
  commands("MODEL\nX;\nEND\nQUIT\n");
  EXPECT_EQ(ctx().hiddenModel, 0);
}

TEST_F(HiddenModel, AltChangesAHiddenModelWithoutShowingIt) {
  commands("MODEL\nX = 1;\nEND\nHIDE k\nk\nQUIT\n");
  const auto lines = commands("ALT 1 'X'Y'\nQUIT\n");
  EXPECT_EQ(modelText(), (V{"Y = 1;"}));
  // The search is for the altered line, which the ALT command itself does not contain, so only a
  // display of the model's text can match.
  for (const auto &l : lines) EXPECT_EQ(l.find("Y = 1;"), std::string::npos) << l;
}

}  // namespace
}  // namespace enginetest
