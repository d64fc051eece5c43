// @POINTER output: model values copied into the embedding host's numbered
// blocks of doubles after a solve, one object per pointer or several
// objects member by member into one pointer; and the values of all
// generated rows of one row name, which the text and export writers use too.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "compile/compiler.h"
#include "shell/engine.h"
#include "shell/errtable.h"
#include "generate/genlayout.h"
#include "data/linkinput.h"
#include "analyze/mathfn.h"
#include "solve/solvedrv.h"
#include "analyze/xecute.h"

namespace telvar {

std::vector<int32_t> objectVariables(const TlvContext &t, int32_t kind, int32_t index) {
  std::vector<int32_t> vars;
  if (kind == 5) {
    vars.push_back(index);
  } else if (kind == 4) {
    const ModelStore &m = t.model;
    const int32_t s = attributeOwner(t, index);
    if (s == 0) return vars;
    const int32_t na = layout::intOf(t, m.setAttrStart, s + 1) - layout::intOf(t, m.setAttrStart, s);
    const int32_t first = layout::intOf(t, m.setFirstVar, s) + index - layout::intOf(t, m.setAttrStart, s);
    const int32_t members = layout::intOf(t, m.setMemberCount, s);
    for (int32_t r = 1; r <= members; ++r) vars.push_back(first + (r - 1) * na);
  }
  return vars;
}

// How far the objective coefficient of the variable at a position may rise
// (or fall); 0 when the ranges were not computed.
double objectiveRange(const TlvContext &t, int32_t position, bool increase) {
  const ModelStore &m = t.model;
  const int32_t block = increase ? m.genBlocks[12] : m.genBlocks[11];
  return layout::realOf(t, block, position - t.fixedVarCount);
}

namespace {

// How far the right-hand side of generated row i may rise (or fall); the
// range blocks hold the objective at entry 1 and library row k at k + 2.
double rhsRange(const TlvContext &t, int32_t row, bool increase) {
  const ModelStore &m = t.model;
  const int32_t block = increase ? m.genBlocks[14] : m.genBlocks[13];
  const int32_t entry = positionOfRow(t, row) - t.fixedVarCount + (objectiveRowOf(t) != 0 ? 0 : 1);
  return layout::realOf(t, block, entry);
}

}  // namespace

int32_t GETROWNAMEINFO(TlvContext &t, int32_t rowName, int32_t &slackBlock, int32_t &dualBlock,
                       int32_t &increaseBlock, int32_t &decreaseBlock, int32_t &count,
                       int32_t &capacity) {
  if (rowName < 1 || rowName > t.model.rowNameCount) return 1;
  count = 0;
  int32_t result = 0;
  auto grow = [&]() {
    int32_t want = 2 * capacity + 64;
    int32_t status = 0;
    for (int32_t *h : {&slackBlock, &dualBlock, &increaseBlock, &decreaseBlock}) {
      int32_t n = want;
      setblk(kTypeReal, n, t.work, t.blocks, *h, status);
      if (status != 0) return false;
    }
    capacity = want;
    return true;
  };
  for (int32_t i = 1; i <= genRowTotal(t); ++i) {
    if (rowNameOf(t, i) != rowName) continue;
    if (count + 1 > capacity && !grow()) return 2;
    double slack = 0.0, dual = 0.0, up = 0.0, down = 0.0;
    GETRVAL(t.work, t, i, slack, dual, 1);
    if (positionOfRow(t, i) > t.fixedVarCount) {
      if (t.opt.DUALCO == 0) {
        dual = 0.0;
      } else if (i == objectiveRowOf(t)) {
        up = down = 1e30;
      } else {
        up = rhsRange(t, i, true);
        down = rhsRange(t, i, false);
      }
    } else {
      result = 4;
    }
    ++count;
    RealBlock(t.work, t.blocks, slackBlock).put(count, slack);
    RealBlock(t.work, t.blocks, dualBlock).put(count, dual);
    RealBlock(t.work, t.blocks, increaseBlock).put(count, up);
    RealBlock(t.work, t.blocks, decreaseBlock).put(count, down);
  }
  capacity = count;
  if (count > 0) {
    int32_t status = 0;
    for (int32_t *h : {&slackBlock, &dualBlock, &increaseBlock, &decreaseBlock}) {
      int32_t n = count;
      setblk(kTypeReal, n, t.work, t.blocks, *h, status);
    }
  }
  return result;
}

// The values of one object by its code; 0 or a result of the writers'
// table (the message printed).
int32_t objectValues(TlvContext &t, const char *name, int32_t code, std::vector<double> &values) {
  values.clear();
  if (code == -1) {
    int32_t status = 0;
    STATUS(t, status);
    values.push_back(double(status));
    return 0;
  }
  if (code == -2) {
    values.push_back(double(t.iterationCount));
    return 0;
  }
  char padded[kNameLength + 1];
  std::memset(padded, ' ', kNameLength);
  padded[kNameLength] = 0;
  std::memcpy(padded, name, strnlen(name, kNameLength));
  int32_t kind = 0, index = 0;
  FNDNMM(t, padded, kind, index);
  const bool rowCode = code >= 8 && code <= 11;
  const bool varCode = code >= 0 && code <= 7;
  if (!((kind == 4 || kind == 5) && varCode) && !(kind == 2 && rowCode)) {
    std::memcpy(t.inputLine, padded, kNameLength);
    t.inputLine[kNameLength] = ' ';
    ERRMSH(t, 102);
    return 2;
  }
  const int32_t sub = code & 3;
  if (kind != 2) {
    if (sub == 1 && t.opt.DUALCO == 0) {
      ERRMSH(t, 140);
      return 4;
    }
    for (int32_t v : objectVariables(t, kind, index)) {
      double value = 0.0, reduced = 0.0;
      GETXVAL(t.work, t, v, value, reduced, 0);
      double out = sub == 0 ? value : reduced;
      if (sub >= 2) {
        if (varStatusOf(t, v) < 4) {
          if (t.opt.DUALCO != 2) {
            ERRMSH(t, 184);
            return 7;
          }
          out = objectiveRange(t, positionOfVar(t, v), sub == 2);
        } else {
          out = 1e30;
        }
      }
      CHOPOFF(t, out);
      values.push_back(out);
    }
    return 0;
  }
  if (sub == 1 && t.opt.DUALCO == 0) {
    ERRMSH(t, 140);
    return 4;
  }
  if (sub >= 2 && t.opt.DUALCO != 2) {
    ERRMSH(t, 184);
    return 7;
  }
  int32_t blocks[4] = {0, 0, 0, 0};
  int32_t count = 0, capacity = 0;
  const int32_t r = GETROWNAMEINFO(t, index, blocks[0], blocks[1], blocks[2], blocks[3], count, capacity);
  int32_t result = 0;
  if (r == 2) {
    ERRMSH(t, 0);
    result = 3;
  } else if (r == 1 || r == 3) {
    ERRMSH(t, 142);
    result = 6;
  } else if (r == 4 && sub >= 2) {
    ERRMSH(t, 141);
    result = 5;
  } else {
    for (int32_t k = 1; k <= count; ++k) {
      double v = layout::realOf(t, blocks[sub], k);
      CHOPOFF(t, v);
      values.push_back(v);
    }
  }
  for (int32_t &b : blocks) rlsblk(t.blocks, b);
  return result;
}

int32_t PTRPUT(TlvContext &t, int32_t pointer, const char *name, int32_t code) {
  std::vector<double> values;
  const int32_t r = objectValues(t, name, code, values);
  if (r != 0) return r;
  return PUTPOINTERVALUES(t, pointer, values) ? 0 : 2;
}

bool PUTPOINTERVALUES(TlvContext &t, int32_t pointer, std::vector<double> &values) {
  int32_t n = pointer;
  int32_t count = static_cast<int32_t>(values.size());
  const TlvHostServices &h = hostServices();
  const int32_t answer =
      h.PUTPTRVALS != nullptr ? h.PUTPTRVALS(&t.HostHandle, &n, &count, values.data()) : 1;
  if (answer == TLV_POINTER_SHORT) {
    t.errNum2 = pointer;
    t.errNum3 = static_cast<int32_t>(values.size());
    t.errNum4 = count;
    ERRMSH(t, kShortPointerArray);
    return false;
  }
  if (answer != 0) {
    t.errNum1 = pointer;
    ERRMSH(t, 107);
    return false;
  }
  return true;
}

int32_t PTRPUT2(TlvContext &t, int32_t &valueBlock, int32_t &capacity, const char *name,
                int32_t code, int32_t start, int32_t stride, int32_t &lastPosition) {
  std::vector<double> values;
  const int32_t r = objectValues(t, name, code, values);
  if (r != 0) return r;
  const int32_t n = static_cast<int32_t>(values.size());
  if (capacity <= n * stride + start) {
    int32_t want = n * stride + start + 256;
    int32_t status = 0;
    setblk(kTypeReal, want, t.work, t.blocks, valueBlock, status);
    if (status != 0) {
      ERRMSH(t, 0);
      return 3;
    }
    capacity = want;
  }
  RealBlock block(t.work, t.blocks, valueBlock);
  int32_t p = start;
  for (int32_t k = 0; k < n; ++k, p += stride) {
    block.put(p, values[static_cast<std::size_t>(k)]);
    lastPosition = std::max(lastPosition, p);
  }
  return 0;
}

}  // namespace telvar
