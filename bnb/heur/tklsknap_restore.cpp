// The working model's column bounds brought in line with integer bounds that
// tentative work changed: every integer column whose bound differs from the
// caller's saved copy is written, the infinite markers as +-1e30.
#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"

void tklsknap_restore_integer_bounds(BnbState* state, const int32_t* saved_lower,
                                     const int32_t* saved_upper, const int32_t* lower,
                                     const int32_t* upper) {
  BnbState* s = state;
  for (int32_t k = 0; k < s->ip.nint; ++k) {
    int32_t j = s->ip.int_list[k];
    if (lower[k] != saved_lower[k]) {
      const double d = bb_int_lower_value(lower[k]);
      bnb_modify_lower_bounds(s, 1, &j, &d);
    }
    if (upper[k] != saved_upper[k]) {
      const double d = bb_int_upper_value(upper[k]);
      bnb_modify_upper_bounds(s, 1, &j, &d);
    }
  }
}
