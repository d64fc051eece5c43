// Solution reports (for people) and MPS-style solution files (a short header
// and one line per column: its position at a bound and its value).
#pragma once

#include <cstdint>

struct QuorvModel;

// The text report of the LP solution (type 0), the MIP solution (1) or the
// interior-point solution (2). 0; 2010; 2009 without a solution of the kind
// (or for a model without nonzeros); 2031 for a MIP report of a model
// without data; 2002; 2001; 2015 when a query of the model fails.
int soluio_write_report(QuorvModel* model, const char* fileName, int32_t type);
// The MPS-style file of the LP solution (MIP flag 0) or of the MIP solution
// (flag 1); 2009 without such a solution.
int soluio_write_lp_solution_file(QuorvModel* model, const char* fileName);
int soluio_write_mip_solution_file(QuorvModel* model, const char* fileName);
// The MPS-style file of a point: `status` 1 optimal, 2 infeasible,
// 3 unbounded, any other value none; null bound arrays mean the model's
// own bounds. The sizes are read before the file is made (2015 leaves no
// file).
int soluio_save_solution_file(QuorvModel* model, const char* fileName, const double* values,
                              double objective, int32_t status, const double* lower,
                              const double* upper, int32_t mip);
