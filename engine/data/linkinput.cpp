// Input of set members and values from the links and the data sections;
// see linkinput.h.
#include "data/linkinput.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "compile/compiler.h"
#include "shell/engine.h"
#include "data/sets.h"

namespace telvar {
namespace {

// Brings set members and values into the model, from a text file, from the host's memory or from
// blocks filled elsewhere. GETEXTD2 and GETPNTRD only collect raw names and numbers into blocks;
// loadSetMembers, LOADEM2 and LOADATTR then store such data in the model. A set's attribute values
// lie member by member in the variables, so the storing routines step by the number of attributes
// the set has. An attribute's number of values comes from its set's member count, so members must
// be loaded before values. PUTVAL guards against giving a variable data twice.
int32_t at(const TlvContext &t, int32_t handle, int32_t i) {
  return IntBlock(t.work, t.blocks, handle).get(i);
}
// Gives 0 for a set without components, unlike linkSetColumns, which gives 1. loadSetMembers uses
// that 0 to tell new names from tuples.
int32_t dim(const TlvContext &t, int32_t s) {
  return at(t, t.model.setCompStart, s + 1) - at(t, t.model.setCompStart, s);
}

// Grows a block of doubles or of names to hold at least n entries, to
// max(2n, 64): false when memory ran out.
bool ensureReals(TlvContext &t, int32_t &block, int32_t n) {
  // A block that is large enough is reused as it is, so callers may ask before each value they
  // add.
  if (block != 0 && RealBlock(t.work, t.blocks, block).size() >= n) return true;
  int32_t count = std::max(2 * n, 64), st = 0;
  setblk(kTypeReal, count, t.work, t.blocks, block, st);
  return st == 0;
}
bool ensureNames(TlvContext &t, int32_t &block, int32_t n) {
  if (block != 0 && NameBlock(t.work, t.blocks, block).size() >= n) return true;
  // The block is sized in storage units, not names, hence the factor; the test above compares
  // whole names.
  int32_t count = std::max(2 * n, 64) * t.nameUnits, st = 0;
  setblk(kTypeName, count, t.work, t.blocks, block, st);
  return st == 0;
}

// The reader of one @TEXT input file: a line at a time, at most 199
// characters per read, a line feed read as a blank.
class TextReader {
 public:
  TextReader(TlvContext &t, std::FILE *f) : t_(t), f_(f) {}
  // Moves to the next character that is not a blank, tab or comma; false
  // at the end of the file (error set on a read failure).
  bool nextToken() {
    for (;;) {
      // Runs of separators count as one, so "1,,2" holds two tokens and not an empty one between
      // them. Blank lines are passed over by the outer loop.
      while (pos_ < len_ && (line_[pos_] == ' ' || line_[pos_] == '\t' || line_[pos_] == ',' ||
                             line_[pos_] == '\r'))
        ++pos_;
      if (pos_ < len_) return true;
      if (!readLine()) return false;
    }
  }
  // A member name: letters, digits and underscores, upper-cased, at most
  // 32 characters. false when none stands here.
  bool name(char (&out)[kNameLength], int32_t &n) {
    std::memset(out, ' ', sizeof out);
    n = 0;
    while (pos_ < len_) {
      char c = line_[pos_];
      KSHIFT(c, c);
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) break;
      // Characters past the 32nd are still consumed, so a longer name is cut instead of its tail
      // being read as the next token.
      if (n < kNameLength) out[n++] = c;
      ++pos_;
    }
    // The name must end at a separator or the end of the text read: "AB-1" stops at the minus sign
    // and is refused.
    return n > 0 && (pos_ >= len_ || isSeparator(line_[pos_]));
  }
  // An optionally signed number (blanks allowed after the sign).
  bool number(double &x) {
    // Expects nextToken to have returned true, so that pos_ stands on a character. The sign is
    // taken here and applied after the conversion: "- 5" gives -5.
    bool negative = false;
    if (line_[pos_] == '+' || line_[pos_] == '-') {
      negative = line_[pos_] == '-';
      ++pos_;
      while (pos_ < len_ && line_[pos_] == ' ') ++pos_;
    }
    int32_t p = pos_, status = 0;
    TXT2NM(t_, line_, p, len_, status, x);
    // A conversion that consumed nothing is refused too; p is a copy, so pos_ moves on only after
    // a number was read.
    if (status != 0 || p == pos_) return false;
    pos_ = p;
    // Refuses a number that runs into other text, such as "12A".
    if (pos_ < len_ && !isSeparator(line_[pos_])) return false;
    if (negative) x = -x;
    return true;
  }
  bool failed() const { return error_; }
  // The line being read, for the message.
  void showLine() {
    const int32_t n = std::min(len_, kLineBuffer);
    // Blanking first keeps the rest of an earlier, longer line out of the message.
    std::memset(t_.inputLine, ' ', sizeof t_.inputLine - 1);
    std::memcpy(t_.inputLine, line_, static_cast<std::size_t>(n));
    t_.lineLength = n;
  }

