// The undo record of a binary column replaced by another one's literal on
// the MIP stack: ints kept column, d, 13; d names the replaced column, its
// complement ~d a copy of the kept one, d itself its complement 1 - x.
#include "pnplib/lp/postsolve_records.h"

int mippresl_push_substitute_literal(MipPresolveWork* work, PresolveRecord* record, int32_t d,
                                     int32_t kept) {
  const int32_t e = d >= 0 ? d : ~d;
  // The replaced column leaves the copy, and its conflict edges with it.
  mippresl_clear_graph_node(work, e);
  int32_t* ints = mippresl_reserve_ints(record, 3);
  if (ints == nullptr) return 0;
  postsolve_mark_recorded(record, kept);
  postsolve_mark_recorded(record, e);
  ints[0] = kept;
  ints[1] = d;
  ints[2] = POSTSOLVE_LITERAL;
  return 1;
}

void postsolve_literal_mip_lengths(const int32_t*, int32_t, int32_t* ints, int32_t* reals) {
  *ints = 3;
  *reals = 0;
}

void postsolve_literal_mip_undo(MipUndo& u, const RecordAt& at) {
  const int32_t k = at.i(0), d = at.i(1);
  if (d >= 0) u.x(d) = 1.0 - u.x(k);
  else u.x(~d) = u.x(k);
}
