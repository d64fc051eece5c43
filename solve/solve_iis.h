// The sub-solves of the infeasibility and unboundedness analysis, by the
// entries of the frame's class table.
#pragma once

struct QuorvModel;
struct IisWorkRecord;
struct IisResult;

// Solves the search's model as the class its work record gives it: the MIP
// search for a model with integers, the global search for a nonlinear model
// when the analysis asks for it, QVoptimize with method `optimizer`
// otherwise. The iterations of the solve and the solve itself are counted in
// *r. Returns the entry's result; *status receives its status.
int solve_iis_subsolve(QuorvModel* model, const IisWorkRecord* w, IisResult* r, int optimizer,
                       int* status);
