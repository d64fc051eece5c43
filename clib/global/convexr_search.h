// The search for the defining row of an expression, with an index of the
// defining rows by a hash of their canonical expression for the length of
// one relaxation call. The index gives the same row as a scan in order
// would: candidates are checked word by word, and the rows being walked
// (whose words change under the walk) are checked directly.
#pragma once

#include <cstdint>

struct QuorvModel;

// The first defining row from relaxRowStart on, in order (rows with flag
// bit 2 skipped, and row `skipRow` when not -1), whose expression equals
// words [from, to); its variable, or -1. Uses the model's index while a
// ConvexrSearchScope is open for it, else scans.
int32_t convexr_find_defining_row_var(QuorvModel* model, const int32_t* words, int32_t from,
                                      int32_t to, int32_t skipRow);

// The same by a scan of the rows in order.
int32_t convexr_scan_defining_rows(QuorvModel* model, const int32_t* words, int32_t from,
                                   int32_t to, int32_t skipRow);

// The walk of a list row starts or ends (which 0 objective, 1 constraints;
// index -1 for a walk over a word range). A constraint row's words change
// while it is walked; when the walk ends it is indexed again.
void convexr_search_walk_begin(QuorvModel* model, int32_t which, int32_t index);
void convexr_search_walk_end(QuorvModel* model, int32_t which, int32_t index);

// Opens the index of the model's defining rows for the life of the object
// (one relaxation call). The index is built as the search needs it.
class ConvexrSearchScope {
 public:
  explicit ConvexrSearchScope(QuorvModel* model);
  ~ConvexrSearchScope();
  ConvexrSearchScope(const ConvexrSearchScope&) = delete;
  ConvexrSearchScope& operator=(const ConvexrSearchScope&) = delete;

 private:
  QuorvModel* model_;
  bool owner_;
};
