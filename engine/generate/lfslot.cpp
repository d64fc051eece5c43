// See lfslot.h.
#include "generate/lfslot.h"

#include <cmath>
#include <cstring>
#include <string>

#include "memory/blkmem.h"
#include "shell/engine.h"
#include "shell/fmtfield.h"

namespace telvar {

// For example, "COST(10,200)" loses its final ")", is then 11 long, drops "(" and "," to reach
// "COST10200" and is cut to "COST1020".
void LCMPTX(char *text, int32_t n, int32_t &truncated) {
  truncated = 0;
  std::string s;
  for (int32_t k = 0; k < n; ++k)
    if (text[k] != ' ') s.push_back(text[k]);
  if (!s.empty() && s.back() == ')') s.pop_back();
  if (s.size() > 8) {
    truncated = 1;
    // After an erase k stays, because the next character has moved into its place. The size test
    // ends the loop at 8, so later commas survive.
    for (std::size_t k = 0; k < s.size() && s.size() > 8;) {
      if (s[k] == '(' || s[k] == ',') s.erase(k, 1);
      else ++k;
    }
  }
  if (s.size() > 8) s.resize(8);
  std::memset(text, ' ', static_cast<std::size_t>(std::max(n, 0)));
  std::memcpy(text, s.data(), std::min<std::size_t>(s.size(), static_cast<std::size_t>(std::max(n, 0))));
}

void LOTMPS(TlvContext &t, char *line, int32_t stream, const char *code, const char *name1,
            const char *name2, double value, int32_t unknown) {
  std::string s = " ";
  s.append(code, 2);
  s += ' ';
  s.append(name1, 8);
  s += "  ";
  s.append(name2, 8);
  s += "  ";
  if ((unknown & 1) != 0) {
    s += '?';
  } else {
    const double a = std::fabs(value);
    // Decimals shrink as the value grows, to fit the 12-wide field: 1234.5 gets 4 of them, 0.25
    // gets 9.
    const int32_t decimals = a >= 1e6 ? 0 : a >= 1e3 ? 4 : a >= 1.0 ? 7 : 9;
    s += fmtFixed(value, 12, decimals);
  }
  std::memcpy(line, s.data(), s.size());
  line[s.size()] = 0;
  LPRINT(t, stream, s);
}

int32_t MOD2LP(int32_t *work, TlvContext &t, int32_t row) {
  if (row <= 0 || row > t.rowCount) return -1;
  // With three fixing rows, the row at position 5 gives p = 2. Without an objective row one is
  // added, so position 4 then gives 2.
  const int32_t p = IntBlock(work, t.blocks, t.model.rowToPosition()).get(row) - t.fixedVarCount;
  if (p <= 0) return -1;
  return t.model.objectiveRow == 0 ? p + 1 : p;
}

void LFINIT(TlvContext &t, int32_t n, double *coefficients, int32_t *variables, int32_t *next,
            int32_t *extra) {
  for (int32_t i = 1; i <= n; ++i) {
    // For n = 3 the links become 2, 3, 0, and the 0 ends the chain.
    next[i - 1] = i < n ? i + 1 : 0;
    coefficients[i - 1] = 0.0;
    variables[i - 1] = 0;
    extra[i - 1] = 0;
  }
  t.slotHead = 1;
  t.slotTotal = n;
}

void LFGTSP(TlvContext &t, int32_t &slot, int32_t *next) {
  slot = t.slotHead;
  if (slot == 0) return;
  t.slotHead = next[slot - 1];
  // The link is cleared so that the taken slot no longer leads into the free chain.
  next[slot - 1] = 0;
}

void LFRTSP(TlvContext &t, int32_t slot, int32_t *next) {
  // The slot given back last is handed out first; its coefficient and variable are left as they
  // were.
  next[slot - 1] = t.slotHead;
  t.slotHead = slot;
}

void LFDUMP(TlvContext &t, const double *coefficients, const int32_t *variables,
            const int32_t *next) {
  LPRINT(t, t.currentOutput, "  INDEX       COEFFICIENT        VAR ID     NEXT SLOT");
  for (int32_t i = 1; i <= t.slotTotal; ++i)
    LPRINT(t, t.currentOutput,
           " " + fmtInt(i, 6) + fmtExp(coefficients[i - 1], 18, 8) + fmtInt(variables[i - 1], 14) +
               fmtInt(next[i - 1], 14));
  LPRINT(t, t.currentOutput, " NEXT FREE SLOT:" + fmtInt(t.slotHead, 6));
}

}  // namespace telvar
