// @TABLE output; see writetable.h.
#include "solve/writetable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "analyze/xecute.h"
#include "data/linkargs.h"
#include "generate/genlayout.h"
#include "shell/engine.h"
#include "shell/tlverror.h"

namespace telvar {
namespace {

// Sizes the fixed tuple arrays of WRITETABLE, which refuses a set with more places before it fills
// them.
constexpr int32_t kMaxPlaces = 16;

// Eight significant digits, so 1234567.891 gives 1234567.9. The width scan and the cells both
// format through here, which keeps a measured column wide enough for its values.
std::string value8(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 8);
  return std::string(buf, r.ptr);
}

std::string memberName(TlvContext &t, int32_t p, int32_t ordinal) {
  const int32_t entry = layout::intOf(t, t.model.setMemberStart, p) + ordinal - 1;
  const std::string_view v = NameBlock(t.work, t.blocks, t.model.memberNames).view(entry);
  std::size_t n = v.size();
  while (n > 0 && v[n - 1] == ' ') --n;
  return std::string(v.substr(0, n));
}

std::string rightJustified(const std::string &s, int32_t width) {
  return static_cast<int32_t>(s.size()) >= width ? s : std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}

double variableValue(TlvContext &t, int32_t v) {
  double value = 0.0, reduced = 0.0;
  GETXVAL(t.work, t, v, value, reduced, 0);
  return value;
}

}  // namespace

// Steps a 1-based tuple like an odometer, last place fastest: with sizes 2 and 3, (1,3) becomes
// (2,1). The last tuple wraps to all ones and answers false.
bool INCREMENTTUPLE(int32_t *cur, const int32_t *size, int32_t d) {
  for (int32_t j = d; j >= 1; --j) {
    if (cur[j] < size[j]) {
      ++cur[j];
      for (int32_t i = j + 1; i <= d; ++i) cur[i] = 1;
      return true;
    }
  }
  for (int32_t i = 1; i <= d; ++i) cur[i] = 1;
  return false;
}

// Adds k steps at once by mixed-radix carry. With sizes 2 and 3, (1,2) plus 4 gives 1+4=5 in the
// last place, so 3 with carry 1, and ends at (2,3). False means it wrapped past the last tuple.
bool INCREMENTTUPLEBY(int32_t *cur, const int32_t *size, int32_t d, int64_t k) {
  int64_t carry = k;
  for (int32_t j = d; j >= 1 && carry > 0; --j) {
    // An empty set counts as radix 1, else the remainder below would divide by zero.
    const int64_t radix = std::max(size[j], 1);
    const int64_t total = (cur[j] - 1) + carry;
    cur[j] = static_cast<int32_t>(total % radix) + 1;
    carry = total / radix;
  }
  return carry == 0;
}

int32_t GETMAXPRIMSETNAMELENGTH(int32_t *, TlvContext &t, int32_t p) {
  int32_t longest = 0;
  for (int32_t c = 1; c <= linkSetSize(t, p); ++c)
    longest = std::max(longest, static_cast<int32_t>(memberName(t, p, c).size()));
  return longest;
}

int32_t GETATTRMAXTEXTLEN(int32_t *, TlvContext &t, int32_t s, int32_t a) {
  const int32_t w = layout::intOf(t, t.model.setAttrStart, s + 1) - layout::intOf(t, t.model.setAttrStart, s);
  const int32_t first = layout::intOf(t, t.model.setFirstVar, s);
  int32_t longest = 0;
  for (int32_t m = 1; m <= linkSetSize(t, s); ++m)
    longest = std::max(longest, static_cast<int32_t>(value8(variableValue(t, first + a - 1 + (m - 1) * w)).size()));
  return longest;
}

