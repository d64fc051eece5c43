// LU factor benchmark: factorizes simplex bases of Netlib models and times
// FTRAN and BTRAN on them, before and after a run of basis updates.
//
// Usage: lu_bench [data folder] [--bases DIR] [--optimal] [--switch] [model ...]
// The data folder holds the gzipped fixed-format MPS files (default: the
// build's test data folder). The basis of each model is the slack basis with
// a triangular crash of structural columns, mixed by m/4 random basis changes
// through the factor's own updates and then refactorized; with --optimal it
// is the basis our dual simplex ends with (presolve off), the kind of basis
// the simplex factorizes late in a run. Which position an entering column
// takes depends on the rounding of the solves, so two builds may mix
// different bases: with --bases DIR the basis of each model is read from
// DIR/MODEL.basis when that file exists and written there otherwise, so that
// two builds can be timed on the same bases.
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "clib/base/rng.h"
#include "clib/simplex/lu_factor.h"
#include "clib/simplex/spx_matrix.h"
#include "clib/simplex/spx_vector.h"
#include "mps_test_reader.h"
#include "quorv.h"

#ifndef LU_BENCH_DATA
#define LU_BENCH_DATA "../shared/data/netlib"
#endif

namespace {

// ---------------------------------------------------------------------------
// The rows and the matrix of a model, read with the tests' MPS reader.

struct Lp {
  std::string name;
  int32_t m = 0;
  int32_t n = 0;
  std::vector<int32_t> colStart{0};
  std::vector<int32_t> rowIndex;
  std::vector<double> value;
};

bool read_mps(const std::string& path, Lp* lp) {
  mpstest::MpsModel mps;
  std::string error;
  if (!mpstest::read_mps_file(path, &mps, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  lp->name = mps.name;
  lp->m = mps.numRows();
  lp->n = mps.numCols();
  lp->colStart.assign(mps.colStart.begin(), mps.colStart.end());
  lp->rowIndex.assign(mps.rowIndex.begin(), mps.rowIndex.end());
  lp->value = mps.value;
  return lp->m > 0;
}

// ---------------------------------------------------------------------------

// Processor seconds of this process: a busy machine slows the clock on the
// wall, not the work counted here.
double cpu_now() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

double seconds_since(double t0) {
  return cpu_now() - t0;
}

int32_t rand_below(int32_t n) {
  const int64_t r = static_cast<int64_t>(qv_rand()) * (QV_RAND_MAX + 1) + qv_rand();
  return static_cast<int32_t>(r % n);
}

// Lower-triangular crash: sparse columns first, each pivoting on its largest
// entry in a row that no crashed column has touched yet.
std::vector<int32_t> crash_basis(const SpxMatrix* cols) {
  const int32_t m = cols->numRows;
  const int32_t n = cols->numCols;
  std::vector<int32_t> head(m);
  for (int32_t i = 0; i < m; ++i) head[i] = n + i;
  std::vector<int32_t> order(n);
  for (int32_t j = 0; j < n; ++j) order[j] = j;
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return cols->vec[a].count < cols->vec[b].count; });
  std::vector<char> touched(m, 0);
  for (int32_t j : order) {
    const SpxMatVec& v = cols->vec[j];
    double largest = 0.0;
    for (int32_t k = 0; k < v.count; ++k) largest = std::max(largest, std::fabs(v.value[k]));
    int32_t row = -1;
    double best = 0.0;
    for (int32_t k = 0; k < v.count; ++k) {
      const double a = std::fabs(v.value[k]);
      if (!touched[v.index[k]] && a >= 0.1 * largest && a > best) {
        best = a;
        row = v.index[k];
      }
    }
    if (row < 0) continue;
    head[row] = j;
    for (int32_t k = 0; k < v.count; ++k) touched[v.index[k]] = 1;
  }
  return head;
}

struct Vectors {
  SpxVector a{}, b{};
  explicit Vectors(int32_t m) {
    spx_vector_init(&a, m);
    spx_vector_init(&b, m);
  }
  ~Vectors() {
    spx_vector_release(&a);
    spx_vector_release(&b);
  }
};

void load_column(const SpxMatVec& col, SpxVector* v) {
  v->count = col.count;
  for (int32_t k = 0; k < col.count; ++k) {
    v->index[k] = col.index[k];
    v->value[k] = col.value[k];
  }
}

// One basis change through the factor: a random nonbasic structural enters
// at a position with a large entry of its FTRAN'd column. Returns false when
// the factor asks for a refactorization (which the caller makes).
bool change_basis(LuFactor* lu, const SpxMatrix* cols, std::vector<int32_t>* head,
                  std::vector<char>* basic, Vectors* w) {
  const int32_t m = cols->numRows;
  int32_t q;
  do {
    q = rand_below(cols->numCols);
  } while ((*basic)[q]);
  load_column(cols->vec[q], &w->a);
  lu_ftran(lu, &w->a, &w->b);
  SpxVector* alpha = &w->b;
  double largest = 0.0;
  const int32_t cnt = alpha->count < 0 ? m : alpha->count;
  for (int32_t k = 0; k < cnt; ++k) largest = std::max(largest, std::fabs(alpha->value[k]));
  if (largest == 0.0) return true;
  std::vector<int32_t> choice;
  for (int32_t k = 0; k < cnt; ++k)
    if (std::fabs(alpha->value[k]) >= 0.3 * largest) choice.push_back(k);
  const int32_t k = choice[rand_below(static_cast<int32_t>(choice.size()))];
  int32_t p;
  double pivot;
  int32_t len;
  if (alpha->count < 0) {
    p = k;
    pivot = alpha->value[p];
    len = 0;
    for (int32_t i = 0; i < m; ++i) len += std::fabs(alpha->value[i]) > lu->dropTol;
    alpha->value[p] = 0.0;
  } else {
    p = alpha->index[k];
    pivot = alpha->value[k];
    len = alpha->count;
    alpha->index[k] = alpha->index[alpha->count - 1];
    alpha->value[k] = alpha->value[alpha->count - 1];
    --alpha->count;
  }
  const int rc = lu_append_eta(lu, 0, alpha, p, pivot, lu->etaCapacity, len);
  (*basic)[(*head)[p]] = 0;
  (*head)[p] = q;
  (*basic)[q] = 1;
  return rc == 0;
}

struct Row {
  std::string model;
  int32_t m = 0;
  int64_t nnzB = 0;
  double factorMs = 0.0;
  int32_t lnnz = 0, unnz = 0, etaNnz = 0, space = 0;
  double ftranSparse = 0.0, btranSparse = 0.0, ftranDense = 0.0, btranDense = 0.0;
  double ftranEta = 0.0, btranEta = 0.0;
  // The sparse inputs again with every stage held to its topological path
  // (h) or to its dense loop (l).
  double ftranTopo = 0.0, btranTopo = 0.0, ftranLoop = 0.0, btranLoop = 0.0;
  double denseShare = 0.0;  // stage solves of the adaptive sparse runs that took the dense loop
  double factorOps = 0.0, factorLinks = 0.0, solveOps = 0.0;
  double residual = 0.0;
};

// How the stages choose their path in a timing run.
enum class Path { Adaptive, Topological, DenseLoop };

// Solves per second of one kind, over a fixed set of inputs, for at least
// a quarter second.
template <typename Fill>
double rate(LuFactor* lu, int32_t m, bool transposed, Fill fill, int64_t* ops,
            Path path = Path::Adaptive) {
  double saved[LU_STAGE_COUNT];
  for (int k = 0; k < LU_STAGE_COUNT; ++k) saved[k] = lu->stageDensity[k];
  Vectors w(m);
  int64_t solves = 0;
  const int64_t opsBefore = lu->solveOps;
  const double t0 = cpu_now();
  double elapsed = 0.0;
  do {
    for (int r = 0; r < 50; ++r) {
      fill(&w.a, solves);
      if (path != Path::Adaptive) {
        for (double& d : lu->stageDensity) d = path == Path::DenseLoop ? 1.0 : 0.0;
      }
      if (transposed) {
        lu_btran(lu, &w.a, &w.b);
      } else {
        lu_ftran(lu, &w.a, &w.b);
      }
      ++solves;
    }
    elapsed = seconds_since(t0);
  } while (elapsed < 0.25);
  if (ops != nullptr) *ops = (lu->solveOps - opsBefore) / solves;
  if (path != Path::Adaptive) {
    for (int k = 0; k < LU_STAGE_COUNT; ++k) lu->stageDensity[k] = saved[k];
  }
  return solves / elapsed;
}

// Largest |B x - b| of an FTRAN with b = the sum of the basic columns (x = 1).
double check_residual(LuFactor* lu, const SpxMatrix* cols, const std::vector<int32_t>& head) {
  const int32_t m = cols->numRows;
  Vectors w(m);
  std::vector<double> rhs(m, 0.0);
  for (int32_t p = 0; p < m; ++p) {
    const SpxMatVec& v = cols->vec[head[p]];
    for (int32_t k = 0; k < v.count; ++k) rhs[v.index[k]] += v.value[k];
  }
  w.a.count = SPX_VECTOR_DENSE;
  for (int32_t i = 0; i < m; ++i) w.a.value[i] = rhs[i];
  lu_ftran(lu, &w.a, &w.b);
  double worst = 0.0;
  for (int32_t p = 0; p < m; ++p) worst = std::max(worst, std::fabs(w.b.value[p] - 1.0));
  return worst;
}

bool read_basis(const std::string& file, int32_t m, std::vector<int32_t>* head) {
  FILE* f = std::fopen(file.c_str(), "r");
  if (f == nullptr) return false;
  head->assign(m, -1);
  bool ok = true;
  for (int32_t p = 0; p < m && ok; ++p) ok = std::fscanf(f, "%d", &(*head)[p]) == 1;
  std::fclose(f);
  return ok;
}

void write_basis(const std::string& file, const std::vector<int32_t>& head) {
  FILE* f = std::fopen(file.c_str(), "w");
  if (f == nullptr) return;
  for (int32_t v : head) std::fprintf(f, "%d\n", v);
  std::fclose(f);
}

// The switch points of the triangular solves: sparse solves of sampled
// nonbasic structural columns (FTRAN) and unit rows (BTRAN), each once with every
// stage held to its topological path and once held to its dense loop (the
// shorter of three runs each), binned by the density of the result (entries
// over m). A bin whose time ratio topological / dense passes 1 is one where
// the dense loop wins.
constexpr double kSwitchBins[] = {0.005, 0.01, 0.02, 0.05, 0.10, 0.15, 0.20, 0.30, 0.50, 1.01};
constexpr int kSwitchBinCount = sizeof(kSwitchBins) / sizeof(kSwitchBins[0]);
constexpr int32_t kSwitchSamples = 300;
constexpr int kSwitchRuns = 3;

struct SwitchBins {
  int64_t count[kSwitchBinCount] = {};
  double topo[kSwitchBinCount] = {};
  double dense[kSwitchBinCount] = {};
};

double timed_solve(LuFactor* lu, Vectors* w, bool transposed, const std::function<void(SpxVector*)>& fill,
                   Path path, int32_t* nonzeros) {
  double best = 1e30;
  for (int r = 0; r < kSwitchRuns; ++r) {
    fill(&w->a);
    for (double& d : lu->stageDensity) d = path == Path::DenseLoop ? 1.0 : 0.0;
    const double t0 = cpu_now();
    if (transposed) {
      lu_btran(lu, &w->a, &w->b);
    } else {
      lu_ftran(lu, &w->a, &w->b);
    }
    best = std::min(best, seconds_since(t0));
  }
  const SpxVector& out = w->b;
  int32_t count = 0;
  if (out.count >= 0) {
    for (int32_t k = 0; k < out.count; ++k) count += out.value[k] != 0.0;
  } else {
    for (int32_t k = 0; k < lu->m; ++k) count += out.value[k] != 0.0;
  }
  *nonzeros = count;
  return best;
}

void switch_table(const std::string& model, LuFactor* lu, const SpxMatrix* cols, int32_t n,
                  const std::vector<char>& basic) {
  const int32_t m = lu->m;
  double saved[LU_STAGE_COUNT];
  for (int k = 0; k < LU_STAGE_COUNT; ++k) saved[k] = lu->stageDensity[k];
  Vectors w(m);
  for (bool transposed : {false, true}) {
    SwitchBins bins;
    // FTRAN enters nonbasic columns only: a basic one solves to a unit
    // vector whatever its path passes through.
    std::vector<int32_t> pool;
    for (int32_t k = 0; k < (transposed ? m : n); ++k) {
      if (transposed || !basic[k]) pool.push_back(k);
    }
    const int32_t total = static_cast<int32_t>(pool.size());
    const int32_t samples = std::min(kSwitchSamples, total);
    for (int32_t t = 0; t < samples; ++t) {
      const int32_t pick = pool[(static_cast<int64_t>(t) * total) / samples];
      std::function<void(SpxVector*)> fill;
      if (transposed) {
        fill = [pick](SpxVector* v) {
          v->count = 1;
          v->index[0] = pick;
          v->value[0] = 1.0;
        };
      } else {
        fill = [&, pick](SpxVector* v) { load_column(cols->vec[pick], v); };
      }
      int32_t nzTopo = 0, nzDense = 0;
      const double tTopo = timed_solve(lu, &w, transposed, fill, Path::Topological, &nzTopo);
      const double tDense = timed_solve(lu, &w, transposed, fill, Path::DenseLoop, &nzDense);
      const double density = static_cast<double>(nzDense) / m;
      int b = 0;
      while (b + 1 < kSwitchBinCount && density >= kSwitchBins[b]) ++b;
      ++bins.count[b];
      bins.topo[b] += tTopo;
      bins.dense[b] += tDense;
    }
    std::printf("%-9s %6d %s", model.c_str(), m, transposed ? "btran" : "ftran");
    for (int b = 0; b < kSwitchBinCount; ++b) {
      if (bins.count[b] == 0) {
        std::printf(" %11s", "-");
      } else {
        std::printf(" %4lld:%6.2f", static_cast<long long>(bins.count[b]),
                    bins.topo[b] / std::max(1e-12, bins.dense[b]));
      }
    }
    std::printf("\n");
  }
  for (int k = 0; k < LU_STAGE_COUNT; ++k) lu->stageDensity[k] = saved[k];
}

bool gSwitchTable = false;
bool gOptimal = false;

// QVoptimize's method number of the dual simplex.
constexpr int kDualSimplex = 2;

// The basis the dual simplex ends with on the model in `gz` (m rows, n
// columns), by position: structural j, or n + i for the slack of row i.
bool optimal_basis(const std::string& gz, int32_t m, int32_t n, std::vector<int32_t>* head) {
  char tmpl[] = "/tmp/lu_bench.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return false;
  const std::string dir = tmpl;
  const std::string mps = dir + "/model.mps";
  std::string error;
  bool ok = mpstest::unpack_to(gz, mps, &error);
  int code = 0;
  QuorvEnv* env = ok ? QVcreateEnv(&code, nullptr) : nullptr;
  QuorvModel* model = env != nullptr ? QVcreateModel(env, &code) : nullptr;
  ok = model != nullptr && QVreadMPSFile(model, mps.c_str(), 1) == 0;
  std::remove(mps.c_str());
  rmdir(dir.c_str());
  int rows = 0, cols = 0, status = 0;
  if (ok) {
    QVgetInfo(model, QV_IINFO_NUM_CONS, &rows);
    QVgetInfo(model, QV_IINFO_NUM_VARS, &cols);
    ok = rows == m && cols == n && QVsetModelIntParameter(model, QV_IPARAM_LP_PRELEVEL, 0) == 0 &&
         QVoptimize(model, kDualSimplex, &status) == 0 && status == QV_STATUS_OPTIMUM;
  }
  std::vector<int> colStatus(ok ? n : 0), rowStatus(ok ? m : 0);
  ok = ok && QVgetBasis(model, colStatus.data(), rowStatus.data()) == 0;
  if (ok) {
    head->assign(m, -1);
    for (int32_t j = 0; j < n; ++j) {
      if (colStatus[j] >= 0 && colStatus[j] < m) (*head)[colStatus[j]] = j;
    }
    for (int32_t i = 0; i < m; ++i) {
      if (rowStatus[i] >= 0 && rowStatus[i] < m) (*head)[rowStatus[i]] = n + i;
    }
    for (int32_t v : *head) ok = ok && v >= 0;
  }
  if (env != nullptr) QVdeleteEnv(&env);
  return ok;
}

bool bench_model(const std::string& path, const std::string& model, const std::string& bases,
                 Row* row) {
  Lp lp;
  if (!read_mps(path, &lp)) return false;
  SpxMatrix* cols = nullptr;
  if (spx_cols_build(&cols, lp.m, lp.n, lp.colStart.data(), lp.rowIndex.data(),
                     lp.value.data()) != 0) {
    return false;
  }
  const int32_t m = lp.m;
  const int32_t etaCap = std::max(std::max(20, static_cast<int32_t>(std::pow(m, 0.7))),
                                  std::min(100, m / 4));
  int code = 0;
  LuFactor* lu = lu_new(cols, m, lp.n, static_cast<int64_t>(lp.rowIndex.size()), 5, etaCap, &code);
  if (code != 0) {
    lu_free(&lu);
    spx_matrix_free(&cols);
    return false;
  }
  qv_srand(1);
  std::vector<int32_t> head;
  const std::string basisFile = bases.empty() ? "" : bases + "/" + model + ".basis";
  const bool stored = !basisFile.empty() && read_basis(basisFile, m, &head);
  std::vector<char> basic(lp.n + m, 0);
  bool ok = true;
  if (stored) {
    for (int32_t p = 0; p < m && ok; ++p) ok = head[p] >= 0 && head[p] < lp.n + m;
    if (ok) {
      for (int32_t p = 0; p < m; ++p) basic[head[p]] = 1;
    }
  } else if (gOptimal) {
    ok = optimal_basis(path, m, lp.n, &head);
    if (ok) {
      for (int32_t p = 0; p < m; ++p) basic[head[p]] = 1;
    }
  } else {
    head = crash_basis(cols);
    for (int32_t p = 0; p < m; ++p) basic[head[p]] = 1;
    ok = lu_factor(lu, cols, head.data()) == 0;
    Vectors w(m);
    for (int32_t k = 0; ok && k < m / 4; ++k) {
      if (!change_basis(lu, cols, &head, &basic, &w)) ok = lu_factor(lu, cols, head.data()) == 0;
    }
  }
  if (ok) ok = lu_factor(lu, cols, head.data()) == 0;
  if (ok && !stored && !basisFile.empty()) write_basis(basisFile, head);
  if (!ok) {
    lu_free(&lu);
    spx_matrix_free(&cols);
    return false;
  }

  if (gSwitchTable) {
    switch_table(model, lu, cols, lp.n, basic);
    lu_free(&lu);
    spx_matrix_free(&cols);
    return true;
  }

  row->model = model;
  row->m = m;
  for (int32_t p = 0; p < m; ++p) row->nnzB += cols->vec[head[p]].count;

  // Factorization time and work.
  int reps = 0;
  const int64_t opsBefore = lu->factorOps;
  const int64_t linksBefore = lu->factorLinks;
  const double t0 = cpu_now();
  double elapsed = 0.0;
  do {
    lu_factor(lu, cols, head.data());
    ++reps;
    elapsed = seconds_since(t0);
  } while (elapsed < 0.25 || reps < 3);
  row->factorMs = 1000.0 * elapsed / reps;
  row->factorOps = static_cast<double>(lu->factorOps - opsBefore) / reps;
  row->factorLinks = static_cast<double>(lu->factorLinks - linksBefore) / reps;
  row->lnnz = lu_piv_nnz(lu);
  row->unnz = lu_mult_nnz(lu);
  row->residual = check_residual(lu, cols, head);

  // Sparse FTRAN of structural columns, sparse BTRAN of unit vectors, and
  // both on dense right-hand sides.
  std::vector<int32_t> sample(64);
  for (int32_t& j : sample) j = rand_below(lp.n);
  auto fillColumn = [&](SpxVector* v, int64_t i) { load_column(cols->vec[sample[i % 64]], v); };
  auto fillUnit = [&](SpxVector* v, int64_t i) {
    v->count = 1;
    v->index[0] = static_cast<int32_t>((i * 7919) % m);
    v->value[0] = 1.0;
  };
  auto fillDense = [&](SpxVector* v, int64_t i) {
    v->count = SPX_VECTOR_DENSE;
    for (int32_t k = 0; k < m; ++k) v->value[k] = 1.0 + static_cast<double>((k + i) % 7);
  };
  int64_t opsF = 0, opsB = 0;
  int64_t sparseBefore = 0, denseBefore = 0;
  for (int k = 0; k < LU_STAGE_COUNT; ++k) {
    sparseBefore += lu->stageSparseSolves[k];
    denseBefore += lu->stageDenseSolves[k];
  }
  row->ftranSparse = rate(lu, m, false, fillColumn, &opsF);
  row->btranSparse = rate(lu, m, true, fillUnit, &opsB);
  int64_t sparseRuns = -sparseBefore, denseRuns = -denseBefore;
  for (int k = 0; k < LU_STAGE_COUNT; ++k) {
    sparseRuns += lu->stageSparseSolves[k];
    denseRuns += lu->stageDenseSolves[k];
  }
  row->denseShare = static_cast<double>(denseRuns) / std::max<int64_t>(1, sparseRuns + denseRuns);
  row->ftranTopo = rate(lu, m, false, fillColumn, nullptr, Path::Topological);
  row->btranTopo = rate(lu, m, true, fillUnit, nullptr, Path::Topological);
  row->ftranLoop = rate(lu, m, false, fillColumn, nullptr, Path::DenseLoop);
  row->btranLoop = rate(lu, m, true, fillUnit, nullptr, Path::DenseLoop);
  row->ftranDense = rate(lu, m, false, fillDense, nullptr);
  row->btranDense = rate(lu, m, true, fillDense, nullptr);
  row->solveOps = 0.5 * static_cast<double>(opsF + opsB);

  // The same sparse solves with a cycle of updates held.
  {
    Vectors w(m);
    const int32_t updates = std::min(etaCap - 1, 50);
    for (int32_t k = 0; k < updates; ++k) {
      if (!change_basis(lu, cols, &head, &basic, &w)) break;
    }
  }
  row->etaNnz = lu_eta_nnz(lu);
  row->ftranEta = rate(lu, m, false, fillColumn, nullptr);
  row->btranEta = rate(lu, m, true, fillUnit, nullptr);
  row->space = lu_file_capacity(lu);

  lu_free(&lu);
  spx_matrix_free(&cols);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = LU_BENCH_DATA;
  std::string bases;
  std::vector<std::string> models;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i == 1 && arg.find('/') != std::string::npos) {
      dir = arg;
    } else if (arg == "--bases" && i + 1 < argc) {
      bases = argv[++i];
    } else if (arg == "--switch") {
      gSwitchTable = true;
    } else if (arg == "--optimal") {
      gOptimal = true;
    } else {
      models.push_back(arg);
    }
  }
  if (models.empty()) {
    models = {"25fv47", "80bau3b", "d2q06c", "greenbea", "pilot87", "maros-r7", "fit2p"};
  }

  if (gSwitchTable) {
    std::printf("%-9s %6s %5s", "model", "m", "solve");
    for (double hi : kSwitchBins) {
      char label[32];
      std::snprintf(label, sizeof label, "<%.3g", hi > 1.0 ? 1.0 : hi);
      std::printf(" %11s", label);
    }
    std::printf("\n");
    int failures = 0;
    for (const std::string& model : models) {
      Row row;
      if (!bench_model(dir + "/" + model + ".mps.gz", model, bases, &row)) {
        std::printf("%-9s could not be read or factorized\n", model.c_str());
        ++failures;
      }
    }
    std::printf("\nsolves by the density of their result (entries / m, column heads the bin's upper end): "
                "count:time held to the topological paths / time held to the dense loops\n"
                "(%d sampled nonbasic structural columns for ftran, unit rows for btran; shorter of %d runs each; "
                "processor time)\n",
                kSwitchSamples, kSwitchRuns);
    return failures == 0 ? 0 : 1;
  }

  std::printf("%-9s %6s %7s %9s %7s %7s %7s %9s %9s %9s %9s %9s %9s %9s %11s %8s %8s %9s %9s "
              "%9s %9s %6s %11s %6s %6s\n",
              "model", "m", "nnz(B)", "fact ms", "Lnnz", "Unnz", "etannz", "lu space", "ftran/s",
              "btran/s", "dftran/s", "dbtran/s", "eftran/s", "ebtran/s", "fact ops", "ops/sol",
              "resid", "hftran/s", "hbtran/s", "lftran/s", "lbtran/s", "dense%", "fact links", "ops/f", "lnk/f");
  int failures = 0;
  for (const std::string& model : models) {
    Row row;
    if (!bench_model(dir + "/" + model + ".mps.gz", model, bases, &row)) {
      std::printf("%-9s could not be read or factorized\n", model.c_str());
      ++failures;
      continue;
    }
    std::printf("%-9s %6d %7lld %9.3f %7d %7d %7d %9d %9.0f %9.0f %9.0f %9.0f %9.0f %9.0f %11.0f "
                "%8.0f %8.1e %9.0f %9.0f %9.0f %9.0f %6.1f %11.0f %6.1f %6.1f\n",
                row.model.c_str(), row.m, static_cast<long long>(row.nnzB), row.factorMs, row.lnnz,
                row.unnz, row.etaNnz, row.space, row.ftranSparse, row.btranSparse, row.ftranDense,
                row.btranDense, row.ftranEta, row.btranEta, row.factorOps, row.solveOps,
                row.residual, row.ftranTopo, row.btranTopo, row.ftranLoop, row.btranLoop,
                100.0 * row.denseShare, row.factorLinks,
                row.factorOps / std::max(1.0, static_cast<double>(row.lnnz + row.unnz)),
                row.factorLinks / std::max(1.0, static_cast<double>(row.lnnz + row.unnz)));
    std::fflush(stdout);
  }
  std::printf("\nLnnz, Unnz: entries of the pivot rows and multiplier columns; etannz: update "
              "entries after up to 50 updates;\nftran/btran: sparse solves (structural columns, "
              "unit rows),\neach stage choosing its path from the density of its earlier results; "
              "h: the same held to the topological paths; l: held to the dense loops;\nd: dense "
              "right-hand sides; e: with the updates held; dense%%: stage solves of ftran/btran that "
              "took the dense loop;\nfact ops: multiply-adds and fill-in of one factorization; fact links: row and column entries it "
              "walked (searches, eliminations, deleted elements dropped); ops/f, lnk/f: both per entry of the factors (Lnnz + Unnz);\nops/sol: file entries visited per sparse solve; resid: max "
              "|x - 1| solving B x = B e; times in processor seconds.\n");
  return failures == 0 ? 0 : 1;
}
