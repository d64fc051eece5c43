// The command loop: reads one line at a time, matches its first word against
// the command table and runs the command. Also the small readers of the
// command line that the commands share.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/commands.h"
#include "shell/engine.h"
#include "solve/solvedrv.h"
#include "shell/fmtfield.h"
#include "compile/modtext.h"
#include "shell/telvfd10.h"
#include "generate/libmodel.h"
#include "solve/apicall.h"

namespace telvar {

// Drives the shell: commandLoop clears the line state, has NXCHAR fetch a line, turns its first
// word into a table number with matchCommand, refuses what a hidden model forbids and hands the
// rest to runCommand. That number is the command's place in these tables, and the code tests it
// literally, so a name inserted in the middle would renumber the cases behind it. Commands take
// their arguments from the same line through inputLine, lineLength and readPos; a lineLength of 0
// means that nothing is left to read. COMMND is the host's entry and lets no exception out.
const char kCommandNames[] =
    "MODELLOOKQUITCOMCATTAKEGODELEXTALTDIVRVRTREVTRACEEDITSOLUNONZSAVEGENLGENHELPPAGEIPTOLRANGE"
    "TERSVERBBATMEMCLRMEMSMPSxPAUSTIMEMINMAXBIPWIDTHHMODELHIDESETxxFREEZExSTATSPICTURERMPSFRMPS"
    "DBUIDDBPWDDEBUGSMPIINTGINFREESLBSUBAPISET";

// Entry k - 1 is the offset just past name k, and a name starts where the one before it ends. GO,
// command 7, runs from 23 to 25.
const int32_t kCommandNameEnd[kCommandCount] = {
    5,   9,   13,  16,  19,  23,  25,  28,  31,  34,  37,  41,  44,  49,  53,
    57,  61,  65,  69,  72,  76,  80,  85,  90,  94,  98,  101, 104, 110, 114,
    115, 119, 123, 126, 129, 132, 137, 143, 147, 150, 151, 152, 158, 159, 164,
    171, 175, 180, 185, 190, 195, 199, 202, 205, 209, 212, 215, 221};

// A 0 keeps a command out of the COM and CAT listings, since LSTCAT asks for categories 1 to 9;
// the command can still be typed.
const int32_t kCommandCategory[kCommandCount] = {
    2, 3, 7, 1, 1, 2, 5, 6, 6, 6, 4, 4, 0, 0, 0, 5, 5, 4, 0, 3, 1, 8, 0, 5, 8, 8, 0, 1, 0,
    4, 0, 3, 9, 0, 0, 0, 8, 0, 3, 8, 0, 0, 8, 0, 3, 3, 2, 2, 8, 8, 5, 4, 0, 0, 0, 0, 0, 8};

// A 0 makes commandLoop answer with error 111 while hiddenModel is 1. HIDE, entry 39, has to stay
// at 1, or the password could not be given to show the model again.
const int32_t kCommandHidden[kCommandCount] = {
    1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0,
    0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1};

// Category names in 4-character units: the end unit of each name.
const int32_t kCategoryNameEnd[kCategoryCount] = {3, 5, 7, 10, 12, 16, 17, 22, 26};

std::string_view commandName(int32_t k) {
  const int32_t begin = k == 1 ? 0 : kCommandNameEnd[k - 2];
  return std::string_view(kCommandNames + begin,
                          static_cast<std::size_t>(kCommandNameEnd[k - 1] - begin));
}

std::string categoryName(int32_t c) {
  const int32_t begin = c == 1 ? 0 : kCategoryNameEnd[c - 2];
  std::string units;
  // The stored text is blank-padded per name to whole units.
  static const char *const kNames[kCategoryCount] = {
      "Information", "Input", "Display", "File Output", "Solution", "Problem Editing", "Quit",
      "System Parameters", "Miscellaneous"};
  units = kNames[c - 1];
  units.resize(static_cast<std::size_t>(4 * (kCategoryNameEnd[c - 1] - begin)), ' ');
  return units;
}

// Returns the command's number, 0 for no match and -1 for an abbreviation of two names. A complete
// name wins at once, even with more letters behind it: GEN first fits GENL as an abbreviation,
// then entry 20 in full, and 20 is returned. SMP fits both SMPS and SMPI and gives -1. A name that
// also begins two earlier ones would end as ambiguous before its own entry is reached, so the
// order of the table matters.
int32_t matchCommand(const char *line, int32_t pos, int32_t len) {
  int32_t remembered = 0;
  for (int32_t k = 1; k <= kCommandCount; ++k) {
    const std::string_view name = commandName(k);
    int32_t p = pos;
    bool differ = false;
    bool prefix = false;
    for (char c : name) {
      if (p > len || line[p - 1] == ' ') {
        prefix = true;
        break;
      }
      if (line[p - 1] != c) {
        differ = true;
        break;
      }
      ++p;
    }
    if (differ) continue;
    if (!prefix) return k;
    if (remembered != 0) return -1;
    remembered = k;
  }
  return remembered;
}

// The characters go to copy as typed before text itself is changed to capitals, for the letters a
// to z alone. No NUL is written.
void USHIFT(char *text, int32_t n, char *copy) {
  for (int32_t k = 0; k < n; ++k) {
    copy[k] = text[k];
    if (text[k] >= 'a' && text[k] <= 'z') text[k] = static_cast<char>(text[k] - 'a' + 'A');
  }
}

// readPos stands on the last character taken, hence the step before the search. When only blanks
// or a comment follow, a new line is requested with the current prompt.
void NXCHAR(TlvContext &t) {
  t.readPos += 1;
  while (t.readPos <= t.lineLength && t.inputLine[t.readPos - 1] == ' ') ++t.readPos;
  if (t.readPos <= t.lineLength && t.inputLine[t.readPos - 1] != t.commentChar) return;
  t.lineLength = 0;
  GETTXT(t, t.prompt, 1, t.inputLine, t.lineCapacity, t.readPos, t.lineLength, 1);
}

void GETRSP(TlvContext &t, const char *prompt, int32_t pairs) {
  GETTXT(t, prompt, pairs, t.inputLine, t.lineCapacity, t.readPos, t.lineLength, 1);
}

void DUINCM(TlvContext &t, int32_t flag) { t.commandActive = flag; }

// Gives a row from 1 to modelLines, or 0 with readPos put back. Infinity, 2.5, 0 and a number past
// the last line are refused, which keeps the final cast in range.
void READ1R(TlvContext &t, int32_t &n) {
  const int32_t saved = t.readPos;
  int32_t flag = 0;
  const double v = GETNUM(t, flag);
  t.readPos += 1;
  if (flag != 0 || std::fabs(v) > kLargestInt || v != std::trunc(v) || v < 1 ||
      v > t.modelLines) {
    n = 0;
    t.readPos = saved;
    return;
  }
  n = static_cast<int32_t>(v);
}

// With ten lines of text, "3 7" gives rows 3 to 7, "3" alone gives row 3, and an empty reply gives
// 0 and 0 for the caller to test. "7 3" brings error 4 and a new prompt.
void READ2H(TlvContext &t, int32_t &first, int32_t &last) {
  for (;;) {
    first = 0;
    last = 0;
    if (t.readPos < 1 || t.readPos > t.lineLength) GETRSP(t, "Row?", 2);
    if (t.lineLength == 0) return;
    while (t.readPos <= t.lineLength && t.inputLine[t.readPos - 1] == ' ') ++t.readPos;
    if (t.lineLength - t.readPos + 1 >= 3 && std::strncmp(t.inputLine + t.readPos - 1, "ALL", 3) == 0) {
      first = 1;
      last = t.modelLines;
      t.readPos += 3;
      return;
    }
    int32_t n = 0;
    READ1R(t, n);
    bool bad = n == 0;
    if (!bad) {
      first = last = n;
      const int32_t afterN = t.readPos;
      int32_t m = 0;
      while (t.readPos <= t.lineLength && t.inputLine[t.readPos - 1] == ' ') ++t.readPos;
      if (t.readPos <= t.lineLength) {
        READ1R(t, m);
        // A second word that is no row number stays unread, and the range remains one row.
        if (m == 0) t.readPos = afterN;
        else if (m < n) bad = true;
        else last = m;
      } else {
        t.readPos = afterN;
      }
    }
    if (!bad) return;
    ERRMSH(t, 4);
    t.lineLength = 0;
    t.readPos = 0;
  }
}

char RDCHAR(TlvContext &t, char comment) {
  return GETKX2(t, comment, t.inputLine, t.readPos, t.lineLength);
}

// Returns the slot of the open file, or 0, which also marks the end of the list. Names that differ
// only in case count as the same file.
int32_t ISFILEOPEN(TlvContext &t, const char *name) {
  for (int32_t e = t.openFileHead; e != 0; e = t.openFileNext[e]) {
    if (strcasecmp(name, t.openFileName[e]) == 0) return e;
  }
  return 0;
}

// Moves a slot from the free list to the head of the open list and returns 0. With no free slot it
// returns 1 and sets stream to 0.
int32_t ADDFILETOLIST(TlvContext &t, const char *name, int32_t &stream) {
  if (t.openFileFree == 0) {
    stream = 0;
    return 1;
  }
  const int32_t e = t.openFileFree;
  // Both lists link through openFileNext, so the next free slot has to be read before the entry is
  // relinked below.
  t.openFileFree = t.openFileNext[e];
  if (t.openFileFree != 0) t.openFilePrev[t.openFileFree] = 0;
  t.openFileLast = e;
  const int32_t oldHead = t.openFileHead;
  t.openFileNext[e] = oldHead;
  t.openFilePrev[e] = 0;
  if (oldHead != 0) t.openFilePrev[oldHead] = e;
  t.openFileHead = e;
  // Copies a fixed 256 bytes, so name must point at a buffer of at least that length, not at a
  // short literal.
  std::memcpy(t.openFileName[e], name, 256);
  t.openFileStream[e] = stream;
  t.openFilePos[e] = 0;
  t.openFileFlag[e] = 1;
  t.openFileWord[e] = 0;
  return 0;
}

// Returns -1 for empty and 0 for a usable text. Besides the line count, the index entry just
// behind the last line must be positive; an index block whose reading raises an InternalError
// counts as empty too.
int32_t MODELISEMPTY(TlvContext &t, bool report) {
  bool empty = t.modelLines == 0;
  if (!empty) {
    try {
      IntBlock index(t.work, t.blocks, t.lineIndexBlock);
      empty = index.get(t.modelLines + 1) <= 0;
    } catch (const InternalError &) {
      empty = true;
    }
  }
  if (empty && report) ERRMSH(t, 5);
  return empty ? -1 : 0;
}

bool CANOPENFILE(const char *name, int32_t mode) {
  if (mode != 1) {
    std::FILE *f = std::fopen(name, "r");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
  }
  // Whether the file could be written, without truncating one that exists
  // or leaving one behind that did not. A FIFO is not opened: that would
  // wait for a reader, and the test's close would end what it reads.
  struct stat st {};
  if (::stat(name, &st) == 0 && S_ISFIFO(st.st_mode)) return ::access(name, W_OK) == 0;
  int fd = ::open(name, O_WRONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  // Only a missing file is worth the second try; a directory or a refused permission ends here.
  if (errno != ENOENT) return false;
  // O_EXCL makes sure that the file removed below was created here: if another process makes it in
  // between, this open fails and that file stays.
  fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(name);
  return true;
}

void DOSTATS(TlvContext &t) {
  // The generated model's own counts: the host's copies of them
  // (constraintCount, variableCount) are only what a host last set.
  if (t.genRowCount == 0 && t.genVarCount == 0) {
    ERRMSH(t, 104);
    return;
  }
  if (STATSDRVR(t, 1) == 2) ERRMSH(t, 0);
}

void DOSMP(TlvContext &t, const char *fileName, int32_t format) {
  if (MODELISEMPTY(t, true) != 0) return;
  if (!CANOPENFILE(fileName, 1)) {
    setTextArg(t.messageText, fileName);
    ERRMSH(t, 7);
    return;
  }
  STATUPD(t, 0, 1);
  int32_t status = 0;
  setTextArg(t.messageText, "");
  LOADNAMES(t.work, t, t.opt.RCMPSN, status);
  if (status == 1) return ERRMSH(t, 0);
  if (status == 2) return ERRMSH(t, 191);
  // The library's writers put the file in place only when the whole model
  // was written: a failed write leaves no file where there was none and an
  // existing one as it was; a link keeps naming its file, a device stays.
  const int32_t code =
      format == 1 ? APIWRITEMPSFILE(t.libModel, fileName, 0) : APIWRITEMPIFILE(t.libModel, fileName);
  if (code != 0) {
    t.errNum1 = code;
    setTextArg(t.messageText, format == 1 ? "QVwriteMPSFile" : "QVwriteMPIFile");
    ERRMSH(t, 191);
  }
}

// PAWS runs with the base input as the current one, even when the commands come from another
// stream, and the previous input is put back afterwards.
void PAUSE(TlvContext &t) {
  const int32_t saved = t.currentInput;
  t.currentInput = t.baseInput;
  int32_t p = t.readPos;
  const char *word = "PAUSE";
  // Skips as many letters of PAUSE as were typed, so PAUS HELLO and PAUSE HELLO both leave HELLO
  // with its leading blank, taken in the original case.
  for (int32_t k = 0; k < 5 && p <= t.lineLength && t.inputLine[p - 1] == word[k]; ++k) ++p;
  std::string text;
  if (p <= t.lineLength) text.assign(t.inputLineOrig + p - 1, static_cast<std::size_t>(t.lineLength - p + 1));
  PAWS(t, text.c_str(), static_cast<int32_t>(text.size()), static_cast<int32_t>(text.size()));
  t.currentInput = saved;
}

namespace {

// The commands that need model text: error 5 and the line dropped when
// there is none.
bool needModel(TlvContext &t) {
  if (t.modelLines > 0) return true;
  ERRMSH(t, 5);
  t.lineLength = 0;
  return false;
}

void dropLine(TlvContext &t) { t.lineLength = 0; }

void printOldNew(TlvContext &t, const std::string &oldValue, const std::string &newValue) {
  BLANKL(t, t.screenOutput, 1);
  LPRINT(t, t.screenOutput, " Old value:" + oldValue);
  LPRINT(t, t.screenOutput, " New value:" + newValue);
  BLANKL(t, t.screenOutput, 1);
}

// TRACE, PAGE, IPTOL and WIDTH.
void numberCommand(TlvContext &t, int32_t k) {
  // pairs counts the prompt in two-character units, so a prompt needs an even length: "IPTOL?" is
  // 3, and "Terminal width? " carries a trailing blank to make 8.
  static const struct {
    int32_t command;
    const char *prompt;
    int32_t pairs;
  } kPrompts[] = {{14, "Trace level?", 6}, {22, "Page length?", 6}, {23, "IPTOL?", 3},
                  {37, "Terminal width? ", 8}};
  const char *prompt = "";
  int32_t pairs = 1;
  for (const auto &p : kPrompts) {
    if (p.command == k) {
      prompt = p.prompt;
      pairs = p.pairs;
    }
  }
  if (k == 22) NXBLNK(t, true);
  GETTXT(t, prompt, pairs, t.inputLine, t.lineCapacity, t.readPos, t.lineLength, 1);
  if (t.lineLength == 0) {
    ERRMSH(t, 61);
    dropLine(t);
    return;
  }
  int32_t flag = 0;
  if (k == 14) {
    double sign = GETSGN(t);
    if (sign == 0.0) sign = 1.0;
    const double v = GETNUM(t, flag);
    if (flag != 0) return;
    // Levels above 5 become 5 and fractions are cut toward zero: 9 gives 5 and -2.7 gives -2.
    const double level = std::trunc(std::min(sign * v, 5.0));
    const int32_t oldLevel = t.traceLevel;
    printOldNew(t, fmtInt(oldLevel, 8), fmtInt(static_cast<int32_t>(level), 8));
    t.traceLevel = static_cast<int32_t>(level);
    return;
  }
  const double v = GETNUM(t, flag);
  if (k == 22) {
    if (flag != 0 || v < 0 || v > kLargestInt) {
      ERRMSH(t, 61);
      return;
    }
    printOldNew(t, fmtInt(t.opt.LENPAG, 8), fmtInt(static_cast<int32_t>(v), 8));
    t.opt.LENPAG = static_cast<int32_t>(v);
  } else if (k == 23) {
    if (flag != 0 || v < 0 || v > 1) {
      ERRMSH(t, 61);
      return;
    }
    printOldNew(t, fmtG(t.opt.IPTOLR, 20, 8), fmtG(v, 20, 8));
    t.opt.IPTOLR = v;
  } else {
    const double w = std::trunc(v);
    // The limits apply after the fraction is cut, so 200.9 passes as 200 and 63.9 fails as 63.
    if (flag != 0 || std::fabs(v) > kLargestInt || w < 64 || w > 200) {
      t.errNum1 = 64;
      t.errNum2 = 200;
      ERRMSH(t, 106);
      return;
    }
    printOldNew(t, fmtInt(t.opt.LINLEN, 8), fmtInt(static_cast<int32_t>(w), 8));
    t.opt.LINLEN = static_cast<int32_t>(w);
  }
}

void timeCommand(TlvContext &t) {
  const double now = CUMTIM();
  const int32_t today = QVGTDT();
  // Counting whole days keeps the result right across midnight: a start at 86340 seconds and a
  // reading of 60 on the next day give 86400 + 60 - 86340 = 120, shown as 2 minutes.
  double elapsed = double(today - t.startDay) * 86400.0 + now - t.startSeconds;
  const int32_t hours = static_cast<int32_t>(elapsed / 3600.0);
  double rest = elapsed - hours * 3600.0;
  const int32_t minutes = static_cast<int32_t>(rest / 60.0);
  rest -= minutes * 60.0;
  BLANKL(t, t.currentOutput, 1);
  LPRINT(t, t.currentOutput, "  Cumulative HR:MIN:SEC =" + fmtInt(hours, 4) + ":" +
                                 fmtInt(minutes, 2) + ":" + fmtFixed(rest, 5, 2));
  BLANKL(t, t.currentOutput, 1);
}

// The rest of the line in its original case, from the read position.
std::string restOfLineOrig(const TlvContext &t) {
  if (t.readPos < 1 || t.readPos > t.lineLength) return {};
  return std::string(t.inputLineOrig + t.readPos - 1,
                     static_cast<std::size_t>(t.lineLength - t.readPos + 1));
}

// Works in both directions. For a hidden model the password is compared, and a match shows the
// model again while a wrong one leaves it hidden. Otherwise a new password is asked for twice and
// the model becomes hidden.
void hideCommand(TlvContext &t, char (&hidePassword)[8]) {
  if (!needModel(t)) return;
  std::string password;
  for (;;) {
    GETTXT(t, "Password? ", 5, t.inputLine, t.lineCapacity, t.readPos, t.lineLength, 1);
    if (t.lineLength == 0) {
      ERRMSH(t, 61);
      return;
    }
    password = restOfLineOrig(t);
    if (password.size() > 8) {
      t.errNum1 = 8;
      ERRMSH(t, 110);
      dropLine(t);
      continue;
    }
    break;
  }
  // Short passwords are filled with blanks to the fixed 8 bytes that the context keeps, so AB is
  // stored as AB and six blanks. Case matters, because the text comes from the original line.
  password.resize(8, ' ');
  if (t.hiddenModel == 1) {
    if (std::memcmp(password.data(), hidePassword, 8) == 0) {
      t.hiddenModel = 0;
      BLANKL(t, t.screenOutput, 1);
      LPRINT(t, t.screenOutput, " Model is no longer hidden.");
      BLANKL(t, t.screenOutput, 1);
    } else {
      ERRMSH(t, 112);
    }
    return;
  }
  std::memcpy(hidePassword, password.data(), 8);
  // The rest of this line must go before the password is asked for again, so that the repeat is
  // not taken from it.
  dropLine(t);
  GETTXT(t, "Please reenter password to verify:", 17, t.inputLine, t.lineCapacity, t.readPos,
         t.lineLength, 1);
  if (t.lineLength == 0) {
    ERRMSH(t, 61);
    return;
  }
  std::string again = restOfLineOrig(t);
  if (again.size() > 8) {
    ERRMSH(t, 114);
    return;
  }
  again.resize(8, ' ');
  if (again != password) {
    ERRMSH(t, 114);
    return;
  }
  // Set only after both entries agree; a failed repeat returns earlier with the flag still off.
  t.hiddenModel = 1;
  BLANKL(t, t.screenOutput, 1);
  LPRINT(t, t.screenOutput, " Model is now hidden.");
  BLANKL(t, t.screenOutput, 1);
  // HMODEL clears the level as well, and TRACE is refused while the model is hidden.
  t.traceLevel = 0;
}

void credentialCommand(TlvContext &t, bool password) {
  char *text = password ? t.dbPassword : t.dbUserId;
  int32_t &length = password ? t.dbPasswordLen : t.dbUserLen;
  GETTXT(t, password ? "Database password?" : "Database user id? ", 9, t.inputLine,
         t.lineCapacity, t.readPos, t.lineLength, 1);
  if (t.lineLength == 0) {
    length = 0;
  } else {
    const std::string rest = restOfLineOrig(t);
    // Longer text is cut to dbTextMax without a message. The NUL goes behind it, so each buffer
    // needs dbTextMax + 1 characters. An empty reply clears the stored text.
    length = static_cast<int32_t>(std::min<std::size_t>(rest.size(), t.dbTextMax));
    std::memcpy(text, rest.data(), static_cast<std::size_t>(length));
  }
  text[length] = 0;
}

// HELP: general help, or help on the command named after it.
void helpCommand(TlvContext &t, bool &matched, int32_t &topic) {
  // Stays false for an unknown or ambiguous word, which makes commandLoop count one more error.
  // Topic 0 stands for general help.
  matched = false;
  NXBLNK(t, true);
  while (t.readPos <= t.lineLength && t.inputLine[t.readPos - 1] == ' ') ++t.readPos;
  if (t.readPos > t.lineLength) {
    topic = 0;
    matched = true;
    return;
  }
  const int32_t k = matchCommand(t.inputLine, t.readPos, t.lineLength);
  if (k > 0) {
    topic = k;
    matched = true;
    return;
  }
  setTextArg(t.messageText, std::string_view(t.inputLine + t.readPos - 1,
                                             static_cast<std::size_t>(std::min(64, t.lineLength - t.readPos + 1))));
  ERRMSH(t, k == 0 ? 117 : 118);
}

void showOnScreenAndOutput(TlvContext &t, void (*show)(TlvContext &, int32_t, int32_t), int32_t arg) {
  show(t, t.screenOutput, arg);
  if (t.currentOutput != t.screenOutput) show(t, t.currentOutput, arg);
}

void solutionReport(TlvContext &t, int32_t allValues) {
  if (!needModel(t)) return;
  if (t.rowCount == 0 && t.varCount == 0) {
    ERRMSH(t, 104);
    dropLine(t);
    return;
  }
  // SOLU "TEXT" NAME: the quoted header, then the name filter.
  char header[kLineBuffer];
  char filter[kLineBuffer];
  int32_t headerLength = 0, filterLength = 0;
  // The header must be read first: GETCST ends on the closing quote, from where GETCVN looks for
  // the next word, or leaves the position alone when there is no quoted text.
  GETCST(t, header, headerLength);
  GETCVN(t, filter, filterLength);
  // Without a name filter the result summary comes first and the report
  // shows dual values and the warnings on the solution's validity.
  int32_t flags = 0;
  if (filterLength <= 0) {
    RESULTSUMMARY(t);
    flags = -1;
  }
  OUTSOL(t, allValues, header, headerLength, filter, filterLength, flags);
}

void saveCommand(TlvContext &t) {
  if (!needModel(t)) return;
  // The listing goes into a new file that replaces the named one only when
  // complete; a refused line or a failed write is reported on the screen
  // and leaves an existing file as it was.
  int32_t stream = 0;
  LUNGET2(t, stream, kReplaceFile);
  if (stream == 0) return;
  bool complete = false;
  try {
    complete = LOOK2(t, 1, t.modelLines, t.hiddenModel, t.hidePassword, -1, 0, streamFile(t, stream));
  } catch (...) {
    // Gives up the new file before the exception travels on, so that part of a listing does not
    // replace the named file.
    finishReplace(t, stream, false);
    throw;
  }
  // Error 195 is for a complete listing that could not be put in place; an incomplete one gets no
  // further message here.
  if (!finishReplace(t, stream, complete) && complete) ERRMSH(t, 195);
}

// SMPS and SMPI: the file named on the line must be writable before the
// model is generated for it; the test leaves the file as it was.
void mpsWriteCommand(TlvContext &t, int32_t mode) {
  GETRSP(t, "File name:", 5);
  if (t.lineLength == 0 || t.readPos < 1 || t.readPos > t.lineLength) return;
  // The name runs to the end of the line in its original case, and has to be copied before the
  // length is cleared.
  const std::string name(t.inputLineOrig + t.readPos - 1, static_cast<std::size_t>(t.lineLength - t.readPos + 1));
  t.lineLength = 0;
  if (!CANOPENFILE(name.c_str(), 1)) {
    setTextArg(t.messageText, name);
    ERRMSH(t, 7);
    return;
  }
  SOLVER(t, mode, 0, nullptr, name.c_str(), 1);
}

}  // namespace

}  // namespace telvar

using namespace telvar;

namespace {

// Runs command k; false when the loop must end (QUIT).
bool runCommand(TlvContext &t, int32_t k) {
  // HELP, entry 21, is handled in commandLoop and has no case here. The hidden-model table is
  // checked before the call, so a case needs only its own test for model text.
  switch (k) {
    case 1:  // MODEL
      // Cleared before GETMOD reads the new text; HMODEL sets the flag to 1 at the same point.
      t.hiddenModel = 0;
      NXBLNK(t, true);
      GETMOD(t, 0, 0, 0, 0);
      break;
    case 2: {  // LOOK
      if (!needModel(t)) break;
      NXBLNK(t, true);
      int32_t first = 0, last = 0;
      READ2H(t, first, last);
      if (first == 0) break;
      BLANKL(t, t.currentOutput, 1);
      LOOK2(t, first, last, 0, t.hidePassword, 0, 0);
      BLANKL(t, t.currentOutput, 1);
      break;
    }
    case 3:  // QUIT
      t.commandActive = 0;
      std::fflush(nullptr);
      return false;
    case 4:
    case 5:
      showOnScreenAndOutput(t, LSTCAT, k == 4 ? 0 : 1);
      break;
    case 6: DOTAKE(t); break;
    case 7: SOLVER(t, 0, 0, nullptr, " ", 1); break;
    case 8: {  // DEL
      if (!needModel(t)) break;
      NXBLNK(t, true);
      int32_t first = 0, last = 0;
      READ2H(t, first, last);
      if (first == 0) {
        ERRMSH(t, 61);
        dropLine(t);
        break;
      }
      DELINE(t, first, last);
      break;
    }
    case 9:  // EXT
      if (!needModel(t)) break;
      GETMOD(t, 1, 0, t.rowSyntax, 0);
      break;
    case 10:  // ALT
      if (!needModel(t)) break;
      ALTBOS(t);
      fitTextBlock(t);
      break;
    case 11: {  // DIV
      int32_t status = 0;
      DODIVE(t, 0, "", "wt", status);
      break;
    }
    case 12:
    case 13: DORVRT(t); break;
    case 14:
    case 22:
    case 23:
    case 37: numberCommand(t, k); break;
    case 15:
      ERRMSH(t, 152);
      dropLine(t);
      break;
    case 16:
    case 17: solutionReport(t, k == 16 ? 1 : 0); break;
    case 18: saveCommand(t); break;
    case 19:
      ERRMSH(t, 61);
      dropLine(t);
      break;
    case 20: SOLVER(t, 1, 0, nullptr, " ", 1); break;
    case 24: DORANGE(t); break;
    case 25: t.opt.TERSEO = 1; break;
    case 26: t.opt.TERSEO = 0; break;
    case 27: t.batchMode = 1 - t.batchMode; break;
    case 28: MEM(t); break;
    case 29: INTMEM(t); break;
    case 30: mpsWriteCommand(t, 3); break;
    case 32: PAUSE(t); break;
    case 33: timeCommand(t); break;
    case 34:
    case 35:
      // Back to the start of the line, so that GETMOD gets the word MIN or MAX along with what
      // follows it.
      t.readPos = 1;
      GETMOD(t, 0, 0, 1, 0);
      break;
    case 36: GETBIP(t); break;
    case 38:  // HMODEL
      t.hiddenModel = 1;
      t.traceLevel = 0;
      NXBLNK(t, true);
      GETMOD(t, 0, 1, 0, 0);
      break;
    case 39: hideCommand(t, t.hidePassword); break;
    case 40: SETPCOM(t); break;
    case 43: FREEZECMD(t); break;
    case 45: SOLVER(t, 4, 0, nullptr, " ", 1); break;
    case 46: SOLVER(t, 6, 0, nullptr, " ", 1); break;
    case 47: DORMPS(t, 1); break;
    case 48: DORMPS(t, 0); break;
    case 49: credentialCommand(t, false); break;
    case 50: credentialCommand(t, true); break;
    case 51: DODEBUG(t); break;
    case 52: mpsWriteCommand(t, 7); break;
    case 53: case 54: case 55: case 56: case 57:
      if (!needModel(t)) break;
      // INT, GIN, FREE, SLB and SUB share this call, which differs from that of EXT only in its
      // last argument.
      GETMOD(t, 1, 0, t.rowSyntax, 1);
      break;
    case 58: SETAPICOM(t); break;
    default: break;  // the placeholders "x" never match
  }
  return true;
}


// Counts one more error 117 or 118; false when the loop must end.
bool countCommandError(TlvContext &t, int32_t &errorCount) {
  ++errorCount;
  // Five errors pass without effect; the sixth acts by where the commands come from. Batch mode
  // ends the loop with error 119. At the base input the count just starts again. Any other input
  // gets error 8 and its take files are closed, so the commands no longer come from them.
  if (errorCount <= 5) return true;
  if (t.batchMode > 0) {
    ERRMSH(t, 119);
    return false;
  }
  if (t.currentInput == t.baseInput) {
    errorCount = 0;
    return true;
  }
  ERRMSH(t, 8);
  CLOSETAKEFILES(t);
  errorCount = 0;
  return true;
}

}  // namespace

void telvar::commandLoop(TlvContext &t, void **hostHandleAddress) {
  t.rowSyntax = 0;
  t.HostHandle = hostHandleAddress != nullptr ? *hostHandleAddress : nullptr;
  t.endOfInput = false;
  int32_t errorCount = 0;
  // The hide password stays with the context beside the hidden flag, so that
  // a model hidden in one command loop can be shown in a later one.
  for (;;) {
    try {
      // With length and position at 0, NXCHAR has to fetch a new line, so whatever a command left
      // unread is not taken as the next command.
      t.lineLength = 0;
      t.readPos = 0;
      t.listLineCount = 0;
      t.listingEnded = false;
      t.commandActive = 0;
      std::memcpy(t.prompt, t.promptCommand, 2);
      t.userCallFlag = 0;
      SETTELVARSTABILITYFLAG(0);
      PRINTB();
      STSMEM(-t.blocks.freeWords, t.blocks.totalWords);
      NXCHAR(t);
      if (t.lineLength == 0) {
        // An empty line is passed over unless the input has ended, which ends the loop like QUIT.
        if (t.endOfInput) {
          t.commandActive = 0;
          std::fflush(nullptr);
          return;
        }
        continue;
      }
      std::memcpy(t.prompt, t.promptMore, 2);
      int32_t k = matchCommand(t.inputLine, t.readPos, t.lineLength);
      if (k > 0) {
        // A full name resets the error count; an abbreviation does not.
        if (commandName(k).size() <= static_cast<std::size_t>(t.lineLength - t.readPos + 1) &&
            std::string_view(t.inputLine + t.readPos - 1, commandName(k).size()) == commandName(k))
          errorCount = 0;
      } else {
        setTextArg(t.messageText,
                   std::string_view(t.inputLine + t.readPos - 1,
                                    static_cast<std::size_t>(std::min(64, t.lineLength - t.readPos + 1))));
        ERRMSH(t, k == 0 ? 117 : 118);
        if (!countCommandError(t, errorCount)) return;
        continue;
      }
      if (k == 21) {
        bool matched = false;
        int32_t topic = 0;
        helpCommand(t, matched, topic);
        if (!matched) {
          if (!countCommandError(t, errorCount)) return;
          continue;
        }
        HELP(t, topic, t.screenOutput);
        if (t.currentOutput != t.screenOutput) HELP(t, topic, t.currentOutput);
        continue;
      }
      // HELP has been answered above, so this test does not touch it.
      if (t.hiddenModel == 1 && kCommandHidden[k - 1] == 0) {
        ERRMSH(t, 111);
        continue;
      }
      t.listLineCount = 0;
      t.commandActive = -1;
      SETTELVARSTABILITYFLAG(0);
      PRINTB();
      if (!runCommand(t, k)) return;
    } catch (const InternalError &) {
      // A consistency fault abandons the command, not the run.
      try {
        ERRMSH(t, 9999);
      } catch (...) {
      }
    }
  }
}

// A work array given by the host replaces the context's own for this call; null keeps the present
// one. The catch swallows whatever the loop lets through, so the old pointer is put back in that
// case too and no exception reaches a C caller.
extern "C" TLV_EXPORT void COMMND(int32_t *work, TLVTYPE *record, void **hostHandleAddress) {
  TlvContext *t = contextOf(record);
  if (t == nullptr) return;
  int32_t *saved = t->work;
  if (work != nullptr) t->work = work;
  try {
    commandLoop(*t, hostHandleAddress);
  } catch (...) {
  }
  t->work = saved;
}
