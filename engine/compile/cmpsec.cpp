// The set and data sections; see cmpsec.h.
#include "compile/cmpsec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "shell/engine.h"
#include "shell/errtable.h"
#include "memory/blkgrow.h"
#include "compile/cmplink.h"
#include "data/linkinput.h"
#include "data/sets.h"

namespace telvar {
namespace {

// Token numbers of the section grammar.
enum : int32_t {
  tkNumber = 1, tkName = 2, tkText = 3, tkPlus = 5, tkMinus = 6, tkSemi = 21, tkClose = 27,
  tkComma = 28, tkDual = 76, tkStatus = 77, tkRangeU = 78, tkRangeD = 79, tkIters = 83,
  tkImport = 104, tkWkx = 105, tkOle = 106, tkOdbc = 107, tkText2 = 108, tkData = 112,
  tkPointer = 121, tkQuoted = 122, tkInteger = 124
};

// Link kinds of the output-operation stream.
int32_t linkKind(int32_t tok) {
  switch (tok) {
    case tkText2: return 1;
    case tkOle: return 2;
    case tkOdbc: return 3;
    case tkPointer: return 5;
    default: return 0;
  }
}

// The invalid-argument-list error of a link kind.
int32_t argumentError(int32_t kind) {
  switch (kind) {
    case 1: return 21;
    case 2: return 23;
    case 3: return 35;
    default: return 134;
  }
}

// Equal to 2^31 - 2, one below the largest int32_t; the seeds of cases 91 and 92 must lie between
// 1 and this.
constexpr int32_t kSeedLimit = 2147483646;

}  // namespace

SectionCompiler::SectionCompiler(TlvContext &t) : t_(t), m_(t.model) {}

// The text blocks belong to this object and are reused from statement to statement, so they are
// released here. The digit flag lies in the shared context and is cleared in case an error ended
// the work inside a member list.
SectionCompiler::~SectionCompiler() {
  rlsblk(t_.blocks, texts_.textBlock);
  rlsblk(t_.blocks, texts_.endBlock);
  t_.digitStartAllowed = 0;
}

// The components of set s are the entries setCompStart(s) up to setCompStart(s + 1) - 1 of
// setCompList. The result is 0 for a set without components and also when there is no current set.
int32_t SectionCompiler::conditionDimension() const {
  if (set_ < 1) return 0;
  IntBlock comp(t_.work, t_.blocks, m_.setCompStart);
  return comp.get(set_ + 1) - comp.get(set_);
}

// Makes the block hold at least the needed number of integers. A block that is large enough is
// left alone; otherwise twice the need is requested, at least 64, so needed = 100 asks for 200.
// Handles change here, which is why callers build an IntBlock anew after it.
int32_t SectionCompiler::grow(int32_t &handle, int32_t needed) {
  if (handle != 0 && IntBlock(t_.work, t_.blocks, handle).size() >= needed) return 0;
  int32_t n = std::max(2 * needed, 64), st = 0;
  setblk(kTypeInt, n, t_.work, t_.blocks, handle, st);
  return st == 0 ? 0 : 41;
}

// Clears what belongs to one statement and leaves data_ and sets_, which describe the section,
// untouched. The text blocks keep their storage, only their counts go back to 0. With separated_
// true, a comma in front of the first value counts as an empty value.
void SectionCompiler::resetStatement() {
  targets_.clear();
  values_.clear();
  negate_ = false;
  separated_ = true;
  filled_ = false;
  imported_ = false;
  link_ = 0;
  texts_.textCount = 0;
  qrandSeed_ = -1;
  outKind_ = 0;
  outputCode_ = false;
  outStart_ = 0;
  prefix_ = 0;
  objNumbers_.clear();
  objCodes_.clear();
  tableObject_ = tableSet_ = 0;
  tableCount_ = -1;
  tableSets_.clear();
  textUsed_ = 0;
  lastWasText_ = false;
}

// ---- sets ----

// A new set or attribute needs a name not yet known: 27, naming it, else 0.
int32_t SectionCompiler::refuseKnownName(const SymResult &sym) {
  int32_t kind = 0, n = 0;
  FNDNMM(t_, sym.KNAME, kind, n);
  if (kind == 0) return 0;
  setTextArg(t_.errorText, std::string_view(sym.KNAME, static_cast<std::size_t>(sym.NBYTES)));
  return 27;
}

int32_t SectionCompiler::newSet(const SymResult &sym) {
  if (const int32_t e = refuseKnownName(sym); e != 0) return e;
  int32_t st = 0;
  // Two more than the count, because the start tables also need an entry behind the new set, at s
  // + 1.
  if (m_.setCount + 2 > m_.setCapacity) {
    GRWSET(t_, st);
    if (st != 0) return 41;
  }
  int32_t capacity = m_.setCapacity;
  ADD_NAME_HASH(t_, m_.setName, m_.setCount, capacity, sym.KNAME, sym.NBYTES, m_.setNameHash,
                m_.setNameHashSize, st);
  if (st != 0) return 41;
  const int32_t s = m_.setCount;
  t_.setCount = s;
  set_ = s;
  parents_ = 0;
  auto put = [&](int32_t h, int32_t i, int32_t v) { IntBlock(t_.work, t_.blocks, h).put(i, v); };
  // Start and end of the four ranges both point at the next free entry, so the set begins with no
  // components, attributes, parents or condition. The later steps append to the lists and move the
  // entry at s + 1, which works as long as no other set is begun in between.
  for (int32_t i : {s, s + 1}) {
    put(m_.setCompStart, i, m_.compCount + 1);
    put(m_.setAttrStart, i, m_.attrCount + 1);
    put(m_.setParentStart, i, m_.parentCount + 1);
    put(m_.setCondStart, i, m_.condWords + 1);
  }
  put(m_.setMemberStart, s, 0);
  put(m_.setMemberCount, s, 0);
  // The value -1 is also what qrand and case 89 demand of a set before they accept its attribute.
  put(m_.setSortIndex, s, -1);
  put(m_.setFirstVar, s, 0);
  put(m_.setAllocated, s, 0);
  return 0;
}

int32_t SectionCompiler::addParent(const SymResult &sym) {
  int32_t kind = 0, p = 0;
  FNDNMM(t_, sym.KNAME, kind, p);
  if (kind != 1) return 14;
  // The limit counts parents as written, not the components they bring in. The count starts again
  // at 0 in newSet.
  if (++parents_ > 48) return 31;
  if (grow(m_.setParentList, m_.parentCount + 1) != 0) return 41;
  IntBlock(t_.work, t_.blocks, m_.setParentList).put(++m_.parentCount, p);
  m_.parentCapacity = IntBlock(t_.work, t_.blocks, m_.setParentList).size();
  IntBlock(t_.work, t_.blocks, m_.setParentStart).put(set_ + 1, m_.parentCount + 1);
  // A derived parent contributes all its components.
  IntBlock comp(t_.work, t_.blocks, m_.setCompStart);
  const int32_t first = comp.get(p), d = comp.get(p + 1) - first;
  // The parts are collected before setCompList grows, since the entries copied lie in that same
  // list. For parents ARCS, itself made of A and B, and C, the parent list gains two entries and
  // the component list three: A, B, C.
  std::vector<int32_t> parts;
  if (d == 0) parts.push_back(p);
  for (int32_t k = 0; k < d; ++k) parts.push_back(IntBlock(t_.work, t_.blocks, m_.setCompList).get(first + k));
  if (grow(m_.setCompList, m_.compCount + static_cast<int32_t>(parts.size())) != 0) return 41;
  for (int32_t c : parts) IntBlock(t_.work, t_.blocks, m_.setCompList).put(++m_.compCount, c);
  IntBlock(t_.work, t_.blocks, m_.setCompStart).put(set_ + 1, m_.compCount + 1);
  return 0;
}

int32_t SectionCompiler::addAttribute(const SymResult &sym) {
  if (const int32_t e = refuseKnownName(sym); e != 0) return e;
  int32_t st = 0;
  ADD_NAME_HASH(t_, m_.attrNames, m_.attrCount, m_.attrCapacity, sym.KNAME, sym.NBYTES,
                m_.attrNameHash, m_.attrNameHashSize, st);
  if (st != 0) return 41;
  t_.attrCount = m_.attrCount;
  // Attributes are appended while their set is the current one, so those of a set are consecutive
  // and an attribute's offset is its number minus setAttrStart of the owner.
  IntBlock(t_.work, t_.blocks, m_.setAttrStart).put(set_ + 1, m_.attrCount + 1);
  return 0;
}

int32_t SectionCompiler::addMember(const SymResult &sym) {
  int32_t st = 0;
  ADD_NAME_HASH(t_, m_.memberNames, m_.memberNameCount, m_.memberNameCapacity, sym.KNAME,
                sym.NBYTES, m_.memberNameHash, m_.memberNameHashSize, st);
  if (st != 0) return 41;
  m_.memberCount = m_.memberNameCount;
  IntBlock start(t_.work, t_.blocks, m_.setMemberStart), count(t_.work, t_.blocks, m_.setMemberCount);
  // A start of 0 means no member yet, so the first name fixes where the set's members begin in the
  // member-name table. The others follow it there, and the count alone describes the rest.
  if (start.get(set_) == 0) start.put(set_, m_.memberNameCount);
  count.put(set_, count.get(set_) + 1);
  return 0;
}

int32_t SectionCompiler::memberRange(const SymResult &sym) {
  // The first name of the range is the last member stored.
  const int32_t before = IntBlock(t_.work, t_.blocks, m_.setMemberCount).get(set_);
  const int32_t start = IntBlock(t_.work, t_.blocks, m_.setMemberStart).get(set_);
  const std::string_view v = NameBlock(t_.work, t_.blocks, m_.memberNames).view(m_.memberNameCount);
  const std::string first(v.data(), static_cast<std::size_t>(trimmedLength(v.data(), kNameLength)));
  char last[kNameLength + 16];
  int32_t lastLength = sym.NBYTES;
  std::memcpy(last, sym.KNAME, static_cast<std::size_t>(sym.NBYTES));
  int32_t st = 0;
  IMPLSET(t_.work, t_, set_, 1, first.c_str(), static_cast<int32_t>(first.size()), last, lastLength, st);
  if (st == 1) return 180;
  if (st != 0) return 41;
  // Members listed before the range stay members: the range's names follow
  // them in the member-name table.
  if (before > 1) {
    // The first name of the range was already counted in before, hence the minus one. With A, B,
    // M1 stored and a range M1 to M5, before is 3; if IMPLSET leaves a count of 5, the total
    // becomes 5 + 3 - 1 = 7, and the start goes back to that of A.
    IntBlock count(t_.work, t_.blocks, m_.setMemberCount);
    count.put(set_, count.get(set_) + before - 1);
    IntBlock(t_.work, t_.blocks, m_.setMemberStart).put(set_, start);
  }
  return 0;
}

int32_t SectionCompiler::closeMembers() {
  t_.digitStartAllowed = 0;
  // Names of a set without components were stored one by one through addMember and memberRange. A
  // set with components has its names gathered in memberNames_ first, several per member, and they
  // are checked and loaded together below.
  if (conditionDimension() == 0) return 0;
  const int32_t count = static_cast<int32_t>(memberNames_.size());
  // At least one name's worth of units is requested, so an empty list does not ask for a block of
  // size 0.
  int32_t block = 0, units = std::max(count, 1) * t_.nameUnits, st = 0;
  setblk(kTypeName, units, t_.work, t_.blocks, block, st);
  if (st != 0) {
    rlsblk(t_.blocks, block);
    return 41;
  }
  for (int32_t k = 0; k < count; ++k)
    NameBlock(t_.work, t_.blocks, block).put(k + 1, memberNames_[static_cast<std::size_t>(k)]);
  memberNames_.clear();
  bool notInParent = false;
  int32_t result = 0;
  // The names were copied into a temporary block, so memberNames_ can be emptied before the load.
  // The block is released before the result is looked at, which covers the failures too. In case 4
  // the flag notInParent decides between errors 149 and 29.
  loadSetMembers(t_.work, t_, set_, block, 1, count, false, notInParent, result);
  rlsblk(t_.blocks, block);
  switch (result) {
    case 0: return 0;
    case 1: return 41;
    case 2: return 144;
    case 3: return 30;
    case 4: return notInParent ? 149 : 29;
    default: t_.errNum2 = set_; return 167;
  }
}

int32_t SectionCompiler::finishCondition() {
  // The condition was compiled into the model code from conditionStart_ on and is moved from there
  // to the sets' own condition code. If it took words 101 to 112, n is 12 and NUMINS goes back to
  // 100, so the next code overwrites it.
  const int32_t n = m_.NUMINS - conditionStart_ + 1;
  if (m_.setCondCode == 0 || m_.condWords + n > m_.condCapacity) {
    int32_t cap = std::max(2 * (m_.condWords + n), 256), st = 0;
    setblk(kTypeInt, cap, t_.work, t_.blocks, m_.setCondCode, st);
    if (st != 0) return 41;
    m_.condCapacity = cap;
  }
  for (int32_t k = 0; k < n; ++k)
    IntBlock(t_.work, t_.blocks, m_.setCondCode)
        .put(m_.condWords + 1 + k, IntBlock(t_.work, t_.blocks, m_.modelCode).get(conditionStart_ + k));
  m_.condWords += n;
  IntBlock(t_.work, t_.blocks, m_.setCondStart).put(set_ + 1, m_.condWords + 1);
  m_.NUMINS = conditionStart_ - 1;
  conditionStart_ = 0;
  return 0;
}

// ---- data statements ----

int32_t SectionCompiler::target(const SymResult &sym) {
  // Kind 0, an unknown name, is accepted and stays open until resolveTargets. A set is refused in
  // an INIT section (143), as the second set of a statement (150) and when it already has members
  // (144). For an attribute the owner is noted, because the dealing of values depends on it.
  Target x;
  std::memcpy(x.name, sym.KNAME, kNameLength);
  FNDNMM(t_, sym.KNAME, x.kind, x.number);
  switch (x.kind) {
    case 2: return 18;
    case 6: return 237;
    case 3: return 1;
    case 1:
      if (data_ == 2) return 143;
      for (const Target &o : targets_)
        if (o.kind == 1) return 150;
      if (IntBlock(t_.work, t_.blocks, m_.setMemberCount).get(x.number) > 0) return 144;
      break;
    case 4:
      x.owner = attributeOwner(t_, x.number);
      break;
    default:
      break;
  }
  targets_.push_back(x);
  return 0;
}

int32_t SectionCompiler::resolveTargets() {
  for (Target &x : targets_) {
    if (x.kind != 0) continue;
    // A name used for the first time in two targets is one variable.
    int32_t kind = 0, n = 0;
    // The name is looked up a second time because an earlier target of this same list may have
    // created it just now.
    FNDNMM(t_, x.name, kind, n);
    if (kind == 0) {
      int32_t len = trimmedLength(x.name, kNameLength);
      if (addScalarVariable(t_, x.name, len, n) != 0) return 41;
    }
    x.kind = 5;
    x.number = n;
  }
  return 0;
}

// The kinds of a value are 0 a number, 1 empty, 2 a value to be asked for and 3 a name. An empty
// value leaves the variable as it is and is no error.
int32_t SectionCompiler::storeValue(int32_t v, const Value &value) {
  int32_t result = 0;
  double x = value.x;
  switch (value.kind) {
    case 1:
      return 0;
    case 3: {
      // A name stands for the value of a scalar that is already known.
      int32_t kind = 0, n = 0;
      FNDNMM(t_, value.name, kind, n);
      // A state of 4 or more is what counts as known here; a scalar without a value yet, or a name
      // of another kind, gives error 1.
      if (kind != 5 || IntBlock(t_.work, t_.blocks, m_.varState).get(n) < 4) return 1;
      x = RealBlock(t_.work, t_.blocks, m_.varValue).get(n);
      break;
    }
    case 2:
      // Infinity stands in for the answer until it is given, and ADDASK below records the
      // variable. Outside a DATA section a variable whose value is already known keeps it and is
      // not asked for.
      x = t_.infinity;
      if (data_ != 1 && IntBlock(t_.work, t_.blocks, m_.varState).get(v) >= 4) return 0;
      break;
    default:
      break;
  }
  PUTVAL(t_.work, t_, v, x, data_ == 1 ? 1 : 0, result);
  if (result != 0) return 204;
  if (value.kind == 2 && ADDASK(t_, data_ == 1, v) != 0) return 41;
  return 0;
}

// Allocates the set of the statement's attribute targets: 0 and the set
// (0 when there are none), or the error.
namespace {
int32_t attributeSet(TlvContext &t, int32_t s) {
  int32_t st = 0;
  ALLOCSET(t.work, t, s, st);
  if (st != 0) {
    t.errNum2 = s;
    return 167;
  }
  // Tested after ALLOCSET, so callers that get 0 can count on at least one member.
  if (IntBlock(t.work, t.blocks, t.model.setMemberCount).get(s) <= 0) return 114;
  return 0;
}
}  // namespace

// Deals the values across the targets in turn: value k goes to target k mod T, element k div T.
// With attributes A and B and the values 1 2 3 4 5 6, k = 3 is the 4, which goes to B of the
// second member. Attributes of different sets cannot share the values and give error 6.
int32_t SectionCompiler::dealValues() {
  int32_t S = 0;
  bool mixed = false;
  for (const Target &x : targets_) {
    if (x.kind != 4) continue;
    if (S == 0) S = x.owner;
    else if (x.owner != S) mixed = true;
  }
  if (mixed && !values_.empty()) return 6;
  int32_t N = 0, A = 0, firstVar = 0, attrStart = 0;
  if (S > 0) {
    if (const int32_t e = attributeSet(t_, S); e != 0) return e;
    IntBlock a(t_.work, t_.blocks, m_.setAttrStart);
    N = IntBlock(t_.work, t_.blocks, m_.setMemberCount).get(S);
    attrStart = a.get(S);
    A = a.get(S + 1) - attrStart;
    firstVar = IntBlock(t_.work, t_.blocks, m_.setFirstVar).get(S);
  }
  int64_t expected = 0;
  for (const Target &x : targets_) expected += x.kind == 4 ? N : 1;
  const int32_t T = static_cast<int32_t>(targets_.size());
  for (std::size_t k = 0; k < values_.size(); ++k) {
    const Target &x = targets_[k % static_cast<std::size_t>(T)];
    const int32_t e = static_cast<int32_t>(k / static_cast<std::size_t>(T));
    if (e >= (x.kind == 4 ? N : 1)) {
      t_.errNum2 = static_cast<int32_t>(expected);
      return 19;
    }
    // Variables are numbered member by member, with the A attributes of one member side by side.
    // For firstVar = 10, A = 2 and the second attribute, element e = 1 is variable 10 + 1 * 2 + 1
    // = 13.
    const int32_t v = x.kind == 4 ? firstVar + e * A + (x.number - attrStart) : x.number;
    if (const int32_t err = storeValue(v, values_[k]); err != 0) return err;
  }
  // Too many values stop inside the loop; too few show up only here, after those present have been
  // stored. Both report the expected count in errNum2.
  if (static_cast<int64_t>(values_.size()) != expected) {
    t_.errNum2 = static_cast<int32_t>(expected);
    return 19;
  }
  return 0;
}

int32_t SectionCompiler::dealSetStatement() {
  int32_t S = 0;
  for (const Target &x : targets_)
    if (x.kind == 1) S = x.number;
  IntBlock comp(t_.work, t_.blocks, m_.setCompStart);
  const int32_t d = comp.get(S + 1) - comp.get(S);
  // The four lists describe the columns of one row of values. The set takes one column per
  // component, or a single one when it has none, and each of its attributes takes one; a target
  // that is neither gives error 6. Kind 0 marks a number column, the others hold names.
  std::vector<int32_t> object, stride, kind, colSet;
  for (const Target &x : targets_) {
    if (x.kind == 1) {
      for (int32_t j = 0; j < std::max(d, 1); ++j) {
        object.push_back(S);
        stride.push_back(0);
        kind.push_back(d == 0 ? kColumnPrimitive : kColumnComponent);
        colSet.push_back(d == 0 ? S : IntBlock(t_.work, t_.blocks, m_.setCompList).get(comp.get(S) + j));
      }
    } else if (x.kind == 4 && x.owner == S) {
      object.push_back(0);
      stride.push_back(0);
      kind.push_back(0);
      colSet.push_back(x.number);
    } else {
      return 6;
    }
  }
  const int32_t ncol = static_cast<int32_t>(kind.size());
  const int32_t V = static_cast<int32_t>(values_.size());
  for (int32_t k = 0; k < V; ++k) {
    const int8_t vk = values_[static_cast<std::size_t>(k)].kind;
    // A name column cannot be left empty or asked for. This runs ahead of the count check, so such
    // a value is reported as 159 even when the rows do not come out even.
    if (kind[static_cast<std::size_t>(k % ncol)] != 0 && (vk == 1 || vk == 2)) return 159;
  }
  // The number of values must fill whole rows. With two components and one attribute, ncol is 3,
  // so 6 values are two members and 7 values give error 146 with 3 and 7 in its text numbers.
  if (V % ncol != 0) {
    t_.errNum2 = ncol;
    t_.errNum3 = V;
    t_.errNum4 = S;
    return 146;
  }
  std::vector<char> names;
  std::vector<double> numbers;
  std::vector<int8_t> kinds;
  for (int32_t k = 0; k < V; ++k) {
    const Value &v = values_[static_cast<std::size_t>(k)];
    const int32_t c = k % ncol;
    if (kind[static_cast<std::size_t>(c)] != 0) {
      if (v.kind == 1 || v.kind == 2) return 159;
      char name[kNameLength];
      std::memset(name, ' ', sizeof name);
      if (v.kind == 3) {
        std::memcpy(name, v.name, kNameLength);
      } else {
        int32_t whole = 0;
        // A number written in a name column becomes a name of its digits: 3 turns into the member
        // 3, while 0, -2 and 2.5 give error 148. The negated comparison also catches a value that
        // is not a number.
        if (!(v.x > 0.0) || !DOUBLETOINT(v.x, whole) || double(whole) != v.x) return 148;
        const std::string digits = std::to_string(whole);
        std::memcpy(name, digits.data(), digits.size());
      }
      names.insert(names.end(), name, name + kNameLength);
      continue;
    }
    Value copy = v;
    if (v.kind == 3) {
      int32_t nk = 0, n = 0;
      FNDNMM(t_, v.name, nk, n);
      if (nk != 5 || IntBlock(t_.work, t_.blocks, m_.varState).get(n) < 4) return 1;
      copy.x = RealBlock(t_.work, t_.blocks, m_.varValue).get(n);
      copy.kind = 0;
    } else if (v.kind == 2) {
      copy.x = t_.infinity;
    }
    numbers.push_back(copy.x);
    kinds.push_back(copy.kind == 1 ? kValueEmpty : copy.kind == 2 ? kValueAsk : kValueNumber);
  }
  // One spare element in each list, behind the rows, so that the pointers handed over refer to
  // real storage even if a statement has no number column or no values.
  names.push_back(' ');
  numbers.push_back(0.0);
  kinds.push_back(kValueNumber);
  // Blanked first, because a text found here after the call is what separates error 29, which
  // names a member, from 149.
  std::memset(t_.errorText, ' ', sizeof t_.errorText);
  int32_t st = 0;
  LOADEMX(t_.work, t_, object.data(), stride.data(), kind.data(), colSet.data(), names.data(),
          numbers.data(), kinds.data(), V / ncol, ncol, data_ == 1, data_ == 2, st);
  if (st == 1) return 41;
  // Members read through a link are reported as not contained in their
  // parent; names written in the statement name the primitive set.
  if (st == 2) return !imported_ && trimmedLength(t_.errorText, kTextArg) > 0 ? 29 : 149;
  return 0;
}

int32_t SectionCompiler::endStatement() {
  int32_t error = 0;
  // A statement marked as filled has put its values into the variables itself, through qrand or a
  // pointer input, so there is nothing left to deal. The reset follows on failure as well.
  if (!filled_) {
    bool setTarget = false;
    for (const Target &x : targets_) setTarget = setTarget || x.kind == 1;
    error = setTarget ? dealSetStatement() : dealValues();
  }
  resetStatement();
  return error;
}

int32_t SectionCompiler::qrand() {
  // Case 89 makes the same tests as soon as the function name is read; they are repeated here
  // because this is what fills the variables.
  if (targets_.size() != 1 || targets_[0].kind != 4) return 177;
  const int32_t S = targets_[0].owner;
  if (const int32_t e = attributeSet(t_, S); e != 0) return e;
  if (IntBlock(t_.work, t_.blocks, m_.setSortIndex).get(S) != -1) return 178;
  IntBlock comp(t_.work, t_.blocks, m_.setCompStart);
  const int32_t d = comp.get(S + 1) - comp.get(S);
  const int32_t N = IntBlock(t_.work, t_.blocks, m_.setMemberCount).get(S);
  // Samples run down the rows; the last component's members are the
  // columns of one sample.
  int32_t cols = 1;
  if (d > 1) {
    const int32_t last = IntBlock(t_.work, t_.blocks, m_.setCompList).get(comp.get(S) + d - 1);
    cols = std::max(1, IntBlock(t_.work, t_.blocks, m_.setMemberCount).get(last));
  }
  // If the set has 12 members and its last component 3, there are 3 columns and 4 rows. A set with
  // fewer than two components is a single column of N samples.
  const int32_t rows = N / cols;
  std::vector<double> table(static_cast<std::size_t>(N)), strata(static_cast<std::size_t>(rows));
  std::vector<int32_t> grid(static_cast<std::size_t>(cols));
  int32_t seed = qrandSeed_;
  // Without a written seed the one kept in the model is used, or 1 at first. What seed holds after
  // the call is stored again for the next such statement; a written seed leaves the stored one
  // alone.
  if (seed < 0) seed = m_.qrandSeed > 0 ? m_.qrandSeed : 1;
  QRANDTABLE(rows, cols, table.data(), seed, grid.data(), strata.data());
  if (qrandSeed_ < 0) m_.qrandSeed = seed;
  IntBlock a(t_.work, t_.blocks, m_.setAttrStart);
  const int32_t A = a.get(S + 1) - a.get(S);
  // The attribute's variable in the first member; from there the same attribute of the next member
  // is A variables further on.
  const int32_t first = IntBlock(t_.work, t_.blocks, m_.setFirstVar).get(S) + targets_[0].number - a.get(S);
  for (int32_t k = 0; k < N; ++k) {
    Value v;
    v.x = table[static_cast<std::size_t>(k)];
    if (const int32_t e = storeValue(first + k * A, v); e != 0) return e;
  }
  filled_ = true;
  return 0;
}

// Texts lie one behind the other in textBlock, each closed by a NUL, and endBlock holds the
// position of that NUL. After AB and C the ends are 3 and 5, so text 2 runs from 4 to 4.
int32_t SectionCompiler::addText(const char *text, int32_t n) {
  int32_t result = 0;
  STORELT(t_.work, t_, texts_.textBlock, textUsed_, texts_.textCapacity, text, n, result);
  if (result != 0) return 41;
  if (texts_.endBlock == 0 || texts_.textCount + 1 > texts_.endCapacity) {
    int32_t cap = std::max(2 * (texts_.textCount + 1), 8), st = 0;
    setblk(kTypeInt, cap, t_.work, t_.blocks, texts_.endBlock, st);
    if (st != 0) return 41;
    texts_.endCapacity = cap;
  }
  IntBlock(t_.work, t_.blocks, texts_.endBlock).put(++texts_.textCount, textUsed_);
  return 0;
}

std::string SectionCompiler::text(int32_t k) const {
  // A text beyond the last one reads as empty, so callers can ask for an optional argument without
  // testing the count. An argument left out between commas looks the same to them.
  if (k > texts_.textCount) return std::string();
  IntBlock ends(t_.work, t_.blocks, texts_.endBlock);
  const int32_t from = k == 1 ? 1 : ends.get(k - 1) + 1;
  const int32_t to = ends.get(k);  // its NUL
  std::string s;
  for (int32_t p = from; p < to; ++p) s.push_back(CharBlock(t_.work, t_.blocks, texts_.textBlock).get(p));
  return s;
}

int32_t SectionCompiler::linkError() const {
  switch (link_) {
    case tkOle: return 138;
    case tkOdbc: return 140;
    case tkWkx: return 182;
    default: return 142;
  }
}

// Fetches the values of an input function for the targets. File, spreadsheet and database values
// are appended to values_ and dealt by endStatement like written ones; a pointer input stores them
// directly and sets filled_.
int32_t SectionCompiler::import() {
  if (link_ == tkOle || link_ == tkOdbc) return linkValues();
  if (link_ != tkText2 && link_ != tkPointer) return linkError();
  // The columns: one per component of a set target, one per other target.
  int32_t S = 0, setTargets = 0;
  std::vector<int32_t> classes;
  for (const Target &x : targets_) {
    if (x.kind != 1) {
      classes.push_back(0);
      continue;
    }
    S = x.number;
    ++setTargets;
    IntBlock comp(t_.work, t_.blocks, m_.setCompStart);
    const int32_t d = comp.get(S + 1) - comp.get(S);
    // Column classes: 4 a name for a set without components, 5 a component name, 0 a number.
    for (int32_t j = 0; j < std::max(d, 1); ++j) classes.push_back(d == 0 ? 4 : 5);
  }
  int32_t attrSet = 0;
  for (const Target &x : targets_)
    if (x.kind == 4 && attrSet == 0 && S == 0) attrSet = x.owner;
  if (link_ == tkPointer) {
    // Pointer input delivers numbers alone, so a set target is refused. The sets of attribute
    // targets are allocated before the call, because the variables must exist to be filled.
    if (setTargets > 0) return 134;
    std::vector<int32_t> numbers, codes;
    for (const Target &x : targets_) {
      if (x.kind == 4) {
        if (const int32_t e = attributeSet(t_, x.owner); e != 0) return e;
      }
      numbers.push_back(x.number);
      codes.push_back(x.kind == 4 ? kLinkAttribute : kLinkScalar);
    }
    int32_t block = 0, result = 0;
    GETPNTRD(t_.work, t_, static_cast<int32_t>(numbers.size()), texts_, numbers.data(), codes.data(),
             block, result);
    if (result == 0)
      LOADEM2(t_.work, t_, block, numbers.data(), codes.data(), static_cast<int32_t>(numbers.size()),
              data_ == 1 ? 1 : 0, data_ == 2 ? 1 : 0, result);
    else if (result == 1) result = 134;
    else if (result == 2) result = 41;
    else if (result == 4) result = kShortPointerArray - kCompileMessageOffset;
    else result = 6;
    // A 1 from GETPNTRD has already become 134, so that this step turns LOADEM2's 1 into 204. The
    // block is released afterwards on success and failure alike.
    if (result == 1) result = 204;
    rlsblk(t_.blocks, block);
    if (result != 0) return result;
    filled_ = true;
    return 0;
  }
  // @TEXT: the file name is the one text.
  if (texts_.textCount > 1) return 21;
  const std::string file = text(1);
  if (file.empty()) return 50;
  // With a set among the targets the file decides how many members there are, so the count stays
  // unknown. Otherwise the sizes of the targets give it exactly: an attribute of a set of 5 and
  // one scalar need 6.
  int32_t needed = kCountUnknown;
  if (setTargets == 0) {
    int64_t sum = 0;
    for (const Target &x : targets_) {
      if (x.kind == 4) {
        if (const int32_t e = attributeSet(t_, x.owner); e != 0) return e;
        sum += IntBlock(t_.work, t_.blocks, m_.setMemberCount).get(x.owner);
      } else {
        sum += 1;
      }
    }
    // Capped one below kCountUnknown, so that a very large sum cannot be taken for an unknown
    // count.
    needed = static_cast<int32_t>(std::min<int64_t>(sum, kCountUnknown - 1));
  }
  int32_t numberBlock = 0, nameBlock = 0, count = 0, result = 0;
  GETEXTD2(t_.work, t_, file.c_str(), static_cast<int32_t>(classes.size()), needed, classes.data(),
           numberBlock, nameBlock, count, result);
  int32_t error = 0;
  switch (result) {
    case 0: break;
    case 1: error = 45; break;
    case 2: error = 46; break;
    case 3: error = 47; break;
    case 4:
      // The same result has two meanings: with a known count the file has the wrong number of
      // values, with an unknown one its values do not fill whole rows.
      if (needed < kCountUnknown) {
        t_.errNum2 = needed;
        error = 19;
      } else {
        t_.errNum2 = static_cast<int32_t>(classes.size());
        t_.errNum3 = count;
        t_.errNum4 = S;
        error = 146;
      }
      break;
    case 5: error = 49; break;
    default: error = 41; break;
  }
  if (error == 45 || error == 46 || error == 47 || error == 49) setTextArg(t_.messageText, file);
  if (error == 0) {
    imported_ = true;
    // Names and numbers come back in separate blocks, each in reading order, so each has its own
    // counter. With one name and one number column, k = 2 takes name 2 and k = 3 takes number 2.
    int32_t names = 0, numbers = 0;
    for (int32_t k = 0; k < count; ++k) {
      Value v;
      const int32_t c = classes[static_cast<std::size_t>(k) % classes.size()];
      if (c == 4 || c == 5) {
        const std::string_view n = NameBlock(t_.work, t_.blocks, nameBlock).view(++names);
        std::memcpy(v.name, n.data(), kNameLength);
        v.length = trimmedLength(v.name, kNameLength);
        v.kind = 3;
      } else {
        v.x = RealBlock(t_.work, t_.blocks, numberBlock).get(++numbers);
      }
      values_.push_back(v);
    }
  }
  rlsblk(t_.blocks, numberBlock);
  rlsblk(t_.blocks, nameBlock);
  return error;
}

// The values of a spreadsheet or database input, dealt as written values.
int32_t SectionCompiler::linkValues() {
  std::vector<int32_t> numbers, codes;
  bool setTarget = false;
  for (const Target &x : targets_) setTarget = setTarget || x.kind == 1;
  for (const Target &x : targets_) {
    // Attributes of a set read in the same statement have no members yet.
    if (x.kind == 4 && !setTarget) {
      if (const int32_t e = attributeSet(t_, x.owner); e != 0) return e;
    }
    numbers.push_back(x.number);
    codes.push_back(x.kind == 1 ? kLinkSet : x.kind == 4 ? kLinkAttribute : kLinkScalar);
  }
  std::vector<LinkCell> cells;
  const int32_t e = linkImport(t_, link_ == tkOle ? kInputSheet : kInputDatabase, texts_, numbers, codes, cells);
  if (e != 0) return e;
  imported_ = true;
  for (const LinkCell &c : cells) {
    Value v;
    if (c.isName) {
      // Names are kept blank-padded to kNameLength, as the name lookups here expect; a longer cell
      // is cut to that length.
      std::memset(v.name, ' ', kNameLength);
      std::memcpy(v.name, c.name.data(), std::min<std::size_t>(c.name.size(), kNameLength));
      v.length = static_cast<int32_t>(std::min<std::size_t>(c.name.size(), kNameLength));
      v.kind = 3;
    } else {
      v.x = c.x;
    }
    values_.push_back(v);
  }
  return 0;
}

// ---- output statements ----

void SectionCompiler::appendText(std::vector<int32_t> &words, const std::string &s) const {
  // One character per word, closed by a 0. The cast keeps characters from 128 on positive, so they
  // cannot be mistaken for the negative marker words of the stream.
  for (char c : s) words.push_back(static_cast<unsigned char>(c));
  words.push_back(0);
}

int32_t SectionCompiler::appendOperation(const std::vector<int32_t> &words) {
  // Both blocks are made large enough before the first word is written, so a failure leaves the
  // counts as they were. Operation k occupies the words behind end k - 1 up to end k.
  const int32_t n = static_cast<int32_t>(words.size());
  int32_t st = 0;
  if (m_.outOpWords == 0 || m_.outOpWordCount + n > m_.outOpWordCapacity) {
    int32_t cap = m_.outOpWordCapacity + 256;
    while (cap < m_.outOpWordCount + n) cap += 256;
    setblk(kTypeInt, cap, t_.work, t_.blocks, m_.outOpWords, st);
    if (st != 0) return 41;
    m_.outOpWordCapacity = cap;
  }
  if (m_.outOpEnds == 0 || m_.outOpEndCount + 1 > m_.outOpEndCapacity) {
    int32_t cap = m_.outOpEndCapacity + 16;
    setblk(kTypeInt, cap, t_.work, t_.blocks, m_.outOpEnds, st);
    if (st != 0) return 41;
    m_.outOpEndCapacity = cap;
  }
  for (int32_t w : words) IntBlock(t_.work, t_.blocks, m_.outOpWords).put(++m_.outOpWordCount, w);
  IntBlock(t_.work, t_.blocks, m_.outOpEnds).put(++m_.outOpEndCount, m_.outOpWordCount);
  return 0;
}

int32_t SectionCompiler::outputObject(int32_t code, const SymResult &sym) {
  int32_t kind = 0, n = 0;
  FNDNMM(t_, sym.KNAME, kind, n);
  int32_t base = -1;
  switch (kind) {
    case 5: base = kLinkScalar; break;
    case 4: base = kLinkAttribute; break;
    case 2: base = kLinkRow; break;
    case 1: base = kLinkSet; break;
    default: break;
  }
  if (base < 0) {
    setTextArg(t_.errorText, std::string_view(sym.KNAME, static_cast<std::size_t>(sym.NBYTES)));
    return 25;
  }
  // A set has no dual value or range. For the other kinds the prefix is added to the base code, so
  // DUAL of an attribute, base 4, is code 5. The prefix is then cleared and does not carry over to
  // the next object.
  if (base == kLinkSet && code != 0) return 205;
  objNumbers_.push_back(n);
  objCodes_.push_back(base + code);
  prefix_ = 0;
  return 0;
}

std::string SectionCompiler::objectName(int32_t i) const {
  const int32_t code = objCodes_[static_cast<std::size_t>(i - 1)];
  const int32_t number = objNumbers_[static_cast<std::size_t>(i - 1)];
  // The chain of tests needs the code groups to rise in the order scalar, attribute, row, set,
  // each with its lower range as the last code. The argument i counts from 1.
  const int32_t &block = code <= kLinkScalarRangeD ? m_.scalarVarNames
                         : code <= kLinkAttributeRangeD ? m_.attrNames
                         : code <= kLinkRowRangeD ? m_.rowNames
                                                   : m_.setName;
  const std::string_view v = NameBlock(t_.work, t_.blocks, block).view(number);
  return std::string(v.data(), static_cast<std::size_t>(trimmedLength(v.data(), kNameLength)));
}

int32_t SectionCompiler::finishObjectList() {
  // Only the table function sets tableObject_, so a value other than 0 means that no plain object
  // list was collected.
  if (tableObject_ != 0) return finishTable();
  const int32_t n = static_cast<int32_t>(objNumbers_.size());
  // An operation starts with the link kind and the number of objects, followed by all numbers,
  // then all codes, then the texts. For two scalars 4 and 7 sent to a file the words begin 1, 2,
  // 4, 7, 0, 0.
  std::vector<int32_t> w = {outKind_, n};
  w.insert(w.end(), objNumbers_.begin(), objNumbers_.end());
  w.insert(w.end(), objCodes_.begin(), objCodes_.end());
  switch (outKind_) {
    case 1: {
      if (texts_.textCount > 2) return 21;
      appendText(w, text(1));
      const std::string mode = text(2);
      // The first character of the second text is the file mode, with W when it is missing or
      // empty.
      w.push_back(mode.empty() ? 'W' : static_cast<unsigned char>(mode[0]));
      break;
    }
    case 2:
    case 3: {
      // Text 1 names the workbook or data source; the argument forms give
      // the defaults (and split one range among several objects).
      std::vector<std::string> list;
      const int32_t e = linkOutputTexts(t_, outKind_, texts_, objNumbers_, objCodes_, list);
      if (e != 0) return e;
      for (const std::string &x : list) appendText(w, x);
      // The 0 here follows the 0 that closed the last text, so the list ends with an empty text
      // and needs no count.
      w.push_back(0);
      break;
    }
    default:
      // One pointer; sets and text literals have no values to send.
      if (texts_.textCount != 1) return 134;
      // Codes above the row group are sets and text literals.
      for (int32_t c : objCodes_)
        if (c > kLinkRowRangeD) return 134;
      appendText(w, text(1));
      break;
  }
  const int32_t e = appendOperation(w);
  resetStatement();
  return e;
}

int32_t SectionCompiler::statusOutput(int32_t tok) {
  if (outKind_ != 5) return argumentError(outKind_);
  // The closing parenthesis and the semicolon are read here directly, character by character, and
  // not through the grammar.
  for (char expected : {')', ';'}) {
    if (GETKX2(t_, ' ', t_.KTEXT, t_.BUFFPTR, t_.KLEN) != expected) return 1;
  }
  if (texts_.textCount != 1) return 134;
  // For a pointer the second word is otherwise a number of objects, so the negative values -1 and
  // -2 tell these operations apart from a list.
  std::vector<int32_t> w = {5, tok == tkStatus ? -1 : -2};
  appendText(w, text(1));
  const int32_t e = appendOperation(w);
  resetStatement();
  return e;
}

int32_t SectionCompiler::tableItem(int32_t tok, const SymResult &sym) {
  if (tok == tkNumber) {
    int32_t c = 0;
    // The number comes last and once: a second number is refused here, and a set name behind it
    // further down.
    if (tableCount_ >= 0 || !DOUBLETOINT(sym.VAL, c) || c < 0) return 230;
    tableCount_ = c;
    return 0;
  }
  int32_t kind = 0, n = 0;
  FNDNMM(t_, sym.KNAME, kind, n);
  if (tableObject_ == 0) {
    if (kind == 4) {
      tableSet_ = attributeOwner(t_, n);
      // The position of the attribute within its set, counted from 1: if the set's attributes
      // start at 8, attribute 9 is stored as 2. That leaves 0 free to mean no table and -1 to mean
      // the set itself.
      tableObject_ = n - IntBlock(t_.work, t_.blocks, m_.setAttrStart).get(tableSet_) + 1;
    } else if (kind == 1) {
      tableSet_ = n;
      tableObject_ = -1;  // the set itself, written as 0
    } else {
      return 230;
    }
    return 0;
  }
  if (kind != 1 || tableCount_ >= 0) return 230;
  tableSets_.push_back(n);
  return 0;
}

int32_t SectionCompiler::finishTable() {
  IntBlock comp(t_.work, t_.blocks, m_.setCompStart);
  const int32_t s = tableSet_;
  const int32_t d = std::max(comp.get(s + 1) - comp.get(s), 1);
  // Position j counts from 1. A set without components acts as its own single component, which
  // matches d being at least 1.
  auto component = [&](int32_t j) {
    return comp.get(s + 1) == comp.get(s) ? s : IntBlock(t_.work, t_.blocks, m_.setCompList).get(comp.get(s) + j - 1);
  };
  // The kind is always 1, since case 101 refuses the function for other links. The -3 in the third
  // word marks a table; the word after the object selects the layout: 1 without options, 2 with a
  // count, 3 or 4 with an order of positions.
  std::vector<int32_t> w = {1, 0, -3, s, tableObject_ < 0 ? 0 : tableObject_};
  const int32_t given = static_cast<int32_t>(tableSets_.size());
  if (given == 0) {
    if (tableCount_ < 0) {
      w.push_back(1);
    } else {
      if (tableCount_ > d) return 230;
      w.push_back(2);
      w.push_back(tableCount_);
    }
  } else {
    // The named component sets take their positions; with a count every
    // position is named, without one the named positions go across.
    std::vector<int32_t> named;
    std::vector<bool> used(static_cast<std::size_t>(d) + 1, false);
    for (int32_t p : tableSets_) {
      int32_t at = 0;
      // The same set may be a component more than once. Marking positions as used lets a second
      // mention take the second position, while a name that finds no free position gives error
      // 230.
      for (int32_t j = 1; j <= d && at == 0; ++j)
        if (!used[static_cast<std::size_t>(j)] && component(j) == p) at = j;
      if (at == 0) return 230;
      used[static_cast<std::size_t>(at)] = true;
      named.push_back(at);
    }
    std::vector<int32_t> order;
    int32_t across = 0;
    if (tableCount_ >= 0) {
      if (given != d || tableCount_ > d) return 230;
      order = named;
      across = tableCount_;
    } else {
      // The unnamed positions come first and the named ones last. For components A, B, C with A
      // named, the order is 2, 3, 1 with one across, layout 3; with A and C named it is 2, 1, 3
      // and layout 4, which adds the 2 across as a closing word.
      for (int32_t j = 1; j <= d; ++j)
        if (!used[static_cast<std::size_t>(j)]) order.push_back(j);
      order.insert(order.end(), named.begin(), named.end());
      across = given;
    }
    w.push_back(across == 1 ? 3 : 4);
    w.insert(w.end(), order.begin(), order.end());
    if (across != 1) w.push_back(across);
  }
  appendText(w, text(1));
  const std::string mode = text(2);
  w.push_back(mode.empty() ? 'W' : static_cast<unsigned char>(mode[0]));
  const int32_t e = appendOperation(w);
  resetStatement();
  return e;
}

void SectionCompiler::beginOutputCode() {
  outputCode_ = true;
  // Remembers the first word of the code about to be written, which finishOutput uses to cut it
  // out of the model code again.
  outStart_ = m_.NUMINS + 1;
}

int32_t SectionCompiler::finishOutput() {
  // Moves the code written since beginOutputCode into the block of output code and takes NUMINS
  // back, so the model keeps none of it. The operation refers to it by its segment number s.
  const int32_t n = m_.NUMINS - outStart_ + 1;
  if (outKind_ == 5) return 134;
  if (m_.writeCodeBlock == 0 || m_.writeCodeWords + n > m_.writeCodeCapacity) {
    int32_t cap = std::max(2 * (m_.writeCodeWords + n), 256), st = 0;
    setblk(kTypeInt, cap, t_.work, t_.blocks, m_.writeCodeBlock, st);
    if (st != 0) return 41;
    m_.writeCodeCapacity = cap;
  }
  // Room for two more entries, because the start of the segment behind the last one is stored as
  // well; segment s is then starts(s) to starts(s + 1) - 1.
  if (m_.writeCodeStarts == 0 || m_.writeCodeCount + 2 > m_.writeStartCapacity) {
    int32_t cap = std::max(2 * (m_.writeCodeCount + 2), 16), st = 0;
    setblk(kTypeInt, cap, t_.work, t_.blocks, m_.writeCodeStarts, st);
    if (st != 0) return 41;
    m_.writeStartCapacity = cap;
  }
  for (int32_t k = 0; k < n; ++k)
    IntBlock(t_.work, t_.blocks, m_.writeCodeBlock)
        .put(m_.writeCodeWords + 1 + k, IntBlock(t_.work, t_.blocks, m_.modelCode).get(outStart_ + k));
  const int32_t s = ++m_.writeCodeCount;
  IntBlock starts(t_.work, t_.blocks, m_.writeCodeStarts);
  starts.put(s, m_.writeCodeWords + 1);
  m_.writeCodeWords += n;
  starts.put(s + 1, m_.writeCodeWords + 1);
  m_.NUMINS = outStart_ - 1;
  // For a database the second word is the number of columns, the texts behind source and table:
  // four texts give 2. For the other kinds it is minus the number of texts. The -2 marks an
  // operation with code.
  std::vector<int32_t> w = {outKind_, outKind_ == 3 ? std::max(texts_.textCount - 2, 0) : -texts_.textCount,
                            -2, s};
  appendText(w, text(1));
  if (outKind_ == 1) {
    const std::string mode = text(2);
    w.push_back(mode.empty() ? 'W' : static_cast<unsigned char>(mode[0]));
  } else if (outKind_ == 2) {
    for (int32_t k = 2; k <= texts_.textCount; ++k) appendText(w, text(k));
    // The ranges of a spreadsheet end with an empty text, whereas the columns of a database need
    // no end mark because their number is in the second word.
    w.push_back(0);
  } else {
    appendText(w, text(2));
    for (int32_t k = 3; k <= texts_.textCount; ++k) appendText(w, text(k));
  }
  const int32_t e = appendOperation(w);
  resetStatement();
  return e;
}

// ---- the actions ----

int32_t SectionCompiler::act(int32_t s, int32_t tok, const SymResult &sym, int32_t &state, bool &more) {
  // Carries out the action of grammar state s for the symbol just read and returns 0 or an error
  // number. What has been read so far stays in the members between calls, so the order of calls
  // follows the grammar. Setting more to false, in cases 27 and 55, tells the caller that the
  // section is over.
  more = true;
  switch (s) {
    // SETS
    case 35:
      sets_ = true;
      return 0;
    case 36:
      return newSet(sym);
    case 38:
      return addParent(sym);
    case 42:
      return addAttribute(sym);
    case 44:
      t_.digitStartAllowed = 0;
      return 0;
    case 45:
    case 49:
      if (IntBlock(t_.work, t_.blocks, m_.setMemberCount).get(set_) > 0) return 144;
      memberNames_.clear();
      // On for the length of a member list only; the end of the list, of the section or the start
      // of a link function turns it off again.
      t_.digitStartAllowed = 1;
      return 0;
    case 46:
      return addMember(sym);
    case 88:
      return memberRange(sym);
    case 50:
      memberNames_.emplace_back(sym.KNAME, static_cast<std::size_t>(sym.NBYTES));
      return 0;
    case 52:
      return closeMembers();
    case 55:
      sets_ = false;
      t_.digitStartAllowed = 0;
      more = false;
      return 0;
    case 56:
      // The first word of the condition's code, from which finishCondition copies it away.
      conditionStart_ = m_.NUMINS + 1;
      return 0;
    case 62:
      link_ = tok;
      texts_.textCount = 0;
      textUsed_ = 0;
      lastWasText_ = false;
      t_.digitStartAllowed = 0;
      return 0;

    // DATA and INIT
    case 25:
      data_ = tok == tkData ? 1 : 2;
      resetStatement();
      return 0;
    case 26:
      return target(sym);
    case 27:
      data_ = 0;
      more = false;
      return 0;
    case 28:
      separated_ = true;
      return resolveTargets();
    case 58:
      // Each minus turns the sign round, so two of them cancel. The number that follows uses the
      // sign up and clears it.
      if (tok == tkMinus) negate_ = !negate_;
      return 0;
    case 30: {
      Value v;
      v.x = negate_ ? -sym.VAL : sym.VAL;
      negate_ = false;
      separated_ = false;
      values_.push_back(v);
      return 0;
    }
    case 85: {
      Value v;
      v.kind = 3;
      std::memcpy(v.name, sym.KNAME, kNameLength);
      v.length = sym.NBYTES;
      separated_ = false;
      values_.push_back(v);
      return 0;
    }
    case 31: {
      Value v;
      v.kind = 2;
      separated_ = false;
      values_.push_back(v);
      return 0;
    }
    case 32:
      // If separated_ is still true, nothing was written since the last comma, which makes an
      // empty value: 1, , 3 gives the three values 1, empty and 3. A comma at the very end adds
      // none.
      if (separated_) {
        Value v;
        v.kind = 1;
        values_.push_back(v);
      }
      separated_ = true;
      return 0;
    case 97: {
      // A range of member names replaces the name before it.
      if (values_.empty() || values_.back().kind != 3) return 180;
      const std::string first(values_.back().name, static_cast<std::size_t>(values_.back().length));
      const std::string last(sym.KNAME, static_cast<std::size_t>(sym.NBYTES));
      // A negative size means that the two names do not form a range. Otherwise it is the room for
      // the names, which come back one behind the other, each closed by a NUL.
      const int32_t bytes = RANGESIZE(first.c_str(), last.c_str());
      if (bytes < 0) return 180;
      std::vector<char> list(static_cast<std::size_t>(std::max(bytes, 1)));
      const int32_t k = RANGEMEMBERS(first.c_str(), last.c_str(), list.data());
      // The list contains the first name again, so the one already stored is taken out. M1
      // followed by the end M3 leaves M1, M2 and M3.
      values_.pop_back();
      std::size_t offset = 0;
      for (int32_t j = 0; j < k; ++j) {
        Value v;
        v.kind = 3;
        const std::string name(list.data() + offset);
        offset += name.size() + 1;
        std::memset(v.name, ' ', kNameLength);
        std::memcpy(v.name, name.data(), std::min<std::size_t>(name.size(), kNameLength));
        v.length = static_cast<int32_t>(std::min<std::size_t>(name.size(), kNameLength));
        values_.push_back(v);
      }
      return 0;
    }
    case 34:
    case 95:
      return endStatement();
    case 89:
      for (const Target &x : targets_)
        if (x.kind == 1) return 176;
      if (targets_.size() != 1 || targets_[0].kind != 4) return 177;
      if (const int32_t e = attributeSet(t_, targets_[0].owner); e != 0) return e;
      if (IntBlock(t_.work, t_.blocks, m_.setSortIndex).get(targets_[0].owner) != -1) return 178;
      // A value of -1 stands for no written seed; cases 91 and 92 replace it, and qrand then falls
      // back on the model's seed if it is still there.
      qrandSeed_ = -1;
      return 0;
    case 91: {
      int32_t seed = 0;
      seed = sym.IVAL;
      if (seed < 1 || seed > kSeedLimit) return 179;
      qrandSeed_ = seed;
      return 0;
    }
    case 92: {
      int32_t kind = 0, n = 0, seed = 0;
      FNDNMM(t_, sym.KNAME, kind, n);
      // A scalar given as seed must already have its value while the statement compiles, and that
      // value must convert to an integer in the allowed range.
      if (kind != 5 || IntBlock(t_.work, t_.blocks, m_.varState).get(n) < 4 ||
          !DOUBLETOINT(RealBlock(t_.work, t_.blocks, m_.varValue).get(n), seed) || seed < 1 ||
          seed > kSeedLimit)
        return 179;
      qrandSeed_ = seed;
      return 0;
    }
    case 90:
      return qrand();
    case 72:
      link_ = tok;
      texts_.textCount = 0;
      textUsed_ = 0;
      lastWasText_ = false;
      return 0;
    case 73:
    case 64:
      lastWasText_ = true;
      return addText(sym.text, sym.textLength);
    case 74:
    case 65:
      // Two commas in a row store an empty text, so the later arguments keep their places: in
      // 'book', , 'range' the range is text 3 and text 2 is empty.
      if (!lastWasText_) {
        if (const int32_t e = addText("", 0); e != 0) return e;
      }
      lastWasText_ = false;
      return 0;
    case 75:
      // The same state ends a link function in both sections. In SETS the names join memberNames_
      // for closeMembers, in DATA the values go to the targets.
      if (sets_) {
        // Members read from a spreadsheet or a database.
        if (link_ != tkOle && link_ != tkOdbc) return linkError();
        std::vector<std::string> names;
        const int32_t e = linkSetMembers(t_, link_ == tkOle ? kInputSheet : kInputDatabase, texts_, set_, names);
        if (e != 0) return e;
        memberNames_.insert(memberNames_.end(), names.begin(), names.end());
        return 0;
      }
      return import();

    // output statements
    case 63:
      // Output is possible in a DATA section, not in INIT.
      if (data_ != 1) return 1;
      if (tok == tkWkx) return 182;
      outKind_ = linkKind(tok);
      link_ = tok;
      texts_.textCount = 0;
      textUsed_ = 0;
      lastWasText_ = false;
      return 0;
    case 66:
      if (outKind_ == 2 && texts_.textCount == 0) return 216;
      return 0;
    case 68:
      return 0;
    case 69:
      return outputObject(prefix_, sym);
    case 71:
      prefix_ = tok == tkDual ? 1 : tok == tkRangeU ? 2 : 3;
      return 0;
    case 86: {
      if (outKind_ != 1) return argumentError(outKind_);
      int32_t result = 0;
      // Taken before STORELT moves the used count on, so it is the position of the literal's first
      // character. That position serves as the object number, and code 13 tells it from a set.
      const int32_t at = m_.textLiteralUsed + 1;
      STORELT(t_.work, t_, m_.textLiteralBlock, m_.textLiteralUsed, m_.textLiteralCapacity, sym.text,
              sym.textLength, result);
      if (result != 0) return 41;
      objNumbers_.push_back(at);
      objCodes_.push_back(13);
      return 0;
    }
    case 67:
      return finishObjectList();
    case 79:
      return statusOutput(tok);
    case 101:
      if (outKind_ != 1) return 230;
      tableObject_ = 0;
      return 0;
    case 102:
    case 104:
      return tableItem(tok, sym);
    default:
      (void)state;
      return 0;
  }
}

}  // namespace telvar
