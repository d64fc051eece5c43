// ERRMSH: every error and warning of the engine, by number. The caller has
// stored the values to show in the message arguments of the context; ERRMSH
// prints the code line and the message, hands the message to the host's
// error service once, and writes it a second time on the screen output while
// output is diverted. It never changes the caller's flow.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/engine.h"
#include "shell/errtable.h"
#include "shell/fmtfield.h"
#include "shell/options.h"
#include "shell/telvfd10.h"

namespace telvar {
namespace {

// Turns a message number into printed lines. ERRMSH chooses the output and runs one or two passes;
// in each, printMessage asks composedMessage for text built in code and, failing that, takes the
// lines of kMessageTable. MessagePrinter fills the brace keys of those lines from the argument
// fields of the context, so the fields must be set before the call and keep their values until the
// last pass. The ending character that comes with a text decides what follows it: a blank line, an
// error position, the source line or nothing.
constexpr std::size_t kLineMax = 256;

// Searches the table from the front, so the first of two equal codes would win. Null means the
// code has no stored text, which printMessage reports as false.
const MessageText *findMessage(int32_t code) {
  for (const MessageText &m : kMessageTable) {
    if (m.code == code) return &m;
  }
  return nullptr;
}

// Entry k of a block of 32-character names, without its trailing blanks;
// empty when the block or the entry does not exist.
std::string nameOf(TlvContext &t, int32_t handle, int32_t k) {
  if (handle <= 0 || k < 1 || t.work == nullptr) return {};
  try {
    NameBlock names(t.work, t.blocks, handle);
    if (k > names.size()) return {};
    const std::string_view v = names.view(k);
    // The name is copied out without its padding, so the result does not depend on the block once
    // names is gone.
    return std::string(v.substr(0, static_cast<std::size_t>(trimmedLength(v.data(), kNameLength))));
  } catch (const InternalError &) {
    // A handle that cannot be opened gives an empty name, so that a message about one error does
    // not raise another.
    return {};
  }
}

// Entry k, counted from 1, of an integer block; 0 stands for a missing block, a missing entry or a
// failed access.
int32_t intEntry(TlvContext &t, int32_t handle, int32_t k) {
  if (handle <= 0 || k < 1 || t.work == nullptr) return 0;
  try {
    IntBlock b(t.work, t.blocks, handle);
    return k <= b.size() ? b.get(k) : 0;
  } catch (const InternalError &) {
    return 0;
  }
}

// Gives exactly width characters: with width 4, "AB" gets two blanks and "ABCDE" becomes "ABCD".
// The width must not be negative, as it is cast to an unsigned size.
std::string padCut(std::string_view text, int32_t width) {
  std::string s(text.substr(0, std::min<std::size_t>(text.size(), static_cast<std::size_t>(width))));
  s.resize(static_cast<std::size_t>(width), ' ');
  return s;
}

// Appends a number in free form, set off by a blank from a preceding text.
void appendFree(std::string &line, const std::string &number) {
  if (!line.empty() && line.back() != ' ') line += ' ';
  line += number;
}

// Bound to one output for its whole life; ERRMSH makes a new one in each pass because the output
// changes between them.
class MessagePrinter {
 public:
  MessagePrinter(TlvContext &t, int32_t out) : t_(t), out_(out) {}

  void blank() { BLANKL(t_, out_, 1); }

  void print(std::string line) {
    // Longer lines are cut here without notice, so callers need not check the length of names or
    // library texts they put in.
    if (line.size() > kLineMax) line.resize(kLineMax);
    LPRINT(t_, out_, line);
  }