 private:
  // These must stay the characters nextToken skips; otherwise a token could end at a character on
  // which the next one cannot begin. The line feed is absent because readLine turns it into a
  // blank.
  static bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }
  bool readLine() {
    if (std::fgets(line_, kFileLineMax, f_) == nullptr) {
      // fgets returns null both at the end of the file and on a failure; ferror tells the two
      // apart.
      error_ = std::ferror(f_) != 0;
      return false;
    }
    len_ = static_cast<int32_t>(std::strlen(line_));
    if (len_ > 0 && line_[len_ - 1] == '\n') line_[len_ - 1] = ' ';
    pos_ = 0;
    return true;
  }
  TlvContext &t_;
  // Not owned: GETEXTD2 opens the file and closes it.
  std::FILE *f_;
  char line_[kFileLineMax + 1] = {};
  int32_t len_ = 0, pos_ = 0;
  bool error_ = false;
};

}  // namespace

// Each set owns the half-open range from its start to the next set's start, so the table needs an
// entry past the last set. With starts 1, 3, 3, 6, attribute 3 belongs to set 3, because the range
// of set 2 is empty.
int32_t attributeOwner(const TlvContext &t, int32_t a) {
  const ModelStore &m = t.model;
  if (m.setAttrStart == 0) return 0;
  for (int32_t s = 1; s <= m.setCount; ++s)
    if (a >= at(t, m.setAttrStart, s) && a < at(t, m.setAttrStart, s + 1)) return s;
  return 0;
}

int32_t ADDASK(TlvContext &t, bool data, int32_t v) {
  ModelStore &m = t.model;
  int32_t &block = data ? m.askData : m.askInit;
  int32_t &count = data ? m.askDataCount : m.askInitCount;
  int32_t &capacity = data ? m.askDataCapacity : m.askInitCapacity;
  // The list grows to 64, 128, 256 and so on. When memory runs out, neither the count nor the
  // capacity has changed.
  if (block == 0 || count >= capacity) {
    int32_t n = std::max(2 * capacity, 64), st = 0;
    setblk(kTypeInt, n, t.work, t.blocks, block, st);
    if (st != 0) return 1;
    capacity = n;
  }
  IntBlock(t.work, t.blocks, block).put(++count, v);
  return 0;
}

void PUTVAL(int32_t *work, TlvContext &t, int32_t v, double x, int32_t dataMode, int32_t &result) {
  ModelStore &m = t.model;
  result = 0;
  IntBlock state(work, t.blocks, m.varState);
  if ((dataMode & 1) != 0) {
    const int32_t s = state.get(v);
    // The state is tested before anything is written, so a refused value leaves the variable
    // untouched.
    if (s == 5 || s == 6) {
      t.errNum2 = v;
      result = 1;
      return;
    }
    // State 6 is what makes a second data value for v fail the test above. The starting-value
    // branch leaves the state alone, so a later starting value may replace this one and later data
    // can still be stored.
    state.put(v, 6);
    IntBlock(work, t.blocks, m.varLink).put(v, 0);
    RealBlock(work, t.blocks, m.varValue).put(v, x);
  } else if (state.get(v) < 4) {
    RealBlock(work, t.blocks, m.varValue).put(v, x);
  }
}

