// The simplex work object kept on a model for warm starts is not part of the
// library yet; until it is, no model holds one and the parameter functions
// use the LP block alone.
#include "spx_work_link.h"

bool spx_work_settings(SimplexWork* /*work*/, SpxWorkSettings* /*out*/) { return false; }