  // One line of the message table.
  void printMarkup(const char *markup) {
    // The blank-line mark must be the whole entry. Inside a longer line, BL matches no key and
    // adds nothing.
    if (std::strcmp(markup, "{BL}") == 0) {
      blank();
      return;
    }
    // A leading '~' is dropped and one blank is put in its place, so "~ Warning" prints with two
    // blanks in front, its own included.
    const bool free = markup[0] == '~';
    std::string line = free ? " " : "";
    for (const char *p = free ? markup + 1 : markup; *p != 0;) {
      if (*p != '{') {
        line += *p++;
        continue;
      }
      // The key runs up to the next '}', so every '{' in a markup line needs its closing brace.
      const char *close = std::strchr(p, '}');
      const std::string key(p + 1, close);
      p = close + 1;
      fragment(line, key);
    }
    print(line);
  }

 private:
  // Adds the value of one key to the line. "N1:5" is name N1 in a field of 5, "N1" alone is free
  // form, and an unknown name adds nothing.
  void fragment(std::string &line, const std::string &key) {
    const std::size_t colon = key.find(':');
    const std::string name = key.substr(0, colon);
    const int32_t width = colon == std::string::npos ? 0 : std::atoi(key.c_str() + colon + 1);
    // With a width the number is right-aligned and turns to asterisks if too long; without one it
    // follows the text after a single blank.
    auto num = [&](int32_t v) {
      if (width > 0) line += fmtInt(v, width);
      else appendFree(line, std::to_string(v));
    };
    // The stored texts have a fixed length, so the length is passed in and no terminator is looked
    // for. Without a width the padding is printed too.
    auto text = [&](const char *stored, int32_t length) {
      if (width > 0) line += padCut(std::string_view(stored, static_cast<std::size_t>(length)), width);
      else line.append(stored, static_cast<std::size_t>(length));
    };
    if (name == "N1") num(t_.errNum1);
    else if (name == "N2") num(t_.errNum2);
    else if (name == "N3") num(t_.errNum3);
    else if (name == "N4") num(t_.errNum4);
    else if (name == "K199") num(199);
    else if (name == "EL") num(t_.execLine);
    else if (name == "ML") num(t_.modelLines);
    else if (name == "MT") text(t_.messageText, kTextArg);
    else if (name == "ET") text(t_.errorText, kTextArg);
    else if (name == "ETZ") {
      // Unlike ET, this form stops at the first NUL and at 195 characters; strnlen keeps the
      // search inside the array.
      const std::size_t n = strnlen(t_.errorText, kTextArg);
      line.append(t_.errorText, std::min<std::size_t>(n, 195));
    } else if (name == "B3") line += "   ";
    else if (name == "B4") line += "    ";
    else if (name == "B5") line += "     ";
    else if (name == "INF") line += fmtG(t_.infinity, 12, 4);
    else if (name == "IL5") {
      // Leaves five columns of the line width free: with LINLEN 80, an input of 100 characters is
      // cut to 75 and one of 30 stays whole. The lower limit of 0 keeps the cast from wrapping.
      const int32_t n = std::max(0, std::min(t_.lineLength, t_.opt.LINLEN - 5));
      line.append(t_.inputLine, static_cast<std::size_t>(n));
    } else if (name == "IW") {
      // Counts the first word of the input line. Both limits are tested before the character is
      // read, so the index stays inside the buffer.
      int32_t n = 0;
      while (n < t_.opt.LINLEN && n < kLineBuffer && t_.inputLine[n] != ' ' && t_.inputLine[n] != 0) ++n;
      line.append(t_.inputLine, static_cast<std::size_t>(n));
    } else if (name == "SET1" || name == "SET2" || name == "SET4") {
      const int32_t k = name == "SET1" ? t_.errNum1 : name == "SET2" ? t_.errNum2 : t_.errNum4;
      line += nameOf(t_, t_.model.setName, k);
    } else if (name == "ROWN1") {
      line += nameOf(t_, t_.model.rowNames, t_.errNum1);
    } else if (name == "ROW63") {
      // Falls back on the number in errNum1 when errNum2 gives no row to name.
      if (t_.errNum2 >= 1) line += nameOf(t_, t_.model.rowNames, t_.errNum2);
      else line += std::to_string(t_.errNum1);
    } else if (name == "ATTR") {
      // The set's entry holds the index of its first attribute, and errNum2 counts from 1 within
      // the set: start 7 and attribute 3 give name 9.
      const int32_t base = intEntry(t_, t_.model.setAttrStart, t_.errNum1);
      line += nameOf(t_, t_.model.attrNames, base + t_.errNum2 - 1);
    } else if (name == "VDX1" || name == "VDX2") {
      // The name is asked for in at most LINLEN columns, then padded to the full width so that the
      // text after it keeps its column.
      const std::string v = VDX2NH(t_, name == "VDX1" ? t_.errNum1 : t_.errNum2, std::min(width, t_.opt.LINLEN));
      line += padCut(v, width);
    } else if (name == "RDX1") {
      line += padCut(RDX2NH(t_, t_.errNum1, std::min(width, t_.opt.LINLEN)), width);
    }
  }

