// The optimize dispatcher: QVoptimize (quorv.h) checks a model, prepares its
// solution record and hands it to exactly one solve frame (solve_frames.h)
// by its class and the requested method; the block decomposition solve is
// one of its routes.
#pragma once

struct QuorvModel;

// Tries the block decomposition that QV_IPARAM_DECOMPOSITION_TYPE asks for.
// Returns 0 or an error code; *done is 1 when the model counts as solved.
int optimize_try_decomposition(QuorvModel* model, int method, int* done);
// Solves a linear model block by block and then as a whole. Returns 0 or an
// error code (2010 null model, 2040 a type other than 2). *solved (may be
// null) is 1 when the decomposition settled the model; a model with
// quadratic, cone or nonlinear terms, without row or column names, or with
// fewer than two blocks is left to the frames (0).
int optimize_decompose(QuorvModel* model, int method, int type, int* solved);
// The MIP search's relaxation as it stands (bnb/search/search_lp.h): what
// QVoptimize shares with every solve (the cut rows of the search joined to
// the model's rows, the solution record, the end steps) and the frame of
// the model's class, through the dual model only when the model asks for
// it; no search of a linearized model's integers, no decomposition. The
// frames presolve nothing here: the search solves its LPs at
// QV_IPARAM_LP_PRELEVEL 0 and the nonlinear presolve stays out of a search.
// Returns 0 or an error code; a solve that throws ends with 2001 or 2015.
int optimize_search_lp(QuorvModel* model, int method);
