// The solution report: every variable with its value and reduced cost and
// every generated row with its slack or surplus and dual price, after a
// solve and for the commands SOLU and NONZ; the test whether the solution
// still belongs to the model text, and the model title line.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compile/compiler.h"
#include "shell/engine.h"
#include "shell/fmtfield.h"
#include "generate/genlayout.h"
#include "solve/solvedrv.h"
#include "shell/telvfd10.h"
#include "analyze/xecute.h"

namespace telvar {

namespace {

constexpr int32_t kValueWidth = 20;
constexpr int32_t kValueDigits = 7;

int32_t nameRoom(const TlvContext &t, bool withDual) {
  return std::max(0, t.opt.LINLEN - (withDual ? 46 : 26));
}

// A report line: general fields, every "E+00" within LINLEN blanked,
// trailing blanks cut by LPRINT.
void reportLine(TlvContext &t, std::string line) {
  STRIPE00(line, t.opt.LINLEN);
  LPRINT(t, t.currentOutput, line);
}

struct ReportState {
  bool namesMode = true;
  bool headerPrinted = false;
  int32_t dualLevel = 0;
  const char *pattern = nullptr;
  int32_t patternLength = 0;
};

// The line of one variable.
void PVLINE(TlvContext &t, int32_t v, ReportState &s) {
  const bool showReduced = objectiveRowOf(t) != 0 && s.dualLevel > 0;
  const int32_t w = nameRoom(t, showReduced);
  const std::string name = VDX2NH(t, v, w);
  if (!CMPNAM(s.pattern, name.c_str(), s.patternLength, static_cast<int32_t>(name.size()))) return;
  double value = 0.0, reduced = 0.0;
  GETXVAL(t.work, t, v, value, reduced, 1);
  RECVAR(0, 0, 0, 0);
  if (s.namesMode && !s.headerPrinted) {
    s.headerPrinted = true;
    BLANKL(t, t.currentOutput, 1);
    std::string head(static_cast<std::size_t>(std::max(0, w - 8)), ' ');
    head += "Variable           Value        ";
    if (showReduced) head += "Reduced Cost";
    reportLine(t, head);
  }
  std::string line = " ";
  if (s.namesMode) line += rightJustified(name, w);
  line += fmtGReport(value, kValueWidth, kValueDigits);
  if (s.namesMode && showReduced) line += fmtGReport(reduced, kValueWidth, kValueDigits);
  reportLine(t, line);
}

}  // namespace

bool reportVariableOrder(const TlvContext &t, std::vector<int32_t> &vars) {
  vars.clear();
  for (int32_t v = 1; v <= t.scalarVarCount; ++v) vars.push_back(v);
  const ModelStore &m = t.model;
  if (m.setCount > 0 && (m.setAttrStart == 0 || m.setFirstVar == 0 || m.setMemberCount == 0))
    return false;
  for (int32_t set = 1; set <= m.setCount; ++set) {
    const int32_t na = layout::intOf(t, m.setAttrStart, set + 1) - layout::intOf(t, m.setAttrStart, set);
    const int32_t members = layout::intOf(t, m.setMemberCount, set);
    const int32_t first = layout::intOf(t, m.setFirstVar, set);
    for (int32_t j = 1; j <= na; ++j)
      for (int32_t member = 1; member <= members; ++member) vars.push_back(first + (member - 1) * na + j - 1);
  }
  return true;
}

std::string rightJustified(const std::string &text, int32_t w) {
  std::string field(static_cast<std::size_t>(std::max(0, w)), ' ');
  const std::size_t n = std::min<std::size_t>(text.size(), field.size());
  std::memcpy(field.data(), text.data(), n);
  RTJUST(field.data(), w);
  return field;
}

void RTJUST(char *text, int32_t n) {
  int32_t last = n;
  while (last > 0 && text[last - 1] == ' ') --last;
  if (last == n || last == 0) return;
  const int32_t shift = n - last;
  std::memmove(text + shift, text, static_cast<std::size_t>(last));
  std::memset(text, ' ', static_cast<std::size_t>(shift));
}

bool CMPNAM(const char *pattern, const char *name, int32_t patternLength, int32_t nameLength) {
  if (patternLength <= 0) return true;
  int32_t i = 0, j = 0;
  auto skipP = [&] { while (i < patternLength && pattern[i] == ' ') ++i; };
  auto skipN = [&] { while (j < nameLength && name[j] == ' ') ++j; };
  skipP();
  skipN();
  while (i < patternLength) {
    if (pattern[i] == ' ') {
      skipP();
      continue;
    }
    skipN();
    if (j >= nameLength || UPPER(pattern[i]) != UPPER(name[j])) return false;
    ++i;
    ++j;
  }
  skipN();
  return j >= nameLength || name[j] == '(';
}

bool COMPARE(TlvContext &t, int32_t copyBlock, int32_t copyLength) {
  if (copyBlock <= 0 || copyLength <= 0) return false;
  const int32_t length = textLength(t);
  if (length != copyLength || length <= 0) return false;
  CharBlock copy(t.work, t.blocks, copyBlock);
  CharBlock text(t.work, t.blocks, t.textBlock);
  return std::memcmp(copy.data(), text.data(), static_cast<std::size_t>(length)) == 0;
}

bool TSTOPT(TlvContext &t) {
  if (!t.primalAvailable) return false;
  const int32_t s = t.solverStatus;
  if (s != kStatusOptimal && s != kStatusFeasible && s != kStatusLocalOptimum && s != kStatusCutoff)
    return false;
  if (s == kStatusFeasible && objectiveRowOf(t) != 0) return false;
  return COMPARE(t, t.solveTextBlock, t.solveTextLength);
}

void PRINTT(TlvContext &t, int32_t stream, int32_t mode) {
  const int32_t length = t.model.titleLen;
  if (length <= 0 || t.model.titleBlock <= 0) return;
  const int32_t room = std::max(0, t.opt.LINLEN - (mode == 3 ? 7 : 14));
  const std::string title(CharBlock(t.work, t.blocks, t.model.titleBlock).data(),
                          static_cast<std::size_t>(std::min(length, room)));
  std::string line;
  if (mode == 1) line = "  Model Title: " + title;
  else if (mode == 2) line = " NAME          " + title;
  else line = " TITLE " + title + ";";
  LPRINT(t, stream, line);
}

void OUTSOL(TlvContext &t, int32_t all, const char *header, int32_t headerLength,
            const char *pattern, int32_t patternLength, int32_t flags) {
  if (totalVarCount(t) == 0 && t.solverStatus == kStatusUnknown) return;
  int32_t d = t.opt.DUALCO;
  const bool checks = (flags & 1) != 0;
  if (checks && d > 0 && !t.dualAvailable) {
    d = 0;
    if (t.genIntegerCount <= 0) ERRMSH(t, 196);
  }
  if (checks) {
    if (!TSTOPT(t)) ERRMSH(t, 92);
    else if (objectiveRowOf(t) != 0 && t.model.nonUniqueCount > 0) ERRMSH(t, 66);
  }
  QVBPOST(t, " Building solution report ...", totalVarCount(t) + genRowTotal(t));
  ReportState s;
  s.dualLevel = d;
  s.pattern = pattern;
  s.patternLength = patternLength;
  if (headerLength > 0) {
    s.namesMode = false;
    LPRINT(t, t.currentOutput, " " + std::string(header, static_cast<std::size_t>(headerLength)));
  } else {
    BLANKL(t, t.currentOutput, 1);
    PRINTT(t, t.currentOutput, 1);
  }
  bool rows = true;
  if (t.model.varValue > 0) {
    std::vector<int32_t> order;
    rows = reportVariableOrder(t, order);
    for (int32_t v : order) {
      double value = 0.0, reduced = 0.0;
      GETXVAL(t.work, t, v, value, reduced, 1);
      if (value != 0.0 || all == 1) PVLINE(t, v, s);
    }
    if (!rows && checks) ERRMSH(t, 88);
  }
  if (rows && genRowTotal(t) > 0) {
    const bool showDual = objectiveRowOf(t) != 0 && d > 0;
    const int32_t w = nameRoom(t, showDual);
    bool headerDone = false;
    for (int32_t r = 1; r <= genRowTotal(t); ++r) {
      double slack = 0.0, dual = 0.0;
      GETRVAL(t.work, t, r, slack, dual, 1);
      if (all == 0 && slack != 0.0) continue;
      const std::string name = RDX2NH(t, r, w);
      if (!CMPNAM(pattern, name.c_str(), patternLength, static_cast<int32_t>(name.size()))) continue;
      if (s.namesMode && !headerDone) {
        headerDone = true;
        BLANKL(t, t.currentOutput, 1);
        std::string head(static_cast<std::size_t>(std::max(0, w - 3)), ' ');
        head += "Row    Slack or Surplus      ";
        if (showDual) head += "Dual Price  ";
        reportLine(t, head);
      }
      RECVAR(0, 0, 0, 0);
      std::string line = " ";
      if (s.namesMode) line += rightJustified(name, w);
      line += fmtGReport(slack, kValueWidth, kValueDigits);
      if (s.namesMode && showDual) line += fmtGReport(dual, kValueWidth, kValueDigits);
      reportLine(t, line);
    }
  }
  BLANKL(t, t.currentOutput, 1);
  PRINTB();
  QVBREMV();
}

}  // namespace telvar