  TlvContext &t_;
  int32_t out_;
};

// The lines of the codes whose text is composed here; returns the ending.
char composedMessage(TlvContext &t, MessagePrinter &p, int32_t n) {
  // A result of 0 means no text was printed and the table must be tried; any other result is an
  // ending as in the table.
  switch (n) {
    case 66: {
      const int32_t count = t.model.nonUniqueCount;
      p.printMarkup(("~ Warning: Total fixed rows with non-unique roots: " + std::to_string(count)).c_str());
      if (count > 3) p.printMarkup("~ The first three non-unique root row and variable pairs are:");
      else if (count < 2) p.printMarkup("~ The non-unique root row and variable pair is:");
      else p.printMarkup("~ The non-unique root row and variable pairs are:");
      for (int32_t k = 1; k <= std::min(count, 3); ++k) {
        // Row and variable alternate in the block, so pair 2 is found in entries 3 and 4.
        const int32_t row = intEntry(t, t.model.nonUniquePairs, 2 * k - 1);
        const int32_t var = intEntry(t, t.model.nonUniquePairs, 2 * k);
        std::string pair = RDX2NH(t, row, t.lineCapacity) + ", " + VDX2NH(t, var, t.lineCapacity);
        // Five blanks go in front of the pair, so it is cut by five to keep the whole line within
        // lineCapacity.
        if (static_cast<int32_t>(pair.size()) > t.lineCapacity - 5) pair.resize(static_cast<std::size_t>(t.lineCapacity - 5));
        p.print("     " + pair);
      }
      p.printMarkup("~ The solution is not unique and may not be optimal.");
      return ' ';
    }
    case 129: {
      p.printMarkup("~ The parameter value is not valid.");
      const int32_t k = t.errNum1;
      // errNum1 is an option number counted from 1. Outside the table no range can be shown, and
      // the message ends after its first line.
      if (k < 1 || k > kOptionCount) return '=';
      const OptionRow &row = kOptionTable[k - 1];
      if (row.kind == kOptInt) {
        p.printMarkup("~ An integer value was expected in the range of:");
        std::string range = " " + std::to_string(row.intLow);
        // An upper limit of -1 marks an open range and prints as "+inf."; the real options below
        // use -1.0 in the same way.
        range += row.intHigh == -1 ? " to +inf." : " to " + std::to_string(row.intHigh);
        p.print(range);
        return ' ';
      }
      if (row.kind == kOptReal) {
        p.printMarkup("~ A decimal value was expected in the range of:");
        std::string range = "    " + fmtFree(row.realLow);
        range += row.realHigh == -1.0 ? " to +inf." : " to " + fmtFree(row.realHigh);
        p.print(range);
        return ' ';
      }
      return '=';
    }
    case 146: {
      p.print(" The following names appeared in the model and the data:");
      for (int32_t k : {t.errNum1, t.errNum2, t.errNum3}) {
        // Zero marks an unused argument, so one to three names can be reported.
        if (k != 0) p.print("    " + nameOf(t, t.model.memberNames, k));
      }
      return '=';
    }
    case 191: {
      p.printMarkup(("~ The QUORV API returned the following error code: " + std::to_string(t.errNum1)).c_str());
      p.print("  QUORV API routine: " + padCut(std::string_view(t.messageText, kTextArg), 64));
      // Zeroed first, so that without a library environment the line below prints as two blanks.
      char text[1024] = {};
      if (t.libEnv != nullptr) QVgetErrorMessage(t.libEnv, t.errNum1, text);
      // Ends the library's text at 256 characters; with the two blanks in front, print then shows
      // at most 254 of them.
      text[256] = 0;
      p.print(std::string("  ") + text);
      return '=';
    }
    case 222: {
      p.printMarkup("~ A variable or row reference argument was expected");
      static const char *const kFunctions[] = {"~    @DUAL()", "~    @RANGEU()", "~    @RANGED()",
                                               "~    @NAME()"};
      if (t.errNum1 > 0) p.printMarkup("~ for the following function:");
      // Values 1 to 4 pick the function, so 3 prints @RANGED(); the test keeps other values away
      // from the array.
      if (t.errNum1 >= 1 && t.errNum1 <= 4) p.printMarkup(kFunctions[t.errNum1 - 1]);
      return 'X';
    }
    case 231: {
      p.printMarkup("~ Unable to set Quorv API paramter:");
      p.printMarkup(("~      id: " + std::to_string(t.errNum1)).c_str());
      // errNum2 tells where the value is: nonzero means a real one in errReal, zero an integer in
      // errNum3.
      if (t.errNum2 != 0) {
        p.printMarkup("~    type:       DOUBLE");
        p.printMarkup(("~   value: " + fmtFree(t.errReal)).c_str());
      } else {
        p.printMarkup("~    type:          INT");
        p.printMarkup(("~   value: " + std::to_string(t.errNum3)).c_str());
      }
      return ' ';
    }
    case 234: {
      // "%d large number(s) were truncated to a value of: %.3g", independent
      // of the locale.
      char value[32];
      // to_chars writes no terminator, so the text is taken up to r.ptr. Three significant digits
      // turn 1e30 into "1e+30".
      const auto r = std::to_chars(value, value + sizeof value, t.infinity, std::chars_format::general, 3);
      p.print(std::to_string(t.badNumberCount) + " large number(s) were truncated to a value of: " +
              std::string(value, r.ptr));
      return ' ';
    }
    case 236: {
      // With a positive number one line naming it is enough; otherwise the full explanation of the
      // function is printed.
      if (t.errNum1 >= 1) {
        p.printMarkup(("~ Incorrect @FORMAT() usage in output statement: " + std::to_string(t.errNum1)).c_str());
      } else {
        for (const char *l : {"~ Incorrect @FORMAT() usage in an output statement.",
                              "~ @FORMAT() requires one numeric argument (the value to be",
                              "~ formatted) and one text argument (the format template).",
                              "~ For example:", "~    @FORMAT( X, '14.5g')",
                              "~ will cause X to be displayed using five significant digits",
                              "~ in a field of 14 characters."})
          p.printMarkup(l);
      }
      return 'X';
    }
    default:
      return 0;
  }
}

// The message lines of code n and their ending; false when n has none.
bool printMessage(TlvContext &t, MessagePrinter &p, int32_t out, int32_t n) {
  int32_t textCode = n;
  // Only the text changes: the code line and errorNumber still show 69, and the once-only count of
  // 172 in ERRMSH is not touched.
  if (n == 69 && t.errNum1 < 0) textCode = 172;
  char ending = composedMessage(t, p, textCode);
  if (ending == 0) {
    const MessageText *m = findMessage(textCode);
    if (m == nullptr) return false;
    for (const char *line : m->lines) {
      // A null line marks the end of a text that does not fill its table entry.
      if (line == nullptr) break;
      p.printMarkup(line);
    }
    ending = m->ending;
  }
  // 'C' adds a blank line and perhaps the error position, 'X' the source line, '=' nothing, and
  // any other ending one blank line.
  switch (ending) {
    case 'C':
      p.blank();
      if (t.errorPosValid == 1) PT2ERR(t, out, t.errNum1);
      break;
    case 'X':
      // The text of a hidden model must not appear in a message, and without a line number there
      // is nothing to list.
      if (t.hiddenModel != 1 && t.execLine > 0) {
        p.blank();
        p.printMarkup("~ The error occurred on or near the following line:");
        const int32_t saved = t.currentOutput;
        // LOOK2 is given no output, so the current one is switched for the call and put back. In
        // the second pass, out is the screen while currentOutput still names the diverted output.
        t.currentOutput = out;
        LOOK2(t, t.execLine, t.execLine, 0, t.hidePassword, 0, 1);
        t.currentOutput = saved;
        GOTOLF(t.execLine);
      }
      break;
    case '=':
      break;
    default:
      p.blank();
      break;
  }
  return true;
}

}  // namespace

// Fills the whole argument: longer text is cut, shorter text is padded with blanks, and no
// terminator is stored. Old characters therefore cannot show up in a later message.
void setTextArg(char (&arg)[kTextArg], std::string_view text) {
  const std::size_t n = std::min<std::size_t>(text.size(), kTextArg);
  std::memcpy(arg, text.data(), n);
  std::memset(arg + n, ' ', kTextArg - n);
}

void ERRMSH(TlvContext &t, int32_t n) {
  // At this level the call has no effect at all: no beep, no output, and errorNumber keeps its old
  // value.
  if (t.opt.TERSEO >= 3) return;
  if (n == 73 || n == 90 || n == 109 || n == 172) {
    // The four codes share one counter, so after a 73 a later 90 is silent too.
    ++t.onceCount;
    if (t.onceCount >= 2) return;
  }
  BEEPER();
  int32_t out = t.currentOutput;
  // From here on 83 is 70 in everything shown or passed on, the code line and EBOX included.
  if (n == 83) n = 70;
  for (int pass = 1; pass <= 2; ++pass) {
    t.errorNumber = n;
    PTEKOD(t, out, n);
    PRINTB();
    // Called after PTEKOD, so the code line lies before the recorded stretch, which lasts until
    // EBOX has returned.
    if (pass == 1) RECORD(t, 1);
    MessagePrinter p(t, out);
    bool closing = true;
    if (n >= 9999) {
      p.printMarkup("~ The optimizer failed due to a serious error.  Please refer");
      p.printMarkup("~ to your documentation under Appendix B, \"Error Messages\".");
      // An unknown number still gets its code line, but no text and no closing lines.
      p.blank();
    } else if (n < 0 || n > kShortPointerArray || !printMessage(t, p, out, n)) {
      closing = false;
    }
    if (closing) {
      p.blank();
      PRINTB();
    }
    if (pass == 1) {
      // Tied to the first pass, so the host hears of the error once even when the text is printed
      // twice.
      EBOX(n);
      RECORD(t, 0);
    }
    PRINTB();
    // A second pass is needed only if the first did not already go to the screen.
    if (pass == 1 && out != t.screenOutput) {
      out = t.screenOutput;
      continue;
    }
    break;
  }
}

}  // namespace telvar

// Entry point for C callers. A non-null work replaces the context's workspace for this call; a
// missing context or code makes it return at once.
extern "C" TLV_EXPORT void ERRMSH(int32_t *work, TLVTYPE *record, int32_t *code) {
  telvar::TlvContext *t = telvar::contextOf(record);
  if (t == nullptr || code == nullptr) return;
  int32_t *saved = t->work;
  if (work != nullptr) t->work = work;
  try {
    // No exception may cross the C interface, so all are swallowed here and the workspace pointer
    // is still put back below.
    telvar::ERRMSH(*t, *code);
  } catch (...) {
  }
  t->work = saved;
}