void LOADATTR(int32_t *work, TlvContext &t, int32_t index, int32_t single, const double *values,
              int32_t dataMode, int32_t &result) {
  result = 0;
  if ((single & 1) != 0) {
    PUTVAL(work, t, index, values[0], dataMode, result);
    return;
  }
  const ModelStore &m = t.model;
  const int32_t s = attributeOwner(t, index);
  // An attribute without an owner stores nothing and still returns 0.
  if (s == 0) return;
  const int32_t w = at(t, m.setAttrStart, s + 1) - at(t, m.setAttrStart, s);
  // The variables of one member lie side by side. With first variable 10, attributes 3 to 5 and
  // index 4, w is 3 and the members' values go to variables 11, 14, 17 and so on.
  const int32_t first = at(t, m.setFirstVar, s) + index - at(t, m.setAttrStart, s);
  const int32_t n = at(t, m.setMemberCount, s);
  // Stops at the first refused variable; values stored before it stay.
  for (int32_t k = 0; k < n && result == 0; ++k)
    PUTVAL(work, t, first + k * w, values[k], dataMode, result);
}

void LOADEM2(int32_t *work, TlvContext &t, const int32_t &valueBlock, const int32_t *numbers,
             const int32_t *codes, int32_t count, int32_t dataSection, int32_t initSection,
             int32_t &result) {
  const ModelStore &m = t.model;
  result = 0;
  // `next` runs on through all objects: a scalar followed by an attribute with three members takes
  // value 1 and then values 2 to 4.
  int32_t next = 1;
  for (int32_t k = 0; k < count; ++k) {
    int32_t first = numbers[k], n = 1, stride = 1;
    if (codes[k] >= 4) {
      const int32_t s = attributeOwner(t, numbers[k]);
      // An object without an owner uses up no values, which agrees with the size 0 GETPNTRD gives
      // it.
      if (s == 0) continue;
      stride = at(t, m.setAttrStart, s + 1) - at(t, m.setAttrStart, s);
      first = at(t, m.setFirstVar, s) + numbers[k] - at(t, m.setAttrStart, s);
      n = at(t, m.setMemberCount, s);
    }
    for (int32_t j = 0; j < n; ++j) {
      const double x = RealBlock(work, t.blocks, valueBlock).get(next++);
      const int32_t v = first + j * stride;
      // Data takes precedence when both flags are set. With neither set, values are read past but
      // not stored.
      if (dataSection >= 1) {
        PUTVAL(work, t, v, x, 1, result);
        if (result != 0) return;
      } else if (initSection > 0 && IntBlock(work, t.blocks, m.varState).get(v) < 4) {
        RealBlock(work, t.blocks, m.varValue).put(v, x);
      }
    }
  }
}