// Result 0 is success, 1 too many places, 2 a line too short for one column. With a=0 the cells
// show membership as X instead of values.
void WRITETABLE(int32_t *work, TlvContext &t, int32_t s, int32_t a, const int32_t *order, int32_t nh,
                int32_t stream, int32_t &result) {
  const ModelStore &m = t.model;
  const int32_t dim = layout::intOf(t, m.setCompStart, s + 1) - layout::intOf(t, m.setCompStart, s);
  const int32_t d = std::max(dim, 1);
  if (d > kMaxPlaces) {
    t.errNum1 = kMaxPlaces;
    result = 1;
    return;
  }
  // The compiler gives a permutation of the positions and a count of places
  // across within them; anything else would read outside the tuple.
  std::vector<bool> seen(static_cast<std::size_t>(d) + 1, false);
  for (int32_t j = 0; j < d; ++j) {
    if (order[j] < 1 || order[j] > d || seen[static_cast<std::size_t>(order[j])])
      throw InternalError("BAD TABLE ORDER");
    seen[static_cast<std::size_t>(order[j])] = true;
  }
  if (nh < 0 || nh > d) throw InternalError("BAD TABLE ORDER");
  int32_t comp[kMaxPlaces + 1], size[kMaxPlaces + 1], cur[kMaxPlaces + 1], copy[kMaxPlaces + 1];
  for (int32_t j = 1; j <= d; ++j) {
    // From here on the tuple is in table order: the first v places run down, the last nh across.
    comp[j] = linkSetComponent(t, s, order[j - 1]);
    size[j] = linkSetSize(t, comp[j]);
    cur[j] = 1;
  }
  const int32_t v = d - nh;
  // Widths: columns from the names across (and the values), labels from
  // the names down.
  int32_t cw = 0, rw = 0;
  for (int32_t j = v + 1; j <= d; ++j) cw = std::max(cw, GETMAXPRIMSETNAMELENGTH(work, t, comp[j]));
  if (a > 0) cw = std::max(cw, GETATTRMAXTEXTLEN(work, t, s, a));
  // Two blanks keep right-justified columns apart.
  cw += 2;
  for (int32_t j = 1; j <= v; ++j) rw = std::max(rw, GETMAXPRIMSETNAMELENGTH(work, t, comp[j]));
  const int32_t label = v * rw + 2 * std::max(v, 1) - 2;
  // The 3 is the left margin of each line. With LINLEN 80, label 6 and cw 10, (80-6-3)/10 gives 7
  // columns a block.
  const int32_t kMax = (t.opt.LINLEN - label - 3) / cw;
  if (kMax < 1) {
    result = 2;
    return;
  }
  int64_t H = 1, V = 1;
  // 64-bit products, since set sizes multiplied together can pass the 32-bit range.
  for (int32_t j = 1; j <= d; ++j) (j > v ? H : V) *= size[j];
  result = 0;
  // An empty set on either side prints nothing and still counts as success.
  if (H == 0 || V == 0) return;
  const bool dense = m.setSortIndex != 0 && layout::intOf(t, m.setSortIndex, s) == -1;
  auto cell = [&]() -> std::string {
    if (a == 0 && dense) return std::string(static_cast<std::size_t>(cw - 1), ' ') + "X";
    std::vector<double> values(static_cast<std::size_t>(d));
    std::vector<int32_t> kinds(static_cast<std::size_t>(d), -1);
    // The lookup wants the set's own order, so each table place is mapped back through order.
    for (int32_t j = 1; j <= d; ++j) values[static_cast<std::size_t>(order[j - 1] - 1)] = cur[j];
    int32_t position = 0;
    GETVX2(work, t, a, s, 0, values.data(), kinds.data(), d - 1, position);
    // No position found means the combination is not in the set, and its cell stays blank.
    if (position < 1) return std::string(static_cast<std::size_t>(cw), ' ');
    if (a == 0) return std::string(static_cast<std::size_t>(cw - 1), ' ') + "X";
    return rightJustified(value8(variableValue(t, position)), cw);
  };
  int64_t remaining = H;
  bool firstBlock = true;
  while (remaining > 0) {
    if (!firstBlock) BLANKL(t, stream, 1);
    firstBlock = false;
    const int32_t k = static_cast<int32_t>(std::min<int64_t>(kMax, remaining));
    remaining -= k;
    // Keeps the block's first column in the first row; the headings and the rows both move cur and
    // need it back.
    std::copy(cur, cur + d + 1, copy);
    for (int32_t p = v + 1; p <= d; ++p) {
      std::string line(static_cast<std::size_t>(label + 3), ' ');
      for (int32_t c = 0; c < k; ++c) {
        line += rightJustified(memberName(t, comp[p], cur[p]), cw);
        INCREMENTTUPLE(cur, size, d);
      }
      LPRINT(t, stream, line);
      std::copy(copy, copy + d + 1, cur);
    }
    for (int64_t row = 0; row < V; ++row) {
      std::string line = "   ";
      for (int32_t p = 1; p <= v; ++p) {
        std::string name = memberName(t, comp[p], cur[p]);
        name.resize(static_cast<std::size_t>(std::max<int32_t>(rw, static_cast<int32_t>(name.size()))), ' ');
        line += name;
        if (p < v) line += "  ";
      }
      for (int32_t c = 0; c < k; ++c) {
        line += cell();
        INCREMENTTUPLE(cur, size, d);
      }
      LPRINT(t, stream, line);
      // The k cells moved cur k steps; H-k more complete one full row, landing on the block's
      // first column one row down. With H=5 and k=3 that is 2 steps.
      INCREMENTTUPLEBY(cur, size, d, H - k);
    }
    std::copy(copy, copy + d + 1, cur);
    // From the restored start, k steps reach the next block's first column, still in the first row
    // while columns remain.
    INCREMENTTUPLEBY(cur, size, d, k);
  }
}

}  // namespace telvar
