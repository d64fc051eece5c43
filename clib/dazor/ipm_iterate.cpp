// The progress line both interior-point methods print, one per iteration.
#include "clib/dazor/ipm_iterate.h"

#include <cstdio>

void ipm_log_line(const IpmControl& control, const IpmProgress& p) {
  if (!control.log) return;
  char line[160];
  if (p.iter == 0)
    control.log("ITE  PFEAS     DFEAS     GAP       POBJ                DOBJ                MU\n");
  std::snprintf(line, sizeof line, "%-4d %-9.2e %-9.2e %-9.2e %-19.10e %-19.10e %-9.2e\n", p.iter,
                p.pfeas, p.dfeas, p.gap, p.pobj, p.dobj, p.mu);
  control.log(line);
}
