// Box splitting of the global search.
#include <algorithm>
#include <cmath>

#include "clib/base/qverr.h"
#include "gopbbman_box_measure.h"
#include "gopbbman_box_store.h"
#include "gopbbman_branch.h"

namespace {

// One split in progress. It keeps the parent's values for column k, because child() overwrites
// them in curr before each push; the other columns of curr are left as they are.
struct Split {
  GopBoxStore* store;
  GopBoxStore* curr;
  int32_t k;
  double v;
  double ceiling;
  int32_t status;
  int32_t scoring;
  QuorvModel* op;
  QuorvModel* atomic;
  double* evalPoint;
  const GopBoxStore* root;
  const int32_t* flags;
  int rc = QVERR_OK;

  // Pushes the child [l, u] with point[k] = p and the given status.
  void child(double l, double u, double p, int32_t st) {
    // The first failed push is kept in rc and turns the later children into no-ops, so callers
    // need not test between them.
    if (rc != QVERR_OK) return;
    curr->lower[k] = l;
    curr->upper[k] = u;
    curr->point[k] = p;
    curr->ceiling[0] = ceiling;
    curr->mptype[0] = st;
    rc = gopbbman_box_push(store, curr, 1);
    if (rc != QVERR_OK || scoring == 0) return;
    // The score is computed from the stored copy, so the push must come first; the new box is then
    // the one at last.
    const int32_t last = store->last;
    const int64_t base = static_cast<int64_t>(last) * store->n;
    for (int32_t i = 0; i < store->n; ++i) evalPoint[i] = store->point[base + i];
    double key = 0.0;
    gopbbman_scaled_infeasibility(op, atomic, root, flags, evalPoint, &key);
    store->selkey[last] = key;
  }
  void child(double l, double u) { child(l, u, v, status); }

  // Two children [l, p] and [p, u]. A point that is not strictly inside
  // the range would leave out its inside or give a child beyond it, so the
  // range is split at its middle then.
  void two(double l, double u, double p) {
    // The negated test also sends a NaN point to the middle. A caller passing 0.0 thus asks for a
    // split at zero where the range spans it: [-2, 6] splits at 0, but [2, 6] at 4.
    if (!(p > l && p < u)) p = (l + u) / 2;
    if (!(p > l && p < u)) {
      // No double lies strictly between the bounds: the range is as narrow
      // as it can be, and it stays one child.
      child(l, u);
      return;
    }
    child(l, p);
    child(p, u);
  }
};

int32_t lowered(int32_t status) { return gopbbman_lower_point_status(status); }

}  // namespace

