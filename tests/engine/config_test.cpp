// The configuration file: FREEZE writes the changed options, every run
// reads them back, the reader's rules for hand-written lines, the file's
// place, and the option vectors exchanged with a host.
#include <sys/stat.h>

#include <cmath>
#include <fstream>

#include "engine_fixture.h"
#include "engine/shell/options.h"

namespace enginetest {
namespace {

using Config = EngineTest;

// The runs share one context and one folder. The second run reads 100 at its start, then SET
// DEFAULT puts the option back to 0 without a FREEZE, so the file stays as it was. The 100 seen
// after the third run can therefore come only from the file.
TEST_F(Config, FreezeSavesChangedOptionsForTheNextRun) {
  const auto lines = run("SET TIMLIM 100\nFREEZE\nQUIT\n");
  EXPECT_TRUE(hasLine(lines, " Parameters successfully saved."));
  // The whole file is compared, so an unchanged option that slipped into it would fail here.
  EXPECT_EQ(readFile("TELVAR.CNF"), "! TELVAR Custom Configuration Data:\nTIMLIM=  100\n");
  run("SET DEFAULT\nQUIT\n");
  EXPECT_EQ(ctx().opt.TIMLIM, 0);
  run("QUIT\n");
  EXPECT_EQ(ctx().opt.TIMLIM, 100);
  EXPECT_TRUE(fakeHost().errors.empty());
}

TEST_F(Config, DefaultsWriteOnlyTheHeader) {
  run("FREEZE\nQUIT\n");
  EXPECT_EQ(readFile("TELVAR.CNF"), "! TELVAR Custom Configuration Data:\n");
  run("QUIT\n");
  EXPECT_EQ(ctx().opt.LINLEN, 76);
  EXPECT_EQ(ctx().opt.HURDLESET, 0);
  EXPECT_TRUE(fakeHost().errors.empty());
}

// The text form of a real is 16 characters wide with eight significant digits, so a
// seven-character "HURDLE=" makes a line of 23. Without an exponent, as for 5.0000000, the last
// four characters are blanks.
TEST_F(Config, RealsAndTheHurdleRoundTrip) {
  run("SET ILFTOL 1E-7\nSET HURDLE 5\nSET LNBIGM 123456.789\nWIDTH 100\nFREEZE\nQUIT\n");
  const auto lines = splitLines(readFile("TELVAR.CNF"));
  EXPECT_TRUE(hasLine(lines, "ILFTOL=  0.10000000E-06"));
  EXPECT_TRUE(hasLine(lines, "HURDLE=   5.0000000    "));
  EXPECT_TRUE(hasLine(lines, "LINLEN=  100"));
  for (const auto &l : lines) {
    if (l[0] != '!' && l.find("=  ") != 6) {
      EXPECT_EQ(l.size(), 23u) << l;
    }
  }
  // Resetting first keeps the last run from passing on values still held in memory.
  run("SET DEFAULT\nQUIT\n");
  run("QUIT\n");
  // Eight digits cannot hold 123456.789 exactly, so the reals are compared within a tolerance; 5.0
  // fits and must come back exactly.
  EXPECT_NEAR(ctx().opt.ILFTOL, 1e-7, 1e-15);
  EXPECT_NEAR(ctx().opt.LNBIGM, 123456.789, 1e-3);
  EXPECT_EQ(ctx().opt.HURDLESET, 1);
  EXPECT_EQ(ctx().opt.HURDLE, 5.0);
  EXPECT_EQ(ctx().opt.LINLEN, 100);
}

// One file content, the TIMLIM it must leave and the messages it must raise.
struct ReaderCase {
  const char *file;
  int32_t timlim;                 // TIMLIM after the run (7 before it)
  std::vector<int32_t> errors;    // messages the host receives
};

TEST_F(Config, ReaderRules) {
  // A 7 in the second column means TIMLIM was never set. A lowercase name or a leading blank is
  // passed over silently, and of two lines for one option the last wins. "TIMLIM100" gives 0,
  // which fits a reader that drops the character after the name and reads "00". A value of the
  // wrong form, such as 1.5, stops the reading, while LINLEN=10 is refused and the next line still
  // counts.
  const ReaderCase cases[] = {
      {"TIMLIM 100\n", 100, {}},
      {"TIMLIM100\n", 0, {}},
      {"timlim=  100\n", 7, {}},
      {" TIMLIM=  100\n", 7, {}},
      {"! TELVAR Custom Configuration Data:\n\nTIMLIM=  3\n", 3, {}},
      {"TIMLIM=  1\nTIMLIM=  2\n", 2, {}},
      {"TIMLIM=  100\r\n", 100, {}},
      {"TIMLIM=  100 ! a comment\n", 100, {}},
      {"TIMLIM=  1.5\nITRLIM=  9\n", 7, {132}},
      {"LINLEN=  10\nTIMLIM=  4\n", 4, {129, 132}},
      // A name without a value ends the reading, and says so.
      {"TIMLIM=\nTIMLIM=  5\n", 7, {132}},
      {"TIMLIM\n", 7, {132}},
  };
  for (const ReaderCase &c : cases) {
    // Binary mode keeps the "\r\n" case as typed, and the temporary stream closes at the
    // semicolon, so the file is complete before the run opens it.
    std::ofstream("TELVAR.CNF", std::ios::binary) << c.file;
    fakeHost().errors.clear();
    // Both options are set again for every case, because the context would otherwise carry the
    // previous case's values along.
    ctx().opt.TIMLIM = 7;
    ctx().opt.ITRLIM = 0;
    run("QUIT\n");
    EXPECT_EQ(ctx().opt.TIMLIM, c.timlim) << c.file;
    EXPECT_EQ(errorNumbers(), c.errors) << c.file;
  }
  // The refused LINLEN=10 must not have been stored either.
  EXPECT_EQ(ctx().opt.LINLEN, 76);
}

TEST_F(Config, RealAndHurdleLinesReadInFreeForm) {
  // The faulty NOPTOL line stands last, since a bad value ends the reading and would hide the
  // lines after it.
  std::ofstream("TELVAR.CNF") << "ILFTOL=  2.5E-6\nHURDLE=  -3\nRELINT=1e-5\nNOPTOL=  x\n";
  run("QUIT\n");
  EXPECT_EQ(ctx().opt.ILFTOL, 2.5e-6);
  EXPECT_EQ(ctx().opt.HURDLESET, 1);
  EXPECT_EQ(ctx().opt.HURDLE, -3.0);
  EXPECT_EQ(ctx().opt.RELINT, 1e-5);
  EXPECT_EQ(errorNumbers(), (std::vector<int32_t>{132}));
}

struct PathCase {
  const char *folder;
  int32_t maxLength;
  const char *path;
};

TEST(ConfigPath, FolderAndNameAreJoined) {
  // The limit is the index of the last usable character: 2 keeps three, so "abcdef" becomes "abc".
  // A folder that fills the limit gets no slash, and one that already ends in a slash gets no
  // second.
  const PathCase cases[] = {{"", 199, "TELVAR.CNF"},
                            {"/tmp", 199, "/tmp/TELVAR.CNF"},
                            {"/tmp/", 199, "/tmp/TELVAR.CNF"},
                            {"abc", 2, "abcTELVAR.CNF"},
                            {"abcdef", 2, "abcTELVAR.CNF"}};
  for (const PathCase &c : cases) {
    char path[telvar::kConfigPathMax + 1];
    telvar::MKPATH(c.folder, c.maxLength, telvar::kConfigFileField, path);
    EXPECT_STREQ(path, c.path) << c.folder;
  }
  char path[telvar::kConfigPathMax + 1];
  // A null folder counts as the current one, like the empty text.
  telvar::MKPATH(nullptr, 0, telvar::kConfigFileField, path);
  EXPECT_STREQ(path, "TELVAR.CNF");
}

TEST_F(Config, TheSecondFolderComesFirstAndTheFirstIsTheFallBack) {
  mkdir("one", 0755);
  mkdir("two", 0755);
  char one[200] = "one", two[200] = "two", missing[200] = "no/such/folder";
  // The status starts at 1, which is neither of the results expected below, so the call has to set
  // it.
  int32_t maxLength = 199, status = 1;
  ctx().opt.TIMLIM = 11;
  PUTCONFIG(record(), one, missing, &maxLength, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile("one/TELVAR.CNF"), "! TELVAR Custom Configuration Data:\nTIMLIM=  11\n");
  PUTCONFIG(record(), missing, missing, &maxLength, &status);
  EXPECT_EQ(status, -1);
  std::ofstream("two/TELVAR.CNF") << "TIMLIM=  22\n";
  int32_t found = 0, error = 1;
  // Both folders now hold a file. The values 11 and 22 tell which one was read.
  GETCONFIG(record(), one, two, &maxLength, &found, &error);
  EXPECT_EQ(found, -1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ctx().opt.TIMLIM, 22);
  GETCONFIG(record(), one, missing, &maxLength, &found, &error);
  EXPECT_EQ(ctx().opt.TIMLIM, 11);
  // Finding no file at all is a normal start: found is 0 and no error is given.
  GETCONFIG(record(), missing, missing, &maxLength, &found, &error);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(error, 0);
}

TEST_F(Config, FreezeThatCannotWriteIs131) {
  // A folder of that name can be neither read (132) nor written (131).
  mkdir("TELVAR.CNF", 0755);
  const auto lines = run("FREEZE\nQUIT\n");
  // The order matters: the run reads the file before its first command, so 132 comes ahead of the
  // 131 from FREEZE.
  EXPECT_EQ(errorNumbers(), (std::vector<int32_t>{132, 131}));
  EXPECT_FALSE(hasLine(lines, " Parameters successfully saved."));
}

TEST_F(Config, OptionVectorsGoToAndComeFromTheHost) {
  run("SET TERSEO 1\nQUIT\n");
  int32_t count = 0, kinds[101], iv[101], idef[101], ilow[101], ihigh[101];
  double rv[101], rdef[101], rlow[101], rhigh[101];
  // The vectors are indexed from zero and shared by all kinds: entry 0 is ILFTOL, 21 is LINLEN and
  // 22 is TERSEO. The kind tells whether the real or the integer vectors apply.
  EXPECT_EQ(RETTOLS(record(), &count, kinds, rv, rdef, rlow, rhigh, iv, idef, ilow, ihigh), 101);
  EXPECT_EQ(count, 101);
  EXPECT_EQ(kinds[0], telvar::kOptReal);
  EXPECT_EQ(kinds[15], telvar::kOptNone);
  EXPECT_EQ(kinds[21], telvar::kOptInt);
  EXPECT_EQ(iv[22], 1);
  EXPECT_EQ(idef[21], 76);
  EXPECT_EQ(ilow[21], 64);
  EXPECT_EQ(ihigh[21], 200);
  EXPECT_EQ(ihigh[9], -1);
  EXPECT_EQ(rdef[0], 3e-6);
  // This limit lies below the default 3e-6, so it cannot be meant as a bound to compare with; 4e-6
  // is accepted further down.
  EXPECT_EQ(rhigh[0], -1.0);
  EXPECT_EQ(rhigh[4], 1.0);
  iv[21] = 120;
  rv[0] = 4e-6;
  // The arrays hold 101 entries, so RECTOLS must stop at its own number of options whatever count
  // the host gives.
  int32_t many = 500;
  RECTOLS(record(), &many, rv, iv);
  EXPECT_EQ(ctx().opt.LINLEN, 120);
  EXPECT_EQ(ctx().opt.ILFTOL, 4e-6);
  iv[21] = 90;
  // With a count of zero nothing is taken over, and LINLEN stays at 120 instead of 90.
  int32_t none = 0;
  RECTOLS(record(), &none, rv, iv);
  EXPECT_EQ(ctx().opt.LINLEN, 120);
}

}  // namespace
}  // namespace enginetest
