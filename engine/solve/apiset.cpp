// The APISET list of library parameter settings. See apiset.h.
#include "solve/apiset.h"

#include <cmath>
#include <cstring>
#include <string>

#include "shell/engine.h"
#include "shell/errtable.h"
#include "shell/fmtfield.h"
#include "shell/options.h"

namespace telvar {
namespace {

// The list is a flat block of reals, three to an entry in the order number, type, value; entry 2
// fills words 4 to 6.
constexpr int32_t kWordsPerEntry = 3;

// Needed before a cast to int32_t, which is undefined for a double out of range.
double clampToLargest(double v) {
  if (v > kLargestInt) return kLargestInt;
  if (v < -kLargestInt) return -kLargestInt;
  return v;
}

// Both sides are compared over all 32 characters, blanks included, so "INT" doesn't match
// "INTEGER" and an empty text matches only a blank word. The text must fit in 32 characters.
bool wordIs(const char (&word)[32], const char *text) {
  char padded[32];
  fillBlanks(padded, 32);
  std::memcpy(padded, text, std::strlen(text));
  return std::memcmp(word, padded, 32) == 0;
}

// Entries and words both count from 1, so word 3 of entry 2 is element 6.
double entryWord(TlvContext &t, int32_t entry, int32_t word) {
  return RealBlock(t.work, t.blocks, t.apisetBlock).get(kWordsPerEntry * (entry - 1) + word);
}

// The parameter number (steps of the first question); false when the
// command ends.
bool askNumber(TlvContext &t, int32_t &number) {
  for (;;) {
    GETRSP(t, "API Parameter ID? ", 9);
    if (t.lineLength == 0) {
      DISPAPIPARAMS(t);
      BLANKL(t, t.screenOutput, 1);
      return false;
    }
    int32_t flag = 0;
    const double v = clampToLargest(GETNUM(t, flag));
    // The answer didn't read as a number, so the same text is tried as the word DEFAULT, which
    // clears the list and ends the command.
    if (flag == 1) {
      char word[32];
      GETTOKEN(t, word);
      if (wordIs(word, "DEFAULT")) {
        CLEARAPIPARAMS(t);
        t.apisetChanged = -1;
        BLANKL(t, t.screenOutput, 1);
        LPRINT(t, t.screenOutput, " Default Quorv API parameter values restored.");
        return false;
      }
    } else {
      const double whole = std::trunc(v);
      // Set before the test so that the message for a refused number can use it. An answer of 2.5
      // truncates to 2 and is refused, as is 0.
      t.errNum1 = static_cast<int32_t>(whole);
      if (whole >= 1 && whole == v) {
        number = t.errNum1;
        return true;
      }
    }
    ERRMSH(t, kMsgApiParameterIndex);
    t.lineLength = 0;
  }
}

bool askType(TlvContext &t, int32_t &type) {
  for (;;) {
    GETRSP(t, "Int or Double?", 7);
    if (t.lineLength == 0) return false;
    char word[32];
    GETTOKEN(t, word);
    // A blank word asks again without an error message.
    if (wordIs(word, "")) {
      t.lineLength = 0;
      continue;
    }
    if (wordIs(word, "INT")) {
      type = kApiInt;
      return true;
    }
    if (wordIs(word, "DOUBLE")) {
      type = kApiDouble;
      return true;
    }
    ERRMSH(t, kMsgApiParameterType);
    t.lineLength = 0;
  }
}

bool askValue(TlvContext &t, int32_t type, double &value) {
  for (;;) {
    GETRSP(t, "Parameter value?", 8);
    if (t.lineLength == 0) return false;
    // The sign is taken off first and applied after the number is read.
    const double sign = GETSGN(t);
    int32_t flag = 0;
    value = GETNUM(t, flag);
    if (flag != 1) {
      if (sign < 0) value = -value;
      // A double is kept as typed; only an integer value is clamped and must be whole, so 2.5 is
      // refused.
      if (type == kApiDouble) return true;
      value = clampToLargest(value);
      if (std::trunc(value) == value) return true;
    }
    ERRMSH(t, kMsgApiParameterValue);
    t.lineLength = 0;
  }
}

}  // namespace

void SETAPICOM(TlvContext &t) {
  int32_t number = 0, type = 0;
  double value = 0.0;
  // The answers are asked in order and the first one abandoned ends the command with nothing
  // stored.
  if (!askNumber(t, number) || !askType(t, type) || !askValue(t, type, value)) return;
  int32_t status = 0;
  STOREAPIPARAM(t, number, type, value, status);
  if (status != 0) {
    ERRMSH(t, kMsgOutOfMemory);
    return;
  }
  BLANKL(t, t.screenOutput, 1);
  DISPAPIPARAMS(t);
  BLANKL(t, t.screenOutput, 1);
}

// A parameter number occurs at most once in the list: a known number has its type and value
// overwritten in place, a new one is appended.
void STOREAPIPARAM(TlvContext &t, int32_t number, int32_t type, double value, int32_t &status) {
  int32_t k = 0;
  for (int32_t e = 1; e <= t.apisetCount; ++e) {
    if (entryWord(t, e, 1) == static_cast<double>(number)) {
      k = e;
      break;
    }
  }
  if (k == 0) {
    k = t.apisetCount + 1;
    int32_t count = kWordsPerEntry * k;
    int32_t blockStatus = 0;
    setblk(kTypeReal, count, t.work, t.blocks, t.apisetBlock, blockStatus);
    if (blockStatus != kBlkDone) {
      status = 1;
      return;
    }
    // Raised only once the block has room, so a failed growth leaves the count as it was. With two
    // entries, k is 3 and the block needs 9 words.
    t.apisetCount = k;
  }
  RealBlock list(t.work, t.blocks, t.apisetBlock);
  list.put(kWordsPerEntry * (k - 1) + 1, number);
  list.put(kWordsPerEntry * (k - 1) + 2, type);
  list.put(kWordsPerEntry * (k - 1) + 3, value);
  t.apisetChanged = -1;
  status = 0;
}

void CLEARAPIPARAMS(TlvContext &t) {
  // With nothing to clear, the changed flag is left alone.
  if (t.apisetCount == 0 && t.apisetBlock == 0) return;
  rlsblk(t.blocks, t.apisetBlock);
  t.apisetCount = 0;
  t.apisetChanged = -1;
}

void DISPAPIPARAMS(TlvContext &t) {
  if (t.apisetCount <= 0) return;
  LPRINT(t, t.screenOutput, " Custom Quorv API Parameter Settings:");
  BLANKL(t, t.screenOutput, 1);
  LPRINT(t, t.screenOutput, "   Index    Type           Value");
  for (int32_t e = 1; e <= t.apisetCount; ++e) {
    const int32_t number = static_cast<int32_t>(entryWord(t, e, 1));
    const double value = entryWord(t, e, 3);
    std::string line = fmtInt(number, 9);
    if (entryWord(t, e, 2) == kApiDouble) line += "    double" + fmtG(value, 18, 6);
    else line += "    int" + fmtInt(static_cast<int64_t>(value), 11);
    LPRINT(t, t.screenOutput, line);
  }
}

void PASSAPISETPARAMS(TlvContext &t) {
  for (int32_t e = 1; e <= t.apisetCount; ++e) {
    const int32_t number = static_cast<int32_t>(entryWord(t, e, 1));
    const int32_t type = static_cast<int32_t>(entryWord(t, e, 2));
    const double value = entryWord(t, e, 3);
    int32_t envCode = 0, modelCode = 0;
    int32_t intValue = 0;
    if (type == kApiDouble) {
      envCode = APIENVDOUPARAM(t.libEnv, number, value);
      modelCode = APIMODELDOUPARAM(t.libModel, number, value);
    } else {
      // STOREAPIPARAM doesn't check values, so an integer entry may hold a fraction; 7.9 is passed
      // as 7.
      intValue = static_cast<int32_t>(clampToLargest(std::trunc(value)));
      envCode = APIENVINTPARAM(t.libEnv, number, intValue);
      modelCode = APIMODELINTPARAM(t.libModel, number, intValue);
    }
    // One acceptance, by environment or model, is enough; a refused entry doesn't stop those after
    // it.
    if (envCode == 0 || modelCode == 0) continue;
    t.errNum1 = number;
    t.errNum2 = type;
    t.errNum3 = intValue;
    t.errReal = value;
    ERRMSH(t, kMsgApiParameterRefused);
    // errNum1 held the parameter number for the first message and now carries the model's code, so
    // the two messages must keep this order.
    t.errNum1 = modelCode;
    setTextArg(t.messageText, "QVset*Parameter");
    ERRMSH(t, kMsgLibraryError);
  }
}

}  // namespace telvar
