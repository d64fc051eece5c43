// The second face of the local solver layer: a control vector built from the
// caller's sizes routine, whose callbacks pass every request on to the
// caller's table of routines.
#include "clib/nlpsolve/coi_component.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "clib/nlpsolve/coi_layer.h"

namespace {

// Lets a caller's table of routines drive COI_SOLVE, which expects a control vector. The entry
// point puts a Face on its stack, and build_vector asks the sizes routine for the dimensions and
// registers the callbacks with that Face as their user memory. During the solve the callbacks
// recover the Face, adapt the arguments and pass on the caller's own usrmem. Exceptions that reach
// the entry point leave it as return codes.
constexpr int kBase = 1;
constexpr int kDoublesPerEntry = 4;
constexpr int kDoublesPerLine = 12;

// What the callbacks of one solve need: the caller's routines and memory.
struct Face {
  const CoiComponentRoutines* routines;
  void* usrmem;
  int n;
  int m;
};

Face* face_of(void* usrmem) { return static_cast<Face*>(usrmem); }

int face_readmatrix(double* lower, double* curr, double* upper, int* vsta, int* type, double* rhs,
                    int* esta, int* colsta, int* rowno, double* value, int* nlflag, int, int m,
                    int, void* usrmem) {
  Face* f = face_of(usrmem);
  // The caller's routine takes a row value array for which the layer has no argument. It gets m
  // zeros, and whatever it writes there is dropped on return.
  std::vector<double> rowValue(static_cast<size_t>(m), 0.0);
  return f->routines->readmatrix(lower, curr, upper, vsta, type, rhs, rowValue.data(), esta,
                                 colsta, rowno, value, nlflag, f->usrmem);
}

int face_fdeval(const double* x, double* g, double* jac, int rowno, const int* jcnm, int mode,
                int, int* errcnt, int newpt, int n, int nj, void* usrmem) {
  Face* f = face_of(usrmem);
  // Scalars arrive by value but the table takes addresses. These point at this call's parameters,
  // so the routine must not keep them.
  return f->routines->fdeval(x, g, jac, &rowno, jcnm, &mode, errcnt, &newpt, &n, &nj, f->usrmem);
}

int face_status(int modsta, int solsta, int iter, double objval, void* usrmem) {
  Face* f = face_of(usrmem);
  // A routine that writes through these pointers changes only local copies; its return value is
  // what goes back to the solve.
  return f->routines->status(&modsta, &solsta, &iter, &objval, f->usrmem);
}

int face_solution(const double* xval, const double* xmar, const int* xbas, const int* xsta,
                  const double* yval, const double* ymar, const int* ybas, const int* ysta, int n,
                  int m, void* usrmem) {
  Face* f = face_of(usrmem);
  return f->routines->solution(xval, xmar, xbas, xsta, yval, ymar, ybas, ysta, &n, &m,
                               f->usrmem);
}

// Message records of the layer cut into the caller's shorter lines.
int face_message(int, int, int nmsg, const int* llen, void* usrmem, const char* msgv) {
  Face* f = face_of(usrmem);
  if (f->routines->message == nullptr) return 0;
  std::vector<char> text;
  std::vector<int> lengths;
  for (int i = 0; i < nmsg; ++i) {
    const char* line = msgv + static_cast<size_t>(i) * kCoiMessageRecord;
    int left = std::max(llen[i], 0);
    // Runs at least once, so an empty line still yields one blank record. A line of 200 characters
    // becomes records of 80, 80 and 40, each padded with blanks to 80, while lengths keeps the
    // unpadded counts.
    do {
      const int len = std::min(left, kCompMessageRecord);
      const size_t at = text.size();
      text.resize(at + kCompMessageRecord, ' ');
      std::memcpy(text.data() + at, line, static_cast<size_t>(len));
      lengths.push_back(len);
      line += len;
      left -= len;
    } while (left > 0);
  }
  const int count = static_cast<int>(lengths.size());
  return f->routines->message(&count, lengths.data(), text.data(), f->usrmem);
}

int face_errmsg(int, int, int, int, void*, const char*) { return 0; }

int face_progress(int, const int* ints, int, const double* reals, const double*, void* usrmem) {
  Face* f = face_of(usrmem);
  if (f->routines->progress == nullptr) return 0;
  // Stays 0 if the routine leaves it alone, so the solve goes on; any other value is passed back
  // as 1.
  int stop = 0;
  f->routines->progress(ints, reals, f->usrmem, &stop);
  return stop != 0 ? 1 : 0;
}

int face_option(int, double* rval, int* ival, int* lval, void* usrmem, char* name) {
  Face* f = face_of(usrmem);
  // Needs room for nine characters in name. The name is blank unless the routine fills it, and the
  // terminator is written again afterwards in case the routine overwrote it.
  std::memset(name, ' ', 8);
  name[8] = '\0';
  if (f->routines->option == nullptr) return 0;
  f->routines->option(name, rval, ival, lval, f->usrmem);
  name[8] = '\0';
  return 0;
}

// The control vector of one solve, from the sizes routine's answers.
int build_vector(Face& f, std::vector<int>& cnt) {
  // Zeroed first, so a position the sizes routine does not fill reads as 0.
  int ints[kCompInts] = {};
  double reals[kCompReals] = {};
  const CoiComponentRoutines& r = *f.routines;
  if (r.sizes == nullptr || r.readmatrix == nullptr || r.status == nullptr ||
      r.solution == nullptr)
    return kCoiSetupFault;
  r.sizes(ints, reals, f.usrmem);
  f.n = ints[kCompIntColumns];
  f.m = ints[kCompIntRows];
  if (r.column_count != nullptr) {
    // Starts at -1 so that a routine which writes nothing does not match a valid column count.
    int columns = -1, unused = 0;
    r.column_count(&unused, &columns, f.usrmem);
    if (columns != f.n) return kCoiSetupFault;
  }
  cnt.assign(static_cast<size_t>(COIDEF_SIZE()), 0);
  int* v = cnt.data();
  const int zero = 0, one = 1, base = kBase;
  // Only -1 selects minimising; any other value, 0 included, becomes 1.
  const int optdir = ints[kCompIntDirection] == -1 ? -1 : 1;
  const double reslim = reals[kCompRealTimeLimit];
  int sum = COIDEF_INI(v);
  sum += COIDEF_NUMVAR(v, &ints[kCompIntColumns]);
  sum += COIDEF_NUMCON(v, &ints[kCompIntRows]);
  sum += COIDEF_NUMNZ(v, &ints[kCompIntEntries]);
  sum += COIDEF_NUMNLNZ(v, &ints[kCompIntNonlinear]);
  sum += COIDEF_BASE(v, &base);
  sum += COIDEF_OPTDIR(v, &optdir);
  sum += COIDEF_OBJCON(v, &ints[kCompIntObjective]);
  sum += COIDEF_ITLIM(v, &ints[kCompIntIterLimit]);
  sum += COIDEF_ERRLIM(v, &ints[kCompIntErrorLimit]);
  sum += COIDEF_STDOUT(v, &zero);
  sum += COIDEF_FVINCLIN(v, &one);
  sum += COIDEF_EMPTYROW(v, &one);
  sum += COIDEF_EMPTYCOL(v, &one);
  // A limit of 0 or less is not registered at all.
  if (reslim > 0.0) sum += COIDEF_RESLIM(v, &reslim);
  // The vector refers to the Face itself, so it must live until COI_SOLVE returns.
  sum += COIDEF_USRMEM(v, &f);
  sum += COIDEF_MESSAGE(v, face_message);
  sum += COIDEF_ERRMSG(v, face_errmsg);
  sum += COIDEF_STATUS(v, face_status);
  sum += COIDEF_SOLUTION(v, face_solution);
  sum += COIDEF_READMATRIX(v, face_readmatrix);
  if (r.fdeval != nullptr) sum += COIDEF_FDEVAL(v, face_fdeval);
  sum += COIDEF_OPTION(v, face_option);
  sum += COIDEF_PROGRESS(v, face_progress);
  // Each registration adds its return code, and only a total of 0 lets the solve start.
  return sum == 0 ? 0 : kCoiSetupFault;
}

}  // namespace

int coi_component_memory(int, const int* sizes, int, int* needed) {
  if (sizes == nullptr || needed == nullptr) return 1;
  const int64_t columns = sizes[0], rows = sizes[1], room = sizes[2];
  if (columns < 0 || rows < 0 || room < 0) return 1;
  // With 10 columns, 5 rows and room for 20 entries this is 4 * 20 + 12 * 15 = 260. The sum is
  // formed in 64 bits and capped at INT32_MAX to fit the int result.
  const int64_t want = kDoublesPerEntry * room + kDoublesPerLine * (columns + rows);
  *needed = static_cast<int>(std::min<int64_t>(want, INT32_MAX));
  return 0;
}

int coi_component_solve(double*, int, int*, int*, void* usrmem,
                        const CoiComponentRoutines* routines) {
  if (routines == nullptr) return kCoiSetupFault;
  try {
    Face f{routines, usrmem, 0, 0};
    std::vector<int> cnt;
    const int rc = build_vector(f, cnt);
    if (rc != 0) return rc;
    return COI_SOLVE(cnt.data());
  } catch (const std::bad_alloc&) {
    return kCoiMemory;
  } catch (...) {
    return kCoiInternal;
  }
}