// Without components each name becomes a new member; otherwise every d names form one tuple,
// stored as positions in the component sets. The member count is written last, so a load that
// fails on a name or tuple leaves the set without members.
void loadSetMembers(int32_t *work, TlvContext &t, int32_t s, const int32_t &nameBlock,
                    int32_t first, int32_t count, bool allocate, bool &notInParent,
                    int32_t &result) {
  ModelStore &m = t.model;
  result = 0;
  notInParent = false;
  if (at(t, m.setMemberCount, s) >= 1) {
    result = 2;
    return;
  }
  const int32_t d = dim(t, s);
  int32_t st = 0;
  bool sparseParent = false;
  if (d > 0) {
    // Six names for a two-dimensional set make three members; five are refused before anything is
    // stored.
    if (count % d != 0) {
      result = 3;
      return;
    }
    // The parent is set up before it is asked whether it is sparse; that answer decides whether
    // each tuple is tested below.
    DEFPRNT(work, t, s, st);
    if (st != 0) {
      result = 5;
      return;
    }
    sparseParent = PRNTSPARSE(work, t, s);
  }
  const int32_t members = d > 0 ? count / d : count;
  for (int32_t j = 0; j < members; ++j) {
    if (d == 0) {
      const std::string_view v = NameBlock(work, t.blocks, nameBlock).view(first + j);
      const std::string name(v.data(), static_cast<std::size_t>(trimmedLength(v.data(), kNameLength)));
      ADD_NAME_HASH(t, m.memberNames, m.memberNameCount, m.memberNameCapacity, name.c_str(),
                    static_cast<int32_t>(name.size()), m.memberNameHash, m.memberNameHashSize, st);
      if (st != 0) {
        result = 1;
        return;
      }
      m.memberCount = m.memberNameCount;
      // Only the first member's number is recorded; the rest are found by counting on from it,
      // which is how the range search below uses start and count.
      if (j == 0) IntBlock(work, t.blocks, m.setMemberStart).put(s, m.memberNameCount);
      continue;
    }
    int32_t tupleStart = 0;
    std::string shown;
    for (int32_t i = 0; i < d; ++i) {
      const std::string_view v = NameBlock(work, t.blocks, nameBlock).view(first + j * d + i);
      const std::string name(v.data(), static_cast<std::size_t>(trimmedLength(v.data(), kNameLength)));
      shown += (i > 0 ? " " : "") + name;
      const int32_t c = at(t, m.setCompList, at(t, m.setCompStart, s) + i);
      const int32_t cf = at(t, m.setMemberStart, c), cn = at(t, m.setMemberCount, c);
      int32_t found = 0;
      // An empty component set leaves `found` at 0, so any name looked up in it is reported as
      // unknown.
      if (cn > 0)
        FIND_NAME_RNG_HASH(t, m.memberNames, name.c_str(), static_cast<int32_t>(name.size()),
                           m.memberNameHash, m.memberNameHashSize, cf, cf + cn - 1, found);
      if (found < 1) {
        setTextArg(t.errorText, name);
        result = 4;
        return;
      }
      if (m.tupleCount >= m.tupleCapacity || m.tupleList == 0) {
        // Doubling in 64 bits and capping keeps the new capacity within the integer range.
        int32_t cap = static_cast<int32_t>(std::min<int64_t>(2 * int64_t(m.tupleCapacity) + 64, 2147483640));
        setblk(kTypeInt, cap, work, t.blocks, m.tupleList, st);
        if (st != 0) {
          result = 1;
          return;
        }
        m.tupleCapacity = cap;
      }
      // The position is relative to the component set, not to the whole name table: with cf = 10
      // and found = 12, 3 is stored.
      IntBlock(work, t.blocks, m.tupleList).put(++m.tupleCount, found - cf + 1);
      if (i == 0) tupleStart = m.tupleCount;
    }
    if (j == 0) {
      IntBlock(work, t.blocks, m.setMemberStart).put(s, tupleStart);
      IntBlock(work, t.blocks, m.setSortIndex).put(s, 0);
    }
    // The test takes the position of the tuple in tupleList, so all d entries must have been
    // stored first.
    if (sparseParent && !VALIDMEMBER(work, t, s, tupleStart)) {
      setTextArg(t.errorText, shown);
      notInParent = true;
      result = 4;
      return;
    }
  }
  IntBlock(work, t.blocks, m.setMemberCount).put(s, members);
  // The allocation follows the member count because it works on the set as completed above.
  if (allocate) {
    ALLOCSET(work, t, s, st);
    if (st != 0) result = 5;
  }
}