int gopbbman_branch_box(GopBoxStore* store, GopBoxStore* curr, int32_t k, int32_t t, double z,
                        int32_t decompMode, double boxTol, double fltTol, double deltaTol,
                        QuorvModel* opModel, QuorvModel* atomicModel, int32_t scoring,
                        double* evalPoint, const GopBoxStore* root, const int32_t* nonlinearFlags,
                        double v) {
  const double l = curr->lower[k];
  const double u = curr->upper[k];
  // The initializers go by position, so the field order of Split must match them; rc keeps its
  // default.
  Split s{store, curr, k, v, curr->ceiling[0], curr->mptype[0], scoring, opModel, atomicModel,
          evalPoint, root, nonlinearFlags};
  const double B = boxTol;
  const double mid = (l + u) / 2;

  if (t == GOP_BRANCH_AT_POINT) {
    // A point closer than B to a bound would cut off a sliver. On [0, 10] with B = 0.5, z = 0.3
    // gives a split at 5 and z = 3 a split at 3.
    const bool off = z <= l || z >= u || std::fabs(z - l) < B || std::fabs(u - z) < B;
    s.two(l, u, off ? mid : z);
  } else if (t == GOP_BRANCH_NONE) {
    switch (decompMode) {
      case 0:
        s.two(l, u, mid);
        break;
      case 1:
        s.two(l, u, (l + B < v && v < u - B) ? v : mid);
        break;
      case 2: {
        // With a positive fltTol the cut lies just above v, which leaves v inside the lower child
        // and not on the shared bound.
        const double w = v + fltTol;
        s.two(l, u, (l + B < w && w < u - B) ? w : mid);
        break;
      }
      case 3: {
        // The cut must fall in the middle two thirds of the range. For [0, 12] that is between 2
        // and 10, so v = 4 gives a = 4.4 and a cut there, while v = 1 gives 1.1 and 0.9 and falls
        // back to 6.
        const double q1 = (5 * l + u) / 6;
        const double q2 = (l + 5 * u) / 6;
        const bool nearLower = v - l < u - v;
        double a = 0.0;
        double b = 0.0;
        if (v > 0) {
          a = nearLower ? 1.1 * v : 0.9 * v;
          b = nearLower ? 0.9 * v : 1.1 * v;
        } else if (v < 0) {
          // The factors swap for a negative v, since 0.9 v then lies above v; a still steps toward
          // the farther bound.
          a = nearLower ? 0.9 * v : 1.1 * v;
          b = nearLower ? 1.1 * v : 0.9 * v;
        } else {
          a = nearLower ? v + 0.1 : v - 0.1;
          b = nearLower ? v - 0.1 : v + 0.1;
        }
        double p = mid;
        if (q1 < a && a < q2)
          p = a;
        else if (q1 < b && b < q2)
          p = b;
        s.two(l, u, p);
        break;
      }
      case 4:
        // Three children: [0, 10] with v = 4 gives [4, 10], [0, 3.6] and [3.6, 4].
        if (l < v && v < u) {
          s.child(v, u);
          // The rest [l, v] is split at 0.9 v when that lies inside it, else
          // at its middle.
          s.two(l, v, 0.9 * v);
        } else {
          s.two(l, u, mid);
        }
        break;
      default:
        s.two(l, u, 0.0);
        break;
    }
  } else if (t == GOP_BRANCH_BAND || t == GOP_BRANCH_FOUR || t == GOP_BRANCH_THREE ||
             t == GOP_BRANCH_IF) {
    const double D = deltaTol;
    // The one-point children below move the point to z. When z equals v the point has not moved,
    // and its status stands.
    const int32_t pointStatus = z == v ? s.status : lowered(s.status);
    if (z == l && l + B <= u) {
      if (t == GOP_BRANCH_FOUR || t == GOP_BRANCH_THREE) {
        s.two(l, u, l + B);
      } else if (t == GOP_BRANCH_BAND) {
        s.child(l + B, u);
      } else {
        // The bound is held at u when D is wider than the range, so the child is never inverted.
        s.child(std::min(l + D, u), u);
        s.child(l, l, l, pointStatus);
      }
    } else if (z == u && u - B >= l) {
      if (t == GOP_BRANCH_FOUR || t == GOP_BRANCH_THREE) {
        s.two(l, u, u - B);
      } else if (t == GOP_BRANCH_BAND) {
        s.child(l, u - B);
      } else {
        s.child(l, std::max(u - D, l));
        s.child(u, u, u, pointStatus);
      }
    } else if (l < z - B && z + B < u) {
      // On [0, 10] with z = 4 and B = 1, BAND gives [0, 3] and [5, 10], THREE adds [3, 5] between
      // them, and FOUR cuts that middle piece at 4.
      if (t == GOP_BRANCH_BAND) {
        s.child(l, z - B);
        s.child(z + B, u);
      } else if (t == GOP_BRANCH_FOUR) {
        s.child(l, z - B);
        s.child(z - B, z);
        s.two(z, u, z + B);
      } else if (t == GOP_BRANCH_THREE) {
        s.child(l, z - B);
        s.two(z - B, u, z + B);
      } else {
        s.two(l, u, 0.0);
      }
    } else {
      s.two(l, u, 0.0);
    }
  } else {
    s.two(l, u, 0.0);
  }

  // The caller gets curr back as it was, also after a failed push.
  curr->lower[k] = l;
  curr->upper[k] = u;
  curr->point[k] = v;
  curr->ceiling[0] = s.ceiling;
  curr->mptype[0] = s.status;
  return s.rc;
}
