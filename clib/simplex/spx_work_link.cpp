// The simplex work object kept on a model for warm starts is not part of the
// library yet; until it is, no model holds one: the parameter functions use
// the LP block alone, the basis solves find no factor, and there is nothing
// to release.
#include "spx_work_link.h"

namespace {

// The stand-in basis view (see spx_work_link_set_stand_in).
SimplexWork* g_standInWork = nullptr;
SpxBasisView g_standInView{};

}  // namespace

bool spx_work_settings(SimplexWork* /*work*/, SpxWorkSettings* /*out*/) { return false; }

bool spx_work_basis_view(SimplexWork* work, SpxBasisView* out) {
  if (work == nullptr || work != g_standInWork || out == nullptr) return false;
  *out = g_standInView;
  return true;
}

void spx_free_work(SimplexWork* /*work*/) {}

int spx_ftran_if_factored(SimplexWork* /*work*/, SpxVector* /*in*/, SpxVector* /*out*/) {
  return 1;
}

int spx_btran_if_factored(SimplexWork* /*work*/, SpxVector* /*in*/, SpxVector* /*out*/) {
  return 1;
}

void spx_work_link_set_stand_in(SimplexWork* work, const SpxBasisView* view) {
  if (view == nullptr) {
    g_standInWork = nullptr;
    g_standInView = SpxBasisView{};
    return;
  }
  g_standInWork = work;
  g_standInView = *view;
}