void LOADSET(int32_t *work, TlvContext &t, int32_t s, const int32_t &nameBlock, int32_t first,
             int32_t count, int32_t &result) {
  bool notInParent = false;
  loadSetMembers(work, t, s, nameBlock, first, count, true, notInParent, result);
}

void GETEXTD2(int32_t *work, TlvContext &t, const char *fileName, int32_t objectCount,
              int32_t needed, const int32_t *classes, int32_t &numberBlock, int32_t &nameBlock,
              int32_t &count, int32_t &result) {
  (void)work;
  result = 0;
  count = 0;
  std::FILE *f = std::fopen(fileName, "r");
  if (f == nullptr) {
    result = 1;
    return;
  }
  TextReader in(t, f);
  int32_t names = 0, numbers = 0;
  // Every failure leaves the loop by break, so the file is closed in one place below.
  while (in.nextToken()) {
    // Tested before the token is read: a surplus token gives 5 whatever it contains.
    if (count >= needed) {
      result = 5;
      break;
    }
    // Tokens fill the columns in turn, so with three columns token index 4 has the class of the
    // second. objectCount must be at least 1.
    const int32_t cls = classes[count % objectCount];
    if (cls == 4 || cls == 5) {
      char name[kNameLength];
      int32_t n = 0;
      if (!in.name(name, n)) {
        in.showLine();
        result = 3;
        break;
      }
      if (!ensureNames(t, nameBlock, names + 1)) {
        result = 6;
        break;
      }
      // Names and numbers are counted apart, so each block is filled without gaps. With columns
      // name, number, number, two rows give names 1 and 2 and numbers 1 to 4.
      NameBlock(t.work, t.blocks, nameBlock).put(++names, std::string_view(name, static_cast<std::size_t>(n)));
    } else {
      double x = 0.0;
      if (!in.number(x)) {
        in.showLine();
        result = 3;
        break;
      }
      if (!ensureReals(t, numberBlock, numbers + 1)) {
        result = 6;
        break;
      }
      RealBlock(t.work, t.blocks, numberBlock).put(++numbers, x);
    }
    ++count;
  }
  // nextToken returns false for the end and for a read failure alike, so the failure is asked for
  // here.
  if (result == 0 && in.failed()) result = 2;
  std::fclose(f);
  if (result != 0) return;
  const bool known = needed < kCountUnknown;
  // When the number of members is not known beforehand, only whole rows are required: seven tokens
  // in three columns are refused, six are accepted.
  if ((known && count != needed) || (!known && count % objectCount != 0)) {
    t.errNum1 = count;
    t.errNum2 = needed;
    result = 4;
  }
}

