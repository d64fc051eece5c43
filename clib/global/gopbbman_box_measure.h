// Measures of boxes and points in the global search: widths and width
// ratios of a box, row and integrality violations of a point, distances
// between points, a scaled infeasibility, and the repair of a point that
// lies outside its box.
#pragma once

#include <cstdint>

struct QuorvModel;
struct GopBoxStore;

// Mean width of box 0 over its n coordinates. Returns 0.
int gopbbman_box_mean_width(const GopBoxStore* box, double* out);

// Smallest non-zero width (start 1e30) and largest width (start 0) of box 0;
// *index is written only when a coordinate qualifies (first of equals).
int gopbbman_box_min_width(const GopBoxStore* box, double* out, int32_t* index);
int gopbbman_box_max_width(const GopBoxStore* box, double* out, int32_t* index);

// The same over the selected coordinates (selection non-zero), starting at
// 1e30 and -1e30; a zero width never qualifies. The relative form measures
// gopbbman_scaled_diff(2, upper, lower, 1e-10).
int gopbbman_box_min_width_selected(const GopBoxStore* box, const int32_t* selection, double* out,
                                    int32_t* index);
int gopbbman_box_max_width_selected(const GopBoxStore* box, const int32_t* selection, double* out,
                                    int32_t* index);
int gopbbman_box_max_relative_width_selected(const GopBoxStore* box, const int32_t* selection,
                                             double* out, int32_t* index);

// Geometric mean of box width over root width (the model's instruction-list
// bounds) over the selected coordinates where both are at least the box
// tolerance; 1 when none qualifies. *out optional. Returns 0.
int gopbbman_box_width_ratio_mean(const QuorvModel* model, const GopBoxStore* box,
                                  const int32_t* selection, double* out);

// Row violations of the model at x: mean and largest violation, the row of
// the largest (-1 none), and the value of the designated row `row` with
// x[column] set to 0 (or x[column] itself when row < 0). Rows that cannot be
// evaluated are skipped. Every output optional; x is restored.
void gopbbman_row_violation_stats(QuorvModel* model, int32_t column, int32_t row, double* x,
                                  double* mean, double* largest, int32_t* largestRow,
                                  double* designated);

// Largest distance of an integer column of x to its rounded value (a
// fraction above 0.5 rounds up) and its column (-1 none). Outputs optional.
void gopbbman_integrality_violation(const QuorvModel* model, const double* x, double* largest,
                                    int32_t* column);

// Root mean square and largest of |a[i] - b[i]| over count entries (count
// at least 1). Outputs optional.
void gopbbman_vector_distance(const double* a, const double* b, int32_t count, double* rms,
                              double* largest);

// Infeasibility of x: the norm of the violations of model A's rows and of
// the values of model B's rows beyond A's row count, scaled by the width
// ratio of box 0 to A's bounds over the coordinates with selection 1.
// *out optional.
void gopbbman_scaled_infeasibility(QuorvModel* a, QuorvModel* b, const GopBoxStore* box,
                                   const int32_t* selection, const double* x, double* out);

// Distance outside a bound within which a point snaps to the bound.
constexpr double GOP_REPAIR_SNAP = 1e-10;

// Moves one coordinate p into [l, u]: within 1e-10 outside it snaps to the
// bound, farther out (or not a number) it goes to the middle, and the
// result is true.
bool gopbbman_repair_coordinate(double l, double u, double* p);

// The kind of a box's point after the point had to move: 4 becomes 3, 2
// becomes 1, any other kind stays.
int32_t gopbbman_lower_point_status(int32_t status);

// Moves box 0's point (or slot k's) into its bounds coordinate by
// coordinate; the point's kind is lowered when a coordinate had to go to
// the middle. Returns 0.
int gopbbman_point_into_box(GopBoxStore* box);
void gopbbman_slot_point_into_box(GopBoxStore* store, int32_t k);

// 1 when three arrays of 200 n doubles cannot be allocated, else 0.
int gopbbman_memory_probe(int32_t n);
