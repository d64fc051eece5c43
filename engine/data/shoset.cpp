// SHOSET: the debug display of the set tables, shown before the code
// listing at trace levels above 0.
#include <string>

#include "shell/engine.h"
#include "shell/fmtfield.h"
#include "data/sets.h"

namespace telvar {

namespace {

// Prints the set tables of the model as text listings, one LPRINT call per line. SHOSET reads the
// tables through small helpers that turn a block handle and a 1-based index into a number or a
// name; a missing number table reads as 0, so its loops stay empty. Start tables hold one entry
// more than there are sets, and the difference of neighbouring entries gives the length of a set's
// part. The first listing shows the raw table entries, and the later ones follow them into the
// member, tuple, stub and attribute lists.
int32_t at(const TlvContext &t, int32_t handle, int32_t i) {
  return handle != 0 ? IntBlock(t.work, t.blocks, handle).get(i) : 0;
}

std::string name8(const TlvContext &t, int32_t block, int32_t i) {
  // Eight blanks stand in for a missing name, so the number columns that follow stay aligned.
  if (block == 0) return std::string(8, ' ');
  return std::string(NameBlock(t.work, t.blocks, block).view(i).substr(0, 8));
}

std::string trimmedName(const TlvContext &t, int32_t block, int32_t i) {
  std::string_view v = NameBlock(t.work, t.blocks, block).view(i);
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  return std::string(v);
}

}  // namespace

void SHOSET(TlvContext &t, int32_t stream) {
  const ModelStore &m = t.model;
  const int32_t sets = m.setCount;
  if (sets <= 0) return;
  auto line = [&](const std::string &s) { LPRINT(t, stream, s); };
  line("");
  line("    SETS=" + fmtInt(sets, 6) + " ATTRIBUTES=" + fmtInt(m.attrCount, 6) + " VARS =" +
       fmtInt(t.varCount, 8));
  line("");
  line("                     PTR TO      PTR TO      NO. OF   START OF  START OF");
  line("    INDEX  SET NAME  INDEX STUB  ATTR STUB   EnTRIES  INDX ENT  ATTR ENT");
  line(std::string(11, ' ') + "(KSNAME)" + std::string(2, ' ') + "(LXSTUB)" + std::string(4, ' ') +
       "(LASTUB)" + std::string(4, ' ') + "(NNTRYS)" + " " + "(INXNTR)" + std::string(2, ' ') +
       "(INANTR)");
  line("    " + std::string(68, '-'));
  for (int32_t s = 1; s <= sets; ++s) {
    line(fmtInt(s, 8) + ")   " + name8(t, m.setName, s) + fmtInt(at(t, m.setCompStart, s), 8) +
         fmtInt(at(t, m.setAttrStart, s), 12) + fmtInt(at(t, m.setMemberCount, s), 10) +
         fmtInt(at(t, m.setMemberStart, s), 10) + fmtInt(at(t, m.setFirstVar, s), 10));
  }
  // The closing entry of the start tables: three dashes and a width of 13 fill the same 16 columns
  // as a name of 8 and a width of 8 above.
  line(fmtInt(sets + 1, 8) + ")   ---" + fmtInt(at(t, m.setCompStart, sets + 1), 13) +
       fmtInt(at(t, m.setAttrStart, sets + 1), 12));

  line("");
  line("    SET        PRIM SET ELEMENTS");
  line("    (KSNAME)   (KPNAME)");
  line("    " + std::string(28, '-'));
  int64_t derivedLength = 0;
  for (int32_t s = 1; s <= sets; ++s) {
    // Number of component sets: 0 marks a primitive set, whose members have names of their own.
    const int32_t d = at(t, m.setCompStart, s + 1) - at(t, m.setCompStart, s);
    if (d > 0) {
      // A derived set of 6 members with 2 components adds 12 tuple entries; the sum is kept in 64
      // bits.
      derivedLength += int64_t(d) * at(t, m.setMemberCount, s);
      continue;
    }
    line("    " + (m.setName != 0 ? trimmedName(t, m.setName, s) : std::string()));
    const int32_t first = at(t, m.setMemberStart, s);
    // trimmedName does not test its handle, so the missing name table is ruled out here.
    for (int32_t k = 0; k < at(t, m.setMemberCount, s) && m.memberNames != 0; ++k)
      line(std::string(15, ' ') + trimmedName(t, m.memberNames, first + k));
  }
  if (derivedLength > 0) {
    line("");
    line("    DERIVED SET ELEMENT LIST (NDRVEL)");
    line("    " + std::string(33, '-'));
    for (int64_t k = 1; k <= derivedLength; ++k)
      line(fmtInt(k, 8) + ")" + fmtInt(at(t, m.tupleList, static_cast<int32_t>(k)), 8));
  }
  line("");
  line("    INDEX STUB LIST:");
  line("    INDEX     ID OF SET");
  line(std::string(14, ' ') + "(NDXSTB)");
  line("    " + std::string(19, '-'));
  // The closing entry is one past the last stub: a value of 4 lists entries 1 to 3.
  for (int32_t k = 1; k < at(t, m.setCompStart, sets + 1); ++k)
    line(fmtInt(k, 8) + ")" + fmtInt(at(t, m.setCompList, k), 14));
  line("");
  line("    ATTRIBUTE STUB LIST:");
  line("    INDEX   NAME     ID OF OWNER");
  line(std::string(12, ' ') + "(KANAME)" + std::string(4, ' ') + "(IDOWNR)");
  line("    " + std::string(28, '-'));
  const int32_t attrs = at(t, m.setAttrStart, sets + 1) - 1;
  for (int32_t a = 1; a <= attrs; ++a) {
    // The owner is the set whose attribute range holds the attribute.
    int32_t owner = 0;
    // Owner 0 in the listing means that no set's range holds the attribute.
    for (int32_t s = 1; s <= sets && owner == 0; ++s)
      if (a >= at(t, m.setAttrStart, s) && a < at(t, m.setAttrStart, s + 1)) owner = s;
    line(fmtInt(a, 8) + ")   " + name8(t, m.attrNames, a) + fmtInt(owner, 12));
  }
}

}  // namespace telvar