void GETPNTRD(int32_t *work, TlvContext &t, int32_t objectCount, const LinkTextList &texts,
              const int32_t *numbers, const int32_t *codes, int32_t &valueBlock,
              int32_t &result) {
  const ModelStore &m = t.model;
  result = 0;
  // Either one pointer serves all objects or each object has its own.
  if (texts.textCount < 1 || objectCount < 1 ||
      (texts.textCount != 1 && texts.textCount != objectCount)) {
    result = 1;
    return;
  }
  // The pointer numbers: whole numbers within the integer range.
  std::vector<int32_t> pointers;
  for (int32_t k = 1; k <= texts.textCount; ++k) {
    const int32_t from = k == 1 ? 1 : IntBlock(work, t.blocks, texts.endBlock).get(k - 1) + 1;
    char text[kFileLineMax + 1];
    int32_t length = 0;
    STRFRMHP(work, t, texts.textBlock, from, text, length);
    int32_t pos = 0, status = 0;
    double x = 0.0;
    TXT2NM(t, text, pos, length, status, x);
    while (pos < length && text[pos] == ' ') ++pos;
    // The range test is written negated so that a value that is not a number fails it too. 7.5 is
    // refused, while 7.000000001 is within the tolerance and gives 7.
    if (status != 0 || pos != length || !(std::fabs(x) <= double(kCountUnknown)) ||
        x - std::floor(x) > 1e-8) {
      result = 1;
      return;
    }
    pointers.push_back(static_cast<int32_t>(std::floor(x)));
  }
  std::vector<int32_t> sizes, parents;
  int32_t total = 0;
  for (int32_t k = 0; k < objectCount; ++k) {
    // A scalar counts as one value with parent 0, so scalars alone pass the common-parent test
    // below.
    int32_t n = 1, parent = 0;
    if (codes[k] >= 4) {
      parent = attributeOwner(t, numbers[k]);
      n = parent > 0 ? at(t, m.setMemberCount, parent) : 0;
    }
    sizes.push_back(n);
    parents.push_back(parent);
    total += n;
  }
  // At least one entry is requested, so the block exists even when no object has a value.
  if (!ensureReals(t, valueBlock, std::max(total, 1))) {
    result = 2;
    return;
  }
  const TlvHostServices &h = hostServices();
  // A single object with a single pointer also takes this branch. Each object's values go straight
  // to their final place, so no reordering is needed.
  if (texts.textCount == objectCount) {
    int32_t next = 1;
    for (int32_t k = 0; k < objectCount; ++k) {
      int32_t n = sizes[static_cast<std::size_t>(k)], p = pointers[static_cast<std::size_t>(k)];
      if (n > 0) {
        double *into = RealBlock(work, t.blocks, valueBlock).data() + (next - 1);
        // The host gets the addresses of p and n and may change n, so the number asked for is kept
        // to be reported beside it.
        const int32_t needed = n;
        // A host without this service is treated as one that refuses.
        const int32_t answer = h.GETPTRVALS != nullptr ? h.GETPTRVALS(&t.HostHandle, &p, &n, into) : 1;
        if (answer == TLV_POINTER_SHORT) {
          t.errNum2 = p;
          t.errNum3 = needed;
          t.errNum4 = n;
          result = 4;
          return;
        }
        if (answer != 0) {
          result = 1;
          return;
        }
      }
      next += sizes[static_cast<std::size_t>(k)];
    }
    return;
  }
  // The common layout assumes the same number of members for each object, and n is taken from the
  // first one alone.
  for (int32_t k = 1; k < objectCount; ++k)
    if (parents[static_cast<std::size_t>(k)] != parents[0]) {
      result = 3;
      return;
    }
  // One pointer for all objects: the host lays the values out member by
  // member; they are stored object by object.
  const int32_t n = sizes[0];
  int32_t scratch = 0, cnt = std::max(n * objectCount, 1), st = 0;
  setblk(kTypeReal, cnt, work, t.blocks, scratch, st);
  if (st != 0) {
    if (scratch != 0) rlsblk(t.blocks, scratch);
    result = 2;
    return;
  }
  int32_t p = pointers[0], all = n * objectCount;
  // The host is not called when there is nothing to fetch, so sets without members succeed even
  // without the service.
  if (all > 0 && (h.GETPTRVALS == nullptr ||
                  h.GETPTRVALS(&t.HostHandle, &p, &all, RealBlock(work, t.blocks, scratch).data()) != 0)) {
    rlsblk(t.blocks, scratch);
    result = 1;
    return;
  }
  // With three members and two objects, scratch values 1 to 6 are stored in the order 1 3 5 2 4 6:
  // the first value of object 2 moves from position 2 to position 4.
  for (int32_t mIdx = 1; mIdx <= n; ++mIdx)
    for (int32_t k = 1; k <= objectCount; ++k)
      RealBlock(work, t.blocks, valueBlock)
          .put((k - 1) * n + mIdx, RealBlock(work, t.blocks, scratch).get((mIdx - 1) * objectCount + k));
  rlsblk(t.blocks, scratch);
}

}  // namespace telvar
